#!/usr/bin/env bash
# Builds the libraries the browser build links (SDL2, pugixml, meshoptimizer, Dear ImGui, zlib, libsquish,
# stb; CLI11's headers)
# with emscripten from Debian's own source packages, into a prefix of its own (build/web-deps/prefix).
# The sources come through apt-get source with a source list, package lists and cache of our own, written
# from the machine's configured archive: the system's apt state is never touched. Nothing else is fetched
# (emscripten's ports need the internet). Run by web/build.sh; a library already in the prefix is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/web-deps
prefix=$deps/prefix
jobs=${WEB_JOBS:-6}
export NODE_PATH=/usr/share/nodejs   # Debian's emcc finds its node modules (acorn) only there
mkdir -p "$deps/src" "$prefix"

# The archive: deb-src lines for every "deb" entry of the system's sources (deb822 and one-line forms).
apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
list=$apt_dir/sources.list
: >"$list"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza at a time: Types, URIs, Suites, Components, Signed-By.
    awk -v out="$list" '
        function flush() {
            if (types ~ /(^| )deb( |$)/ && uris != "")
                for (i = split(uris, u, " "); i > 0; i--)
                    for (j = split(suites, s, " "); j > 0; j--)
                        printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps >> out
            types = uris = suites = comps = signed = ""
        }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, ""); val = $0 }
        key == "Types" { types = val } key == "URIs" { uris = val } key == "Suites" { suites = val }
        key == "Components" { comps = val } key == "Signed-By" { signed = val }
        END { flush() }' "$f"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[ \t]*deb[ \t]/deb-src /p' "$f" | grep -E 'debian' >>"$list" || true
done
grep -q . "$list" || { echo "web/deps: no Debian archive in /etc/apt/sources.list*" >&2; exit 1; }
apt_opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Debug::NoLocking=1")
if [ ! -f "$apt_dir/updated" ] || [ "$list" -nt "$apt_dir/updated" ]; then
    apt-get "${apt_opts[@]}" -qq update
    touch "$apt_dir/updated"
fi

source_of() {   # source_of PACKAGE: unpacks Debian's source once; prints its folder
    local pkg=$1 dir
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1)
    if [ -z "$dir" ]; then
        (cd "$deps/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg" >/dev/null 2>&1 &&
            dpkg-source -x "$(ls -t "$pkg"_*.dsc | head -n1)" >/dev/null 2>&1)   # with Debian's patches
        dir=$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1)
        [ -n "$dir" ] || { echo "web/deps: no source of $pkg from the archive" >&2; return 1; }
    fi
    echo "$dir"
}

cmake_lib() {   # cmake_lib NAME SOURCE-DIR [CMAKE-ARGS...]: configure, build, install into the prefix
    local name=$1 src=$2
    shift 2
    [ -f "$deps/done-$name" ] && return 0
    echo "web/deps: building $name with emscripten" >&2
    emcmake cmake -S "$src" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$deps/$name.log" 2>&1 ||
        { tail -n 30 "$deps/$name.log" >&2; return 1; }
    cmake --build "$deps/build-$name" -j "$jobs" >>"$deps/$name.log" 2>&1 && cmake --install "$deps/build-$name" >>"$deps/$name.log" 2>&1 ||
        { tail -n 30 "$deps/$name.log" >&2; return 1; }
    touch "$deps/done-$name"
}

# zlib: Debian's source (dfsg) lacks the Windows resource its CMake file names; its C files make the library.
if [ ! -f "$deps/done-zlib" ]; then
    echo "web/deps: building zlib with emscripten" >&2
    src=$(source_of zlib)
    mkdir -p "$deps/build-zlib" "$prefix/lib" "$prefix/include"
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
        emcc -O2 -DHAVE_UNISTD_H -c "$src/$f.c" -o "$deps/build-zlib/$f.o"
    done
    emar rcs "$prefix/lib/libz.a" "$deps/build-zlib"/*.o
    cp "$src/zlib.h" "$src/zconf.h" "$prefix/include/"
    touch "$deps/done-zlib"
fi
cmake_lib pugixml "$(source_of pugixml)" -DBUILD_SHARED_LIBS=OFF
cmake_lib meshoptimizer "$(source_of meshoptimizer)" -DMESHOPT_BUILD_SHARED_LIBS=OFF
cmake_lib squish "$(source_of libsquish)" -DBUILD_SHARED_LIBS=OFF -DBUILD_SQUISH_WITH_OPENMP=OFF -DBUILD_SQUISH_WITH_SSE2=OFF
# SDL2 with its emscripten video and audio drivers, no threads (a single-threaded page needs no COOP/COEP).
cmake_lib sdl2 "$(source_of libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_THREADS=OFF -DSDL_TEST=OFF

# Dear ImGui 1.86 has no build system of its own: the core, and the SDL2 and OpenGL3 backends, as one
# static library, as Debian's libimgui.a holds them.
if [ ! -f "$deps/done-imgui" ]; then
    echo "web/deps: building imgui with emscripten" >&2
    src=$(source_of imgui)
    obj=$deps/build-imgui
    mkdir -p "$obj" "$prefix/include/imgui/backends"
    for f in imgui imgui_draw imgui_tables imgui_widgets imgui_demo misc/cpp/imgui_stdlib backends/imgui_impl_sdl backends/imgui_impl_opengl3; do
        em++ -O2 -std=c++17 -I"$src" -I"$prefix/include/SDL2" -DIMGUI_IMPL_OPENGL_ES3 -c "$src/$f.cpp" -o "$obj/$(basename "$f").o"
    done
    emar rcs "$prefix/lib/libimgui.a" "$obj"/*.o
    cp "$src"/*.h "$src"/misc/cpp/imgui_stdlib.h "$prefix/include/imgui/"
    cp "$src"/backends/imgui_impl_sdl.h "$src"/backends/imgui_impl_opengl3*.h "$prefix/include/imgui/backends/"
    touch "$deps/done-imgui"
fi
# stb: its pictures' reader and writer as a library, as Debian's libstb holds them.
if [ ! -f "$deps/done-stb" ]; then
    echo "web/deps: building stb with emscripten" >&2
    src=$(source_of libstb)
    mkdir -p "$deps/build-stb" "$prefix/include/stb"
    printf '#define STB_IMAGE_IMPLEMENTATION\n#include "stb_image.h"\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include "stb_image_write.h"\n' >"$deps/build-stb/stb.c"
    emcc -O2 -I"$src" -c "$deps/build-stb/stb.c" -o "$deps/build-stb/stb.o"
    emar rcs "$prefix/lib/libstb.a" "$deps/build-stb/stb.o"
    cp "$src"/stb_*.h "$prefix/include/stb/"
    touch "$deps/done-stb"
fi
# CLI11 is headers only.
if [ ! -f "$deps/done-cli11" ]; then
    src=$(source_of cli11)
    cp -r "$src/include/CLI" "$prefix/include/"
    touch "$deps/done-cli11"
fi
echo "web/deps: libraries in $prefix" >&2
