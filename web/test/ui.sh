#!/usr/bin/env bash
# The page's dialogs, keys, end page, script address and help in Debian's headless Chromium (web/test/ui.mjs),
# outside CI like run.sh: needs build/web/ (web/build.sh). Screenshots of the setup dialog, the tools and the
# end page are left in ${LUMARIS_WEB_SHOTS:-/tmp} to look at. web/test/ui.sh [CASE...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/../../build/web/index.html" ] || { echo "web/test: no build/web/: run web/build.sh" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "web/test: needs Debian's chromium: apt-get install -y chromium" >&2; exit 1; }
cd "$here"
[ -d node_modules/puppeteer-core ] || npm install --no-audit --no-fund >/dev/null
exec node ui.mjs "$@"
