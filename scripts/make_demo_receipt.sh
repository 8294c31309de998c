#!/usr/bin/env bash
# Draws a Thai supplier receipt (a Makro branch, eight of the demo store's
# ingredients, the total 1,102.50) in Sarabun as a PNG, for trying the
# receipt scan by hand: pick it in the goods-receipt screen's file dialog.
#
#   scripts/make_demo_receipt.sh [OUT]   (build/demo-receipt/makro_bangna.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/demo-receipt/makro_bangna.png}
font=app/assets/fonts/Sarabun_400Regular.ttf
[ -f "$font" ] || bash scripts/fetch_fonts.sh
if command -v magick >/dev/null; then im=magick; elif command -v convert >/dev/null; then im=convert; else
  echo "[receipt] ImageMagick is missing" >&2
  exit 1
fi
# Left text | right-aligned amount, one printed line each.
lines=(
  "MAKRO สาขา บางนา|" "ใบกำกับภาษีอย่างย่อ|" "TAX ID 0105551234567|" "วันที่ 15/01/2567 10:32|"
  "------------------------------|"
  "หมูสับ 2 kg 120.00|240.00" "อกไก่ 2 kg 95.00|190.00" "กุ้งสด 1 kg 260.00|260.00" "ไข่ไก่ 2 แผง 110.00|220.00"
  "กระเทียม 1 kg 80.00|80.00" "พริกขี้หนู 1 kg 60.00|60.00" "นมสด 2 ขวด 15.00|30.00" "น้ำตาลทราย 1 kg 22.50|22.50"
  "------------------------------|"
  "ยอดสุทธิ|1,102.50" "เงินสด|1,200.00" "เงินทอน|97.50" "ขอบคุณที่ใช้บริการ|"
)
width=1280 step=58 margin=80
height=$((margin * 2 + step * ${#lines[@]}))
args=()
y=$((margin + 40))
for l in "${lines[@]}"; do
  left=${l%%|*} right=${l#*|}
  args+=(-gravity NorthWest -annotate "+${margin}+$((y - 40))" "$left")
  [ -n "$right" ] && args+=(-gravity NorthEast -annotate "+${margin}+$((y - 40))" "$right")
  y=$((y + step))
done
mkdir -p "$(dirname "$out")"
"$im" -size "${width}x${height}" xc:white -fill black -font "$font" -pointsize 36 "${args[@]}" "$out"
echo "$out"
