#!/usr/bin/env bash
# The saved memo archive on a real X display (Xvfb), on the demo shop: the first ten of its past sales, "Load More"
# storing the server-only memos in final_memo.db, a memo opened into the preview and printed to a stand-in network
# printer, and the local copy of a server memo deleted and brought back by the reload. Screenshots (1000x800 and
# 420x800) go to build/screenshots/.
# Usage: scripts/e2e-memo-archive.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_memo_archive_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_MEMO_ARCHIVE_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" \
    e2e_xvfb "$BUILD_DIR/bin/tst_memo_archive_end_to_end" "$@"
