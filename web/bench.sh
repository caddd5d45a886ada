#!/usr/bin/env bash
# The browser's figures, outside CI (minutes, not seconds): web/bench.sh [frames|pacing|size] [ROUNDS]
#   frames  each scene's mean frame at 800x600 (30-32, 100-102, 150-152 s) in Chromium on llvmpipe (ANGLE on
#           GL under an Xvfb of its own) alternated with the native OpenGL ES path (Mesa offering ES 3.0
#           without the extras), then on SwiftShader; the renderers named; the start-up of each
#   pacing  the frame loop in play: presents, browser frames and zero timeouts a second, the gaps between
#           presents
#   first   the first frame after opening the page with an empty cache, from web/serve.sh and from a plain
#           static server
#   size    the page's files and what they weigh with gzip
# Needs build/web/ (web/build.sh) and the native build in LUMARIS_NATIVE_BUILD (build/test by default).
# Ports: WEB_BENCH_PORT and the one after it (18400 by default). Mesa's LP_NUM_THREADS, when set, holds for
# the native program and the browser alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-frames}
rounds=${2:-3}
web=$root/build/web
bin=${LUMARIS_NATIVE_BUILD:-$root/build/test}/bin/lumaris
[ -f "$web/index.html" ] || { echo "web/bench: no build/web/: run web/build.sh" >&2; exit 1; }
if [ "$mode" = size ]; then
    total=0; zipped=0
    for f in "$web"/*; do
        case $f in *.gz) continue ;; esac
        n=$(stat -c %s "$f")
        if [ -f "$f.gz" ]; then z=$(stat -c %s "$f.gz"); else z=$(gzip -9 -c "$f" | wc -c); fi
        printf '%-14s %10d bytes, %10d with gzip\n' "$(basename "$f")" "$n" "$z"
        total=$((total + n)); zipped=$((zipped + z))
    done
    printf '%-14s %10d bytes, %10d with gzip\n' all "$total" "$zipped"
    exit 0
fi
[ -x "$bin" ] || { echo "web/bench: no native program at $bin" >&2; exit 1; }
[ -x /usr/bin/chromium ] && command -v Xvfb >/dev/null ||
    { echo "web/bench: needs chromium and xvfb: apt-get install -y chromium xvfb" >&2; exit 1; }
cd "$root/web/test"
[ -d node_modules/puppeteer-core ] || npm install --no-audit --no-fund >/dev/null
port=${WEB_BENCH_PORT:-18400}
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xpid <&3; pids+=("$xpid")
read -r -t 10 display <&3 || { echo "web/bench: Xvfb did not start" >&2; exit 1; }
"$root/web/serve.sh" "$port" >/dev/null 2>&1 & pids+=($!)
python3 -m http.server --bind 127.0.0.1 -d "$web" $((port + 1)) >/dev/null 2>&1 & pids+=($!)
sleep 0.7
DISPLAY=:$display node bench.mjs "$mode" "$port" "$bin" "$rounds"
