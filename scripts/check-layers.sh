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
# Prints each leak as "file:line: include (rule)" and exits 1 when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

bad=0
leak() {
    echo "$1: \"$2\" ($3)"
    bad=1
}

# Quoted includes of the files under a folder: "path:line<TAB>header".
includes() {
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$@" |
        sed -E 's/^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*/\1\t\2/'
}

# The rank of a file of the app module (the path below src/app); empty for the core.
widget_rank() {
    case "$1" in
    ui/* | views/widgets/* | app_update/pages/*) echo 1 ;;
    views/*) echo 2 ;;
    app_context.*) echo 3 ;;
    screens/*) echo 4 ;;
    layout/*) echo 5 ;;
    */*) echo "" ;;
    *) echo 6 ;;
    esac
}

# The rank of a core folder of src/app (a path below it).
core_rank() {
    case "$1" in
    common/*) echo 0 ;;
    platform/* | core/* | core_export.h) echo 1 ;;
    backend/* | backend_config.h | models/*) echo 2 ;;
    utils/* | printing/*) echo 3 ;;
    *) echo 4 ;;
    esac
}

# The rank of an included program header (a path as written, relative to src/app), or "core".
header_rank() {
    case "$1" in
    core_export.h | app_export.h | backend_config.h) echo core ;;
    */*)
        local r
        r=$(widget_rank "$1")
        echo "${r:-core}"
        ;;
    *) [ -f "app/$1" ] && widget_rank "$1" || echo core ;;
    esac
}

if [ -d common ]; then
    while IFS=$'\t' read -r at header; do
        case "$header" in
        common/*) ;;
        *) leak "$at" "$header" "src/common includes only itself" ;;
        esac
    done < <(includes common)
fi

if [ -d local_backend ]; then
    while IFS=$'\t' read -r at header; do
        case "$header" in
        local_backend/* | common/* | catalogue/*) ;;
        *) leak "$at" "$header" "the local server includes no header of the program" ;;
        esac
    done < <(includes local_backend)
fi

while IFS=$'\t' read -r at header; do
    file=${at%%:*}
    file=${file#app/}
    own=$(widget_rank "$file")
    case "$header" in
    app/* | local_backend/*)
        leak "$at" "$header" "the program includes neither itself by src/ nor the local server"
        continue
        ;;
    esac
    theirs=$(header_rank "$header")
    if [ "$theirs" = core ]; then
        if [ -z "$own" ] && [ "$(core_rank "$header")" -gt "$(core_rank "$file")" ]; then
            leak "$at" "$header" "platform and core, then backend and models, then utils and printing: each below the rest"
        fi
        continue
    fi
    if [ -z "$own" ]; then
        leak "$at" "$header" "the core includes no widget folder"
    elif [ "$theirs" -gt "$own" ]; then
        leak "$at" "$header" "a layer of the app module includes only itself and the layers below it"
    fi
done < <(cd app && includes . | sed 's|^\./|app/|')

[ $bad -eq 0 ] && echo "check-layers: no include runs back up"
exit $bad
