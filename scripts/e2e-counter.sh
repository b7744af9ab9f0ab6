#!/usr/bin/env bash
# The counter end to end on a real X display: the local backend with its demo shop in-process, a name
# typed into the search box, the card selected, SALE 2, then the memo line and the backend's stock checked.
# Usage: scripts/e2e-counter.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bin/tst_counter_end_to_end" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build "$BUILD_DIR" --target tst_counter_end_to_end -j"$(nproc)"
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/tst_counter_end_to_end" "$@"
