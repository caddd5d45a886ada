#!/usr/bin/env bash
# Serves the browser build's folder (web/build.sh makes build/web/) on 127.0.0.1 for a local look:
# web/serve.sh [PORT], then open http://127.0.0.1:PORT/ (8080 by default). The page needs no special headers;
# the build's gzip copies go to browsers that take them (web/serve.py).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$root/build/web/index.html" ] || { echo "web/serve: no build/web/index.html: run web/build.sh" >&2; exit 1; }
exec python3 "$root/web/serve.py" "$root/build/web" "${1:-8080}"
