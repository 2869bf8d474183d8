#!/usr/bin/env bash
# The spectrum display's cost:
#  1. the whole player playing a 60 s MP3 to the null sink with its spectrum running at the
#     engine's 25 ms tick (spectrum_player: the program's own bar, docked in our taskbar),
#     then audacious in its skinned interface (Winamp Classic, with its spectrum analyser in the
#     main window) playing the same file to the same sink; CPU seconds and peak memory of each
#     (target: ours at most 0.6 x audacious' CPU and memory). A screenshot of each run is saved
#     beside the build (spectrum_orvello.png, spectrum_audacious.png);
#  2. composing one frame of the display (spectrum_bench; target under 20 us in mode 0).
#   bench/app/spectrum_run.sh [BUILD_DIR]      (default: build/app-bench, configured here)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/app-bench}
bash "$root/tools/install-deps.sh" bench  # the peer measured against
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLO_TESTS=OFF >/dev/null
fi
nice cmake --build "$build" -j2 --target orvello orvello-taskbar program_skins startup_probe spectrum_player \
  spectrum_bench >/dev/null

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

# Our player from a folder of its own, the harness beside the program.
cp -r "$build/program" "$work/program"
cp "$build/bin/spectrum_player" "$work/program/"
# audacious with a home of its own in which its Winamp Classic Interface is the one enabled.
aud=(env HOME="$work/aud" XDG_CONFIG_HOME="$work/aud/.config" XDG_DATA_HOME="$work/aud/.local")
mkdir -p "$work/aud"
"$build/bin/startup_probe" window audacious "${aud[@]}" audacious --qt >/dev/null || true
registry="$work/aud/.config/audacious/plugin-registry"
[ -f "$registry" ] || { echo "audacious wrote no plugin registry" >&2; exit 1; }
awk '/^iface .*\/qtui\.so$/ {which = "off"} /^iface .*\/skins-qt\.so$/ {which = "on"}
     /^enabled / && which != "" {print "enabled " (which == "on" ? 1 : 0); which = ""; next} {print}' \
  "$registry" >"$registry.new" && mv "$registry.new" "$registry"

measure() {  # KEY SHOT command...: "cpu_seconds peak_mb" into $work/KEY; a screenshot after 20 s
  local key=$1 shot=$2; shift 2
  ( sleep 20; import -window root "$shot" 2>/dev/null || true ) &
  local shooter=$!
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$@" >"$work/$key.out" 2>&1 || true
  wait "$shooter" 2>/dev/null || true
  awk '{printf "%.2f %.1f\n", $1+$2, $3/1024}' <"$work/time" | tail -1 >"$work/$key"
  read -r cpu rss <"$work/$key"
  printf '  %-44s cpu %6.2f s  peak %6.1f MB\n' "$key" "$cpu" "$rss"
}

echo "== playing 60 s of MP3 to the null sink"
measure "orvello, bar with its spectrum" "$build/spectrum_orvello.png" "$work/program/spectrum_player" "$work/a.mp3"
grep '^frames' "$work/orvello, bar with its spectrum.out" | sed 's/^/  bar /' || true
measure "audacious, Winamp Classic with its analyser" "$build/spectrum_audacious.png" \
  "${aud[@]}" audacious --qt -q "$work/a.mp3"
read -r cp mp <"$work/orvello, bar with its spectrum"
read -r ca ma <"$work/audacious, Winamp Classic with its analyser"
awk -v a="$cp" -v b="$ca" -v c="$mp" -v d="$ma" \
  'BEGIN {printf "  orvello / audacious: cpu %.2fx, peak memory %.2fx (target at most 0.6x each)\n", a / b, c / d}'

echo "== composing one frame of the display, built-in skin"
"$build/bin/spectrum_bench" --benchmark_min_time=0.2
