#!/usr/bin/env bash
# Runs the skin fuzzers one after another (niced, 300 s each by default) from the clang build:
#   tools/install-deps.sh fuzz && CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVELLO_FUZZ=ON
#   cmake --build build/fuzz -j2 --target fuzz_skinpackage fuzz_bitmap fuzz_zipreader
#   fuzz/skin/run.sh build/fuzz [seconds] [work folder]
# Each fuzzer starts from a copy of corpus/package/ (the bitmap fuzzer: corpus/bitmap/);
# crashes land in <work>/art-<target>/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder of the fuzz configuration}" && pwd)
seconds=${2:-300}
work=${3:-/tmp/orvello-fuzz-skin}
run() {
  local target=$1 seeds=$2
  mkdir -p "$work/corpus-$target" "$work/art-$target"
  cp -n "$here/corpus/$seeds/"* "$work/corpus-$target/" 2>/dev/null || true
  (cd "$work/art-$target" && nice -n 10 "$build/fuzz/skin/$target" -max_total_time="$seconds" \
     -max_len=65536 -rss_limit_mb=2048 -timeout=60 -print_final_stats=1 "$work/corpus-$target" \
     > "$work/log-$target.txt" 2>&1) || true
  echo "$target: $(grep -E '^Done' "$work/log-$target.txt" || true) $(grep -c ERROR "$work/log-$target.txt" || true) errors"
}
run fuzz_skinpackage package
run fuzz_bitmap bitmap
run fuzz_zipreader package
