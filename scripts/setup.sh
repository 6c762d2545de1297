#!/usr/bin/env bash
# Installs every Debian package Tessel needs to build, run and test, skipping what is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  libopencv-core-dev libopencv-imgproc-dev
  # OpenCV's codecs only for test fixtures and tools; the engine reads and writes files itself.
  libopencv-imgcodecs-dev
  libepoxy-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libgbm1
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libheif-dev libexiv2-dev libgif-dev
  libtiff-dev libwebp-dev
  # Colour profiles (Little CMS); transicc, its own converter, is the tests' reference.
  liblcms2-dev liblcms2-utils libxcb1-dev
  # Camera raw files: decoding, the camera's colour and the embedded previews; colour profiles.
  libraw-dev liblcms2-dev
  # The library index: SQLite, called directly (no Qt SQL driver).
  libsqlite3-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqt6opengl6-dev qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libgl-dev xvfb xauth
  # The accessibility tests: a session bus and the AT-SPI bus launcher and registry.
  dbus-daemon at-spi2-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
