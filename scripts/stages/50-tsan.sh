#!/usr/bin/env bash
# The thread tests built with clang and ThreadSanitizer: no report allowed.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
prepare_build
install_packages clang libclang-rt-14-dev
CC=clang CXX=clang++ configure "$ROOT/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARVEL_SANITIZE=thread -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/tsan" -j "$JOBS" --target quarvel_tests
TSAN_OPTIONS=halt_on_error=1:report_signal_unsafe=0 \
  "$ROOT/build/tsan/tests/quarvel_tests" --gtest_filter='Threads*'
