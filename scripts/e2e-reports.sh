#!/usr/bin/env bash
# The report pages on a real X display (Xvfb): a sale and a return made today on "Sales Records", "Sales History" and
# "Sales Return History", the demo shop's days on "Daily Records" with a day's dialog, and "Total & Monthly Sales"
# with a month panel. Screenshots of every page at 1000x800 and 420x800 go to build/screenshots/.
# Usage: scripts/e2e-reports.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_reports_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_REPORTS_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_reports_end_to_end" "$@"
