#!/usr/bin/env bash
# Installs what building and playing need (scripts/install-deps.sh run), builds Lumaris (Release) and plays
# the demo in the caller's folder: the options go to lumaris, and a relative path in them means the file
# the caller names (the program finds its media beside itself). The build also makes what `cpack -G DEB`
# packs. It speaks on standard error only: one line when it has work, nothing when all is up to date, all
# it said when it fails. Standard output is the program's.
set -euo pipefail
src=$(cd "$(dirname "$0")" && pwd)
build=$src/build/release
"$src/scripts/install-deps.sh" run
log=$(mktemp)
trap 'rm -f "$log"' EXIT
quiet() { "$@" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }; }

# The program, its media, and the package's manual page, icon and changelog; no tests.
targets=(lumaris lumaris_music lumaris_videos lumaris_install_files)
said=
if [ ! -f "$build/build.ninja" ]; then
  echo "run.sh: building Lumaris (Release) in $build, a few minutes the first time" >&2
  said=1
fi
quiet cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIS_TESTS=OFF
# Ninja's first step, the check of the globbed folders, runs every time: only a step after it is work.
announce() {
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [ -z "$said" ] && [[ "$line" == "["*"] "* && "$line" != *"Re-checking globbed directories"* ]]; then
      echo "run.sh: building Lumaris (Release) in $build" >&2
      said=1
    fi
  done
}
: >"$log"
if ! cmake --build "$build" --target "${targets[@]}" 2>&1 | announce; then
  cat "$log" >&2
  exit 1
fi
rm -f "$log"
exec "$build/bin/lumaris" "$@"
