#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12. Idempotent.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ ccache pkg-config nodejs clang-format
  qt6-base-dev qt6-websockets-dev qt6-svg-dev qcoro-qt6-dev
  libqt6sql6-sqlite libsqlite3-dev libgl-dev libzint-dev libqrcodegencpp-dev libcups2-dev
  xvfb xauth x11-utils libxtst-dev libxext-dev imagemagick zbar-tools fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  g++-mingw-w64-x86-64 wine64 wine
  cups-daemon cups-client
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm for the JavaScript client's conformance test; some nodejs builds carry their own npm and
# conflict with Debian's package, so it is asked for only when no npm is there.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
