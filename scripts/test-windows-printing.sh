#!/usr/bin/env bash
# Cross-compiles the Windows print spooler code with mingw-w64 and runs its checks under wine.
# Wine has no printers: the checks cover what needs none (port types, record building, a failed open).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}/windows-printing
mkdir -p "$BUILD_DIR"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -static -Isrc/app \
  src/app/printing/win/windows_spooler.cpp tests/windows/spooler_check.cpp \
  -lwinspool -o "$BUILD_DIR/spooler_check.exe"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$PWD/$BUILD_DIR/wineprefix}
mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot >/dev/null 2>&1 || true
status=0
wine "$BUILD_DIR/spooler_check.exe" || status=$?
wineserver -k || true
exit $status
