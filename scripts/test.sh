#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
t0=$(date +%s)
scripts/install-deps.sh
t1=$(date +%s)
scripts/build.sh
t2=$(date +%s)
BUILD_DIR=${BUILD_DIR:-build}
status=0
(cd "$BUILD_DIR" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300) || status=$?
BUILD_DIR="$BUILD_DIR" scripts/test-windows-printing.sh || status=$?
t3=$(date +%s)
echo "time: install $((t1 - t0)) s, build $((t2 - t1)) s, test $((t3 - t2)) s"
exit $status
