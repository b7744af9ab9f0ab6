#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the native suite through CTest, then the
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
# Many tests mostly wait on a loopback server or a timer, so twice as many run at once as there are cores.
(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(($(nproc) * 2))" --timeout 300) || status=$?
t3=$(date +%s)
scripts/test-windows-keys.sh || status=$?
scripts/test-windows-printing.sh || status=$?
scripts/test-windows-data-protection.sh || status=$?
scripts/test-windows-authenticode.sh || status=$?
scripts/test-windows-host.sh || status=$?
t4=$(date +%s)
echo "time: install $((t1 - t0)) s, build $((t2 - t1)) s, test $((t3 - t2)) s, windows under wine $((t4 - t3)) s"
exit $status
