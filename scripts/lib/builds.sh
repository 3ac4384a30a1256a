# shellcheck shell=bash
# The project's builds, each configured here only, so that every stage that
# uses one gets the same build: flavour_build 1 (SDL 1.2, build/ci), 2 (SDL 2,
# build/sdl2-ci) and 3 (SDL3, build/sdl3-ci). Sourced, after common.sh; not
# run.
[ -n "${BUILDS_SH_SOURCED:-}" ] && return 0
BUILDS_SH_SOURCED=1
# shellcheck source=vendor.sh
source "$ROOT/scripts/lib/vendor.sh"
# shellcheck source=sdl3.sh
source "$ROOT/scripts/lib/sdl3.sh"

# flavour_dir FLAVOUR: the build folder of a flavour.
flavour_dir() {
  case $1 in
    1) echo "$ROOT/build/ci" ;;
    2) echo "$ROOT/build/sdl2-ci" ;;
    3) echo "$ROOT/build/sdl3-ci" ;;
    *)
      echo "no flavour '$1'" >&2
      return 2
      ;;
  esac
}

# The flags of CI's optimised builds: RelWithDebInfo's optimisation without its
# debug information, which costs a quarter of a build's time (backtraces and
# valgrind name functions by their symbols), but for the library's own code,
# whose exported types the ABI check (stage 32) reads.
# shellcheck disable=SC2034 # read by the scripts that source this file
CI_OPTIMISED=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DQUARVEL_LIBRARY_DEBUG_INFO=ON)

# flavour_build FLAVOUR: configures that flavour's build (warnings as errors)
# in flavour_dir's folder. SDL3 comes from provide_sdl3, which also tells
# pkg-config and CMake where it is; returns 1, saying why, when there is none.
flavour_build() {
  local flavour=$1 dir args=("${CI_OPTIMISED[@]}" -DQUARVEL_WERROR=ON -DQUARVEL_BUILD_DOCS=ON)
  dir=$(flavour_dir "$flavour")
  case $flavour in
    2) install_packages libsdl2-dev ;;
    3) provide_sdl3 || return 1 ;;
  esac
  # The benchmarks measure SDL 1.2 streams; only that build makes them.
  [ "$flavour" = 1 ] || args+=(-DQUARVEL_SDL="$flavour" -DQUARVEL_BUILD_BENCHMARKS=OFF)
  [ "$flavour" = 3 ] && [ -n "$SDL3_PREFIX" ] && args+=(-DCMAKE_PREFIX_PATH="$SDL3_PREFIX")
  configure "$dir" "${args[@]}"
}
