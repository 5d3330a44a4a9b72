#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if missing.
set -euo pipefail
packages=(
  cmake ninja-build make zip unzip
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev googletest
  wine wine64 xvfb xdotool trayer imagemagick x11-utils icoutils
  python3-pytest python3-pil tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
  python3-pytest-rerunfailures python3-pytest-xdist fonts-dejavu-core openssl locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
