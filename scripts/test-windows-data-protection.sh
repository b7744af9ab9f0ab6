#!/usr/bin/env bash
# Cross-compiles the Windows sealing of stored session secrets (the user's data-protection API) with
# mingw-w64 and checks it under wine, with a wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
BUILD_DIR=${BUILD_DIR:-build}
OUT="$BUILD_DIR/windows-dpapi"
mkdir -p "$OUT"
windows_compile "$OUT/data_protection_check.exe" \
  tests/windows/data_protection_check.cpp src/app/platform/windows_data_protection.cpp -lcrypt32
windows_wine_env "$(cd "$OUT" && pwd)/wineprefix"
windows_run_check "$OUT/data_protection_check.exe"
