#!/usr/bin/env bash
# Installs what is missing on Debian 12. Idempotent.
#   scripts/install-deps.sh            what the build, the program, the tests and the benchmarks need
#   scripts/install-deps.sh --program  only what building and running the program and the local backend need (the
#                                      run command's first run: no cross compiler, wine, print server or node)
set -euo pipefail
PROGRAM_PACKAGES=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-websockets-dev qt6-svg-dev qcoro-qt6-dev
  libsqlite3-dev libgl-dev libzint-dev libqrcodegencpp-dev libcups2-dev
  xvfb xauth fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
)
# The tests and benchmarks: formatting, the screen and barcode checks, the Windows code under wine, raw print jobs
# through a private print server, the JavaScript client's conformance test and the outside scan benchmark.
TEST_PACKAGES=(
  clang-format nodejs x11-utils imagemagick zbar-tools libxtst-dev libxext-dev
  g++-mingw-w64-x86-64 wine64 wine
  cups-daemon cups-client
)
packages=("${PROGRAM_PACKAGES[@]}")
[ "${1:-}" = "--program" ] || packages+=("${TEST_PACKAGES[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm for the JavaScript client's conformance test; some nodejs builds carry their own npm and
# conflict with Debian's package, so it is asked for only when no npm is there.
if [ "${1:-}" != "--program" ]; then
  command -v npm >/dev/null 2>&1 || missing+=(npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  # sudo drops the caller's environment, so the frontend is set on its far side: apt asks no questions either way.
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These packages are missing: ${missing[*]}" >&2
      echo "Installing them needs root: run \"scripts/install-deps.sh${1:+ $1}\" as root once (or install sudo), then" \
        "this command again." >&2
      exit 1
    fi
    as_root=(sudo "${as_root[@]}")
  fi
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
