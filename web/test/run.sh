#!/usr/bin/env bash
# The browser build's test, outside CI (the WebAssembly build takes minutes and a software-rendered page
# some more, beyond CI's budget): installs the pinned puppeteer-core, then plays build/web/ (web/build.sh)
# in Debian's headless Chromium from 30 s at 400x300 and checks the console's loading lines, a scene made,
# a drawn frame (the title shows its time) and a canvas that is not black. The screenshot is left in
# ${LUMARIS_WEB_SHOT:-/tmp/lumaris-web.png} to look at.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/../../build/web/index.html" ] || { echo "web/test: no build/web/: run web/build.sh" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "web/test: needs Debian's chromium: apt-get install -y chromium" >&2; exit 1; }
cd "$here"
[ -d node_modules/puppeteer-core ] || npm install --no-audit --no-fund >/dev/null
node play.mjs 'mode=400x300&start=30&fixed-fps=10' 120 "${LUMARIS_WEB_SHOT:-/tmp/lumaris-web.png}" 3
