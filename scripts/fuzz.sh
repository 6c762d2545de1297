#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with ASan and UBSan) in build-fuzz, writes their seed
# corpus and runs every target for a bounded time, all targets at once. Fails when a target
# finds a crash, a leak, a timeout or an out-of-memory input; the input is kept under
# build-fuzz/artifacts/<target>/.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TARGETS   which targets (default "decode raw recipe filter_flag xmp exif_fields")
#   FUZZ_FORK      worker processes per target (default 1; more for long runs)
#
# The corpus each run grows stays in build-fuzz/corpus/<target>/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-"decode raw recipe filter_flag xmp exif_fields"}
fork=${FUZZ_FORK:-1}
build=build-fuzz

start=$SECONDS
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
build_targets=(fuzz_seeds)
for t in $targets; do build_targets+=("fuzz_$t"); done
cmake --build "$build" -j "$(nproc)" --target "${build_targets[@]}" >"$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log"; exit 1; }
echo "fuzz: built in $((SECONDS - start)) s"

# Leaks are findings too (third-party ones aside, as in scripts/sanitize.sh); UBSan stops at the
# first report so that libFuzzer keeps the input.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Fresh seeds each run: small valid files of every format, recipes and flags, plus the
# hostile files kept as regression fixtures.
rm -rf "$build/seeds"
"$build/fuzz_seeds" "$build/seeds"
cp tests/limits/fixtures/* "$build/seeds/decode/" 2>/dev/null || true

declare -A dict=([decode]=fuzz/decode.dict [raw]=fuzz/decode.dict [recipe]=fuzz/recipe.dict [filter_flag]=fuzz/recipe.dict
                [xmp]=fuzz/xmp.dict [exif_fields]=fuzz/decode.dict)

pids=()
for t in $targets; do
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  fork_flag=()
  [ "$fork" -gt 1 ] && fork_flag=(-fork="$fork" -ignore_crashes=0)
  "$build/fuzz_$t" "$build/corpus/$t" "$build/seeds/$t" \
    -dict="${dict[$t]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=65536 -print_final_stats=1 "${fork_flag[@]}" \
    -artifact_prefix="$build/artifacts/$t/" >"$build/fuzz_$t.log" 2>&1 &
  pids+=("$!:$t")
done

failed=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  t=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$t.log" | grep -o '[0-9]*$' | tail -1)
    echo "fuzz: $t clean, ${runs:-?} inputs in ${seconds} s, corpus $(ls "$build/corpus/$t" | wc -l) files"
  else
    failed=1
    echo "fuzz: $t FAILED; log $build/fuzz_$t.log, input(s):"
    ls -1 "$build/artifacts/$t/" | sed "s|^|  $build/artifacts/$t/|"
    grep -m1 -A12 'ERROR:\|runtime error' "$build/fuzz_$t.log" || tail -20 "$build/fuzz_$t.log"
  fi
done
echo "fuzz: done in $((SECONDS - start)) s"
exit "$failed"
