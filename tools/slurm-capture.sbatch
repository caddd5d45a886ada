#!/usr/bin/env bash
# One chunk of a capture as one task of a Slurm job array: task K of the array's N renders chunk K/N into
# $LUMARIS_PARTS/part-K.mkv (a folder every node sees). tools/slurm-capture.sh submits the array and the
# join that waits for it.
# Usage: sbatch --array=0-<N-1> --export=ALL,LUMARIS=<program>,LUMARIS_PARTS=<folder> slurm-capture.sbatch [lumaris options]
#SBATCH --job-name=lumaris-chunk
#SBATCH --cpus-per-task=2
#SBATCH --output=lumaris-chunk-%A_%a.out
set -euo pipefail

k=${SLURM_ARRAY_TASK_ID:?run as a task of a job array (sbatch --array=0-N-1)}
n=${SLURM_ARRAY_TASK_COUNT:?run as a task of a job array (sbatch --array=0-N-1)}
parts=${LUMARIS_PARTS:?set LUMARIS_PARTS to a folder every node sees}
lumaris=${LUMARIS:-lumaris}
start=$(date +%s.%N)
"$lumaris" --capture "$parts/part-$k.mkv" --chunk "$k/$n" "$@"
awk -v a="$start" -v b="$(date +%s.%N)" -v k="$k" -v h="$(hostname)" \
  'BEGIN { printf "slurm-capture: chunk %s: %.1f s on %s\n", k, b - a, h }' | tee -a "$parts/times.txt" >&2
