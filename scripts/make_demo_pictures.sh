#!/usr/bin/env bash
# Draws the demo store's pictures: each one an emoji of the Noto emoji set
# (npm package emoji-datasource-google, MIT licence) on a plain tile of its
# category's colour, saved as JPEG, WebP or PNG as its file name says. The
# list of files comes from the local server (`quorvane_server demo-pictures`),
# which copies them into its image folder when it starts.
#
#   scripts/make_demo_pictures.sh --fetch   only fetch the emoji set into the cache (set-up)
#   scripts/make_demo_pictures.sh [OUT]     draw into OUT (build/demo-pictures)
#
# The emoji set is kept in ${QV_CACHE_DIR:-~/.cache/quorvane}, so later runs
# need no network; a complete OUT of the same list is left as it is. Exits
# non-zero when the pictures cannot be made (the server then runs without).
set -euo pipefail
cd "$(dirname "$0")/.."
version=16.0.0
cache=${QV_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}/emoji-datasource-google-$version

fetch() {
  [ -f "$cache/LICENSE" ] && [ -d "$cache/img/google/64" ] && return 0
  command -v npm >/dev/null || { echo "[pictures] npm is missing" >&2; return 1; }
  local tmp
  tmp=$(mktemp -d)
  echo "[pictures] fetching emoji-datasource-google@$version from npm"
  if ! (cd "$tmp" && npm pack --silent --prefer-offline "emoji-datasource-google@$version" >/dev/null); then
    rm -rf "$tmp"
    echo "[pictures] npm could not fetch emoji-datasource-google" >&2
    return 1
  fi
  rm -rf "$cache.part"
  mkdir -p "$cache.part"
  tar -xzf "$tmp/emoji-datasource-google-$version.tgz" -C "$cache.part" --strip-components=1 \
    package/LICENSE package/package.json package/img/google/64
  rm -rf "$tmp" "$cache"
  mv "$cache.part" "$cache"
}

if [ "${1:-}" = "--fetch" ]; then
  fetch
  exit
fi

out=${1:-build/demo-pictures}
bin=${QV_SERVER_BIN:-build/dev/runtime/quorvane_server}
[ -x "$bin" ] || { echo "[pictures] $bin is not built" >&2; exit 1; }
list=$("$bin" demo-pictures)
stamp=$(printf '%s\n' "$list" | sha256sum | cut -c1-16)
if [ -f "$out/.complete" ] && [ "$(cat "$out/.complete")" = "$stamp" ]; then
  exit 0
fi
if command -v magick >/dev/null; then im=magick; elif command -v convert >/dev/null; then im=convert; else
  echo "[pictures] ImageMagick is missing" >&2
  exit 1
fi
fetch

mkdir -p "$out"
rm -f "$out/.complete"
count=0
while IFS=$'\t' read -r path emoji tile size; do
  [ -n "$path" ] || continue
  case "$path" in /* | *..*) echo "[pictures] refusing path $path" >&2; exit 1 ;; esac
  target="$out/$path"
  mkdir -p "$(dirname "$target")"
  if [ "$emoji" = LICENSE ]; then
    {
      echo "The demo pictures are drawn from emoji-datasource-google $version (Noto emoji images),"
      echo "published under the MIT licence below."
      echo
      cat "$cache/LICENSE"
    } >"$target"
    continue
  fi
  source="$cache/img/google/64/$emoji.png"
  [ -f "$source" ] || { echo "[pictures] the emoji set has no $emoji.png" >&2; exit 1; }
  name=${path##*/}
  ext=""
  case "$name" in *.*) ext=${name##*.} ;; esac
  case "${ext,,}" in
    webp) fmt=webp; opts=(-quality 85) ;;
    png) fmt=png; opts=() ;;
    jpg | jpeg | "") fmt=jpg; opts=(-quality 88) ;;
    *) echo "[pictures] no format for $path" >&2; exit 1 ;;
  esac
  "$im" -size "${size:-256x256}" "xc:$tile" \( "$source" -filter Lanczos -resize 176x176 \) \
    -gravity center -composite -strip "${opts[@]}" "$fmt:$target.part"
  mv "$target.part" "$target"
  count=$((count + 1))
done <<<"$list"
echo "$stamp" >"$out/.complete"
echo "[pictures] drew $count demo pictures in $out"
