#!/usr/bin/env bash
# Runs the official JavaScript client's conformance script against the local backend.
# Usage: run_supabase_js_conformance.sh BACKEND_EXECUTABLE WORK_DIR
# Exits 77 (skipped) when node or npm is missing or the npm registry cannot be reached.
set -uo pipefail
backend="$1"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# Pinned: a new client release is taken on purpose, not by surprise.
SUPABASE_JS_VERSION=2.120.0
WS_VERSION=8.23.2

if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "SKIPPED: node and npm are needed for the supabase-js conformance script (scripts/install-deps.sh installs them)"
    exit 77
fi
node_major="$(node -p 'process.versions.node.split(".")[0]')"
if [ "$node_major" -lt 18 ]; then
    echo "SKIPPED: node $node_major is older than the client supports (18 or later)"
    exit 77
fi
mkdir -p "$work"
stamp="$work/installed-$SUPABASE_JS_VERSION-$WS_VERSION"
if [ ! -f "$stamp" ]; then
    [ -f "$work/package.json" ] || echo '{"private":true}' > "$work/package.json"
    # Bounded, so that a machine without the registry skips instead of running into the test's time-out.
    if ! (cd "$work" && timeout 180 npm install --no-audit --no-fund --loglevel=error \
            --fetch-retries=1 --fetch-timeout=30000 \
            "@supabase/supabase-js@$SUPABASE_JS_VERSION" "ws@$WS_VERSION"); then
        echo "SKIPPED: npm could not install @supabase/supabase-js@$SUPABASE_JS_VERSION (no registry?)"
        exit 77
    fi
    touch "$stamp"
fi
CORVANTA_LOCAL_BACKEND="$backend" SUPABASE_JS_DIR="$work" NODE_NO_WARNINGS=1 \
    node "$here/supabase_js_conformance.cjs"
