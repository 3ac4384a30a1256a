# The plain test programs under valgrind's memcheck: no error, no leak.
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
install_packages valgrind
configure "$ROOT/build/valgrind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/valgrind" -j "$JOBS" --target quarvel_tests quarvel_oom_tests
run() {
  valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
    "$@"
}
# All but the write and seek sweeps, which have no code path of their own for
# valgrind to see that the other tests do not reach, and run under
# AddressSanitizer in 20-sanitizers.
run "$ROOT/build/valgrind/tests/quarvel_tests" \
  --gtest_filter='-*FaultSweep.EveryByteOfEverySaveFails/*:*FaultSweep.EverySeekIsRefused/*'
# The out-of-memory sweeps of the setters and getters; the sweep of the opens
# forks a process per allocation and runs under AddressSanitizer instead.
run "$ROOT/build/valgrind/tests/quarvel_oom_tests" --gtest_filter='-*Opens*'
