#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR). The default build optimises lightly and skips debug
# information: it is what CI and the run command use, and it keeps a cold build short on small machines.
# For debugging: BUILD_TYPE=Debug scripts/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-Release}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DCMAKE_CXX_FLAGS_RELEASE="-O1" "$@"
cmake --build "$BUILD_DIR" --parallel "$(nproc)"
