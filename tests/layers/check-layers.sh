#!/usr/bin/env bash
# Keeps the code one-way: a folder includes only itself and the folders below it, nothing but the program
# (app/) includes the host services (host/), and no library needs the linker to rescan a group. Prints every
# offence and fails if there is one. Usage: check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root"

# folder: the project folders its code may include
declare -A allowed=(
    [platform]="platform"
    [host]="host platform"
    [core]="core platform"
    [script]="script core platform"
    [media]="media core platform"
    [render]="render script core platform"
    [fx]="fx render media script core platform"
    [demo]="demo fx render media script core platform"
    [app]="app host demo fx render media script core platform resources"
)
project="app host demo fx render media script core platform resources"

bad=0
for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file line text; do
        target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$text")
        [[ " $project " == *" $target "* ]] || continue   # not one of ours
        [[ " ${allowed[$folder]} " == *" $target "* ]] && continue
        echo "$file:$line: $folder/ includes $target/: $text"
        bad=1
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.h' --include='*.cpp' "$folder" || true)
done
# Nothing but the program (app/) reaches the host services, checked apart from the table so that a folder
# missing from it (resources/, tools/) cannot slip through; the tests, benchmarks and fuzz targets may.
while IFS=: read -r file line text; do
    case "$file" in app/* | host/* | tests/* | bench/* | fuzz/* | build*/*) continue ;; esac
    echo "$file:$line: only app/ includes host/: $text"
    bad=1
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"host/' --include='*.h' --include='*.cpp' . |
    sed 's#^\./##' || true)
# Only the program's library links the host services' one.
if grep -nE 'lumaris_subsystem\((core|script|media|render|fx|demo)\b.*lumaris_host' cmake/Layers.cmake; then bad=1; fi
# Libraries that link one way never need rescanning.
if grep -rn 'LINK_GROUP' --exclude-dir=build --include=CMakeLists.txt --include='*.cmake' . ; then bad=1; fi
exit $bad
