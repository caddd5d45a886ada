#!/usr/bin/env bash
# Installs what is missing, builds Lumaris (Release) and plays the demo; options go to lumaris.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only what playing needs: the program and the media it finds beside itself (the tests are test.sh's).
cmake --build build/release --target lumaris lumaris_music lumaris_videos
cd build/release/bin
exec ./lumaris "$@"
