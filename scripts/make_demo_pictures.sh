#!/usr/bin/env bash
# Draws the demo store's pictures: each one an emoji of the Noto Color Emoji
# font (Debian package fonts-noto-color-emoji, SIL Open Font License) on a
# plain tile of its category's colour, drawn at the picture's full size by
# quorvane_demo_pictures and saved as JPEG, WebP or PNG as its file name says.
# The list of files comes from the local server (`quorvane_server
# demo-pictures`), which copies them into its image folder when it starts.
#
#   scripts/make_demo_pictures.sh [OUT]     draw into OUT (build/demo-pictures)
#
# A complete OUT of the same list drawn by the same tool is left as it is.
# Exits non-zero when the pictures cannot be made (the server then runs
# without).
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-build/demo-pictures}
bin=${QV_SERVER_BIN:-build/dev/runtime/quorvane_server}
draw=${QV_DEMO_PICTURES_BIN:-$(dirname "$bin")/quorvane_demo_pictures}
[ -x "$bin" ] || { echo "[pictures] $bin is not built" >&2; exit 1; }
[ -x "$draw" ] || { echo "[pictures] $draw is not built" >&2; exit 1; }
list=$("$bin" demo-pictures)
stamp=$({ printf '%s\n' "$list"; sha256sum <"$draw"; } | sha256sum | cut -c1-16)
if [ -f "$out/.complete" ] && [ "$(cat "$out/.complete")" = "$stamp" ]; then
  exit 0
fi

mkdir -p "$out"
rm -f "$out/.complete"
printf '%s\n' "$list" | "$draw" "$out"
echo "$stamp" >"$out/.complete"
