#!/usr/bin/env bash
# The player playing, measured as a whole process:
#  1. CPU seconds and peak memory of the whole player (bar docked in our taskbar, playlist window
#     open, spectrum not yet running) playing a 60 s MP3 to the null sink, started by the pointer
#     as a person would (playlist button, the group, a double-click), side by side with the
#     skinned peer audacious (Winamp Classic Interface) playing the same file on the same sink.
#     Target: at most 0.6 x audacious' CPU and 0.6 x its memory.
#  2. Adding 10 000 short files through AddFilesToList on the same display (addfiles_bench).
#   bench/app/run_transport.sh [BUILD_DIR] [ROUNDS]   (default: build/bench, configured here; 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
rounds=${2:-3}
bash "$root/tools/install-deps.sh" bench  # the peers measured against
command -v audacious >/dev/null || { echo "audacious is not installed" >&2; exit 1; }

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLO_TESTS=OFF >/dev/null
fi
nice cmake --build "$build" -j2 --target orvello orvello-taskbar program_skins addfiles_bench >/dev/null

export ORVELLO_BUILD=$build
source "$root/tools/services.sh"
orvello_start_display
orvello_start_sound >/dev/null
orvello_start_taskbar
work=$(mktemp -d)
trap 'rm -rf "$work"; orvello_stop_services' EXIT
if command -v dbus-daemon >/dev/null; then
  read -r bus bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  orvello_pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS=$bus
fi

ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=60" \
  -f lavfi -i "sine=frequency=660:duration=60" -filter_complex amerge=inputs=2 \
  -ac 2 -ar 44100 -c:a libmp3lame -b:a 128k "$work/a.mp3"

# Our program from a folder of its own, with a saved group holding the file.
cp -r "$build/program" "$work/program"
cat >"$work/program/playlist.xml" <<EOF
<?xml version="1.0"?>
<playlist count="1">
  <group1 caption="Bench" count="1">
    <item0 filename="$work/a.mp3" filesize="0" samplerate="44100" bitrate="128" bitspersample="16" duration="60000" title="" artist="" album="" year="" genre="" track="0" comment="" channels="2" format="0" genreid="0"/>
  </group1>
</playlist>
EOF
export ORVELLO_MESSAGE_LOG=$work/messages.txt  # a start-up notice must not wait for a person

# audacious with a home of its own in which its Winamp Classic Interface is the one enabled.
aud=(env HOME="$work/aud" XDG_CONFIG_HOME="$work/aud/.config" XDG_DATA_HOME="$work/aud/.local")
mkdir -p "$work/aud"
timeout 20 "${aud[@]}" audacious --qt >/dev/null 2>&1 &
aud_pid=$!
for _ in $(seq 100); do [ -f "$work/aud/.config/audacious/plugin-registry" ] && break; sleep 0.1; done
sleep 2
kill "$aud_pid" 2>/dev/null || true
wait "$aud_pid" 2>/dev/null || true
registry="$work/aud/.config/audacious/plugin-registry"
[ -f "$registry" ] || { echo "audacious wrote no plugin registry" >&2; exit 1; }
awk '/^iface .*\/qtui\.so$/ {which = "off"} /^iface .*\/skins-qt\.so$/ {which = "on"}
     /^enabled / && which != "" {print "enabled " (which == "on" ? 1 : 0); which = ""; next} {print}' \
  "$registry" >"$registry.new" && mv "$registry.new" "$registry"

window_of() {  # TITLE-REGEX: the id of a visible window with that title, waiting up to 20 s
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
corner() {  # WINDOW-ID: "x y" of its top-left on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}'
}

heard() {  # KEY: whether the null sink's monitor carries sound now (2 s); a warning when not
  timeout 2 parec --latency-msec=10 -d "$ORVELLO_TEST_SINK.monitor" --format=s16le --channels=2 --rate=44100 \
    >"$work/heard.raw" 2>/dev/null || true
  python3 - "$work/heard.raw" "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
n = len(data) // 2
samples = struct.unpack('<%dh' % n, data[:2 * n]) if n else ()
rms = (sum(v * v for v in samples) / n) ** 0.5 / 32768 if n else 0
if rms < 0.01:
    print("  warning: %s: nothing heard on the sink while it should play" % sys.argv[2])
PY
}

play_orvello() {  # plays the file for 62 s from the double-click; "cpu peak_kb" into $work/orvello.N
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$work/program/orvello" >/dev/null 2>&1 &
  local timer=$! pid=""
  for _ in $(seq 100); do pid=$(pgrep -P "$timer" || true); [ -n "$pid" ] && break; sleep 0.05; done
  local bar
  bar=$(window_of '^Orvello$')
  [ -n "$bar" ] || { echo "no bar appeared" >&2; kill "$pid"; return 1; }
  sleep 1  # docked
  read -r bx by < <(corner "$bar")
  xdotool mousemove $((bx + 202)) $((by + 14)) click 1              # the playlist button
  local list
  list=$(window_of '^Orvello playlist$')
  read -r lx ly < <(corner "$list")
  xdotool mousemove $((lx + 13)) $((ly + 42)) click 1               # the group "Bench"
  sleep 0.3
  xdotool mousemove $((lx + 250)) $((ly + 26)) click --repeat 2 --delay 80 1  # its track
  xdotool mousemove 5 5
  sleep 10
  heard orvello
  sleep 50
  kill -TERM "$pid"
  wait "$timer" 2>/dev/null || true
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time" | tail -1 >>"$work/orvello"
}

play_audacious() {
  /usr/bin/time -o "$work/time" -f "%U %S %M" "${aud[@]}" audacious --qt "$work/a.mp3" >/dev/null 2>&1 &
  local timer=$! pid=""
  for _ in $(seq 100); do pid=$(pgrep -f -n "audacious --qt $work/a.mp3" || true); [ -n "$pid" ] && break; sleep 0.05; done
  sleep 10
  heard audacious
  sleep 51
  kill -TERM "$pid" 2>/dev/null || true
  wait "$timer" 2>/dev/null || true
  awk '{printf "%.2f %d\n", $1 + $2, $3}' "$work/time" | tail -1 >>"$work/audacious"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "== playing 60 s of MP3 to the null sink, whole process, $rounds rounds each (median)"
for _ in $(seq "$rounds"); do
  play_orvello
  play_audacious
done
oc=$(awk '{print $1}' "$work/orvello" | median); om=$(awk '{print $2 / 1024}' "$work/orvello" | median)
ac=$(awk '{print $1}' "$work/audacious" | median); am=$(awk '{print $2 / 1024}' "$work/audacious" | median)
printf '  orvello (bar, playlist window)           cpu %6.2f s  peak %6.1f MB\n' "$oc" "$om"
printf '  audacious (Winamp Classic Interface)     cpu %6.2f s  peak %6.1f MB\n' "$ac" "$am"
awk -v a="$oc" -v b="$ac" -v c="$om" -v d="$am" \
  'BEGIN {printf "  orvello / audacious: cpu %.2f, peak memory %.2f (targets: at most 0.6 each)\n", a / b, c / d}'
if [ -s "$work/messages.txt" ]; then echo "  messages shown by the player:"; sed 's/^/    /' "$work/messages.txt"; fi

echo
"$build/bin/addfiles_bench" 5
