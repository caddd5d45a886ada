#!/usr/bin/env bash
# Installs what is missing (scripts/install-deps.sh test), builds Lumaris with its tests, warnings as
# errors, and runs them; then builds the page and runs its tests in Chromium (web/test/run.sh).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARIS_WERROR=ON >/dev/null
cmake --build build/test
(cd build/test && ctest --output-on-failure -j2 "$@")
# The browser build and its tests in Chromium (LUMARIS_NO_WEB=1 leaves them out).
[ -n "${LUMARIS_NO_WEB:-}" ] || web/test/run.sh
