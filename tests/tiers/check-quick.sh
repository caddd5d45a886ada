#!/usr/bin/env bash
# Keeps the quick tier quick: no test labelled quick may start an X server, a daemon or the program, need
# root, or build the package. Reads the quick tier's commands from ctest, scans the sources behind each (a
# test executable's folder and the test headers it includes, or a script), and prints every line that does
# one of those things. The same scan must still find each kind in the full tier's own tests, so a marker
# that no longer matches what those tests do fails here too.
# Usage: check-quick.sh SOURCE_DIR BUILD_DIR [CTEST]
set -euo pipefail
src=$(cd "$1" && pwd)
build=$2
ctest=${3:-ctest}
self=$src/tests/tiers/check-quick.sh

# kind: what a line of a quick test may not do (extended regular expressions)
declare -A marks=(
    ["an X server"]='Xvfb|XOpenDisplay|#include "(e2e/)?XScreen\.h"'
    ["a run of the program"]='LUMARIS_BIN|#include "(e2e/)?Run\.h"'
    ["a daemon"]='sshd|slurmctld|slurmd|munged|sbatch'
    ["root"]='\bgete?uid\(|\bmount\(|\bunshare\b'
    ["the package"]='\bcpack\b|\bdpkg'
)

# The test sources a file brings in: itself and the quoted includes found under tests/, transitively.
with_includes() {
    local -A seen=()
    local todo=("$@") file inc dir
    while ((${#todo[@]})); do
        file=${todo[0]}
        todo=("${todo[@]:1}")
        [ -n "${seen[$file]:-}" ] && continue
        seen[$file]=1
        echo "$file"
        dir=$(dirname "$file")
        while read -r inc; do
            for candidate in "$dir/$inc" "$src/tests/$inc"; do
                if [ -f "$candidate" ]; then
                    todo+=("$(realpath "$candidate")")
                    break
                fi
            done
        done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file")
    done
}

# The sources behind a test command: test_NAME is tests/NAME/; a script run by a shell, or run itself.
sources_of() {
    local exe=$1 arg=${2:-}
    case $(basename "$exe") in
        test_*) find "$src/tests/$(basename "$exe" | sed 's/^test_//')" -maxdepth 1 -name '*.cpp' -o -maxdepth 1 -name '*.h' ;;
        bash | sh) echo "$arg" ;;
        *) echo "$exe" ;;
    esac
}

mapfile -t commands < <(cd "$build" && "$ctest" -N -V -L quick | sed -nE 's/^[0-9]+: Test command: //p' |
    sed -E 's/"//g' | awk '$1 ~ /\/test_[^\/]*$/ {print $1; next} {print $1, $2}' | sort -u)
if ((${#commands[@]} == 0)); then
    echo "no test is labelled quick"
    exit 1
fi
mapfile -t files < <(for c in "${commands[@]}"; do
    read -r exe arg <<<"$c"
    sources_of "$exe" "$arg"
done | while read -r f; do realpath "$f"; done | sort -u | grep -vxF "$self")
mapfile -t files < <(with_includes "${files[@]}" | sort -u)

bad=0
for kind in "${!marks[@]}"; do
    while IFS= read -r hit; do
        echo "quick tier, $kind: $hit"
        bad=1
    done < <(grep -nHE "${marks[$kind]}" "${files[@]}" || true)
done

# The full tier's own tests do each of these: the markers must still see it.
mapfile -t full < <(find "$src/tests/e2e" "$src/tests/package" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' \))
for kind in "${!marks[@]}"; do
    if ! grep -qE "${marks[$kind]}" "${full[@]}"; then
        echo "no test of the full tier shows $kind any more: the marker /${marks[$kind]}/ is stale"
        bad=1
    fi
done
((bad == 0)) && echo "quick tier: ${#commands[@]} commands, ${#files[@]} sources, none needing a server, root or the program"
exit "$bad"
