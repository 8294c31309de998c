#!/usr/bin/env bash
# Sourced by run.sh: starts the local stand-in server with the demo store in
# the background, waits until it answers, exports the settings that point the
# program at it, and stops it when the launching shell (or the program that
# replaced it through exec) ends.
#
# Settings: QV_SERVER_PORT (8443), QV_SERVER_DATA_DIR (the per-user data
# folder ~/.local/share/quorvane-server), QV_SEED_OWNER_PASSWORD (when unset
# the first seed generates the passwords and prints them once).
#
# The demo pictures are drawn into build/demo-pictures first (once; see
# scripts/make_demo_pictures.sh); when they cannot be made the server runs
# without them and the products show their fallbacks.

qv_start_servers() {
  local root bin data port log ca i pictures
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  bin="$root/build/dev/runtime/quorvane_server"
  data=${QV_SERVER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-server}
  port=${QV_SERVER_PORT:-8443}
  if [ ! -x "$bin" ]; then
    echo "[server] $bin is not built" >&2
    return 1
  fi
  mkdir -p "$data"
  chmod 700 "$data"
  bash "$root/scripts/make_certs.sh" "$data/certs" || return 1
  ca="$data/certs/ca.pem"
  pictures="$root/build/demo-pictures"
  bash "$root/scripts/make_demo_pictures.sh" "$pictures" ||
    echo "[server] no demo pictures; the products show their fallbacks" >&2

  # Seeding in the foreground, so generated passwords reach this terminal
  # only; the server log never sees them.
  "$bin" --data-dir "$data" --port "$port" --demo-pictures "$pictures" seed || return 1

  log="$data/server.log"
  "$bin" --data-dir "$data" --port "$port" --bind 127.0.0.1 --demo-pictures "$pictures" >>"$log" 2>&1 &
  QV_SERVER_PID=$!
  for i in $(seq 1 100); do
    if curl -fsS --max-time 2 --cacert "$ca" "https://127.0.0.1:$port/api/app-version" >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$QV_SERVER_PID" 2>/dev/null; then
      echo "[server] the server did not start; see $log" >&2
      tail -n 5 "$log" >&2
      return 1
    fi
    sleep 0.2
  done
  if ! curl -fsS --max-time 2 --cacert "$ca" "https://127.0.0.1:$port/api/app-version" >/dev/null 2>&1; then
    echo "[server] the server does not answer on port $port; see $log" >&2
    kill "$QV_SERVER_PID" 2>/dev/null
    return 1
  fi

  # Stop the server once this shell's process is gone (run.sh may exec the
  # program, which keeps the process id but drops shell traps).
  local owner=$$ server=$QV_SERVER_PID
  ( trap '' HUP; while kill -0 "$owner" 2>/dev/null; do sleep 1; done; kill "$server" 2>/dev/null ) >/dev/null 2>&1 &
  trap 'kill "$QV_SERVER_PID" 2>/dev/null || true' EXIT

  export QV_CA_FILE="$ca"
  export QV_API_BASE="https://127.0.0.1:$port/api"
  export QV_PULSE_BASE="https://127.0.0.1:$port"
  export QV_BACKEND_BASE="https://127.0.0.1:$port"
  export QV_IMAGE_HOST_BASE="https://127.0.0.1:$port/images"
  # The demo store's staff accounts sign in under this domain.
  export QV_STAFF_EMAIL_DOMAIN="${QV_STAFF_EMAIL_DOMAIN:-staff.zarvo.local}"
  QV_BACKEND_ANON_KEY=$(cat "$data/anon_key")
  export QV_BACKEND_ANON_KEY
  export QV_SERVER_PID
  echo "[server] local server on https://127.0.0.1:$port (data in $data, log $log)"
}

qv_start_servers
