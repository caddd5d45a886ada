#!/usr/bin/env bash
# ./run.sh as a player uses it, and the README's package steps after it. Played from another folder, the
# program's relative paths (--shot, --log, --script) are that folder's; --version is one line on standard
# output, with nothing on standard error once the build is up to date; the README's Install steps up to
# the package, run as written, make the package. Builds build/release where it is not up to date (CI's
# run stage runs it). Usage: tests/run/run-test.sh
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir "$work/here"
cp "$src/resources/script/demo.xml" "$work/mine.xml"
code=0
(cd "$work/here" && "$src/run.sh" --headless --mode 160x120 --fixed-fps 10 --until 1 --shot 0.5:rel.png \
    --log rel.log --script ../mine.xml >"$work/out" 2>"$work/err") || code=$?
[ "$code" -eq 0 ] || { fail "run.sh from another folder: exit $code"; cat "$work/err" >&2; }
[ "$(head -c 8 "$work/here/rel.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "no PNG rel.png in the caller's folder: $(ls "$work/here")"
grep -qxF -- "- Loading file: ../mine.xml" "$work/here/rel.log" 2>/dev/null ||
  fail "the log in the caller's folder does not name ../mine.xml"
for f in rel.png rel.log; do
  [ ! -e "$src/build/release/bin/$f" ] || fail "$f landed in the build folder"
done

(cd "$work/here" && "$src/run.sh" --version >"$work/out" 2>"$work/err") || fail "run.sh --version failed: $(cat "$work/err")"
[ "$(wc -l <"$work/out")" -eq 1 ] && grep -qx 'Lumaris [0-9]*\.[0-9]*\.[0-9]*' "$work/out" ||
  fail "run.sh --version printed: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "run.sh said, with the build up to date: $(cat "$work/err")"

# The README's Install block: its commands up to the package, comments dropped, run from the checkout.
steps=$(sed -n '/^## Install$/,/^## /p' "$src/README.md" | sed -n '/^```$/,/^```$/p' | sed '1d;$d' |
  sed 's/ *#.*//' | sed '/cpack/q')
grep -q '^cd build/release && cpack -G DEB$' <<<"$steps" || fail "the README's package steps changed: $steps"
rm -rf "$src/build/release/package"
(cd "$src" && bash -euc "$steps" >"$work/out" 2>&1) || { fail "the README's steps failed:"; cat "$work/out" >&2; }
deb=$(ls "$src"/build/release/package/lumaris_*.deb 2>/dev/null | head -n1 || true)
if [ -z "$deb" ]; then
  fail "the README's steps made no package"
else
  contents=$(dpkg-deb -c "$deb")
  for f in usr/bin/lumaris usr/share/lumaris/Lumaris.mp3 usr/share/man/man6/lumaris.6.gz \
      usr/share/icons/hicolor/256x256/apps/lumaris.png usr/share/doc/lumaris/changelog.gz; do
    grep -qF "./$f" <<<"$contents" || fail "the package lacks $f"
  done
fi

[ "$failures" -eq 0 ] && echo "run.sh: all checks passed"
exit "$failures"
