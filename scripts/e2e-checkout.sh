#!/usr/bin/env bash
# A whole sale on a real X display (Xvfb): two items sold at the counter, the receipt printed to a stand-in
# network printer and compared with the kept receipt, then Save & New, checked in the local memo history, the
# backend's sale history and the payment-method totals. Screenshots go to build/screenshots/.
# Usage: scripts/e2e-checkout.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bin/tst_checkout_end_to_end" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build "$BUILD_DIR" --target tst_checkout_end_to_end -j"$(nproc)"
fi
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_CHECKOUT_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" QT_QPA_PLATFORM=xcb \
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/tst_checkout_end_to_end" "$@"
