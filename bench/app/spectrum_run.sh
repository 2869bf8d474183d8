#!/usr/bin/env bash
# The spectrum display's cost:
#  1. the whole player playing a 60 s MP3 to the null sink with its spectrum running at the
#     engine's 25 ms tick (spectrum_player: the program's own bar, docked in our taskbar), and
#     audacious in its skinned interface (Winamp Classic, with its spectrum analyser in the
#     main window) playing the same file to the same sink, one after the other, ROUNDS times
#     interleaved; medians of CPU seconds and peak memory (target: ours at most 0.6 x
#     audacious' CPU and memory). Our player without a listener of the bands (no spectrum)
#     runs too, to tell the spectrum's own share. A screenshot of the first run of each is saved
#     beside the build (spectrum_orvello.png, spectrum_audacious.png);
#  2. composing one frame of the display (spectrum_bench; target under 20 us in mode 0).
#   bench/app/spectrum_run.sh [BUILD_DIR] [ROUNDS]  (default: build/app-bench, configured here; 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/app-bench}
rounds=${2:-3}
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

measure() {  # KEY SHOT command...: appends "cpu_seconds peak_mb" to $work/KEY; SHOT after 20 s
  local key=$1 shot=$2; shift 2
  local shooter=""
  if [ -n "$shot" ]; then ( sleep 20; import -window root "$shot" 2>/dev/null || true ) & shooter=$!; fi
  /usr/bin/time -o "$work/time" -f "%U %S %M" "$@" >"$work/out" 2>&1 || true
  [ -n "$shooter" ] && { wait "$shooter" 2>/dev/null || true; }
  awk '{printf "%.2f %.1f\n", $1+$2, $3/1024}' <"$work/time" | tail -1 >>"$work/$key"
  grep '^frames' "$work/out" >>"$work/$key.frames" || true
}
median() {  # FILE COLUMN
  awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

echo "== playing 60 s of MP3 to the null sink, $rounds rounds, medians"
for round in $(seq "$rounds"); do
  first=""; [ "$round" -eq 1 ] && first=yes
  measure ours "${first:+$build/spectrum_orvello.png}" "$work/program/spectrum_player" "$work/a.mp3"
  measure audacious "${first:+$build/spectrum_audacious.png}" "${aud[@]}" audacious --qt -q "$work/a.mp3"
  measure bare "" "$work/program/spectrum_player" --without-spectrum "$work/a.mp3"
done
row() { printf '  %-46s cpu %6.2f s  peak %6.1f MB\n' "$1" "$(median "$work/$2" 1)" "$(median "$work/$2" 2)"; }
row "orvello, bar with its spectrum" ours
row "audacious, Winamp Classic with its analyser" audacious
row "orvello, bar without spectrum (for the share)" bare
sed 's/^/  orvello bar /' "$work/ours.frames" | sort | uniq -c | sed 's/^ */  /'
awk -v a="$(median "$work/ours" 1)" -v b="$(median "$work/audacious" 1)" -v c="$(median "$work/ours" 2)" \
  -v d="$(median "$work/audacious" 2)" -v e="$(median "$work/bare" 1)" 'BEGIN {
    printf "  orvello / audacious: cpu %.2fx, peak memory %.2fx (target at most 0.6x each)\n", a / b, c / d
    printf "  the spectrum itself: %.2f cpu s per minute\n", a - e }'

echo "== composing one frame of the display, built-in skin"
"$build/bin/spectrum_bench" --benchmark_min_time=0.2
