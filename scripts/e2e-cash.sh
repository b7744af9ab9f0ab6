#!/usr/bin/env bash
# Cash out and in on a real X display (Xvfb): a person added, a cash in over cash and bank, a cash out in cash, and
# the cash history browser by type and amount. Screenshots of both pages at 1000x800 and 420x800 go to
# build/screenshots/.
# Usage: scripts/e2e-cash.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_cash_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_CASH_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_cash_end_to_end" "$@"
