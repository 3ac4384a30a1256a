#!/usr/bin/env bash
# check_flavour.sh PREFIX WORKDIR NAME: the installed files of one flavour
# (NAME is its pkg-config module: quarvel, quarvel-sdl2 or quarvel-sdl3) in
# PREFIX, shared or static, whichever is there; then a C program built against
# it once through pkg-config and once through CMake's find_package, each of
# which must print its flavour and version and run on this flavour's library
# (loaded from PREFIX, or linked in for a static one). The module must be
# found by pkg-config (PKG_CONFIG_PATH), SDL3 built from source by pkg-config
# and CMake (CMAKE_PREFIX_PATH in the environment).
set -euo pipefail
prefix=$1
work=$2
name=$3
here=$(cd "$(dirname "$0")" && pwd)

version=$(pkg-config --modversion "$name")
sdl=$(pkg-config --variable=sdl_module "$name")
libdir=$(pkg-config --variable=libdir "$name")
# The .pc file finds its prefix from where it lies.
[ "$(realpath "$(pkg-config --variable=prefix "$name")")" = "$(realpath "$prefix")" ] ||
  { echo "$name: pkg-config's prefix is $(pkg-config --variable=prefix "$name"), not $prefix"; exit 1; }
# Each flavour's SONAME number, and the version it began with: SDL3's calls
# changed in 0.3.0.
case $name in
  quarvel) package=Quarvel header=$prefix/include/quarvel.h tag="SDL 1 " soversion=0 since=0.1.0 ;;
  quarvel-sdl2) package=QuarvelSDL2 header=$prefix/include/quarvel-sdl2/quarvel.h tag="SDL 2 " soversion=0 since=0.1.0 ;;
  quarvel-sdl3) package=QuarvelSDL3 header=$prefix/include/quarvel-sdl3/quarvel.h tag="SDL3 " soversion=1 since=0.3.0 ;;
  *) echo "unknown flavour $name"; exit 2 ;;
esac
test -f "$header"
test -f "$libdir/cmake/$package/${package}Config.cmake"
if [ -f "$libdir/lib$name.a" ]; then
  kind=static
  [ ! -e "$libdir/lib$name.so" ] || { echo "$name: both lib$name.a and lib$name.so in $libdir"; exit 1; }
  pkg-config --cflags "$name" | grep -q -- '-DQVL_STATIC' || { echo "$name: static, but no -DQVL_STATIC"; exit 1; }
  pc_libs=(--static --libs)
else
  kind=shared
  test -L "$libdir/lib$name.so" && test -L "$libdir/lib$name.so.$soversion" && test -f "$libdir/lib$name.so.$version"
  readelf -d "$libdir/lib$name.so.$version" | grep -q "SONAME.*\[lib$name\.so\.$soversion\]" ||
    { echo "$name: the SONAME is not lib$name.so.$soversion"; exit 1; }
  # A program built against an older SONAME finds no library of that name.
  for old in $(seq 0 $((soversion - 1))); do
    [ ! -e "$libdir/lib$name.so.$old" ] || { echo "$name: lib$name.so.$old is installed"; exit 1; }
  done
  ! pkg-config --cflags "$name" | grep -q -- '-DQVL_STATIC' || { echo "$name: shared, but -DQVL_STATIC"; exit 1; }
  pc_libs=(--libs)
fi
# The CMake package takes a request for any version of the same SONAME.
cmake -DVERSION_FILE="$libdir/cmake/$package/${package}ConfigVersion.cmake" -DVERSION="$version" \
  -DSINCE="$since" -P "$here/version_rule.cmake"
sdl_libdir=$(pkg-config --variable=libdir "$sdl")
expected="consumer $tag$version: <?xml version=\"1.0\" encoding=\"UTF-8\"?>"

# runs CONSUMER HOW: the program prints its flavour, version and document, and
# loads this flavour's library and no other (none, when it is static).
runs() {
  local consumer=$1 how=$2 out loaded want
  out=$(LD_LIBRARY_PATH="$libdir:$sdl_libdir" "$consumer")
  [[ $out == "$expected"*"<Quarvel>"* ]] || { echo "$name ($kind), $how: printed $out"; exit 1; }
  loaded=$(LD_LIBRARY_PATH="$libdir:$sdl_libdir" ldd "$consumer" | grep -o 'libquarvel[^ ]* => [^ ]*' | tr '\n' ' ' || true)
  want="lib$name.so.$soversion => $libdir/lib$name.so.$soversion "
  [ "$kind" = shared ] || want=""
  [ "$loaded" = "$want" ] || { echo "$name ($kind), $how: loads '$loaded', not '$want'"; exit 1; }
  echo "$name ($kind), $how: ok"
}

# SDL3's header by its folder, <quarvel-sdl3/quarvel.h>, here; as
# "quarvel.h" through find_package below.
by_folder=()
[ "$name" = quarvel-sdl3 ] && by_folder=(-DQUARVEL_BY_FOLDER)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror ${by_folder[@]+"${by_folder[@]}"} \
  -o "$work/$name-by-pkg-config" "$here/consumer.c" $(pkg-config --cflags "${pc_libs[@]}" "$name")
runs "$work/$name-by-pkg-config" pkg-config

# SDL 2 and SDL3 come through their own CMake packages: pkg-config, which
# knows no module here, is not asked.
pc_env=()
[ "$sdl" = sdl ] || { mkdir -p "$work/no-modules"; pc_env=(env -u PKG_CONFIG_PATH PKG_CONFIG_LIBDIR="$work/no-modules"); }
rm -rf "$work/cmake-$name"
${pc_env[@]+"${pc_env[@]}"} cmake -S "$here/cmake_consumer" -B "$work/cmake-$name" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DQUARVEL_PACKAGE="$package" -DQUARVEL_VERSION="$version" >/dev/null
cmake --build "$work/cmake-$name" >/dev/null
runs "$work/cmake-$name/consumer" find_package
