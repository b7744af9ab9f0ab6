#!/usr/bin/env bash
# A stock transfer on a real X display (Xvfb): two demo items transferred to "Branch-2" paid over Cash and Bank, and
# a second client's price change reaching a listed line. Screenshots of the page (empty, the line panel, the list at
# 1000x800 and 420x800, the split dialog short of and at the Total Buy, the confirmation, after the save at 1000x800
# and 420x800, the live update) go to build/screenshots/.
# Usage: scripts/e2e-transfer.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_transfer_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_TRANSFER_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_transfer_end_to_end" "$@"
