#!/usr/bin/env bash
# The plain test program under valgrind's memcheck: no error, no leak. (The
# out-of-memory program replaces operator new, which memcheck does itself; it
# runs under AddressSanitizer in 20-sanitizers.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
prepare_build
install_packages valgrind
configure "$ROOT/build/valgrind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/valgrind" -j "$JOBS" --target quarvel_tests
# All but the fault sweeps, which have no code path of their own for valgrind
# to see that the other tests do not reach, and run under AddressSanitizer in
# 20-sanitizers.
valgrind --quiet --error-exitcode=1 --leak-check=full "$ROOT/build/valgrind/tests/quarvel_tests" \
  --gtest_filter='-*FaultSweep.EveryPoint/*'
