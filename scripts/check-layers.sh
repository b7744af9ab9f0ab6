#!/usr/bin/env bash
# Checks that no #include runs back up the layers (ctest runs it as layer_includes):
#   - src/common includes only src/common; the local server (src/local_backend) only itself, src/common and the
#     catalogue: never a header of the program (src/app);
#   - the core of src/app (every folder the app module does not build, see CORVANTA_WIDGET_DIRS) includes no
#     widget folder and no file at the top of src/app, and its foundation stays below the features:
#       common  <  platform, core  <  backend, models  <  utils, printing  <  every other folder of the core;
#   - within the app module, each layer includes only itself and the layers below it:
#       ui, views/widgets, app_update/pages  <  views/<group>  <  app_context  <  screens  <  layout  <  the rest
#     of the top of src/app (start-up, routes, the module's entry).
# Prints each leak as "file:line: "header" (rule)" and exits 1 when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

# The files at the top of src/app: an include of one of them names the app module.
top=$(cd app && ls -- *.h 2>/dev/null | tr '\n' ' ')

grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' \
    common local_backend app |
    sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1\t\2/' |
    awk -F'\t' -v top="$top" '
    BEGIN { n = split(top, t, " "); for (i = 1; i <= n; i++) topFile[t[i]] = 1 }
    # The rank of a file of the app module (a path below src/app); 0 for the core.
    function widgetRank(p) {
        if (p ~ /^(ui|views\/widgets|app_update\/pages)\//) return 1
        if (p ~ /^views\//) return 2
        if (p ~ /^app_context\./) return 3
        if (p ~ /^screens\//) return 4
        if (p ~ /^layout\//) return 5
        if (p ~ /\//) return 0
        if (p == "core_export.h" || p == "app_export.h" || p == "backend_config.h") return 0
        return 6
    }
    function headerRank(h) {
        if (h !~ /\// && !(h in topFile)) return 0
        return widgetRank(h)
    }
    function coreRank(p) {
        if (p ~ /^common\//) return 0
        if (p ~ /^(platform|core)\// || p == "core_export.h") return 1
        if (p ~ /^(backend|models)\// || p == "backend_config.h") return 2
        if (p ~ /^(utils|printing)\//) return 3
        return 4
    }
    function leak(at, header, rule) { printf "%s: \"%s\" (%s)\n", at, header, rule; bad = 1 }
    {
        at = $1; header = $2
        file = at; sub(/:[0-9]+$/, "", file)
        if (file ~ /^common\//) {
            if (header !~ /^common\//) leak(at, header, "src/common includes only itself")
            next
        }
        if (file ~ /^local_backend\//) {
            if (header !~ /^(local_backend|common|catalogue)\//)
                leak(at, header, "the local server includes no header of the program")
            next
        }
        sub(/^app\//, "", file)
        if (header ~ /^(app|local_backend)\//) {
            leak(at, header, "the program includes neither itself by src/ nor the local server")
            next
        }
        own = widgetRank(file); theirs = headerRank(header)
        if (theirs == 0) {
            if (own == 0 && coreRank(header) > coreRank(file))
                leak(at, header, "platform and core, then backend and models, then utils and printing: each below the rest")
            next
        }
        if (own == 0)
            leak(at, header, "the core includes no widget folder")
        else if (theirs > own)
            leak(at, header, "a layer of the app module includes only itself and the layers below it")
    }
    END {
        if (bad) exit 1
        print "check-layers: no include runs back up"
    }'
