#!/usr/bin/env bash
# Installs the Debian packages one use of the project needs, and nothing more:
#   install-deps.sh run     building and running the player (also without a display: a virtual
#                           display, our taskbar and a sound server, and a screenshot)
#   install-deps.sh test    the above, and every tool the tests use
#   install-deps.sh bench   the above, and the peers the benchmarks measure against
#   install-deps.sh fuzz    building the libFuzzer targets (clang)
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

run=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libsdl2-dev libpulse-dev libopenmpt-dev libcdio-dev libcdio-cdda-dev
  libx11-dev libxft-dev fonts-dejavu-core fonts-liberation2
  # without a display: virtual display, sound server, the checks of run.sh and the screenshot
  xvfb xdotool x11-utils imagemagick pulseaudio pulseaudio-utils
)
test=(
  libgtest-dev libgmock-dev
  # making and checking test material
  sox ffmpeg zip unzip libxml2-utils python3
  # real desktops the bar docks into: a window manager and two freedesktop panels
  openbox tint2 lxpanel
  # a private session bus and an outside MPRIS client; checking the desktop entry
  dbus playerctl desktop-file-utils
)
bench=(
  libbenchmark-dev libxext-dev
  # peers the benchmarks measure against
  libtag1-dev python3-mutagen audacious mpg123 time bc
)
fuzz=(clang libclang-rt-14-dev)

packages=("${run[@]}")
case "${1:-run}" in
  run) ;;
  test) packages+=("${test[@]}") ;;
  bench) packages+=("${test[@]}" "${bench[@]}") ;;
  fuzz) packages+=("${fuzz[@]}") ;;
  *) echo "usage: install-deps.sh [run|test|bench|fuzz]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${missing[@]}"
