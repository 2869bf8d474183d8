#!/usr/bin/env bash
# Stream information of 2,000 files (tagged MP3, Ogg Vorbis, WAV) read by our readers, by TagLib
# and by mutagen, side by side in one run on a warm file cache. Prints files/s and the ratios.
#   bench/readers/run.sh [BUILD_DIR]      (default: build/readers-bench, configured here)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tools/install-deps.sh" bench  # the peers measured against
build=${1:-$root/build/readers-bench}
cache=${ORVELLO_BENCH_CACHE:-$HOME/.cache/orvello-bench/readers}
python=${PYTHON:-/usr/bin/python3}

if [ ! -x "$build/bin/bench_readers" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice cmake --build "$build" -j2 --target bench_readers >/dev/null
fi

# 2,000 files: 1,000 MP3 (ID3v2 + ID3v1, CBR and VBR), 600 Ogg Vorbis, 400 WAV. Each kind is
# copied from a few encodes of different lengths and tags; made once.
if [ ! -f "$cache/list.txt" ]; then
  rm -rf "$cache"; mkdir -p "$cache/src" "$cache/files"
  enc() { nice ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=f=$1:d=$2:r=44100" "${@:3}"; }
  for i in 0 1 2 3 4; do
    d=$((8 + i * 4))
    meta=(-metadata "title=Title $i" -metadata "artist=Artist $i" -metadata "album=Album $i" -metadata "track=$i" -metadata "genre=Rock")
    enc $((300 + i * 50)) $d "${meta[@]}" -ac 2 -c:a libmp3lame -b:a 128k -write_id3v1 1 "$cache/src/cbr$i.mp3"
    enc $((300 + i * 50)) $d "${meta[@]}" -ac 2 -c:a libmp3lame -q:a 4 -id3v2_version 3 "$cache/src/vbr$i.mp3"
    enc $((300 + i * 50)) $d "${meta[@]}" -ac 2 -c:a libvorbis -q:a 3 "$cache/src/v$i.ogg"
    enc $((300 + i * 50)) 1 -ac 2 -c:a pcm_s16le "$cache/src/w$i.wav"
  done
  : > "$cache/list.tmp"
  for n in $(seq 0 999); do
    k=$((n % 5)); kind=$([ $((n % 2)) = 0 ] && echo cbr || echo vbr)
    f="$cache/files/track $n – ünïcode.mp3"; cp "$cache/src/$kind$k.mp3" "$f"; echo "$f" >> "$cache/list.tmp"
  done
  for n in $(seq 0 599); do
    f="$cache/files/song $n.ogg"; cp "$cache/src/v$((n % 5)).ogg" "$f"; echo "$f" >> "$cache/list.tmp"
  done
  for n in $(seq 0 399); do
    f="$cache/files/take $n.wav"; cp "$cache/src/w$((n % 5)).wav" "$f"; echo "$f" >> "$cache/list.tmp"
  done
  mv "$cache/list.tmp" "$cache/list.txt"
fi

# Warm the file cache.
while IFS= read -r f; do cat "$f" >/dev/null; done < "$cache/list.txt"

ours=$("$build/bin/bench_readers" orvello "$cache/list.txt" 7)
taglib=$("$build/bin/bench_readers" taglib "$cache/list.txt" 7)
mutagen=$("$python" - "$cache/list.txt" <<'PY'
import sys, time, mutagen
names = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
best = 0.0
for _ in range(3):
    t = time.perf_counter(); valid = 0
    for n in names:
        f = mutagen.File(n, easy=True)
        if f is None: continue
        valid += 1
        tags = f.tags or {}
        _ = (tags.get("title"), tags.get("artist"), tags.get("album"), f.info.length)
    best = max(best, len(names) / (time.perf_counter() - t))
print("mutagen files=%d valid=%d files_per_s=%.0f" % (len(names), valid, best))
PY
)
echo "$ours"; echo "$taglib"; echo "$mutagen"
rate() { sed -n 's/.*files_per_s=\([0-9]*\).*/\1/p' <<<"$1"; }
o=$(rate "$ours"); t=$(rate "$taglib"); m=$(rate "$mutagen")
awk -v o="$o" -v t="$t" -v m="$m" 'BEGIN { printf "ratio ours/TagLib = %.2f (target >= 2)\nratio ours/mutagen = %.2f (target >= 10)\n", o / t, o / m }'
