#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under the offscreen
# platform. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -- -k 0
# The demo store's pictures, as run.sh serves them (the tests make their own).
bash scripts/make_demo_pictures.sh || echo "[test] no demo pictures drawn" >&2
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Many tests run real servers and child processes; on a loaded machine one may
# miss its moment, so a failed test gets one more run (and still fails the
# suite if it fails again; ctest names every such test in its log).
ctest --test-dir build/dev --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
# The shell, sign-in and realtime programs once more, each in one process with its cases
# shuffled and repeated: work one case leaves running (timers, requests,
# coroutines) must not reach the next, which ctest's runs (a suite per
# process, its cases in written order) would hide.
shuffled_failed=0
for program in build/dev/tests-bin/shell_*_tests build/dev/tests-bin/account_*_tests \
  build/dev/tests-bin/alerts_server_tests; do
  [ -x "$program" ] || continue
  if ! "$program" --gtest_repeat=3 --gtest_shuffle --gtest_brief=1; then
    echo "FAILED in one shuffled process: $program" >&2
    shuffled_failed=1
  fi
done
exit "$shuffled_failed"
