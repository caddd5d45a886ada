#!/bin/bash
# Peak resident memory of the program: the short start-up run and, with --full, a whole production run.
# Usage: bench/peak-rss.sh [BIN_DIR] [--full]   (BIN_DIR defaults to build/dev/bin, where the media lie)
# Prints one line per run: its arguments and VmHWM in MB. Run it on an idle machine.
set -euo pipefail
bin=${1:-build/dev/bin}
full=${2:-}
cd "$bin"
peak() {
    /usr/bin/time -f '%M' -o /tmp/lumaris-peak-rss.$$ ./lumaris --headless "$@" >/dev/null 2>&1
    printf '%-44s %6.1f MB\n' "$*" "$(awk '{print $1 / 1024}' /tmp/lumaris-peak-rss.$$)"
    rm -f /tmp/lumaris-peak-rss.$$
}
peak --fixed-fps 60 --until 0.02
peak --fixed-fps 10 --start 100 --until 107   # scene two, the busiest drawing
if [ "$full" = --full ]; then peak; fi         # the production in real time, about three minutes
