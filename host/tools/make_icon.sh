#!/usr/bin/env bash
# Draws the program icon (a receipt on a green tile) and writes it as the icon
# group of the host's resources: 16, 32, 48, 64, 128 and 256 pixels, 32-bit.
# Run again after changing the drawing; the result is kept in the tree so a
# Windows build needs no ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=windows/resources/app_icon.ico
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 256x256 xc:none \
  -fill '#16A34A' -draw 'roundrectangle 8,8 247,247 52,52' \
  -fill white -draw 'polygon 72,44 184,44 184,206 170,196 156,206 142,196 128,206 114,196 100,206 86,196 72,206' \
  -fill '#16A34A' -draw 'rectangle 92,76 164,86' -draw 'rectangle 92,102 164,112' -draw 'rectangle 92,128 136,138' \
  -fill '#F59E0B' -draw 'circle 150,160 150,176' \
  PNG32:"$tmp/icon256.png"
for s in 16 32 48 64 128; do
  convert "$tmp/icon256.png" -resize ${s}x${s} PNG32:"$tmp/icon$s.png"
done
# BMP-style entries for the small sizes, PNG for 256 (as Windows expects).
convert "$tmp/icon16.png" "$tmp/icon32.png" "$tmp/icon48.png" "$tmp/icon64.png" \
  "$tmp/icon128.png" "$tmp/icon256.png" -define icon:format=bmp "$out" 2>/dev/null ||
convert "$tmp/icon16.png" "$tmp/icon32.png" "$tmp/icon48.png" "$tmp/icon64.png" \
  "$tmp/icon128.png" "$tmp/icon256.png" "$out"
echo "$out"
