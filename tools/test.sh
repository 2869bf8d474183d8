#!/usr/bin/env bash
# Installs what is missing, builds once (with AddressSanitizer and UndefinedBehaviorSanitizer),
# starts a virtual display, our taskbar and a private sound server, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" test

export ORVELLO_BUILD=${ORVELLO_BUILD:-$root/build/test}
# Compiler results are shared between checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# -O1 with line tables: quick to build, fast enough to play in real time, readable reports.
cmake -S "$root" -B "$ORVELLO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  -DORVELLO_SANITIZE=ON -DORVELLO_BENCH=OFF >/dev/null
cmake --build "$ORVELLO_BUILD"

source "$root/tools/services.sh"
orvello_start_display
orvello_start_sound
orvello_start_taskbar

# Qt, fontconfig and the sound server's client library keep caches for the whole process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A test whose outside program is missing fails here instead of being skipped.
export ORVELLO_REQUIRE_TOOLS=1

# The full run (no arguments, as CI calls it) also builds libbass against FFmpeg's shared
# libraries, the fallback when its static archives cannot be used, in a second folder with only
# the audio library and its tests, and runs those there; first, so that the whole suite's
# summary closes the output.
if [ $# -eq 0 ]; then
  shared="$ORVELLO_BUILD-shared-ffmpeg"
  cmake -S "$root" -B "$shared" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DORVELLO_SANITIZE=ON -DORVELLO_BENCH=OFF -DORVELLO_FFMPEG_STATIC=OFF >/dev/null
  cmake --build "$shared" --target test_audio
  ctest --test-dir "$shared" --output-on-failure -R '^(audio|audio_library_linkage)$'
fi

ctest --test-dir "$ORVELLO_BUILD" --output-on-failure -j2 "$@"
