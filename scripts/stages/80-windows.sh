#!/usr/bin/env bash
# The SDL3 flavour for 64-bit Windows: cross-built with MinGW-w64
# (scripts/windows.sh), its tests run under Wine, then installed as a Windows
# tree (bin/ with the DLLs and quarvel.exe, lib/ with the import library and
# the CMake package, include/), against which a small C program is built with
# the cross compiler through find_package and run under Wine. Skips, saying
# so, when the libxml2 or SDL3 tarball is absent.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/windows.sh"
install_packages "${WINDOWS_PACKAGES[@]}" wine64
windows_fixed_layout "$0" "$@"
windows_dependencies || exit 0
build=$WINDOWS_DIR/quarvel
windows_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_WERROR=ON -DQUARVEL_INSTALL_TOOL=ON
# Wine's errors stay on (its other channels off): the tests print none, and
# a program Wine fails to start then says why instead of failing silently.
export WINEDEBUG=-all,err+all WINEPREFIX=$WINDOWS_DIR/wine
WINEPATH=$(windows_winepath "$build")
export WINEPATH
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'windows_stop_wine; rm -rf "$prefix" "$work"' EXIT
# One Wine server serves every program the stage runs (scripts/lib/windows.sh).
windows_start_wine
cmake --build "$build" -j "$JOBS"
ctest --test-dir "$build" -j "$JOBS" --output-on-failure --timeout 300

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/quarvel-sdl3-1.dll bin/quarvel.exe lib/libquarvel-sdl3.dll.a \
  lib/cmake/QuarvelSDL3/QuarvelSDL3Config.cmake include/quarvel-sdl3/quarvel.h; do
  [ -f "$prefix/$file" ] || { echo "the Windows tree lacks $file"; exit 1; }
done
PKG_CONFIG_LIBDIR=$WINDOWS_PREFIX/sdl3/lib/pkgconfig cmake -S "$ROOT/tests/install/cmake_consumer" \
  -B "$work/consumer" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$WINDOWS_TOOLCHAIN" \
  -DCMAKE_FIND_ROOT_PATH="$prefix;$(windows_prefixes)" -DCMAKE_PREFIX_PATH="$prefix;$(windows_prefixes)" \
  -DQUARVEL_PACKAGE=QuarvelSDL3 >/dev/null
cmake --build "$work/consumer" >/dev/null
WINEPATH=$(windows_winepath "$prefix/bin") "$(windows_wine)" "$work/consumer/consumer.exe" | tee "$work/out"
grep -q "consumer SDL3" "$work/out"
WINEPATH=$(windows_winepath "$prefix/bin") "$(windows_wine)" "$prefix/bin/quarvel.exe" --version
echo "Windows tree installed; a program built against it runs under Wine"

# The installed header imports the functions from the DLL, and with
# QVL_STATIC, which a static library's CMake package and pkg-config file
# define, it declares no dllimport.
for define in "" -DQVL_STATIC; do
  x86_64-w64-mingw32-gcc-posix -std=c99 -c ${define:+"$define"} -I"$prefix/include/quarvel-sdl3" \
    -I"$WINDOWS_PREFIX/libxml2/include/libxml2" -I"$WINDOWS_PREFIX/sdl3/include" \
    "$ROOT/tests/install/consumer.c" -o "$work/consumer$define.o"
done
x86_64-w64-mingw32-nm "$work/consumer.o" | grep -q ' U __imp_QVL_LoadIO$' || { echo "the header does not import QVL_LoadIO"; exit 1; }
! x86_64-w64-mingw32-nm "$work/consumer-DQVL_STATIC.o" | grep -q '__imp_QVL_' || { echo "QVL_STATIC: the header still imports"; exit 1; }
echo "QVL_STATIC: no dllimport"
