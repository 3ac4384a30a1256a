#!/usr/bin/env bash
# The plain test program of stage 10's build under valgrind's memcheck: no
# error, no leak. (The out-of-memory program replaces operator new, which
# memcheck does itself; it runs under AddressSanitizer in 20-sanitizers.)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
install_packages valgrind
flavour_build 1
cmake --build "$(flavour_dir 1)" -j "$JOBS" --target quarvel_tests
# (The fault sweeps, in their own program, have no code path of their own for
# valgrind to see that these tests do not reach, and run under
# AddressSanitizer in 20-sanitizers.)
valgrind --quiet --error-exitcode=1 --leak-check=full "$(flavour_dir 1)/tests/quarvel_tests"
