#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
# On a desktop it starts in the desktop's taskbar (our own small taskbar is started when the
# desktop has none the player can dock into). Without a display it starts its own virtual
# display, taskbar and sound server, lets the player run for a few seconds, saves a screenshot
# and stops. Whatever it started is stopped again on every way out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" run

export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/release}
cmake -S "$root" -B "$ORVELLO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVELLO_TESTS=OFF -DORVELLO_BENCH=OFF >/dev/null
cmake --build "$ORVELLO_BUILD" --target orvello orvello-taskbar orvello-findtaskbar

program="$ORVELLO_BUILD/program/orvello"
source "$root/tools/services.sh"  # stops what it started when this script ends

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  # The same rule the player uses to find its taskbar.
  if ! "$ORVELLO_BUILD/bin/orvello-findtaskbar" >/dev/null; then
    echo "The desktop has no taskbar the player can dock into: starting Orvello's own."
    orvello_start_taskbar
  fi
  "$program" && status=0 || status=$?
  exit "$status"
fi

echo "No display: starting a virtual display, our taskbar and a sound server."
orvello_start_display
orvello_start_sound
orvello_start_taskbar
"$program" &
player=$!
orvello_pids+=("$player")
sleep "${ORVELLO_DEMO_SECONDS:-5}"
shot="${ORVELLO_SCREENSHOT:-$root/build/screenshot.png}"
import -window root "$shot"
echo "Screenshot saved to $shot"
