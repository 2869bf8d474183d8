#!/usr/bin/env bash
# CPU seconds and peak memory of playing 60 s files to the test null sink through our library
# (tools/bassplay) side by side with audacious -H and mpg123, in one run; then decoding alone
# against ffmpeg. Needs a build without sanitizers:
#   cmake -S . -B build/bench -G Ninja -DORVELLO_SANITIZE=OFF && cmake --build build/bench --target bassplay
# Usage: ORVELLO_BUILD=build/bench bash bench/audio/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/bench}
bassplay="$ORVELLO_BUILD/bin/bassplay"
[ -x "$bassplay" ] || { echo "build bassplay first ($bassplay)" >&2; exit 1; }
source "$root/tools/services.sh"
orvello_start_sound >/dev/null
# Keep the null sink running in real time, as a listener would.
parec --latency-msec=10 -d "$ORVELLO_TEST_SINK.monitor" >/dev/null &
orvello_pids+=($!)

work=$(mktemp -d)
trap 'rm -rf "$work"; orvello_stop_services' EXIT
src="sine=frequency=440:duration=60"
ffmpeg -nostdin -loglevel error -f lavfi -i "$src" -f lavfi -i "sine=frequency=660:duration=60" \
  -filter_complex amerge=inputs=2 -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$work/a.mp3"
ffmpeg -nostdin -loglevel error -i "$work/a.mp3" -c:a libvorbis -q:a 4 "$work/a.ogg"
ffmpeg -nostdin -loglevel error -i "$work/a.mp3" -c:a flac "$work/a.flac"

measure() {  # label, command...: prints "label user+sys maxrss_kb"
  local label=$1; shift
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$@" >/dev/null 2>&1 || true
  awk -v l="$label" '{printf "%-28s cpu %6.2f s  peak %7.1f MB\n", l, $1+$2, $3/1024}' <"$work/time"
}

echo "== playing 60 s to the null sink"
for f in a.mp3 a.ogg a.flac; do
  measure "bassplay $f" "$bassplay" "$work/$f"
  if command -v audacious >/dev/null; then
    measure "audacious -H $f" audacious -H -q "$work/$f"
  fi
  if [ "$f" = a.mp3 ] && command -v mpg123 >/dev/null; then
    measure "mpg123 $f" mpg123 -q -o pulse "$work/$f"
  fi
done

echo "== decoding alone"
for f in a.mp3 a.ogg a.flac; do
  for i in 1 2 3; do
    measure "bassplay --decode $f" "$bassplay" --decode "$work/$f"
    measure "ffmpeg -f null $f" ffmpeg -nostdin -loglevel error -i "$work/$f" -f null -
  done
done
