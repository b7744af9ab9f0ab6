#!/usr/bin/env bash
# Cross-compiles the Windows print spooler code with mingw-w64 and runs its checks under wine.
# Wine has no printers: the checks cover what needs none (port types, record building, a failed open).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
BUILD_DIR=${BUILD_DIR:-build}/windows-printing
mkdir -p "$BUILD_DIR"
windows_compile "$BUILD_DIR/spooler_check.exe" -Wextra \
  src/app/printing/win/windows_spooler.cpp tests/windows/spooler_check.cpp -lwinspool
windows_wine_env "$PWD/$BUILD_DIR/wineprefix"
windows_run_check "$BUILD_DIR/spooler_check.exe"
