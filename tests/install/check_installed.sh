#!/usr/bin/env bash
# check_installed.sh PREFIX WORKDIR BUILD...: installs each build (one flavour:
# SDL 1.2, SDL 2 or SDL3; all shared or all static) into the one PREFIX, side
# by side, and checks that no two flavours install the same file and that each
# has its own library, SONAME, header, pkg-config module and CMake package.
# Then it builds and runs a C program against each flavour, once through
# pkg-config and once through CMake's find_package, each of which must run on
# its own flavour's library (check_flavour.sh); and runs the quarvel tool and
# reads the man(3) pages, which the SDL 1.2 flavour alone installs
# (check_man_pages.sh). An SDL3 built from source must be
# known to pkg-config (PKG_CONFIG_PATH) and to CMake (CMAKE_PREFIX_PATH in the
# environment).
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

libdir=$(find "$prefix" -name 'libquarvel*.so' -o -name 'libquarvel*.a' | head -n 1 | xargs dirname)
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"

for name in "${names[@]}"; do
  bash "$here/check_flavour.sh" "$prefix" "$work" "$name"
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
  # The man(3) pages, installed by the same flavour, cover every flavour's functions.
  libraries=()
  for name in "${names[@]}"; do
    library=$(pkg-config --variable=libdir "$name")/lib$name.so
    [ -f "$library" ] || library=${library%.so}.a
    libraries+=("$library")
  done
  bash "$here/check_man_pages.sh" "$prefix/share/man/man3" "${libraries[@]}"
fi
