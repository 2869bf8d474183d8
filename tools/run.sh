#!/usr/bin/env bash
# Installs what is missing, builds the player and starts it.
# On a desktop it starts in the desktop's taskbar (our own small taskbar is started when the
# desktop has none). Without a display it starts its own virtual display, taskbar and sound
# server, lets the player run for a few seconds, saves a screenshot and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"

export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/release}
cmake -S "$root" -B "$ORVELLO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVELLO_TESTS=OFF -DORVELLO_BENCH=OFF >/dev/null
cmake --build "$ORVELLO_BUILD" --target orvello orvello-taskbar

program="$ORVELLO_BUILD/program/orvello"

has_taskbar() {
  xdotool search --classname Shell_TrayWnd >/dev/null 2>&1 && return 0
  # A freedesktop panel: someone owns the system tray selection.
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || true
  [ -n "$(xdotool search --classname 'tray' 2>/dev/null | head -n 1)" ]
}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  source "$root/tools/services.sh"
  trap - EXIT
  if ! has_taskbar; then
    trap orvello_stop_services EXIT
    orvello_start_taskbar
  fi
  "$program"
  exit $?
fi

echo "No display: starting a virtual display, our taskbar and a sound server."
source "$root/tools/services.sh"
orvello_start_display
orvello_start_sound
orvello_start_taskbar
"$program" &
player=$!
sleep "${ORVELLO_DEMO_SECONDS:-5}"
shot="${ORVELLO_SCREENSHOT:-$root/build/screenshot.png}"
import -window root "$shot"
echo "Screenshot saved to $shot"
kill "$player"
wait "$player" || true
