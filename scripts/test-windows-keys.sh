#!/usr/bin/env bash
# Cross-compiles the Windows key-injection records with mingw-w64 and checks them under wine (with a
# virtual X display, since wine's windows need one). Uses a wine prefix of its own so that stopping its
# wineserver touches nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/windows-keys"
mkdir -p "$OUT"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -static -Isrc/app \
  -o "$OUT/windows_unicode_input_check.exe" \
  tests/windows/windows_unicode_input_check.cpp src/app/platform/windows_unicode_input.cpp -luser32

export WINEPREFIX="${WINEPREFIX:-$(cd "$OUT" && pwd)/wineprefix}"
mkdir -p "$WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# ctest-like runners wait for wine's helper processes: start them first and always stop them after.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wineserver -p
  wine wineboot >/dev/null 2>&1
  status=0
  wine "$0" || status=$?
  wineserver -k || true
  exit $status
' "$OUT/windows_unicode_input_check.exe"
