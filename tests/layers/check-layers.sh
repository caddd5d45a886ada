#!/usr/bin/env bash
# Keeps the code one-way: a folder includes only itself and the folders below it. Prints every include
# that reaches up and fails if there is one. Usage: check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(dirname "$0")/../..}
cd "$root"

# folder: the project folders its code may include
declare -A allowed=(
    [platform]="platform"
    [core]="core platform"
    [script]="script core platform"
    [media]="media core platform"
    [render]="render script core platform"
    [fx]="fx render media script core platform"
    [demo]="demo fx render media script core platform"
    [app]="app demo fx render media script core platform resources"
)
project="app demo fx render media script core platform resources"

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
exit $bad
