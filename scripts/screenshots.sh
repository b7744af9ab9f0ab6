#!/usr/bin/env bash
# Takes screenshots under Xvfb into $OUT_DIR (default build/screenshots):
# - the first screens a new shop sees (splash one second in, sign-up, sign-in, settings with each chip, about, the
#   account-inactive and first-owner pages), each at the default window size 1000x800 and at the smallest,
#   420x800. They are built against an in-process local backend with its demo shop
#   (tests/tools/screen_gallery_main.cpp);
# - the real program's window: the main frame at 1000x800 and 600x800, and the first screen a user without a
#   session sees. The program grabs its own window (see ScreenshotHook), so nothing waits on window names;
# - every page of the README's page index in the real program, signed in to the demo shop of a local backend
#   started here with --demo, at 1000x800 and 420x800: page-<AppPage value>-<width>x<height>.png.
#   PAGES="stockUpdate cashOut" shoots only those pages. With sellReturn among them, the page is shot again after
#   one line of a past sale came back, with that memo open: page-sellReturn-after-return-<width>x<height>.png.
# LONG_NAMES=1 shoots the pages (and the settings chips of the first part) against a demo shop started with
# --demo-long-names, whose item, supplier, staff user, shop, payment method and employee carry 300-character names
# (in words and unbroken), and which sold, took back and wrote off its long-named items:
# page-<AppPage value>-<width>x<height>-long.png and settings-<chip>-<size>-long.png; and, by screen_gallery, the
# pages with such a sale open: Sales Return with the memo open, a Return Qty typed and the refund on a long-named
# method (page-sellReturn-long-memo-<size>-long.png), All Saved Memo with its preview
# (page-allSavedMemo-long-memo-<size>-long.png) and the counter's memo paid by a long-named method
# (page-home-paid-long-<size>-long.png).
# - the dialogs that take money (the sale dialog, the payment split, Collection, the pay record, Cash Out/In's
#   dialog, Add Cost and the damage entry), each open over its page at both sizes: dialog-<name>-<size>[-long].png.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-$BUILD_DIR/screenshots}
BIN="$BUILD_DIR/bin/corvanta-tavo"
GALLERY="$BUILD_DIR/bin/screen_gallery"
SIGN_IN="$BUILD_DIR/bin/screenshot_sign_in"
BACKEND="$BUILD_DIR/bin/corvanta-local-backend"
if [ ! -x "$GALLERY" ] || [ ! -x "$BIN" ] || [ ! -x "$SIGN_IN" ] || [ ! -x "$BACKEND" ]; then
    [ -f "$BUILD_DIR/build.ninja" ] || cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --target screen_gallery screenshot_sign_in corvanta-tavo corvanta-local-backend \
        -j"${JOBS:-3}"
fi
mkdir -p "$OUT_DIR"
OUT_DIR=$(cd "$OUT_DIR" && pwd)
# A throwaway home: no stored session or preferences of the user's leak into the pictures.
SHOT_HOME=$(mktemp -d)
BACKEND_PID=
cleanup() {
    [ -n "$BACKEND_PID" ] && kill "$BACKEND_PID" 2>/dev/null
    rm -rf "$SHOT_HOME"
}
trap cleanup EXIT
in_home() {
    HOME="$SHOT_HOME" XDG_CONFIG_HOME="$SHOT_HOME/.config" XDG_DATA_HOME="$SHOT_HOME/.local/share" "$@"
}

LONG=
DEMO_FLAG=--demo
if [ -n "${LONG_NAMES:-}" ]; then
    LONG=-long
    DEMO_FLAG=--demo-long-names
    CHIPS="settings-print-barcode settings-accounts-management settings-payment-method first-owner"
    in_home env QT_QPA_PLATFORM=xcb CORVANTA_BACKEND_URL= CORVANTA_ANON_KEY= \
        timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$GALLERY" --long-names "$OUT_DIR" $CHIPS
else
    in_home env QT_QPA_PLATFORM=xcb CORVANTA_BACKEND_URL= CORVANTA_ANON_KEY= \
        timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$GALLERY" "$OUT_DIR"
fi

shoot() { # name size route [page]
  local name=$1 size=$2 route=$3 page=${4:-}
  in_home env CORVANTA_SCREENSHOT="$OUT_DIR/$name.png" CORVANTA_SCREENSHOT_SIZE="$size" \
      CORVANTA_SCREENSHOT_ROUTE="$route" CORVANTA_SCREENSHOT_PAGE="$page" \
    timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24" "$BIN" >"$OUT_DIR/$name.log" 2>&1 \
    && echo "$OUT_DIR/$name.png" || { echo "FAILED $name (see $OUT_DIR/$name.log)"; return 1; }
}

if [ -z "$LONG" ]; then
    shoot frame-1000x800 1000x800 /home
    shoot frame-600x800 600x800 /home
    shoot start-1000x800 1000x800 ""
fi

# The pages: a local backend with its demo shop, and the program signed in to it as the demo shop's first user
# (the owner) with the sign-in page's own steps, so every start opens the main frame.
BACKEND_LOG="$SHOT_HOME/backend.log"
"$BACKEND" --data "$SHOT_HOME/backend" --port 0 $DEMO_FLAG >"$BACKEND_LOG" 2>&1 &
BACKEND_PID=$!
for _ in $(seq 1 300); do
    grep -q '^demo users: ' "$BACKEND_LOG" && break
    kill -0 "$BACKEND_PID" 2>/dev/null || { cat "$BACKEND_LOG"; exit 1; }
    sleep 0.1
done
field() { sed -n "s/^$1: //p" "$BACKEND_LOG"; }
export CORVANTA_BACKEND_URL=$(field url) CORVANTA_ANON_KEY=$(field "anon key")
in_home "$SIGN_IN" "$(field "demo e-mail")" "$(field "demo password")" "$(field "demo users" | cut -d, -f1)"

# Every AppPage value named in the README's page index (its "page" column).
if [ -z "${PAGES:-}" ]; then
    PAGES=$(sed -n '/^## Page index/,/^## Layout/p' README.md | awk -F'|' 'NF > 3 { print $3 }' \
        | grep -o '`[A-Za-z0-9]*`' | tr -d '`' | tr '\n' ' ')
fi
failed=0
for size in 1000x800 420x800; do
    for page in $PAGES; do
        shoot "page-$page-$size$LONG" "$size" "" "$page" || failed=1
    done
done

# --- Sales Return after a return ---------------------------------------------------------------------------------
# One line of one of the demo shop's past sales comes back through the return procedures, under the session the
# program keeps (build/bin/screenshot_sales_return prints the memo's id); then the page opens that memo
# (CORVANTA_SCREENSHOT_SEARCH): page-sellReturn-after-return-<width>x<height>.png.
if [ -z "$LONG" ] && [[ " $PAGES " == *" sellReturn "* ]]; then
    RETURN_TOOL="$BUILD_DIR/bin/screenshot_sales_return"
    [ -x "$RETURN_TOOL" ] || cmake --build "$BUILD_DIR" --target screenshot_sales_return -j"${JOBS:-3}"
    if RETURNED=$(in_home "$RETURN_TOOL"); then
        export CORVANTA_SCREENSHOT_SEARCH="$RETURNED"
        for size in 1000x800 420x800; do
            shoot "page-sellReturn-after-return-$size" "$size" "" sellReturn || failed=1
        done
        unset CORVANTA_SCREENSHOT_SEARCH
    else
        echo "FAILED page-sellReturn-after-return (no return was made)"
        failed=1
    fi
fi

# --- The pages with a sale of the long-named items open ----------------------------------------------------------
if [ -n "$LONG" ]; then
    in_home env QT_QPA_PLATFORM=xcb CORVANTA_BACKEND_URL= CORVANTA_ANON_KEY= \
        timeout 300 xvfb-run -a -s "-screen 0 1280x1024x24" "$GALLERY" --long-names "$OUT_DIR" \
        page-sellReturn-long-memo page-allSavedMemo-long-memo page-home-paid-long || failed=1
fi

# --- The dialogs that take money -------------------------------------------------------------------------------
# Each open over its page, at both sizes, as dialog-<name>-<width>x<height>[-long].png: the window with the dialog
# drawn where it stands (a dialog wider than the window would widen the picture). screen_gallery opens them on the
# in-process demo shop (with LONG_NAMES, on its 300-character item, employee, person and payment methods).
# DIALOGS="collection payRecord" shoots only those.
DIALOGS=${DIALOGS:-sale paymentSplit collection payRecord cashOutIn addCost damageEntry}
DIALOG_SHOTS=$(for d in $DIALOGS; do printf 'dialog-%s ' "$d"; done)
in_home env QT_QPA_PLATFORM=xcb CORVANTA_BACKEND_URL= CORVANTA_ANON_KEY= \
    timeout 600 xvfb-run -a -s "-screen 0 1280x1024x24" "$GALLERY" ${LONG:+--long-names} "$OUT_DIR" $DIALOG_SHOTS \
    || failed=1
# --- end of the dialogs ------------------------------------------------------------------------------------------

exit $failed
