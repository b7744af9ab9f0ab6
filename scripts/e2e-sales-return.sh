#!/usr/bin/env bash
# A sales return on a real X display (Xvfb), on the demo shop: two items sold to a customer at the counter with part
# of the payable left as due, the memo found by three digits in Sales Return, one line returned in full with the
# refund split over Cash and Bank, the stock, the customer's history and the payment-method totals checked, and the
# line returned whole offering no second return. Screenshots (the split dialog, the return summary at 1000x800 and
# 420x800, the page after the return) go to build/screenshots/.
# Usage: scripts/e2e-sales-return.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_sales_return_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_SALES_RETURN_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" \
    e2e_xvfb "$BUILD_DIR/bin/tst_sales_return_end_to_end" "$@"
