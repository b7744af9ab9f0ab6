#!/usr/bin/env bash
# The employees screen on a real X display (Xvfb): an employee is added with monthly amounts and paid a salary and
# a bonus over "Cash" and "Bank"; the details show the paid totals, the History tab shows the record and the
# payment-method totals fell by the pay. Screenshots (1000x800, 420x800 and both dialogs) go to build/screenshots/.
# Usage: scripts/e2e-employees.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_employees_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_EMPLOYEES_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_employees_end_to_end" "$@"
