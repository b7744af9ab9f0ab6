#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite through CTest and, beside it, the
# Windows-only code cross-compiled with mingw-w64 and run under wine. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
scripts/install-deps.sh
t1=$(date +%s)
# The benchmarks are left out: CTest never runs them, and they were a good part of a clean build.
scripts/build.sh -DCORVANTA_BUILD_BENCHMARKS=OFF
t2=$(date +%s)
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
status=0
# The Windows checks share nothing with the native tests nor with each other (each has its own build folder, wine
# prefix and virtual screen) and mostly wait on wine, so they run beside the native tests; each one's output is
# shown whole, in order, once the native tests are done.
windows_logs=$(mktemp -d)
windows_checks=(keys printing data-protection authenticode host)
windows_pids=()
for check in "${windows_checks[@]}"; do
  scripts/test-windows-$check.sh >"$windows_logs/$check.log" 2>&1 &
  windows_pids+=($!)
done
# Many tests mostly wait on a loopback server or a timer, so twice as many run at once as there are cores.
(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(($(nproc) * 2))" --timeout 300) || status=$?
t3=$(date +%s)
for i in "${!windows_checks[@]}"; do
  check_status=0
  wait "${windows_pids[$i]}" || check_status=$?
  cat "$windows_logs/${windows_checks[$i]}.log"
  if [ $check_status -ne 0 ]; then
    echo "Windows check ${windows_checks[$i]} failed ($check_status)"
    status=$check_status
  fi
done
rm -rf "$windows_logs"
t4=$(date +%s)
echo "time: install $((t1 - t0)) s, build $((t2 - t1)) s, native tests $((t3 - t2)) s," \
  "native tests and the Windows checks under wine beside them $((t4 - t2)) s"
exit $status
