#!/usr/bin/env bash
# The suppliers and other costs pages on a real X display (Xvfb): part of a supplier's due is paid over cash and
# bank and the card shows the lower due; the supplier's invoice list opens over the frame and its back arrow
# returns; an other cost over two methods is found by its history id; the payment-method totals fell by all four
# amounts. Screenshots of both pages (1000x800 and 420x800), the invoice list and both dialogs go to
# build/screenshots/.
# Usage: scripts/e2e-suppliers-costs.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_suppliers_costs_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_SUPPLIERS_COSTS_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_suppliers_costs_end_to_end" "$@"
