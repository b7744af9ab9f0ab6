#!/usr/bin/env bash
# Cross-compiles the Windows sealing of stored session secrets (the user's data-protection API) with
# mingw-w64 and checks it under wine, with a wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
windows_check windows-dpapi data_protection_check \
  tests/windows/data_protection_check.cpp src/app/platform/windows_data_protection.cpp -lcrypt32
