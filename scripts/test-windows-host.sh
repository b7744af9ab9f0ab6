#!/usr/bin/env bash
# Cross-builds the Windows host with mingw-w64 and runs its tests under wine on a virtual X display.
# Wine's prefix lives in the build folder, so nothing outside it is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/windows-test-env.sh
BUILD_DIR=${MINGW_BUILD_DIR:-build-mingw}
cmake -S src/host/windows -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" --parallel "$(nproc)"

# The prefix always lives in this build folder (a WINEPREFIX from outside is not used here).
PREFIX="$PWD/$BUILD_DIR/wineprefix"
FRESH_PREFIX=no
[ -d "$PREFIX" ] || FRESH_PREFIX=yes
unset WINEPREFIX
windows_wine_env "$PREFIX"
# A fresh prefix is created once (about 5 s); wineserver needs it to exist.
if [ "$FRESH_PREFIX" = yes ]; then
  wine wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
# ctest waits for wine's helper processes unless they are up before it starts and stopped after.
wineserver -p
trap 'wineserver -k || true' EXIT
with_virtual_display 2560x1600x24 bash -c '
  set -e
  wine wineboot >/dev/null 2>&1 || true
  cd "$1" && ctest --output-on-failure --timeout 300
' _ "$BUILD_DIR"
