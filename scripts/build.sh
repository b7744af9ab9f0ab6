#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). The default build optimises lightly and skips debug
# information: it is what CI and the run command use, and it keeps a cold build short on small machines.
# For debugging: BUILD_TYPE=Debug scripts/build.sh
# TARGETS="a b" builds only those targets and what they need (the run command builds only what it runs);
# JOBS=N runs N compilers at once (all cores unless told).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-Release}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DCMAKE_CXX_FLAGS_RELEASE="-O1" "$@"
targets=()
for t in ${TARGETS:-}; do
  targets+=(--target "$t")
done
cmake --build "$BUILD_DIR" --parallel "$JOBS" "${targets[@]}"
