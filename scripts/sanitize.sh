#!/usr/bin/env bash
# Builds the engine and its tests (not the Qt application) twice with sanitizers and runs them:
# every test under ASan+UBSan (build-asan), and the threaded tests (render loop, render queue,
# locks, look thumbnails, and the limit tests that hammer the engine from two threads) under
# TSan (build-tsan). Any report fails the run.
#
#   SANITIZE_ONLY  "address" or "thread" to run one half
#   TSAN_TESTS     ctest regex of the TSan half
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
only=${SANITIZE_ONLY:-}
tsan_tests=${TSAN_TESTS:-'RenderLoop|RenderLooper|RenderQueue|ZrThread|Lock|Concurren|Thread|LookThumb|FilteredImage|Limits.*(Loop|Thread)'}
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_BUILD_APP=OFF -DTESSEL_BUILD_BENCH=OFF)
supp=$PWD/scripts

# Suppressions name third-party libraries only (Mesa's llvmpipe and LLVM, which are not built
# with the sanitizers); our own code gets none.
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0"

run_half() {
  local name=$1 dir=$2 flag=$3
  shift 3
  local t0=$SECONDS
  cmake -S . -B "$dir" "${common[@]}" -DTESSEL_SANITIZE="$flag" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local t1=$SECONDS
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900 "$@"
  echo "sanitize: $name built in $((t1 - t0)) s, tests ran in $((SECONDS - t1)) s"
}

if [ -z "$only" ] || [ "$only" = address ]; then
  run_half "ASan+UBSan" build-asan address
fi
if [ -z "$only" ] || [ "$only" = thread ]; then
  run_half "TSan" build-tsan thread -R "$tsan_tests"
fi
