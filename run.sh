#!/usr/bin/env bash
# Installs what is missing, builds, starts the local servers with the demo
# store and opens the program. Without a display the program runs under Xvfb
# and a screenshot is saved; its path is printed.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
runtime=build/dev/runtime

# The local stand-in servers, when they are built.
if [ -x scripts/start_servers.sh ]; then
  source scripts/start_servers.sh
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$runtime/quorvaneapp" "$@"
fi

mkdir -p artifacts
shot="$PWD/artifacts/run-screenshot.png"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  "$0/quorvaneapp" "${@:2}" & pid=$!
  sleep "${QV_SCREENSHOT_DELAY:-6}"
  import -window root "$1" 2>/dev/null || true
  if [ -z "${QV_KEEP_RUNNING:-}" ]; then kill "$pid" 2>/dev/null || true; fi
  wait "$pid" || true
' "$runtime" "$shot" "$@"
echo "screenshot: $shot"
