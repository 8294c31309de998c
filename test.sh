#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under the offscreen
# platform. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -- -k 0
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
# Many tests run real servers and child processes; on a loaded machine one may
# miss its moment, so a failed test gets one more run (and still fails the
# suite if it fails again; ctest names every such test in its log).
ctest --test-dir build/dev --output-on-failure -j "$jobs" --repeat until-pass:2 "$@"
