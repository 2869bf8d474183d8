#!/usr/bin/env bash
# Installs every Debian package the player, its tests and its benchmarks need.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpugixml-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libsdl2-dev libpulse-dev libopenmpt-dev libcdio-dev libcdio-cdda-dev
  libx11-dev libxft-dev libgtest-dev libgmock-dev libbenchmark-dev
  # running under a virtual display and sound server, and checking what came out
  xvfb xdotool x11-utils imagemagick pulseaudio pulseaudio-utils sox ffmpeg
  fonts-dejavu-core fonts-liberation2
  # real desktops the bar docks into: a window manager and two freedesktop panels
  openbox tint2 lxpanel
  # peers the benchmarks measure against
  libtag1-dev python3-mutagen audacious mpg123 unzip time bc
)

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
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
