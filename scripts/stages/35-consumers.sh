#!/usr/bin/env bash
# Every way a program takes the library, each built from scratch and run:
# games that vendor the source (add_subdirectory, FetchContent; the flavour
# taken from the game's SDL, SDL 2 through pkg-config, the library alone,
# static with BUILD_SHARED_LIBS=OFF and by default over a static SDL3 the game
# builds; no SDL or two fail naming QUARVEL_SDL:
# tests/consumers/check_subprojects.sh); the static SDL 2 and SDL3 libraries
# installed side by side and linked into a C program through pkg-config and
# find_package (tests/install/check_installed.sh, which stage 30 runs on the
# shared ones), and taken by FetchContent's FIND_PACKAGE_ARGS; the Debian
# packages built, checked by lintian, installed, built against and purged
# (tests/consumers/check_debian.sh). SDL3's parts are left out, saying so,
# when there is no SDL3 (scripts/lib/sdl3.sh). Runs alone too.
set -euo pipefail
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export ROOT
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/sdl3.sh"
install_packages "${BUILD_PACKAGES[@]}" libsdl2-dev debhelper dpkg-dev fakeroot lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)

builds=("$ROOT/build/static-sdl2-ci")
flavours=(2)
sdl3=()
if provide_sdl3; then
  builds+=("$ROOT/build/static-sdl3-ci")
  flavours+=(3)
  sdl3=(--sdl3)
  if [ -n "$SDL3_PREFIX" ]; then
    # The tree the prefix was built from, for the game that builds SDL3 itself.
    sdl3+=(--sdl3-source "$SDL3_DIR/SDL3-$SDL3_VERSION")
    PKG_CONFIG_PATH=$(dirname "$(find "$SDL3_PREFIX" -name sdl3.pc | head -n 1)")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
    CMAKE_PREFIX_PATH=$SDL3_PREFIX${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}
    export PKG_CONFIG_PATH CMAKE_PREFIX_PATH
  fi
fi

# The static libraries alone, each defining the functions its shared one exports.
for i in "${!builds[@]}"; do
  configure "${builds[i]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON -DQUARVEL_SDL="${flavours[i]}" \
    -DQUARVEL_SHARED=OFF -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF \
    -DQUARVEL_BUILD_EXAMPLES=OFF -DQUARVEL_BUILD_TOOL=OFF
  cmake --build "${builds[i]}" -j "$JOBS" >/dev/null
  sh "$ROOT/tests/exported_symbols.sh" "${builds[i]}/libquarvel-sdl${flavours[i]}.a" "${flavours[i]}"
done
mkdir -p "$work/static" "$work/static-prefix"
bash "$ROOT/tests/install/check_installed.sh" "$work/static-prefix" "$work/static" "${builds[@]}"
echo "--- static libraries: $(($(date +%s) - start)) s"

bash "$ROOT/tests/consumers/check_subprojects.sh" "$work/games" ${sdl3[@]+"${sdl3[@]}"} \
  --installed "$work/static-prefix"
echo "--- games: $(($(date +%s) - start)) s"

JOBS=$JOBS bash "$ROOT/tests/consumers/check_debian.sh" "$work/debian"
echo "--- Debian packages: $(($(date +%s) - start)) s"
