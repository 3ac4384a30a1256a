# shellcheck shell=bash
# The Windows cross build: MinGW-w64's toolchain, and libxml2, SDL3 and
# GoogleTest cross-built into one prefix kept under build/windows/. Sourced,
# after common.sh and vendor.sh; not run.

# shellcheck disable=SC2034 # read by the scripts that source this file
WINDOWS_PACKAGES=(cmake ninja-build pkg-config g++-mingw-w64-x86-64-posix googletest)
WINDOWS_DIR=$ROOT/build/windows
WINDOWS_PREFIX=$WINDOWS_DIR/prefix
WINDOWS_TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
WINDOWS_LIBXML2=2.15.3
WINDOWS_SDL3=3.4.14
# Where the cross compiler's own DLLs are (libstdc++, libgcc, winpthread).
WINDOWS_RUNTIME_DIRS=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

windows_cmake_args() {
  echo "-DCMAKE_TOOLCHAIN_FILE=$WINDOWS_TOOLCHAIN" "-DCMAKE_FIND_ROOT_PATH=$WINDOWS_PREFIX" \
    "-DCMAKE_PREFIX_PATH=$WINDOWS_PREFIX"
}

# windows_dependencies: builds what is missing; returns 1, saying why, when a
# tarball is absent.
windows_dependencies() {
  local libxml2=$VENDOR_DIR/libxml2-$WINDOWS_LIBXML2.tar.xz sdl3=$VENDOR_DIR/SDL3-$WINDOWS_SDL3.tar.xz
  local tarball
  for tarball in "$libxml2" "$sdl3"; do
    if [ ! -f "$tarball" ]; then
      echo "SKIP Windows: no $tarball (set QUARVEL_VENDOR_DIR)"
      return 1
    fi
  done
  # shellcheck disable=SC2046
  vendor_build "$libxml2" "$WINDOWS_DIR/src/libxml2-$WINDOWS_LIBXML2" "$WINDOWS_PREFIX/libxml2" \
    $(windows_cmake_args) -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_ZLIB=OFF \
    -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF
  # shellcheck disable=SC2046
  vendor_build "$sdl3" "$WINDOWS_DIR/src/SDL3-$WINDOWS_SDL3" "$WINDOWS_PREFIX/sdl3" \
    $(windows_cmake_args) -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_VIDEO=OFF -DSDL_AUDIO=OFF -DSDL_GPU=OFF -DSDL_RENDER=OFF -DSDL_CAMERA=OFF \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_DIALOG=OFF -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_TEST_LIBRARY=OFF
  windows_googletest
}

# Debian's googletest source, cross-built once.
windows_googletest() {
  local prefix=$WINDOWS_PREFIX/googletest build=$WINDOWS_DIR/build-googletest
  local want
  want="$(dpkg-query -W -f='${Version}' googletest) $WINDOWS_TOOLCHAIN"
  [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$want" ] && return 0
  echo "building googletest into $prefix"
  rm -rf "$prefix" "$build"
  # shellcheck disable=SC2046
  cmake -S /usr/src/googletest -B "$build" -G Ninja -Wno-dev $(windows_cmake_args) \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$build" -j "$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
  rm -rf "$build"
  echo "$want" >"$prefix/.built"
}

# The prefixes the project's cross build finds its dependencies in.
windows_prefixes() {
  echo "$WINDOWS_PREFIX/libxml2;$WINDOWS_PREFIX/sdl3;$WINDOWS_PREFIX/googletest"
}

# windows_configure DIR [CMAKE ARGS...]: configures the project's SDL3 flavour
# for Windows in DIR.
windows_configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
    -DCMAKE_FIND_ROOT_PATH="$(windows_prefixes)" -DCMAKE_PREFIX_PATH="$(windows_prefixes)" \
    -DQUARVEL_SDL=3 -DQUARVEL_BUILD_BENCHMARKS=OFF "$@" >/dev/null
}

# WINEPATH for running the cross-built programs: their DLLs' folders.
windows_winepath() {
  local dirs=("$@" "$WINDOWS_PREFIX/libxml2/bin" "$WINDOWS_PREFIX/sdl3/bin" "${WINDOWS_RUNTIME_DIRS[@]}")
  local IFS=';'
  echo "${dirs[*]}"
}

# The Wine loader: Debian's wine64 installs it outside PATH.
windows_wine() {
  command -v wine 2>/dev/null || command -v wine64 2>/dev/null || echo /usr/lib/wine/wine64
}

windows_wineserver() {
  command -v wineserver 2>/dev/null || echo /usr/lib/wine/wineserver
}

# windows_fixed_layout "$0" "$@": runs the calling script again, once, with
# the address space laid out the same every time (no randomisation), which
# the programs Wine starts inherit. Debian's Wine 8 has no preloader, which
# would reserve the addresses a Windows process needs before anything else is
# mapped: with randomisation, now and then one of them is taken and a program
# does not start ("failed to map the shared user data", some one in a
# thousand here), which failed a test at random. Laid out the same every
# time, they are free every time.
windows_fixed_layout() {
  [ -n "${QUARVEL_FIXED_LAYOUT:-}" ] && return 0
  if ! setarch "$(uname -m)" -R true 2>/dev/null; then
    echo "setarch -R is refused here: Wine runs with a randomised address space"
    return 0
  fi
  export QUARVEL_FIXED_LAYOUT=1
  exec setarch "$(uname -m)" -R bash "$@"
}

# windows_start_wine: makes WINEPREFIX's prefix and starts one Wine server for
# it, with the prefix's own background programs (services.exe, winedevice.exe),
# that stays until windows_stop_wine. Debian's wineserver ends the moment its
# last program does (its wrapper passes -p0), so without this every test that
# finds no server running starts one, and the background programs with it:
# they hold that test's output pipe, so ctest counts the test as running
# until the server ends, and a test that starts while a server shuts down
# meets it half gone.
windows_start_wine() {
  local server
  server=$(windows_wineserver)
  # The first start makes the prefix; its server, or one an interrupted run
  # left, is stopped before ours starts.
  "$(windows_wine)" cmd /c exit 0 >/dev/null 2>&1 || true
  "$server" -k 2>/dev/null || true
  "$server" -p </dev/null >/dev/null 2>&1
  # Starts the background programs, with no pipe of anyone's.
  "$(windows_wine)" cmd /c exit 0 </dev/null >/dev/null 2>&1
}

windows_stop_wine() {
  "$(windows_wineserver)" -k 2>/dev/null || true
}
