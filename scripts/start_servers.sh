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
  # A supplier receipt to pick in the goods-receipt screen's scan.
  bash "$root/scripts/make_demo_receipt.sh" >/dev/null 2>&1 || echo "[server] no demo receipt picture" >&2

  # Seeding in the foreground, so generated passwords reach this terminal
  # only; the server log never sees them.
  "$bin" --data-dir "$data" --port "$port" --demo-pictures "$pictures" seed || return 1
  "$bin" --data-dir "$data" admin demo-bills >/dev/null || return 1
  "$bin" --data-dir "$data" admin demo-retail >/dev/null || return 1
  "$bin" --data-dir "$data" admin demo-stock >/dev/null || return 1
  "$bin" --data-dir "$data" admin demo-staff >/dev/null || return 1
  "$bin" --data-dir "$data" admin demo-tables >/dev/null || return 1
  "$bin" --data-dir "$data" admin demo-kitchen >/dev/null || return 1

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

# The demo store's receipt printer: the fake ESC/POS printer on 127.0.0.1:9100
# (the port every network printer is reached on). Each printed slip is kept
# and drawn back into a picture (job-NNNN.png) in QV_PRINTER_OUT_DIR (default
# the server data folder's "printed"). The demo store's cashier and kitchen
# printers are pointed at it, with new orders printed automatically, unless
# this device already has a printer set for the store.
qv_start_fake_printer() {
  local root bin data out log prefs i
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  bin="$root/build/dev/runtime/quorvane_fake_printer"
  data=${QV_SERVER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-server}
  out=${QV_PRINTER_OUT_DIR:-$data/printed}
  log="$data/printer.log"
  [ -x "$bin" ] || { echo "[printer] $bin is not built" >&2; return 0; }
  mkdir -p "$out"
  "$bin" --out "$out" --port 9100 >>"$log" 2>&1 &
  QV_PRINTER_PID=$!
  for i in $(seq 1 50); do
    grep -q "listening on 127.0.0.1:9100" "$log" 2>/dev/null && break
    kill -0 "$QV_PRINTER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$QV_PRINTER_PID" 2>/dev/null; then
    echo "[printer] the fake printer did not start (is port 9100 taken?); see $log" >&2
    return 0
  fi
  local owner=$$ printer=$QV_PRINTER_PID
  ( trap '' HUP; while kill -0 "$owner" 2>/dev/null; do sleep 1; done; kill "$printer" 2>/dev/null ) >/dev/null 2>&1 &
  trap 'kill "$QV_SERVER_PID" "$QV_PRINTER_PID" 2>/dev/null || true' EXIT

  prefs="${XDG_DATA_HOME:-$HOME/.local/share}/quorvaneapp/shared_preferences.json"
  if command -v python3 >/dev/null; then
    python3 - "$prefs" "7d3e1c52-5a8b-4f1e-9c11-000000000001" <<'PY'
import json, os, sys
path, brand = sys.argv[1], sys.argv[2]
values = {}
if os.path.exists(path):
    with open(path, encoding="utf-8") as f:
        values = json.load(f)
keys = ["printer_ip_", "printer_windows_name_", "printer_kitchen_ip_"]
if not any(str(values.get(k + brand, "")).strip() for k in keys):
    values["printer_ip_" + brand] = "127.0.0.1"
    values["printer_kitchen_ip_" + brand] = "127.0.0.1"
    values.setdefault("printer_paper_size_" + brand, "80mm")
    values.setdefault("auto_print_new_order_" + brand, True)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(values, f, ensure_ascii=False)
    os.replace(tmp, path)
PY
  fi
  export QV_PRINTER_PID
  echo "[printer] receipt printer on 127.0.0.1:9100; printed slips land in $out (job-NNNN.png)"
}

qv_start_servers
qv_start_fake_printer
