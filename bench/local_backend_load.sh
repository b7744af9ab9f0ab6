#!/usr/bin/env bash
# Load figures of the local backend, then more rounds of the kill test than CTest runs.
#   bench/local_backend_load.sh [seconds] [kill rounds]
set -euo pipefail
build="${BUILD_DIR:-$(dirname "$0")/../build}"
"$build/bin/bench_local_backend_load" --duration "${1:-30}"
CORVANTA_KILL_ROUNDS="${2:-10}" QT_QPA_PLATFORM=offscreen "$build/bin/tst_local_backend_kill"
