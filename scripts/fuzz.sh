#!/usr/bin/env bash
# scripts/fuzz.sh TARGET SECONDS: builds the libFuzzer target TARGET (load or
# calls) with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# it for SECONDS from its committed seed corpus (fuzz/corpus/TARGET), which is
# read and never changed. A crash leaves its input in build/fuzz/artifacts/ and
# fails the script; add that input to the corpus once fixed. QUARVEL_SDL=2 or 3
# fuzzes that flavour instead of SDL 1.2's, in build/fuzz-sdlN (an SDL3 built
# from source found through CMAKE_PREFIX_PATH).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
target=${1:?usage: scripts/fuzz.sh TARGET SECONDS}
seconds=${2:?usage: scripts/fuzz.sh TARGET SECONDS}
[ -d "$ROOT/fuzz/corpus/$target" ] || { echo "no fuzz target '$target'" >&2; exit 2; }

install_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev
flavour=${QUARVEL_SDL:-1}
build="$ROOT/build/fuzz"
[ "$flavour" = 1 ] || build="$ROOT/build/fuzz-sdl$flavour"
CC=clang CXX=clang++ configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_FUZZ=ON \
  -DQUARVEL_SANITIZE=address,undefined -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF \
  -DQUARVEL_SDL="$flavour"
cmake --build "$build" -j "$JOBS" --target "quarvel_fuzz_$target"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
log="$work/log"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/quarvel_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
  "$work" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY)' "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log"
  echo "fuzz target $target failed; inputs in $build/artifacts/" >&2
  exit 1
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz $target: ${executions:-?} executions in $seconds s, no crash"
