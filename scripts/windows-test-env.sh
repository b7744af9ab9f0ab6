# Shared set-up for the Windows checks: cross-compiling with mingw-w64 and running under wine.
# Sourced by scripts/test-windows-*.sh from the repository root; defines functions and runs nothing itself.

# Builds one static Windows program: windows_compile OUT.exe SOURCE... [-lLIB...] [extra flags]
windows_compile() {
  local out=$1
  shift
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -static -Isrc/app -o "$out" "$@"
}

# Points wine at a prefix of its own (so stopping its wineserver touches nothing else) and quiets it.
# windows_wine_env DEFAULT_PREFIX: a WINEPREFIX already set by the caller wins.
windows_wine_env() {
  export WINEPREFIX="${WINEPREFIX:-$1}"
  mkdir -p "$WINEPREFIX"
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Runs a command on a virtual X screen of its own: with_virtual_display GEOMETRY COMMAND... (GEOMETRY e.g. 1024x768x24).
# Xvfb takes the first free display number itself (-displayfd), so checks can run side by side without two of them
# picking the same one. The command's status is kept; the screen is stopped after it.
with_virtual_display() {
  local geometry=$1 ready display="" status=0 pid
  shift
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -ac 3>"$ready" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    display=$(cat "$ready")
    [ -n "$display" ] || ! kill -0 "$pid" 2>/dev/null && break
    sleep 0.05
  done
  rm -f "$ready"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  DISPLAY=":$display" "$@" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return $status
}

# Runs one check program under wine on a virtual X display (wine's windows need one). Runners wait for
# wine's helper processes, so they are started first and always stopped after; the program's status is kept.
windows_run_check() {
  with_virtual_display 1024x768x24 bash -c '
    wineserver -p
    wine wineboot >/dev/null 2>&1 || true
    status=0
    wine "$0" || status=$?
    wineserver -k || true
    exit $status
  ' "$1"
}

# Builds one check program into a folder of its own under the build folder and runs it under wine, with a wine
# prefix kept in that folder: windows_check FOLDER PROGRAM ARG..., the ARGs (sources, -lLIB, flags) going to
# windows_compile. Its status is the program's.
windows_check() {
  local dir="${BUILD_DIR:-build}/$1" exe="$2.exe"
  shift 2
  mkdir -p "$dir"
  windows_compile "$dir/$exe" "$@"
  windows_wine_env "$(cd "$dir" && pwd)/wineprefix"
  windows_run_check "$dir/$exe"
}
