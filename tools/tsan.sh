#!/usr/bin/env bash
# Builds the engine's and the audio library's threaded tests with ThreadSanitizer and runs
# them with a private sound server and virtual display. Not part of the default test run (a
# second full build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" test
export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/tsan}
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$ORVELLO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLO_TSAN=ON \
  -DORVELLO_BENCH=OFF >/dev/null
cmake --build "$ORVELLO_BUILD" --target test_engine test_engine_vis test_audio audio_net_tests audio_dsp_tests
source "$root/tools/services.sh"
orvello_start_sound
orvello_start_display  # visualisation plug-ins make windows
# Forking a recorder or ffmpeg from a threaded test is fine here: the child only execs.
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 second_deadlock_stack=1"
# The gap check of engine_sound measures real time, which ThreadSanitizer's slowdown distorts;
# the same playback paths run under it in the engine and audio tests.
ctest --test-dir "$ORVELLO_BUILD" --output-on-failure -R '^(engine|engine_vis|audio|audio_net_tests|audio_dsp_tests)$' "$@"
