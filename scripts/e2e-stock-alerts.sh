#!/usr/bin/env bash
# The low-stock list and the expired write-off page on a real X display (Xvfb): the demo's low items listed and
# narrowed to one supplier, then two expired units of a demo item written off (its backend stock falls by two and
# the write-off heads "Expired Stock"). Screenshots of both pages (1000x800 and 420x800), the supplier menu and the
# entry dialog go to build/screenshots/.
# Usage: scripts/e2e-stock-alerts.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_stock_alerts_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_STOCK_ALERTS_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_stock_alerts_end_to_end" "$@"
