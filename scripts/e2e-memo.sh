#!/usr/bin/env bash
# The memo panel end to end on a real X display: the local backend with its demo shop in-process, two lines, 5 %
# from the discount list, a split over two methods, a customer found by mobile and a reserved number; then the
# panel is built again and everything must come back. Keeps a screenshot of the panel.
# Usage: scripts/e2e-memo.sh [screenshot.png]   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
SHOT=${1:-$BUILD_DIR/memo-panel.png}
e2e_build tst_memo_blank_panel
CORVANTA_MEMO_SCREENSHOT="$(realpath -m "$SHOT")" e2e_xvfb "$BUILD_DIR/bin/tst_memo_blank_panel" memoSurvivesARestart
echo "Screenshot: $SHOT"
