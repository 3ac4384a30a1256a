# shellcheck shell=bash
# Where the SDL3 flavour's SDL3 comes from: the system's (pkg-config's sdl3 or
# CMake's SDL3 package) when it has one, else SDL3_VERSION built from its
# release tarball into a prefix kept under build/ (Debian 12 has no SDL3).
# Sourced, after common.sh and vendor.sh; not run.

SDL3_VERSION=3.4.14
SDL3_DIR=$ROOT/build/sdl3
# A console build: the library needs only SDL's streams (and the tests its
# memory and file streams), so no subsystem with a system dependency is built;
# optimised, without debug information, for its build's time.
SDL3_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=ON -DSDL_STATIC=OFF
  -DSDL_UNIX_CONSOLE_BUILD=ON -DSDL_VIDEO=OFF -DSDL_AUDIO=OFF -DSDL_GPU=OFF -DSDL_RENDER=OFF
  -DSDL_CAMERA=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
  -DSDL_POWER=OFF -DSDL_DIALOG=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF)

sdl3_tarball() { echo "$VENDOR_DIR/SDL3-$SDL3_VERSION.tar.xz"; }

# system_sdl3: true when the system has SDL3 for development.
system_sdl3() {
  pkg-config --exists sdl3 2>/dev/null && return 0
  local dir
  for dir in /usr/lib /usr/lib64 /usr/local/lib /usr/share /usr/local/share; do
    [ -n "$(find "$dir" -maxdepth 4 -name SDL3Config.cmake -print -quit 2>/dev/null)" ] && return 0
  done
  return 1
}

# provide_sdl3: sets SDL3_PREFIX to the prefix to build against: empty for the
# system's SDL3, else the vendored build's (built first when needed). Returns 1,
# saying why, when there is neither.
provide_sdl3() {
  SDL3_PREFIX=
  if system_sdl3; then
    echo "SDL3: the system's"
    return 0
  fi
  if [ ! -f "$(sdl3_tarball)" ]; then
    echo "SKIP SDL3: the system has none and there is no $(sdl3_tarball) (set QUARVEL_VENDOR_DIR)"
    return 1
  fi
  SDL3_PREFIX=$SDL3_DIR/prefix-$SDL3_VERSION
  vendor_build "$(sdl3_tarball)" "$SDL3_DIR/SDL3-$SDL3_VERSION" "$SDL3_PREFIX" "${SDL3_CMAKE_ARGS[@]}"
  echo "SDL3: $SDL3_VERSION from $(sdl3_tarball), built in $SDL3_PREFIX"
  # Programs built against it find it through pkg-config and CMake.
  local pc
  pc=$(find "$SDL3_PREFIX" -name sdl3.pc | head -n 1)
  PKG_CONFIG_PATH=$(dirname "$pc")${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
  CMAKE_PREFIX_PATH=$SDL3_PREFIX${CMAKE_PREFIX_PATH:+:$CMAKE_PREFIX_PATH}
  export PKG_CONFIG_PATH CMAKE_PREFIX_PATH
}
