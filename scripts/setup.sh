#!/usr/bin/env bash
# Installs everything the build, the tests and the local servers need, from
# Debian's packages (and npm for font data). Safe to run again: it only acts
# when something is missing, and stays quiet when all is present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential clang clang-format cmake ninja-build ccache mold lld pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-multimedia-dev
  qt6-speech-dev qt6-websockets-dev qt6-httpserver-dev qt6-declarative-dev
  qt6-image-formats-plugins qt6-qpa-plugins libqt6svg6 qt6-speech-flite-plugin
  qcoro-qt6-dev libsqlite3-dev sqlite3 libqrcodegencpp-dev libsodium-dev libsecret-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-pulseaudio lame
  libsndfile1-dev libpulse-dev
  g++-mingw-w64-x86-64 openssl curl xvfb xauth imagemagick fonts-noto-color-emoji
  zbar-tools
  cups cups-client cups-daemon libcups2-dev
  poppler-utils
  tesseract-ocr tesseract-ocr-tha libtesseract-dev
)

missing=()
# The machine image may already carry Node.js with npm outside Debian's packages.
command -v npm >/dev/null || PACKAGES+=(npm)
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Fonts: Sarabun and Kanit (SIL OFL) come from npm packages that carry the TTFs.
bash scripts/fetch_fonts.sh
