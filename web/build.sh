#!/usr/bin/env bash
# The browser build: installs emscripten (Debian's, 3.1.6) when it is missing, builds the libraries from
# Debian's sources (web/deps.sh) and then the program's code with emscripten in build/web-lib.
# So far this builds the system's subsystems (core to app) and the platform's document and resource parts
# for WebAssembly; the platform's browser backends (windows on SDL's emscripten driver, the device on
# WebGL 2, music on Web Audio, the videos through stb_image) and the page in build/web/ are not written
# yet, and the script says so and ends with 1 rather than leave a folder that does not play.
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
out=$root/build/web-lib
emcmake cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARIS_WERROR=ON \
    -DLUMARIS_WEB_PREFIX="$root/build/web-deps/prefix" >"$out.configure.log" 2>&1 ||
    { cat "$out.configure.log" >&2; exit 1; }
cmake --build "$out" -j "${WEB_JOBS:-6}"
echo "web/build: the subsystems are built for WebAssembly in build/web-lib; the page (build/web/) is not:" \
     "the platform's browser backends are not written yet" >&2
exit 1
