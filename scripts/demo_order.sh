#!/usr/bin/env bash
# Places a customer order on a demo table through the local server's
# self-order path, as a phone that scanned the table's QR link would. With
# the program open on the POS screen, the order alert (banner, sound, voice)
# follows. Usage: scripts/demo_order.sh [TABLE_LABEL]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/dev/runtime/quorvane_server"
data=${QV_SERVER_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/quorvane-server}
port=${QV_SERVER_PORT:-8443}
body=$("$bin" --data-dir "$data" admin self-order-sample "$@")
curl -fsS --max-time 10 --cacert "$data/certs/ca.pem" -H 'Content-Type: application/json' \
  --data "$body" "https://127.0.0.1:$port/customer/orders" >/dev/null
echo "customer order placed"
