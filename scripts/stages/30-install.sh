# Installs the SDL 1.2, SDL 2 and SDL3 builds of stages 10, 15 and 16 into one
# scratch prefix, side by side, and builds a small C program against each
# flavour twice: through pkg-config and through find_package
# (tests/install/check_installed.sh). Builds a flavour's library first when
# its stage did not run; SDL3 is left out, saying so, when there is none
# (scripts/lib/sdl3.sh).
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/sdl3.sh"
install_packages libsdl2-dev
builds=("$ROOT/build/ci" "$ROOT/build/sdl2-ci")
flavours=("" -DQUARVEL_SDL=2)
if provide_sdl3; then
  builds+=("$ROOT/build/sdl3-ci")
  flavours+=(-DQUARVEL_SDL=3)
  if [ -n "$SDL3_PREFIX" ]; then
    PKG_CONFIG_PATH=$(dirname "$(find "$SDL3_PREFIX" -name sdl3.pc | head -n 1)")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
    CMAKE_PREFIX_PATH=$SDL3_PREFIX${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}
    export PKG_CONFIG_PATH CMAKE_PREFIX_PATH
  fi
fi
for i in "${!builds[@]}"; do
  [ -f "${builds[i]}/build.ninja" ] ||
    configure "${builds[i]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON \
      -DQUARVEL_BUILD_BENCHMARKS=OFF ${flavours[i]:+"${flavours[i]}"}
  cmake --build "${builds[i]}" -j "$JOBS" --target quarvel quarvel_tool >/dev/null
done
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
bash "$ROOT/tests/install/check_installed.sh" "$prefix" "$work" "${builds[@]}"
