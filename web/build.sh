#!/usr/bin/env bash
# The browser build: installs emscripten (Debian's, 3.1.6) when it is missing, builds the libraries from
# Debian's sources (web/deps.sh), the native tools that make the assets (in LUMARIS_NATIVE_BUILD, build/test
# by default) and then the program with emscripten in build/web-lib, which leaves the static folder
# build/web/ (index.html, lumaris.js, lumaris.wasm and lumaris.data with the resources, music and videos).
# web/serve.sh serves it. The page plays the demo on WebGL 2, its music through Web Audio (from the first
# click or key on the page) and its television's videos decoded in WebAssembly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
need=()
for p in emscripten dpkg-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "web/build: needs ${need[*]}: sudo apt-get install -y ${need[*]}" >&2; exit 1; }
    echo "web/build: installing ${need[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
export NODE_PATH=/usr/share/nodejs   # Debian's emcc finds its node modules (acorn) only there
web/deps.sh
# The assets come from native generators: their targets alone, in a native build folder.
native=${LUMARIS_NATIVE_BUILD:-$root/build/test}
[ -f "$native/CMakeCache.txt" ] ||
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$native.configure.log" 2>&1 ||
    { cat "$native.configure.log" >&2; exit 1; }
cmake --build "$native" -j "${WEB_JOBS:-6}" --target lumaris_pictures lumaris_skies lumaris_meshes lumaris_music lumaris_videos
out=$root/build/web-lib
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIS_WERROR=ON \
    -DLUMARIS_WEB_PREFIX="$root/build/web-deps/prefix" -DLUMARIS_NATIVE_BUILD="$native" >"$out.configure.log" 2>&1 ||
    { cat "$out.configure.log" >&2; exit 1; }
cmake --build "$out" -j "${WEB_JOBS:-6}"
echo "web/build: the page is in build/web/ (web/serve.sh serves it)" >&2
