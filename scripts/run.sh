#!/usr/bin/env bash
# Installs what is missing, builds the program and the local backend (no test or benchmark: scripts/test.sh builds
# those), starts the local backend with its demo shop and opens the program against it. The backend's data stays in
# ~/.local/share/corvanta-local-backend. JOBS=N limits the build to N compilers at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --program
TARGETS=program scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=${CORVANTA_LOCAL_DATA:-$HOME/.local/share/corvanta-local-backend}
mkdir -p "$DATA_DIR"
LOG=$(mktemp)
"$BUILD_DIR/bin/corvanta-local-backend" --data "$DATA_DIR" --port "${CORVANTA_LOCAL_PORT:-54321}" --demo >"$LOG" 2>&1 &
BACKEND_PID=$!
trap 'kill $BACKEND_PID 2>/dev/null || true; rm -f "$LOG"' EXIT
# A fresh folder is seeded with the demo shop first, which takes a while on a slow machine.
for _ in $(seq 1 600); do
  grep -q '^demo password: ' "$LOG" && break
  kill -0 $BACKEND_PID 2>/dev/null || { cat "$LOG"; exit 1; }
  sleep 0.1
done
grep -q '^demo password: ' "$LOG" || { cat "$LOG"; echo "The local backend did not finish starting within 60 s"; exit 1; }
grep -E '^(url|demo e-mail|demo password|demo users):' "$LOG" || true
export CORVANTA_BACKEND_URL=$(sed -n 's/^url: //p' "$LOG")
export CORVANTA_ANON_KEY=$(sed -n 's/^anon key: //p' "$LOG")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb"
  exec_cmd=(xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD_DIR/bin/corvanta-tavo")
else
  exec_cmd=("$BUILD_DIR/bin/corvanta-tavo")
fi
"${exec_cmd[@]}" "$@"
