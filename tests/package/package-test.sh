#!/usr/bin/env bash
# The Debian package as a user gets it. Made with CPack from what the build made (nothing is rebuilt),
# unpacked into a temporary root and played from an empty folder: the installed media are found and the
# log names them; without its media the run ends with the designed CRITICAL ERROR. Its manual page
# renders, its desktop entry validates, lintian finds no error. Usage: package-test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$build/package"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/package/lumaris_*.deb)
echo "package: $deb"

[ "$(dpkg-deb -f "$deb" Package)" = lumaris ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2- libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
    [[ "$depends" == *"$d"* ]] || fail "Depends lacks $d: $depends"
done

root=$work/root
mkdir -p "$root" "$work/empty"
dpkg-deb -x "$deb" "$root"
play() {   # play EXPECTED_CODE: a short headless run from the empty folder
    local code=0
    (cd "$work/empty" && "$root/usr/bin/lumaris" --headless --mode 320x240 --fixed-fps 10 --until 1 \
        --log "$work/run.log" >/dev/null 2>"$work/stderr") || code=$?
    [ "$code" -eq "$1" ] || { fail "exit code $code, expected $1"; cat "$work/stderr" >&2; }
}

rm -f "$work/run.log"
play 0
for f in fight1.avi fight2.avi Lumaris.mp3; do
    grep -qxF -- "- Loading file: $root/usr/share/lumaris/$f" "$work/run.log" || fail "the log does not name the installed $f"
done

rm -rf "$root/usr/share/lumaris"
rm -f "$work/run.log"
play 1
grep -qF "CRITICAL ERROR: Could not add source filter to graph! hr=0x80070002" "$work/stderr" ||
    fail "no designed CRITICAL ERROR without the media: $(cat "$work/stderr")"

page=$root/usr/share/man/man6/lumaris.6.gz
if ! MANWIDTH=100 man -l "$page" >"$work/man.txt" 2>"$work/man.err" || [ -s "$work/man.err" ]; then
    fail "man -l $page: $(cat "$work/man.err")"
fi
for text in "EXIT STATUS" "KEYS" "FILES" "--shot S:FILE.png" "/usr/share/lumaris/"; do
    grep -qF -- "$text" "$work/man.txt" || fail "the manual page lacks \"$text\""
done

desktop-file-validate "$root/usr/share/applications/lumaris.desktop" || fail "desktop-file-validate"
[ -s "$root/usr/share/icons/hicolor/256x256/apps/lumaris.png" ] || fail "no icon"

lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || { fail "lintian reports errors"; cat "$work/lintian.txt" >&2; }
grep -v '^running with root privileges' "$work/lintian.txt" || true

[ "$failures" -eq 0 ] && echo "package: all checks passed"
exit "$failures"
