#!/usr/bin/env bash
# The benchmarks build and every one of them runs once, briefly; no timing is
# checked here (scripts/bench.sh measures).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
install_packages libbenchmark-dev libpugixml-dev libglib2.0-dev
BUILD="$ROOT/build/bench-smoke"
configure "$BUILD" "${CI_OPTIMISED[@]}" -DQUARVEL_WERROR=ON -DQUARVEL_BUILD_TESTS=OFF \
  -DQUARVEL_BUILD_BENCHMARKS=ON
cmake --build "$BUILD" -j "$JOBS" --target quarvel_bench quarvel_profile
"$BUILD/bench/quarvel_bench" --benchmark_min_time=0.000001 >/dev/null
# The callgrind driver runs too, without valgrind.
"$BUILD/bench/quarvel_profile" set lib mem 1000 3 >/dev/null
