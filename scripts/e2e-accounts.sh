#!/usr/bin/env bash
# Accounts on a real X display (Xvfb): a branch added and switched to under a new user name, its first owner
# assigned, the switch back, and delete-all on the profile page. Screenshots of the sign-in overlay and the
# profile page at 1000x800 and 420x800 go to build/screenshots/.
# Usage: scripts/e2e-accounts.sh   (BUILD_DIR defaults to build; builds the test when it is missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
e2e_build tst_accounts_end_to_end
mkdir -p "$BUILD_DIR/screenshots"
CORVANTA_ACCOUNTS_SCREENSHOTS="$(realpath "$BUILD_DIR/screenshots")" e2e_xvfb "$BUILD_DIR/bin/tst_accounts_end_to_end" "$@"
