#!/usr/bin/env bash
# End to end on a real (virtual) X display: a new shop signs up, a staff user signs in and lands on
# the main frame under session supervision, and a second client taking the same user name over logs
# the first one out. Runs the same in-process flow as CI does offscreen, on the xcb platform under
# Xvfb, against the local backend started inside the test.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/e2e-env.sh
cmake --build "$BUILD_DIR" --target tst_session_end_to_end corvanta-local-backend
test_bin="$BUILD_DIR/bin/tst_session_end_to_end"
[ -x "$test_bin" ] || test_bin=$(find "$BUILD_DIR" -name tst_session_end_to_end -type f -perm -u+x | head -n 1)

# The stand-alone backend names the demo shop's users, owner first.
data=$(mktemp -d)
trap 'kill "$backend_pid" 2>/dev/null || true; rm -rf "$data"' EXIT
"$BUILD_DIR/bin/corvanta-local-backend" --data "$data" --port 0 --demo >"$data/out.txt" &
backend_pid=$!
for _ in $(seq 1 50); do
  grep -q '^demo users: ' "$data/out.txt" && break
  sleep 0.1
done
grep '^demo users: OWNER,USER2,USER3$' "$data/out.txt"

e2e_xvfb "$test_bin"
