#!/usr/bin/env bash
# Start-up to the skinned bar mapped in our taskbar (process start to the bar's window viewable
# inside the taskbar with its shape), side by side with the skinned peer player audacious
# (Winamp Classic Interface) mapping its main window on the same private display, interleaved,
# ROUNDS runs each; Qt's floor (an empty window) for reference. Prints the medians and the ratio
# (target: the bar at most 0.6 x audacious). Then ShapeBar and the layout (bar_bench, target
# under 1 ms together).
#   bench/app/run.sh [BUILD_DIR] [ROUNDS]      (default: build/app-bench, configured here; 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/app-bench}
rounds=${2:-15}
command -v audacious >/dev/null || { echo "audacious is not installed" >&2; exit 1; }

if [ ! -x "$build/bin/startup_probe" ] || [ ! -x "$build/program/orvello" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLO_TESTS=OFF >/dev/null
fi
nice cmake --build "$build" -j2 --target orvello orvello-taskbar program_skins startup_probe empty_window bar_bench >/dev/null

export ORVELLO_BUILD=$build
source "$root/tools/services.sh"
orvello_start_display
orvello_start_sound >/dev/null
orvello_start_taskbar
work=$(mktemp -d)
trap 'rm -rf "$work"; orvello_stop_services' EXIT
# A session bus of the run's own, as on a desktop (audacious looks for a running instance on it).
if command -v dbus-daemon >/dev/null; then
  read -r bus bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  orvello_pids+=("$bus_pid")
  export DBUS_SESSION_BUS_ADDRESS=$bus
fi

# Our program from a folder of its own (no settings file: the built-in skin's own layout).
cp -r "$build/program" "$work/program"
# audacious with a home of its own in which its Winamp Classic Interface is the one enabled: a
# first start writes the plugin registry, which is then switched from the Qt interface.
aud=(env HOME="$work/aud" XDG_CONFIG_HOME="$work/aud/.config" XDG_DATA_HOME="$work/aud/.local")
mkdir -p "$work/aud"
"$build/bin/startup_probe" window audacious "${aud[@]}" audacious --qt >/dev/null || true
registry="$work/aud/.config/audacious/plugin-registry"
[ -f "$registry" ] || { echo "audacious wrote no plugin registry" >&2; exit 1; }
awk '/^iface .*\/qtui\.so$/ {which = "off"} /^iface .*\/skins-qt\.so$/ {which = "on"}
     /^enabled / && which != "" {print "enabled " (which == "on" ? 1 : 0); which = ""; next} {print}' \
  "$registry" >"$registry.new" && mv "$registry.new" "$registry"

probe() {  # KEY probe-arguments...: appends "mapped" (and "drawn") to $work/KEY.*
  local key=$1; shift
  local out
  out=$("$build/bin/startup_probe" "$@") || { echo "  $key: no window appeared" >&2; return 0; }
  awk -v f="$work/$key" '{print $2 >> (f "." $1)}' <<<"$out"
}
median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One warm-up run of each (file cache, font cache), then the rounds, interleaved.
probe warm bar "$work/program/orvello"
probe warm window audacious "${aud[@]}" audacious --qt
probe warm window empty_window "$build/bin/empty_window"
rm -f "$work"/warm.*
for _ in $(seq "$rounds"); do
  probe orvello bar "$work/program/orvello"
  probe audacious window audacious "${aud[@]}" audacious --qt
  probe qt window empty_window "$build/bin/empty_window"
done

ours=$(median "$work/orvello.mapped")
drawn=$(median "$work/orvello.drawn")
peer=$(median "$work/audacious.mapped")
floor=$(median "$work/qt.mapped")
echo "== start-up to the window mapped, median of $rounds runs each (ms)"
printf '  orvello, skinned bar in the taskbar with its shape  %7.1f   (its middle drawn: %.1f)\n' "$ours" "$drawn"
printf '  audacious, Winamp Classic Interface main window    %7.1f\n' "$peer"
printf '  Qt empty window (floor)                             %7.1f\n' "$floor"
awk -v a="$ours" -v b="$peer" 'BEGIN {printf "  orvello / audacious: %.2f (target at most 0.6)\n", a / b}'

echo "== ShapeBar and the layout, built-in skin"
"$build/bin/bar_bench" --benchmark_min_time=0.2
