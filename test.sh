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
# Every suite runs its cases shuffled (the seed is in its log). A test that
# fails gets one more run, only to tell a flaky test from a broken one: a
# test that passed only on its retry is listed under "retried:" and fails
# the run as surely as one that failed twice.
failed_log=build/dev/Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
first_failed=()
suite_failed=0
if ! ctest --test-dir build/dev --output-on-failure -j "$jobs" "$@"; then
  suite_failed=1
  [ -f "$failed_log" ] && mapfile -t first_failed < <(cut -d: -f2- "$failed_log")
fi
retried=()
still_failed=()
if [ "${#first_failed[@]}" -gt 0 ]; then
  echo "[test] running the ${#first_failed[@]} failed test(s) once more" >&2
  # ctest rewrites its list of failed tests only when some fail again.
  if ! ctest --test-dir build/dev --output-on-failure -j "$jobs" --rerun-failed "$@"; then
    mapfile -t still_failed < <(cut -d: -f2- "$failed_log")
  fi
  for t in "${first_failed[@]}"; do
    printf '%s\n' "${still_failed[@]}" | grep -qxF -- "$t" || retried+=("$t")
  done
fi
if [ "${#retried[@]}" -eq 0 ]; then
  echo "retried: none"
else
  echo "retried: ${#retried[@]} test(s) passed only on their second run:"
  printf '  %s\n' "${retried[@]}"
fi
if [ "${#still_failed[@]}" -gt 0 ]; then
  echo "failed: ${#still_failed[@]} test(s):"
  printf '  %s\n' "${still_failed[@]}"
fi
# The shell, sign-in and realtime programs once more, each in one process with its cases
# shuffled and repeated: work one case leaves running (timers, requests,
# coroutines) must not reach the next, which ctest's runs (a suite per
# process, its cases in written order) would hide.
shuffled_failed=$suite_failed
for program in build/dev/tests-bin/shell_*_tests build/dev/tests-bin/account_*_tests \
  build/dev/tests-bin/alerts_server_tests; do
  [ -x "$program" ] || continue
  if ! "$program" --gtest_repeat=3 --gtest_shuffle --gtest_brief=1; then
    echo "FAILED in one shuffled process: $program" >&2
    shuffled_failed=1
  fi
done
exit "$shuffled_failed"
