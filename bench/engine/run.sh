#!/usr/bin/env bash
# The engine as the bar uses it (tools/play, dual channel mode):
#  1. CPU seconds and peak memory of playing a 60 s MP3 to the test null sink, side by side with
#     audacious -H on the same file and sink (target: at most 1.2x audacious' CPU);
#  2. 500 opens and plays of short files in a row on the no-sound device: memory growth after
#     the first ten (target: under 5 MB) and whether every one of them reached its end.
# Needs a build without sanitizers:
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLO_TESTS=OFF
#   cmake --build build/bench --target orvello-play
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tools/install-deps.sh" bench  # the peers measured against
export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/bench}
play="$ORVELLO_BUILD/program/orvello-play"
[ -x "$play" ] || { echo "build orvello-play first ($play)" >&2; exit 1; }
source "$root/tools/services.sh"
orvello_start_sound >/dev/null
parec --latency-msec=10 -d "$ORVELLO_TEST_SINK.monitor" >/dev/null &
orvello_pids+=($!)
work=$(mktemp -d)
trap 'rm -rf "$work"; orvello_stop_services' EXIT

ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=60" \
  -f lavfi -i "sine=frequency=660:duration=60" -filter_complex amerge=inputs=2 \
  -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$work/a.mp3"

measure() {  # KEY command...: "cpu_seconds peak_mb" into $work/KEY
  local key=$1; shift
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$@" >/dev/null 2>&1 || true
  awk '{printf "%.2f %.1f\n", $1+$2, $3/1024}' <"$work/time" | tail -1 >"$work/$key"
  read -r cpu rss <"$work/$key"
  printf '  %-28s cpu %6.2f s  peak %6.1f MB\n' "$key" "$cpu" "$rss"
}

echo "== playing 60 s of MP3 to the null sink"
measure "orvello-play" "$play" --quiet "$work/a.mp3"
measure "audacious -H" audacious -H -q "$work/a.mp3"
read -r cp mp <"$work/orvello-play"
read -r ca ma <"$work/audacious -H"
awk -v a="$cp" -v b="$ca" -v c="$mp" -v d="$ma" \
  'BEGIN {printf "  orvello-play / audacious -H: cpu %.2fx (target at most 1.2x), peak memory %.2fx\n", a / b, c / d}'

echo "== 500 opens and plays of short files in a row (no-sound device)"
files=()
for i in $(seq 0 9); do
  case $((i % 3)) in
    0) ext=mp3; codec=(-c:a libmp3lame -b:a 128k) ;;
    1) ext=ogg; codec=(-c:a libvorbis) ;;
    2) ext=wav; codec=() ;;
  esac
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=$((300 + 50 * i)):duration=0.25" -ac 2 \
    "${codec[@]}" "$work/s$i.$ext"
  files+=("$work/s$i.$ext")
done
list=()
for _ in $(seq 50); do list+=("${files[@]}"); done
start=$(date +%s.%N)
"$play" --nosound --quiet --rss "${list[@]}" >"$work/opens.txt" 2>"$work/opens.err" || true
end=$(date +%s.%N)
ends=$(grep -c '^end' "$work/opens.txt" || true)
awk -v ends="$ends" -v secs="$(echo "$end - $start" | bc)" '
  /^rss/ { n++; if (n == 10) first = $2; last = $2 }
  END {
    printf "  opened %d, reached the end %d, in %.1f s (%.0f ms each)\n", n, ends, secs, secs * 1000 / n
    printf "  resident memory after open 10: %.1f MB, after open %d: %.1f MB, growth %.2f MB (target under 5 MB)\n",
      first / 1024, n, last / 1024, (last - first) / 1024
  }' "$work/opens.txt"
