#!/usr/bin/env bash
# The counter end to end on a real X display: the local backend with its demo shop in-process, a name
# typed into the search box, the card selected, SALE 2, then the memo line and the backend's stock checked;
# three items sold by keyboard alone with a fast scan between them. Keeps screenshots of the counter and of the
# memo panel with a long-named item in the screenshot folder.
# Usage: scripts/e2e-counter.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_counter_end_to_end
CORVANTA_SCREENSHOT_DIR="$(realpath -m "${SCREENSHOT_DIR:-$BUILD_DIR/screenshots}")" \
    e2e_xvfb "$BUILD_DIR/bin/tst_counter_end_to_end" "$@"
echo "Screenshots: ${SCREENSHOT_DIR:-$BUILD_DIR/screenshots}"
