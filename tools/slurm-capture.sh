#!/usr/bin/env bash
# Submits a capture to Slurm: a job array with one chunk per task (tools/slurm-capture.sbatch) and a join
# that runs once every task has succeeded (--dependency=afterok). OUT's folder must be one every node sees,
# and every node needs the program at the same path ($LUMARIS, default: lumaris on PATH).
# Usage: tools/slurm-capture.sh OUT.mkv|OUT.mp4 --chunks N [--music FILE] [--sbatch "OPTIONS"] [lumaris options]
set -euo pipefail

me=$(basename "$0")
here=$(cd "$(dirname "$0")" && pwd)
usage() {
  echo "usage: $me OUT.mkv|OUT.mp4 --chunks N [--music FILE] [--sbatch \"OPTIONS\"] [lumaris options]" >&2
  exit 2
}
fail() { echo "$me: $*" >&2; exit 1; }

[ $# -ge 1 ] || usage
out=$1
shift
case "$out" in *.mkv | *.mp4) ;; *) usage ;; esac
music="" chunks="" extra=""
opts=()
while [ $# -gt 0 ]; do
  case "$1" in
    --chunks) chunks=${2:-}; shift 2 || usage ;;
    --music) music=${2:-}; shift 2 || usage ;;
    --sbatch) extra=${2:-}; shift 2 || usage ;;
    --capture | --chunk) fail "$1 is this script's to give" ;;
    *) opts+=("$1"); shift ;;
  esac
done
[[ "$chunks" =~ ^[1-9][0-9]*$ ]] || usage
command -v sbatch >/dev/null || fail "sbatch (Slurm) is missing"
lumaris=${LUMARIS:-$(command -v lumaris || true)}
[ -n "$lumaris" ] || fail "no lumaris on PATH: set LUMARIS to the program's path (the same on every node)"
case "$lumaris" in /*) ;; *) lumaris=$(cd "$(dirname "$lumaris")" && pwd)/$(basename "$lumaris") ;; esac
if [ -z "$music" ]; then
  music=$(dirname "$lumaris")/Lumaris.mp3
  [ -r "$music" ] || music=$(dirname "$lumaris")/../share/lumaris/Lumaris.mp3
fi

outdir=$(cd "$(dirname "$out")" && pwd)
out=$outdir/$(basename "$out")
parts=$(mktemp -d "$outdir/.slurm-capture.XXXXXX")
# shellcheck disable=SC2086  # the extra sbatch options are words
array=$(sbatch --parsable $extra --array="0-$((chunks - 1))" --chdir="$parts" \
  --export="ALL,LUMARIS=$lumaris,LUMARIS_PARTS=$parts" "$here/slurm-capture.sbatch" "${opts[@]}")
array=${array%%;*}
list=""
for k in $(seq 0 $((chunks - 1))); do list+=" $(printf '%q' "$parts/part-$k.mkv")"; done
join="$(printf '%q' "$here/join-captures.sh") --music $(printf '%q' "$music") $(printf '%q' "$out")$list"
join+=" && cat $(printf '%q' "$parts/times.txt") >&2 && rm -rf $(printf '%q' "$parts")"
# shellcheck disable=SC2086
joined=$(sbatch --parsable $extra --job-name=lumaris-join --dependency="afterok:$array" --chdir="$outdir" \
  --output="$out.join.out" --wrap "$join")
echo "$me: chunks in job array ${array}, join in job ${joined%%;*} (log $out.join.out)"
