#!/usr/bin/env bash
# The owner's staff and money settings on a real X display (Xvfb): a payment method added and listed, a staff user's
# role changed, a branch account added and listed after "Refresh", and a cashier on a second client who is offered
# neither owner page. Screenshots of both pages at 1000x800 and 420x800 go to build/screenshots/.
# Usage: scripts/e2e-staff.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_staff_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_STAFF_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_staff_end_to_end" "$@"
