#!/usr/bin/env bash
# Renders a capture in N chunks with GNU parallel over the hosts of an ssh login file (':' is this
# machine), retries a chunk that fails, brings the parts back, joins them and reports each chunk's time.
# Every host needs the same build at the same path ($LUMARIS, default: the lumaris beside this script's
# build or on PATH), or a shared folder holding it.
# Usage: tools/parallel-capture.sh OUT.mkv|OUT.mp4 --chunks N [--music FILE] [--hosts FILE] [--retries R] [lumaris options]
set -euo pipefail

me=$(basename "$0")
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: $me OUT.mkv|OUT.mp4 --chunks N [--music FILE] [--hosts FILE] [--retries R] [lumaris options]" >&2
  exit 2
}
fail() { echo "$me: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
out=$1
shift
case "$out" in *.mkv | *.mp4) ;; *) usage ;; esac
music="" chunks="" hosts="" retries=3
opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --chunks) chunks=${2:-}; shift 2 || usage ;;
    --music) music=${2:-}; shift 2 || usage ;;
    --hosts) hosts=${2:-}; shift 2 || usage ;;
    --retries) retries=${2:-}; shift 2 || usage ;;
    --capture | --chunk) fail "$1 is this script's to give" ;;
    *) opts+=("$1"); shift ;;
  esac
done
[[ "$chunks" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$retries" =~ ^[1-9][0-9]*$ ]] || usage
command -v parallel >/dev/null || fail "GNU parallel (Debian package parallel) is missing"
lumaris=${LUMARIS:-}
if [ -z "$lumaris" ]; then
  lumaris=$(command -v lumaris || true)
  [ -n "$lumaris" ] || fail "no lumaris on PATH: set LUMARIS to the program's path (the same on every host)"
fi
case "$lumaris" in /*) ;; *) lumaris=$(cd "$(dirname "$lumaris")" && pwd)/$(basename "$lumaris") ;; esac
if [ -z "$music" ]; then
  music=$(dirname "$lumaris")/Lumaris.mp3
  [ -r "$music" ] || music=$(dirname "$lumaris")/../share/lumaris/Lumaris.mp3
fi

outdir=$(cd "$(dirname "$out")" && pwd)
work=$(mktemp -d "$outdir/.parallel-capture.XXXXXX")
trap 'rm -rf "$work"' EXIT
logins=(-S :)
[ -z "$hosts" ] || logins=(--sshloginfile "$(cd "$(dirname "$hosts")" && pwd)/$(basename "$hosts")")

# Each chunk renders in its own folder on its host; --return brings the part back into $work. Where $work
# is there too (this machine, a shared folder) the part is put there at once: the clean-up of the host's
# folder would take what --return brought otherwise.
keep="if [ -d $(printf '%q' "$work") ]; then cp -f part-{}.mkv $(printf '%q' "$work")/; fi"
quoted=$(printf '%q ' "${opts[@]}")
start=$(date +%s.%N)
status=0
cd "$work"
seq 0 $((chunks - 1)) | parallel --will-cite "${logins[@]}" --retries "$retries" --joblog "$work/jobs.log" \
  --workdir ... --return "part-{}.mkv" --cleanup \
  "$(printf '%q' "$lumaris") --capture part-{}.mkv --chunk {}/$chunks $quoted && $keep" >"$work/out.txt" 2>"$work/err.txt" ||
  status=$?
render=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
# Host Runtime Exitval Signal, one line per attempt, by chunk.
awk -F'\t' 'function host(login, w, n) { n = split(login, w, " "); return n ? w[n] : ":" }
  NR > 1 { n = split($9, w, " "); for (i = 1; i <= n; ++i) if (w[i] == "--chunk") c = w[i + 1];
  sub("/.*", "", c); printf "%s: chunk %s: %.1f s on %s%s\n", "'"$me"'", c, $4, host($2),
  ($7 == 0 && $8 == 0) ? "" : " (failed, exit " $7 ", signal " $8 ")" }' "$work/jobs.log" | sort -t' ' -k3,3n >&2
if [ "$status" -ne 0 ]; then
  tail -n 20 "$work/err.txt" >&2
  fail "$status chunk(s) failed after $retries attempts"
fi
parts=()
for k in $(seq 0 $((chunks - 1))); do parts+=("$work/part-$k.mkv"); done
join_start=$(date +%s.%N)
"$here/join-captures.sh" --music "$music" "$out" "${parts[@]}"
printf '%s: %d chunks rendered in %.1f s, joined in %.1f s\n' "$me" "$chunks" "$render" \
  "$(awk -v a="$join_start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')" >&2
