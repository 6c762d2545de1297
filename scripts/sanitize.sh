#!/usr/bin/env bash
# Builds the engine and its tests (not the Qt application) twice with sanitizers and runs them:
# every test under ASan+UBSan (build-asan), and the threaded tests (worker thread, render loop,
# serial and render queues, the frame's locks, look thumbnails, the limit tests that hammer the
# render loop from the main thread, a photo decoded on its own thread and JPEG bands compressed
# on several) under TSan (build-tsan). Any report fails the run.
#
#   SANITIZE_ONLY  "address" or "thread" to run one half
#   TSAN_TESTS     ctest regex of the TSan half
#   TSAN_TARGETS   the test programs that hold them (only these are built under TSan)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
only=${SANITIZE_ONLY:-}
tsan_tests=${TSAN_TESTS:-'^(ThreadTest|RenderLooperTest|SerialQueueTest|RenderQueueTest|FrameLocks|LookThumbnailThreads|RenderLoopLimitsTest|PhotoRows|StreamedPhoto|JpegBands)\.'}
tsan_targets=${TSAN_TARGETS:-"tessel_gpu_tests tessel_render_tests tessel_limits_tests tessel_io_tests"}
# -O1 with line tables only: half the compile time of -O2 -g, full stack traces, and asserts on.
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_BUILD_APP=OFF -DTESSEL_BUILD_BENCH=OFF
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1")
supp=$PWD/scripts

# Suppressions name third-party libraries only (Mesa's llvmpipe and LLVM, which are not built
# with the sanitizers); our own code gets none.
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"

# run_half NAME DIR SANITIZER "TARGETS" [ctest arguments]; TARGETS empty builds everything.
run_half() {
  local name=$1 dir=$2 flag=$3 targets=$4
  shift 4
  local t0=$SECONDS
  cmake -S . -B "$dir" "${common[@]}" -DTESSEL_SANITIZE="$flag" >/dev/null
  if [ -n "$targets" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$jobs" --target $targets
  else
    cmake --build "$dir" -j "$jobs"
  fi
  local t1=$SECONDS
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 900 "$@"
  echo "sanitize: $name built in $((t1 - t0)) s, tests ran in $((SECONDS - t1)) s"
}

if [ -z "$only" ] || [ "$only" = address ]; then
  run_half "ASan+UBSan" build-asan address ""
fi
if [ -z "$only" ] || [ "$only" = thread ]; then
  run_half "TSan" build-tsan thread "$tsan_targets" -R "$tsan_tests"
fi
