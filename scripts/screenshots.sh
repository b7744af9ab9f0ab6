#!/usr/bin/env bash
# Takes screenshots under Xvfb into $OUT_DIR (default build/screenshots):
# - the first screens a new shop sees (splash one second in, sign-up, sign-in, settings with each chip, about, the
#   account-inactive page), each at the default window size 1000x800 and at the smallest, 420x800. They are built
#   against an in-process local backend with its demo shop (tests/tools/screen_gallery_main.cpp);
# - the real program's window: the main frame at 1000x800 and 600x800, and the first screen a user without a
#   session sees. The program grabs its own window (see ScreenshotHook), so nothing waits on window names.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$BUILD_DIR/screenshots}
BIN="$BUILD_DIR/bin/corvanta-tavo"
GALLERY="$BUILD_DIR/bin/screen_gallery"
if [ ! -x "$GALLERY" ] || [ ! -x "$BIN" ]; then
    [ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --target screen_gallery corvanta-tavo -j"${JOBS:-3}"
fi
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)
# A throwaway home: no stored session or preferences of the user's leak into the pictures.
SHOT_HOME=$(mktemp -d)
trap 'rm -rf "$SHOT_HOME"' EXIT

HOME="$SHOT_HOME" XDG_CONFIG_HOME="$SHOT_HOME/.config" XDG_DATA_HOME="$SHOT_HOME/.local/share" \
QT_QPA_PLATFORM=xcb CORVANTA_BACKEND_URL= CORVANTA_ANON_KEY= \
    timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$GALLERY" "$OUT_DIR"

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
