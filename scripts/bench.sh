#!/usr/bin/env bash
# Builds the benchmarks and prints the library next to libxml2's own floor and
# its peers (pugixml, GLib's key files) as tables of ratios. Arguments go to
# quarvel_bench, e.g.
#   scripts/bench.sh --benchmark_filter='^set/' --benchmark_min_time=1
# QUARVEL_BENCH_CPU=N pins the run to that CPU (taskset), which steadies the
# ratios; QUARVEL_BENCH_BASELINE=FILE compares the gets and the peak heap with
# the JSON results of an earlier run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
install_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev libpugixml-dev libglib2.0-dev python3
BUILD="$ROOT/build/bench"
configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_TESTS=OFF \
  -DQUARVEL_BUILD_BENCHMARKS=ON
cmake --build "$BUILD" -j "$JOBS" --target quarvel_bench quarvel_profile >&2
out="$BUILD/bench-results.json"
pin=()
[ -n "${QUARVEL_BENCH_CPU:-}" ] && pin=(taskset -c "$QUARVEL_BENCH_CPU")
${pin[@]+"${pin[@]}"} "$BUILD/bench/quarvel_bench" --benchmark_out="$out" \
  --benchmark_out_format=json --benchmark_repetitions="${REPETITIONS:-3}" \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@" >&2
python3 "$ROOT/bench/report.py" "$out" ${QUARVEL_BENCH_BASELINE:+"$QUARVEL_BENCH_BASELINE"}
