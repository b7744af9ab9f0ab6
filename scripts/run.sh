#!/usr/bin/env bash
# Installs what is missing, builds, starts the local backend with its demo shop and opens the
# program against it. The backend's data stays in ~/.local/share/corvanta-local-backend.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
BUILD_DIR=${BUILD_DIR:-build}
DATA_DIR=${CORVANTA_LOCAL_DATA:-$HOME/.local/share/corvanta-local-backend}
mkdir -p "$DATA_DIR"
LOG=$(mktemp)
"$BUILD_DIR/bin/corvanta-local-backend" --data "$DATA_DIR" --port "${CORVANTA_LOCAL_PORT:-54321}" --demo >"$LOG" 2>&1 &
BACKEND_PID=$!
trap 'kill $BACKEND_PID 2>/dev/null || true; rm -f "$LOG"' EXIT
for _ in $(seq 1 100); do
  grep -q '^demo password: ' "$LOG" && break
  kill -0 $BACKEND_PID 2>/dev/null || { cat "$LOG"; exit 1; }
  sleep 0.1
done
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
