#!/usr/bin/env bash
# The library and its tests in the ordinary build, warnings as errors.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
flavour_build 1
cmake --build "$(flavour_dir 1)" -j "$JOBS"
ctest --test-dir "$(flavour_dir 1)" -j "$JOBS" --output-on-failure --timeout 300
