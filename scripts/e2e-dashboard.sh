#!/usr/bin/env bash
# The dashboard summary on a real X display (Xvfb): the demo shop's figures for today, this month, this year and all
# time, a sale saved by a second client that changes "Today" within seconds, and the sales ranking over the demo's
# days. Screenshots of both views at 1000x800 and 420x800 go to build/screenshots/.
# Usage: scripts/e2e-dashboard.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_dashboard_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_DASHBOARD_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_dashboard_end_to_end" "$@"
