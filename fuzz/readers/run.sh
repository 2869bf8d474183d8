#!/usr/bin/env bash
# Runs the reader fuzzers two at a time (niced, 600 s each by default) from the clang build:
#   tools/install-deps.sh fuzz && CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DORVELLO_FUZZ=ON
#   cmake --build build/fuzz -j2 --target fuzz_readers_mpeg ...
#   fuzz/readers/run.sh build/fuzz [seconds] [work folder]
# Each fuzzer starts from a copy of corpus/<reader>/; crashes land in <work>/art-<reader>/.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder of the fuzz configuration}" && pwd)
seconds=${2:-600}
work=${3:-/tmp/orvello-fuzz-readers}
run() {
  local r=$1
  mkdir -p "$work/corpus-$r" "$work/art-$r"
  cp -n "$here/corpus/$r/"* "$work/corpus-$r/" 2>/dev/null || true
  (cd "$work/art-$r" && nice -n 10 "$build/fuzz/readers/fuzz_readers_$r" -max_total_time="$seconds" \
     -max_len=16384 -rss_limit_mb=1024 -print_final_stats=1 "$work/corpus-$r" > "$work/log-$r.txt" 2>&1) || true
  echo "$r: $(grep -E '^Done' "$work/log-$r.txt" || true) $(grep -c ERROR "$work/log-$r.txt" || true) errors"
}
for pair in "mpeg id3v2" "ogg wma" "aac id3v1" "wav ape"; do
  set -- $pair
  run "$1" & run "$2" & wait
done
