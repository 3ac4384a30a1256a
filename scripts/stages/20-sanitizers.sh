# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
configure "$ROOT/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=address,undefined
cmake --build "$ROOT/build/asan" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$ROOT/build/asan" -j "$JOBS" --output-on-failure --timeout 600 \
  -E '^(Crash|Concurrency|Durability)[./]'
# (The settings-file crash and concurrency suites run hundreds of killed and
# racing processes, and the crash and durability suites run programs under
# strace, where LeakSanitizer cannot work; they run in stage 10.)
