#!/usr/bin/env bash
# The browser stage of ./test.sh: builds the page (web/build.sh installs emscripten and the libraries the
# first time), installs the pinned puppeteer-core from package-lock.json, and runs web/test/browser-test.mjs
# in Debian's Chromium (its own server and Xvfb), then web/test/ui.mjs and web/test/music-clock.mjs
# (without and with the browser's autoplay policy). Needs the native build in build/test (LUMARIS_NATIVE_BUILD)
# for the native frames it compares with. PORT (default 18150) and PORT+1 must be free.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
start=$SECONDS
[ -x /usr/bin/chromium ] && command -v node >/dev/null && command -v Xvfb >/dev/null ||
    { echo "web/test: needs chromium, nodejs and xvfb: scripts/install-deps.sh test" >&2; exit 1; }
if ! command -v npm >/dev/null; then
    # Debian's nodejs comes without npm; a nodejs from elsewhere often carries its own, which Debian's npm
    # package would conflict with: only a missing npm command is installed.
    [ "$(id -u)" -eq 0 ] || { echo "web/test: needs npm: sudo apt-get install -y npm" >&2; exit 1; }
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null
fi
"$root/web/build.sh"
cd "$here"
[ -d node_modules/puppeteer-core ] || npm ci --no-audit --no-fund --loglevel=error >/dev/null
status=0
node browser-test.mjs "${1:-18150}" || status=$?
# The dialogs, keys, end page, script address and help; the music heard against the demo clock.
node ui.mjs || status=$?
node music-clock.mjs || status=$?
node music-clock.mjs "" 8 gesture || status=$?
echo "web/test: the browser stage took $((SECONDS - start)) s" >&2
exit $status
