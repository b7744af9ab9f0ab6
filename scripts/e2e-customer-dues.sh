#!/usr/bin/env bash
# The customer dues page on a real X display (Xvfb): a customer is added with an opening due of 500 and pays 100
# in cash and 50.25 by bank; the card shows 349.75, the history shows the collection and the payment-method
# totals rose by both amounts. Screenshots of the page (1000x800 and 420x800) and both dialogs go to
# build/screenshots/.
# Usage: scripts/e2e-customer-dues.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_customer_dues_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_CUSTOMER_DUES_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_customer_dues_end_to_end" "$@"
