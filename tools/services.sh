# Sourced by the test and run scripts: starts a virtual display, our taskbar and a PulseAudio
# server with a null sink, each private to this run, and stops them by PID on exit.
# Needs ORVELLO_BUILD (the build folder) set by the caller.

orvello_services_dir=$(mktemp -d /tmp/orvello-run-XXXXXX)
orvello_pids=()

orvello_stop_services() {
  local pid
  for ((i=${#orvello_pids[@]}-1; i>=0; i--)); do
    pid=${orvello_pids[$i]}
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$orvello_services_dir"
}

orvello_start_display() {
  # -displayfd picks a free display number and tells it once the server is ready.
  local fifo="$orvello_services_dir/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >"$orvello_services_dir/xvfb.log" 2>&1 &
  orvello_pids+=($!)
  local n
  read -r -t 20 n <"$fifo" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$n"
}

orvello_start_taskbar() {
  local bar="$ORVELLO_BUILD/bin/orvello-taskbar"
  [ -x "$bar" ] || return 0
  "$bar" ${ORVELLO_TASKBAR_ARGS:-} >"$orvello_services_dir/taskbar.log" 2>&1 &
  orvello_pids+=($!)
  for _ in $(seq 100); do
    xdotool search --classname Shell_TrayWnd >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "the taskbar did not appear" >&2
  return 1
}

orvello_start_sound() {
  export XDG_RUNTIME_DIR="$orvello_services_dir/runtime"
  mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  export PULSE_STATE_PATH="$orvello_services_dir/pulse-state"
  export HOME_FOR_PULSE="$orvello_services_dir"
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=orvello_null rate=44100 channels=2" \
    --load="module-always-sink" \
    >"$orvello_services_dir/pulse.log" 2>&1 &
  orvello_pids+=($!)
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
  done
  pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start" >&2; cat "$orvello_services_dir/pulse.log" >&2; return 1; }
  pactl set-default-sink orvello_null
  export SDL_AUDIODRIVER=pulseaudio
  export ORVELLO_TEST_SINK=orvello_null
}

trap orvello_stop_services EXIT
