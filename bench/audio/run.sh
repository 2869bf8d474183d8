#!/usr/bin/env bash
# CPU seconds and peak memory of playing 60 s files to the test null sink through our library
# (tools/bassplay) side by side with audacious -H and mpg123, in one run; then decoding alone
# against ffmpeg. Prints each measurement and the ratios against the peers.
# Needs a build without sanitizers:
#   cmake -S . -B build/bench -G Ninja -DORVELLO_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release
#   cmake --build build/bench --target bassplay
# Usage: ORVELLO_BUILD=build/bench bash bench/audio/run.sh   (ORVELLO_BENCH_SECONDS=60 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tools/install-deps.sh" bench  # the peers measured against
export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/bench}
seconds=${ORVELLO_BENCH_SECONDS:-60}
bassplay="$ORVELLO_BUILD/bin/bassplay"
[ -x "$bassplay" ] || { echo "build bassplay first ($bassplay)" >&2; exit 1; }
source "$root/tools/services.sh"
orvello_start_sound >/dev/null
# Keep the null sink running in real time, as a listener would.
parec --latency-msec=10 -d "$ORVELLO_TEST_SINK.monitor" >/dev/null &
orvello_pids+=($!)

work=$(mktemp -d)
trap 'rm -rf "$work"; orvello_stop_services' EXIT
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=$seconds" \
  -f lavfi -i "sine=frequency=660:duration=$seconds" \
  -filter_complex amerge=inputs=2 -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$work/a.mp3"
ffmpeg -nostdin -loglevel error -i "$work/a.mp3" -c:a libvorbis -q:a 4 "$work/a.ogg"
ffmpeg -nostdin -loglevel error -i "$work/a.mp3" -c:a flac "$work/a.flac"
# Decoding is timed on files ten times as long, so the CPU clock's 10 ms steps do not matter.
ffmpeg -nostdin -loglevel error -stream_loop 9 -i "$work/a.mp3" -c copy "$work/long.mp3"
ffmpeg -nostdin -loglevel error -i "$work/long.mp3" -c:a libvorbis -q:a 4 "$work/long.ogg"
ffmpeg -nostdin -loglevel error -i "$work/long.mp3" -c:a flac "$work/long.flac"

# measure KEY command...: runs it once, prints the figures and keeps "cpu rss_mb" in $work/KEY.
measure() {
  local key=$1; shift
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$@" >/dev/null 2>&1 || true
  awk '{printf "%.2f %.1f\n", $1+$2, $3/1024}' <"$work/time" | tail -1 >"$work/$key"
  read -r cpu rss <"$work/$key"
  printf '  %-30s cpu %6.2f s  peak %6.1f MB\n' "$key" "$cpu" "$rss"
}
# side KEY_A KEY_B N FILE: bassplay --decode and ffmpeg on FILE, alternately N times each (so a
# busy moment of the machine hits both alike); keeps the run with the least CPU of each.
side() {
  local a=$1 b=$2 n=$3 file=$4 i key
  for ((i = 1; i <= n; i++)); do
    measure "$a.$i" "$bassplay" --decode "$file" >/dev/null
    measure "$b.$i" ffmpeg -nostdin -loglevel error -i "$file" -f null - >/dev/null
  done
  for key in "$a" "$b"; do
    sort -n "$work/$key".* | head -1 >"$work/$key"
    read -r cpu rss <"$work/$key"
    printf '  %-30s cpu %6.2f s  peak %6.1f MB  (best of %d)\n' "$key" "$cpu" "$rss" "$n"
  done
}
# ratio LABEL A B: A's CPU and memory as multiples of B's.
ratio() {
  read -r ca ra <"$work/$2"
  read -r cb rb <"$work/$3"
  awk -v l="$1" -v ca="$ca" -v cb="$cb" -v ra="$ra" -v rb="$rb" \
    'BEGIN {printf "  %-44s cpu %5.2fx  peak memory %5.2fx\n", l, (cb > 0 ? ca / cb : 0), (rb > 0 ? ra / rb : 0)}'
}

have_audacious=0; command -v audacious >/dev/null && have_audacious=1
have_mpg123=0; command -v mpg123 >/dev/null && have_mpg123=1

echo "== playing $seconds s to the null sink (CPU seconds, max RSS)"
for f in mp3 ogg flac; do
  measure "bassplay a.$f" "$bassplay" "$work/a.$f"
  [ $have_audacious = 1 ] && measure "audacious -H a.$f" audacious -H -q "$work/a.$f"
  [ $f = mp3 ] && [ $have_mpg123 = 1 ] && measure "mpg123 a.$f" mpg123 -q -o pulse "$work/a.$f"
done

echo "== decoding $seconds s alone, start-up included (best of 5, taken in turns)"
for f in mp3 ogg flac; do
  side "bassplay --decode a.$f" "ffmpeg -f null a.$f" 5 "$work/a.$f"
done

echo "== decoding $((seconds * 10)) s alone (best of 5, taken in turns)"
for f in mp3 ogg flac; do
  side "bassplay --decode long.$f" "ffmpeg -f null long.$f" 5 "$work/long.$f"
done

echo "== ratios (target: playing at most 1x audacious CPU and 1.5x its memory; decoding at least 0.9x ffmpeg's speed)"
for f in mp3 ogg flac; do
  [ $have_audacious = 1 ] && ratio "bassplay / audacious -H, a.$f" "bassplay a.$f" "audacious -H a.$f"
  [ $f = mp3 ] && [ $have_mpg123 = 1 ] && ratio "bassplay / mpg123, a.$f" "bassplay a.$f" "mpg123 a.$f"
done
for f in mp3 ogg flac; do
  read -r cb _ <"$work/bassplay --decode a.$f"
  read -r cf _ <"$work/ffmpeg -f null a.$f"
  awk -v f="$f" -v cb="$cb" -v cf="$cf" \
    'BEGIN {printf "  %-44s %5.2fx\n", "decoding speed, bassplay / ffmpeg, a." f, (cb > 0 ? cf / cb : 0)}'
done
for f in mp3 ogg flac; do
  read -r cb _ <"$work/bassplay --decode long.$f"
  read -r cf _ <"$work/ffmpeg -f null long.$f"
  awk -v f="$f" -v cb="$cb" -v cf="$cf" \
    'BEGIN {printf "  %-44s %5.2fx\n", "decoding speed, bassplay / ffmpeg, long." f, (cb > 0 ? cf / cb : 0)}'
done
