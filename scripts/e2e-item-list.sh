#!/usr/bin/env bash
# The item list on a real X display (Xvfb): a demo shop item searched, opened, its MRP changed and updated (the
# success bar, the new MRP in the list and on the backend row), and an item without a barcode given one that a
# barcode reader reads back from the panel. Screenshots of the page (first page, panel, updated, 420x800 and the
# barcode) go to build/screenshots/.
# Usage: scripts/e2e-item-list.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_item_list_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_ITEM_LIST_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_item_list_end_to_end" "$@"
