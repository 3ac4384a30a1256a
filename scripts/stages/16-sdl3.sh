#!/usr/bin/env bash
# The library and its suite built for SDL3, warnings as errors: unit tests,
# the fault and out-of-memory sweeps, the file-stream and settings-file
# programs but those under killed and racing processes (stage 10); then SDL 1.2, SDL 2 and SDL3 programs take turns on one file
# (tests/cross_sdl). SDL3 is the system's when it has one, else SDL3 built from
# its release tarball into build/sdl3/ once (scripts/lib/sdl3.sh); with
# neither, the stage skips and says so.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
flavour_build 3 || exit 0
build=$(flavour_dir 3)
start=$(date +%s)
cmake --build "$build" -j "$JOBS"
# The tests load the SDL3 they were built against, not another one.
ldd "$build/tests/quarvel_tests" | grep -q "libSDL3.so.0 => ${SDL3_PREFIX:-/}" || {
  echo "quarvel_tests does not load the SDL3 it was built against:"
  ldd "$build/tests/quarvel_tests" | grep SDL
  exit 1
}
echo "--- SDL3 build: $(($(date +%s) - start)) s"
# The settings-file suites under killed and racing processes (label
# processes) try the settings file's code and the system's calls, the same in
# every flavour: they run in stage 10.
ctest --test-dir "$build" -j "$JOBS" --output-on-failure --timeout 300 -LE processes
echo "--- SDL3 build and tests: $(($(date +%s) - start)) s"

# The SDL 1.2 and SDL 2 libraries of stages 10 and 15 (made here when this
# stage runs alone).
for flavour in 1 2; do
  flavour_build "$flavour"
  cmake --build "$(flavour_dir "$flavour")" -j "$JOBS" --target quarvel
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$ROOT/tests/cross_sdl/check.sh" "$work" "$(flavour_dir 1)" "$(flavour_dir 2)" "$build"
