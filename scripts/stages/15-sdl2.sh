#!/usr/bin/env bash
# The library and its tests built for SDL 2, warnings as errors (those under
# killed and racing processes run in stage 10); then an SDL 2
# and an SDL 1.2 program take turns on one file (tests/cross_sdl; stage 16 adds
# an SDL3 one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
flavour_build 2
cmake --build "$(flavour_dir 2)" -j "$JOBS"
# The settings-file suites under killed and racing processes (label
# processes) try the settings file's code and the system's calls, the same in
# every flavour: they run in stage 10.
ctest --test-dir "$(flavour_dir 2)" -j "$JOBS" --output-on-failure --timeout 300 -LE processes

# The SDL 1.2 library of stage 10's build (made here when this stage runs
# alone).
flavour_build 1
cmake --build "$(flavour_dir 1)" -j "$JOBS" --target quarvel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$ROOT/tests/cross_sdl/check.sh" "$work" "$(flavour_dir 1)" "$(flavour_dir 2)"
