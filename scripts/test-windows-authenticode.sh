#!/usr/bin/env bash
# Cross-compiles the installer signature check with mingw-w64 and runs its checks under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}/windows-authenticode
mkdir -p "$BUILD_DIR"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -static -Isrc/app \
  src/app/platform/win/authenticode_verifier.cpp tests/windows/authenticode_check.cpp \
  -lwintrust -o "$BUILD_DIR/authenticode_check.exe"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$PWD/$BUILD_DIR/wineprefix}
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot >/dev/null 2>&1 || true
status=0
wine "$BUILD_DIR/authenticode_check.exe" || status=$?
wineserver -k || true
exit $status
