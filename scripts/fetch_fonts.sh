#!/usr/bin/env bash
# Copies the Sarabun and Kanit weights the program uses, with the OFL licence,
# into app/assets/fonts. The npm packages carry the TTF files.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=app/assets/fonts
want=(Sarabun_400Regular Sarabun_500Medium Sarabun_600SemiBold Sarabun_700Bold
      Kanit_400Regular Kanit_500Medium Kanit_600SemiBold Kanit_700Bold)
have=1
for w in "${want[@]}"; do [ -f "$dest/$w.ttf" ] || have=0; done
[ -f "$dest/OFL.txt" ] || have=0
[ "$have" = 1 ] && exit 0

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "[setup] fetching fonts from npm"
(cd "$tmp" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund \
   @expo-google-fonts/sarabun @expo-google-fonts/kanit >/dev/null)
mkdir -p "$dest"
for w in "${want[@]}"; do
  fam=${w%%_*}; fam=${fam,,}
  f=$(find "$tmp/node_modules/@expo-google-fonts/$fam" -name "$w.ttf" | head -n1)
  [ -n "$f" ] || { echo "[setup] font $w not found in the npm package" >&2; exit 1; }
  cp "$f" "$dest/$w.ttf"
done
lic=$(find "$tmp/node_modules/@expo-google-fonts/sarabun" -maxdepth 2 -iname 'LICENSE*' | head -n1)
{
  echo "Sarabun and Kanit are licensed under the SIL Open Font License, Version 1.1."
  echo "Copyright 2015 The Sarabun Project Authors; Copyright 2020 The Kanit Project Authors."
  echo
  if [ -n "$lic" ]; then cat "$lic"; fi
} > "$dest/OFL.txt"
