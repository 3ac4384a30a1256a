# The library and its whole suite built for SDL3, warnings as errors: unit
# tests, the fault and out-of-memory sweeps, the file-stream and settings-file
# programs; then SDL 1.2, SDL 2 and SDL3 programs take turns on one file
# (tests/cross_sdl); then both fuzz targets for a short time. SDL3 is the system's when it has one, else SDL3 built
# from its release tarball into build/sdl3/ once (scripts/lib/sdl3.sh); with
# neither, the stage skips and says so.
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/sdl3.sh"
install_packages libsdl2-dev
provide_sdl3 || exit 0
args=()
if [ -n "$SDL3_PREFIX" ]; then
  args=(-DCMAKE_PREFIX_PATH="$SDL3_PREFIX")
  PKG_CONFIG_PATH=$(dirname "$(find "$SDL3_PREFIX" -name sdl3.pc | head -n 1)")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
  export PKG_CONFIG_PATH
fi
start=$(date +%s)
configure "$ROOT/build/sdl3-ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON -DQUARVEL_SDL=3 \
  -DQUARVEL_BUILD_BENCHMARKS=OFF ${args[@]+"${args[@]}"}
cmake --build "$ROOT/build/sdl3-ci" -j "$JOBS"
# The tests load the SDL3 they were built against, not another one.
ldd "$ROOT/build/sdl3-ci/tests/quarvel_tests" | grep -q "libSDL3.so.0 => ${SDL3_PREFIX:-/}" || {
  echo "quarvel_tests does not load the SDL3 it was built against:"
  ldd "$ROOT/build/sdl3-ci/tests/quarvel_tests" | grep SDL
  exit 1
}
echo "--- SDL3 build: $(($(date +%s) - start)) s"
ctest --test-dir "$ROOT/build/sdl3-ci" -j "$JOBS" --output-on-failure --timeout 300
echo "--- SDL3 build and tests: $(($(date +%s) - start)) s"

# The SDL 1.2 and SDL 2 libraries come from stages 10 and 15; made here when
# this stage runs alone.
[ -f "$ROOT/build/ci/build.ninja" ] ||
  configure "$ROOT/build/ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON
[ -f "$ROOT/build/sdl2-ci/build.ninja" ] ||
  configure "$ROOT/build/sdl2-ci" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON -DQUARVEL_SDL=2 \
    -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/ci" -j "$JOBS" --target quarvel
cmake --build "$ROOT/build/sdl2-ci" -j "$JOBS" --target quarvel
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$ROOT/tests/cross_sdl/check.sh" "$work" "$ROOT/build/ci" "$ROOT/build/sdl2-ci" "$ROOT/build/sdl3-ci"
