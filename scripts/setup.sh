#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for Quillvarn: installs the Debian packages,
# builds the program and places the two system fonts. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libmpg123-dev libvorbis-dev libopusfile-dev
  libpng-dev libjpeg62-turbo-dev libtiff-dev
  lame vorbis-tools opus-tools sox
  fonts-mplus
  fonts-vlgothic fonts-noto-cjk
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev liblz4-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The two system faces, under the names the program reads. The glyph fallback
# faces (VL Gothic, Noto Sans CJK) are read from their Debian paths.
mkdir -p Data/SystemFiles/Resource
cp -f /usr/share/fonts/opentype/mplus/Mplus1-Medium.otf Data/SystemFiles/Resource/mplus-1p-medium.ttf
cp -f /usr/share/fonts/opentype/mplus/Mplus1Code-Medium.otf Data/SystemFiles/Resource/mplus-1m-medium.ttf

# The save file lives here; the program writes it but does not make folders.
mkdir -p Data/SaveData

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
