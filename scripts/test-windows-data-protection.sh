#!/usr/bin/env bash
# Cross-compiles the Windows sealing of stored session secrets (the user's data-protection API) with
# mingw-w64 and checks it under wine, with a wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/windows-dpapi"
mkdir -p "$OUT"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -static -Isrc/app \
  -o "$OUT/data_protection_check.exe" \
  tests/windows/data_protection_check.cpp src/app/platform/windows_data_protection.cpp -lcrypt32

export WINEPREFIX="${WINEPREFIX:-$(cd "$OUT" && pwd)/wineprefix}"
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wineserver -p
  wine wineboot >/dev/null 2>&1
  status=0
  wine "$0" || status=$?
  wineserver -k || true
  exit $status
' "$OUT/data_protection_check.exe"
