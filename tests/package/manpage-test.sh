#!/usr/bin/env bash
# The built manual page: it renders without a warning; its description comes once, without the help's
# first line; EXIT STATUS is one section and names the codes --help names; KEYS names every key the
# render window's handlers take, as read from their sources. Usage: manpage-test.sh BUILD_FOLDER SOURCE_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
page=$build/packaging/lumaris.6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

[ -s "$page" ] || { echo "FAIL: no manual page at $page" >&2; exit 1; }
MANWIDTH=100 man -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
[ ! -s "$work/man.err" ] || fail "man -l warns: $(cat "$work/man.err")"
section() { sed -n "/^$1\$/,/^[A-Z][A-Z ]*\$/p" "$work/man.txt" | sed '1d;$d' | tr -s ' '; }   # a rendered section's text
roff_section() { sed -n "/^\\.SH \"\\?$1\"\\?\$/,/^\\.SH /p" "$page" | sed '1d;$d'; }  # its roff source

for heading in DESCRIPTION "EXIT STATUS" KEYS OPTIONS FILES; do
  n=$(grep -cx -- "$heading" "$work/man.txt" || true)
  [ "$n" -eq 1 ] || fail "$n sections $heading"
done
grep -qi "exit status:" "$work/man.txt" && fail "the help's \"Exit status:\" paragraph is in the page"
description=$(section DESCRIPTION)
[ "$(grep -c "plays Lumaris" <<<"$description")" -eq 1 ] || fail "the description is not there once: $description"
grep -qF "Lumaris: a real-time 3D demo" <<<"$description" && fail "the description ends with the help's first line"

# The exit codes: the page's are the help's.
help_codes=$("$build/bin/lumaris" --help | sed -n '/^Exit status:/,$p' | sed -n 's/^  \([0-9]\+\)  .*/\1/p' | sort | tr '\n' ' ')
page_codes=$(roff_section "EXIT STATUS" | sed -n '/^\.TP$/{n;s/^\.B \([0-9]\+\)$/\1/p}' | sort | tr '\n' ' ')
[ -n "$help_codes" ] || fail "--help names no exit code"
[ "$page_codes" = "$help_codes" ] || fail "EXIT STATUS names \"$page_codes\", --help \"$help_codes\""

# The keys the page names: the bold words of each tag in KEYS (.B KEY, or .BR KEY ", " KEY ...).
roff_section KEYS | sed -n '/^\.TP$/{n;p}' >"$work/tags"
: >"$work/page-keys"
while IFS= read -r tag; do
  case $tag in
    ".B "*) xargs <<<"${tag#.B }" >>"$work/page-keys" ;;
    ".BR "*) xargs printf '%s\n' <<<"${tag#.BR }" | sed -n 'p;n' >>"$work/page-keys" ;;
  esac
done <"$work/tags"

# The keys the code takes: the character and key cases of the timeline and the tools, the render
# window's own keys, and the free-flight table.
{
  grep -ho "case \(VK_[A-Z0-9_]*\|'[^']*'\):" "$src/app/TimelineControl.cpp" "$src/app/ComposingTools.cpp" |
    sed "s/^case //; s/:\$//"
  grep -o "wParam == \(VK_[A-Z0-9_]*\|[0-9]\+\)" "$src/app/DemoWindow.cpp" | sed 's/^wParam == //'
  grep -h "g_iFlightKeyCodes\[FK_COUNT\] = {" "$src/demo/FreeFlight.cpp" | sed 's/.*{//; s/}.*//' | tr ',' '\n' |
    sed 's/^ *//; s/ *$//'
} >"$work/codes"
name_of() {   # the page's name of a key the code takes
  case $1 in
    VK_PRIOR) echo "Page Up" ;;
    VK_NEXT) echo "Page Down" ;;
    VK_HOME) echo Home ;;
    VK_F[0-9]*) echo "${1#VK_}" ;;
    VK_LEFT | VK_RIGHT | VK_UP | VK_DOWN) echo "arrow keys" ;;
    27) echo Escape ;;
    "' '") echo Space ;;
    "'"?"'") c=${1:1:1}; echo "${c^^}" ;;
    *) return 1 ;;
  esac
}
: >"$work/code-keys"
while IFS= read -r code; do
  name_of "$code" >>"$work/code-keys" || fail "the test has no name for the key $code"
done <"$work/codes"
sort -u -o "$work/code-keys" "$work/code-keys"

# The reading of the sources finds at least these (a handler moved elsewhere fails here, not silently).
for key in Escape F1 F2 W S A D R F Z X "arrow keys" + - Space P , . "Page Up" "Page Down" Home "[" "]" L; do
  grep -qxF -- "$key" "$work/code-keys" || fail "the sources' keys lack \"$key\": $(tr '\n' '|' <"$work/code-keys")"
done
while IFS= read -r key; do
  grep -qxF -- "$key" "$work/page-keys" || fail "KEYS lacks \"$key\" (it names: $(tr '\n' '|' <"$work/page-keys"))"
done <"$work/code-keys"

[ "$failures" -eq 0 ] && echo "manual page: all checks passed ($(wc -l <"$work/code-keys") keys)"
exit "$failures"
