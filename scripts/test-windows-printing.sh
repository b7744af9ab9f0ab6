#!/usr/bin/env bash
# Cross-compiles the Windows print spooler code with mingw-w64 and runs its checks under wine.
# Wine has no printers: the checks cover what needs none (port types, record building, a failed open).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
windows_check windows-printing spooler_check -Wextra \
  src/app/printing/win/windows_spooler.cpp tests/windows/spooler_check.cpp -lwinspool
