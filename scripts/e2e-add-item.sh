#!/usr/bin/env bash
# Adding an item on a real X display (Xvfb): an item of the demo shop's "Square Pharmaceuticals PLC" whose Use and buy
# price fill themselves, saved with its totals, found by the counter's search, and refused when added again; then a generated
# brand typed into the name lists hits from both catalogues, Ctrl+2 fills the form and the item is saved. Screenshots
# of the page (1000x800 and 420x800, saved, duplicate, the hit panel, the picked hit) go to build/screenshots/.
# Usage: scripts/e2e-add-item.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_add_item_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_ADD_ITEM_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_add_item_end_to_end" "$@"
