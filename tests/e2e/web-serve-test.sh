#!/usr/bin/env bash
# web/serve.py on a folder of its own: a file with a gzip copy beside it comes as that copy, marked
# Content-Encoding: gzip and typed as the file, to a client that takes gzip, and as itself to one that does
# not; a file without a copy comes as itself; a missing one is a 404. Usage: web-serve-test.sh SOURCE PORT
set -euo pipefail
command -v python3 >/dev/null || { echo "SKIP: no python3"; exit 77; }
serve=$(cd "$1" && pwd)/web/serve.py
port=$2
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
head -c 20000 /dev/urandom | base64 >"$work/lumaris.wasm"
gzip -9 -k "$work/lumaris.wasm"
cp "$work/lumaris.wasm" "$work/plain.js"
python3 "$serve" "$work" "$port" &
server=$!
python3 - "$port" "$work" <<'PY'
import gzip, sys, time, urllib.error, urllib.request
port, work = sys.argv[1], sys.argv[2]
original = open(f"{work}/lumaris.wasm", "rb").read()
def get(name, encoding):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/{name}")
    if encoding: request.add_header("Accept-Encoding", encoding)
    for _ in range(50):
        try:
            with urllib.request.urlopen(request) as r:
                return r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, b""
        except OSError:
            time.sleep(0.1)
    raise SystemExit("FAIL: the server did not answer")
failures = 0
# name, Accept-Encoding, expected status, sent gzipped, expected type
for name, encoding, status, zipped, kind in [
    ("lumaris.wasm", "gzip, deflate, br", 200, True, "application/wasm"),
    ("lumaris.wasm", "", 200, False, "application/wasm"),
    ("lumaris.wasm", "identity", 200, False, "application/wasm"),
    ("plain.js", "gzip", 200, False, None),
    ("missing.data", "gzip", 404, False, None),
]:
    code, headers, body = get(name, encoding)
    got_zipped = headers.get("Content-Encoding") == "gzip"
    fault = None
    if code != status: fault = f"status {code}"
    elif got_zipped != zipped: fault = f"Content-Encoding {headers.get('Content-Encoding')}"
    elif status == 200 and (gzip.decompress(body) if zipped else body) != original: fault = "the body is not the file"
    elif status == 200 and int(headers.get("Content-Length", -1)) != len(body): fault = "Content-Length is not the body's"
    elif kind and headers.get("Content-Type") != kind: fault = f"Content-Type {headers.get('Content-Type')}"
    if fault:
        print(f"FAIL: {name} with Accept-Encoding '{encoding}': {fault}")
        failures += 1
sys.exit(1 if failures else 0)
PY
