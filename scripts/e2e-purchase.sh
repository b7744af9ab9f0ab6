#!/usr/bin/env bash
# A purchase list on a real X display (Xvfb): two lines of one demo supplier written two ways, an item of another
# supplier refused, the list back after the page is built again, and a purchase paid over Cash and Bank and saved.
# Screenshots of the page (panel, list at 1000x800 and 420x800, the refusal, after the restart, the split dialog,
# the saved invoice preview at 1000x800 and 420x800), then part of the purchase returned to the supplier with the
# money received on Cash and Bank (the return page with its list at 1000x800 and 420x800, its split dialog and the
# saved return) go to build/screenshots/.
# Usage: scripts/e2e-purchase.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_purchase_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_PURCHASE_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_purchase_end_to_end" "$@"
