#!/usr/bin/env bash
# The short-expiry list and the purchase invoice lists on a real X display (Xvfb): this month's expiries, a day
# window from the menus, a saved purchase on the all and today lists with its text in the dialog, and one
# supplier's list. Screenshots (1000x800 and 420x800) go to build/screenshots/.
# Usage: scripts/e2e-expiry-invoices.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_expiry_invoices_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_EXPIRY_INVOICES_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" \
    e2e_xvfb "$BUILD_DIR/bin/tst_expiry_invoices_end_to_end" "$@"
