#!/usr/bin/env bash
# A whole sale on a real X display (Xvfb): two items sold at the counter, the receipt printed to a stand-in
# network printer and compared with the kept receipt, then Save & New, checked in the local memo history, the
# backend's sale history and the payment-method totals. Screenshots go to build/screenshots/.
# Usage: scripts/e2e-checkout.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_checkout_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_CHECKOUT_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_checkout_end_to_end" "$@"
