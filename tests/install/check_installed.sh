#!/usr/bin/env bash
# check_installed.sh PREFIX WORKDIR BUILD...: installs each build (one flavour:
# SDL 1.2, SDL 2 or SDL3) into the one PREFIX, side by side, and checks that
# no two flavours install the same file and that each has its own library,
# SONAME, header, pkg-config module and CMake package. Then it builds and runs
# a C program against each flavour, once through pkg-config and once through
# CMake's find_package, each of which must load its own flavour's library; and
# runs the quarvel tool, which the SDL 1.2 flavour alone installs. An SDL3
# built from source must be known to pkg-config (PKG_CONFIG_PATH) and to CMake
# (CMAKE_PREFIX_PATH in the environment).
set -euo pipefail
prefix=$1
work=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

names=()
for build in "$@"; do
  pc=$(find "$build" -maxdepth 1 -name 'quarvel*.pc' | head -n 1)
  [ -n "$pc" ] || { echo "no quarvel*.pc in $build"; exit 1; }
  name=$(basename "$pc" .pc)
  cmake --install "$build" --prefix "$prefix" >"$work/install-$name.log"
  sed -n 's/^-- \(Installing\|Up-to-date\): //p' "$work/install-$name.log" | sort >"$work/files-$name"
  names+=("$name")
done
shared=$(cat "$work"/files-* | sort | uniq -d)
[ -z "$shared" ] || { printf 'installed by more than one flavour:\n%s\n' "$shared"; exit 1; }
echo "${names[*]}: installed side by side, no file shared"

libdir=$(find "$prefix" -name 'libquarvel*.so.0' -printf '%h\n' | head -n 1)
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"

# check_flavour NAME: the files and both consumers of one flavour.
check_flavour() {
  local name=$1 version sdl package header tag sdl_libdir out consumer by_folder
  version=$(pkg-config --modversion "$name")
  sdl=$(pkg-config --variable=sdl_module "$name")
  case $name in
    quarvel) package=Quarvel header=$prefix/include/quarvel.h tag="SDL 1 " ;;
    quarvel-sdl2) package=QuarvelSDL2 header=$prefix/include/quarvel-sdl2/quarvel.h tag="SDL 2 " ;;
    quarvel-sdl3) package=QuarvelSDL3 header=$prefix/include/quarvel-sdl3/quarvel.h tag="SDL3 " ;;
  esac
  test -f "$header"
  test -L "$libdir/lib$name.so" && test -L "$libdir/lib$name.so.0" && test -f "$libdir/lib$name.so.$version"
  readelf -d "$libdir/lib$name.so.$version" | grep -q "SONAME.*\[lib$name\.so\.0\]"
  test -f "$libdir/cmake/$package/${package}Config.cmake"
  sdl_libdir=$(pkg-config --variable=libdir "$sdl")
  expected="consumer $tag$version: <?xml version=\"1.0\" encoding=\"UTF-8\"?>"

  # runs CONSUMER HOW: the program prints its flavour, version and document,
  # and loads this flavour's library and no other.
  runs() {
    local consumer=$1 how=$2 loaded
    out=$(LD_LIBRARY_PATH="$libdir:$sdl_libdir" "$consumer")
    [[ $out == "$expected"*"<Quarvel>"* ]] || { echo "$name, $how: printed $out"; exit 1; }
    loaded=$(LD_LIBRARY_PATH="$libdir:$sdl_libdir" ldd "$consumer" | grep -o 'libquarvel[^ ]* => [^ ]*' | tr '\n' ' ')
    [ "$loaded" = "lib$name.so.0 => $libdir/lib$name.so.0 " ] || {
      echo "$name, $how: loads $loaded"
      exit 1
    }
    echo "$name, $how: ok"
  }

  # SDL3's header by its folder, <quarvel-sdl3/quarvel.h>, here; as
  # "quarvel.h" through find_package below.
  by_folder=
  [ "$name" = quarvel-sdl3 ] && by_folder=-DQUARVEL_BY_FOLDER
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror $by_folder -o "$work/$name-by-pkg-config" "$here/consumer.c" \
    $(pkg-config --cflags --libs "$name") $(pkg-config --libs "$sdl")
  runs "$work/$name-by-pkg-config" pkg-config

  cmake -S "$here/cmake_consumer" -B "$work/cmake-$name" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DQUARVEL_PACKAGE="$package" -DQUARVEL_VERSION="$version" >/dev/null
  cmake --build "$work/cmake-$name" >/dev/null
  runs "$work/cmake-$name/consumer" find_package
}
for name in "${names[@]}"; do
  check_flavour "$name"
done

# The tool, installed once (by the SDL 1.2 flavour), finds the library beside
# it without LD_LIBRARY_PATH.
if [ -f "$work/files-quarvel" ]; then
  grep -qx "$prefix/bin/quarvel" "$work/files-quarvel" || { echo "the SDL 1.2 flavour did not install the tool"; exit 1; }
  out=$("$prefix/bin/quarvel" --version)
  [ "$out" = "quarvel $(pkg-config --modversion quarvel)" ] || { echo "installed tool printed: $out"; exit 1; }
  "$prefix/bin/quarvel" set --int "$work/tool.xml" a/b 42
  [ "$("$prefix/bin/quarvel" get "$work/tool.xml" a/b)" = 42 ] || { echo "installed tool did not store a/b"; exit 1; }
  echo "installed tool: ok"
fi
