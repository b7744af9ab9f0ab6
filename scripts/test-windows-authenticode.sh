#!/usr/bin/env bash
# Cross-compiles the installer signature check with mingw-w64 and runs its checks under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
windows_check windows-authenticode authenticode_check -Wextra \
  src/app/platform/win/authenticode_verifier.cpp tests/windows/authenticode_check.cpp -lwintrust
