#!/usr/bin/env bash
# Cross-compiles the Windows key-injection records with mingw-w64 and checks them under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
windows_check windows-keys windows_unicode_input_check \
  tests/windows/windows_unicode_input_check.cpp src/app/platform/windows_unicode_input.cpp -luser32
