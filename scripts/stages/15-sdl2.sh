# The library and its tests built for SDL 2, warnings as errors; then an SDL 2
# and an SDL 1.2 program take turns on one file (tests/cross_sdl; stage 16 adds
# an SDL3 one).
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
install_packages libsdl2-dev
configure "$ROOT/build/sdl2-ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON -DQUARVEL_SDL=2 \
  -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/sdl2-ci" -j "$JOBS"
ctest --test-dir "$ROOT/build/sdl2-ci" -j "$JOBS" --output-on-failure --timeout 300

# The SDL 1.2 library comes from the ordinary build of 10-unit; made here when
# this stage runs alone.
[ -f "$ROOT/build/ci/build.ninja" ] ||
  configure "$ROOT/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON
cmake --build "$ROOT/build/ci" -j "$JOBS" --target quarvel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$ROOT/tests/cross_sdl/check.sh" "$work" "$ROOT/build/ci" "$ROOT/build/sdl2-ci"
