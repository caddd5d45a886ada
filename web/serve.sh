#!/usr/bin/env bash
# Serves the browser build's folder (web/build.sh makes build/web/) on 127.0.0.1 for a local look:
# web/serve.sh [PORT], then open http://127.0.0.1:PORT/ (8080 by default). The page needs no special headers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$root/build/web/index.html" ] || { echo "web/serve: no build/web/index.html: run web/build.sh" >&2; exit 1; }
exec python3 -m http.server --bind 127.0.0.1 -d "$root/build/web" "${1:-8080}"
