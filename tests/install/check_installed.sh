#!/usr/bin/env bash
# check_installed.sh PREFIX WORKDIR: builds and runs a C program against the
# library installed in PREFIX, once through pkg-config, once through CMake's
# find_package.
set -euo pipefail
prefix=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
libdir=$(find "$prefix" -name 'libquarvel.so.0' -printf '%h\n' | head -n 1)
expected='<Quarvel>'

test -f "$prefix/include/quarvel.h"
test -L "$libdir/libquarvel.so" && test -L "$libdir/libquarvel.so.0" && test -f "$libdir/libquarvel.so.0.2.0"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
sdl=$(pkg-config --variable=sdl_module quarvel)
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/by-pkg-config" "$here/consumer.c" \
  $(pkg-config --cflags --libs quarvel) $(pkg-config --libs "$sdl")
out=$(LD_LIBRARY_PATH="$libdir" "$work/by-pkg-config")
echo "$out" | grep -q "$expected" || { echo "pkg-config consumer printed: $out"; exit 1; }
echo "pkg-config consumer: ok"

cmake -S "$here/cmake_consumer" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
out=$(LD_LIBRARY_PATH="$libdir" "$work/cmake/consumer")
echo "$out" | grep -q "$expected" || { echo "find_package consumer printed: $out"; exit 1; }
echo "find_package consumer: ok"

# The tool finds the library beside it without LD_LIBRARY_PATH.
out=$("$prefix/bin/quarvel" --version)
[ "$out" = "quarvel $(pkg-config --modversion quarvel)" ] || { echo "installed tool printed: $out"; exit 1; }
"$prefix/bin/quarvel" set --int "$work/tool.xml" a/b 42
[ "$("$prefix/bin/quarvel" get "$work/tool.xml" a/b)" = 42 ] || { echo "installed tool did not store a/b"; exit 1; }
echo "installed tool: ok"
