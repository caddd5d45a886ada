#!/usr/bin/env bash
# Soaks (slow; not part of CI): 200 script reloads with the heap measured, 20 F1 rebuilds under Xvfb with
# the resident memory measured, and a whole production run, headless, ending under LeakSanitizer.
# Usage: tools/soak.sh [BUILD_DIR [ASAN_BUILD_DIR]]   (defaults: build/dev and build/asan, both built)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/${1:-build/dev}
asan=$root/${2:-build/asan}

echo "== 200 script reloads"
"$build/bin/lumaris_bench" --benchmark_filter=Soak

echo "== 20 F1 rebuilds under Xvfb"
(cd "$build/bin" && LUMARIS_BIN="$PWD/lumaris" ./test_e2e --gtest_also_run_disabled_tests \
  --gtest_filter='SoakUnderXvfb.*')

echo "== a whole production run under LeakSanitizer"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for f in Lumaris.mp3 fight1.avi fight2.avi; do ln -s "$asan/bin/$f" "$work/$f"; done
start=$(date +%s)
code=0
(cd "$work" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" "$asan/bin/lumaris" --headless --fixed-fps 30 --log "$work/run.log") || code=$?
echo "exit code $code after $(( $(date +%s) - start )) s; last log line: $(tail -n1 "$work/run.log")"
