#!/usr/bin/env bash
# Joins captured parts (--capture PART.mkv --frames A:B, rendered anywhere) into one Matroska file without
# re-encoding: each part starts with a key frame and its own music, so the streams are appended as they are.
# Usage: tools/join-captures.sh OUT.mkv PART1.mkv PART2.mkv ...   (parts in frame order)
set -euo pipefail

if [ $# -lt 2 ] || [[ "$1" != *.mkv ]]; then
  echo "usage: $0 OUT.mkv PART.mkv... (parts in frame order)" >&2
  exit 2
fi
command -v mkvmerge >/dev/null || { echo "$0: mkvmerge (Debian package mkvtoolnix) is missing" >&2; exit 1; }

out=$1
shift
args=("$1")
shift
for part in "$@"; do args+=(+ "$part"); done
# mkvmerge warns about tiny timestamp gaps between parts (exit 1) but writes the file; 2 is an error.
status=0
mkvmerge --quiet -o "$out" "${args[@]}" || status=$?
[ "$status" -le 1 ] || exit "$status"
