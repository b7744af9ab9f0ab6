#!/usr/bin/env bash
# Cross-compiles the Windows key-injection records with mingw-w64 and checks them under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/windows-keys"
mkdir -p "$OUT"
windows_compile "$OUT/windows_unicode_input_check.exe" \
  tests/windows/windows_unicode_input_check.cpp src/app/platform/windows_unicode_input.cpp -luser32
windows_wine_env "$(cd "$OUT" && pwd)/wineprefix"
windows_run_check "$OUT/windows_unicode_input_check.exe"
