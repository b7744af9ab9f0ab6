#!/usr/bin/env bash
# Takes screenshots of the real window under Xvfb: the main frame at 1000x800 and at 600x800, and
# the first screen a user without a session sees. The program grabs its own window (see
# ScreenshotHook), so nothing waits on window names. Images go to $OUT_DIR (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$BUILD_DIR/screenshots}
BIN="$BUILD_DIR/bin/corvanta-tavo"
[ -x "$BIN" ] || { echo "Build first: $BIN is missing" >&2; exit 1; }
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)
# A throwaway home: no stored session or preferences of the user's leak into the pictures.
SHOT_HOME=$(mktemp -d)
trap 'rm -rf "$SHOT_HOME"' EXIT

shoot() { # name size route
  local name=$1 size=$2 route=$3
  HOME="$SHOT_HOME" XDG_CONFIG_HOME="$SHOT_HOME/.config" XDG_DATA_HOME="$SHOT_HOME/.local/share" \
  CORVANTA_SCREENSHOT="$OUT_DIR/$name.png" CORVANTA_SCREENSHOT_SIZE="$size" CORVANTA_SCREENSHOT_ROUTE="$route" \
    timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN" >"$OUT_DIR/$name.log" 2>&1
  echo "$OUT_DIR/$name.png"
}

shoot frame-1000x800 1000x800 /home
shoot frame-600x800 600x800 /home
shoot start-1000x800 1000x800 ""
