#!/usr/bin/env bash
# The default build where the optional parts' dependencies are missing: the
# plain configure and build at top level, with pugixml, GLib, Doxygen and
# GoogleTest hidden but Google Benchmark there (the benchmarks without their
# peers, no API reference, no tests), each part left out with its message;
# then with Google Benchmark hidden too, the configure alone.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
prepare_build
install_packages libbenchmark-dev
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)

# pkg-config's folders without the peers' modules (and GLib's family).
mkdir "$work/pc"
IFS=: read -ra folders <<<"$(pkg-config --variable pc_path pkg-config)"
for folder in "${folders[@]}"; do
  [ -d "$folder" ] || continue
  for pc in "$folder"/*.pc; do
    [ -e "$pc" ] || continue
    case $(basename "$pc") in
      pugixml.pc | glib-*.pc | gio-*.pc | gobject-*.pc | gmodule-*.pc | gthread-*.pc) ;;
      *) [ -e "$work/pc/$(basename "$pc")" ] || ln -s "$pc" "$work/pc/" ;;
    esac
  done
done
PKG_CONFIG_LIBDIR=$work/pc pkg-config --exists pugixml && { echo "pugixml is not hidden"; exit 1; }
PKG_CONFIG_LIBDIR=$work/pc pkg-config --exists glib-2.0 && { echo "GLib is not hidden"; exit 1; }
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_Doxygen=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

# says LOG TEXT: the configure printed TEXT.
says() {
  grep -qF -- "$2" "$1" || { cat "$1"; echo "the configure did not say: $2"; exit 1; }
}

build=$work/build
PKG_CONFIG_LIBDIR=$work/pc cmake -S "$ROOT" -B "$build" -G Ninja -Wno-dev "${hidden[@]}" \
  >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
says "$work/configure.log" "pugixml or GLib not found: the benchmarks run without peers"
says "$work/configure.log" "Quarvel: no API reference, Doxygen was not found"
says "$work/configure.log" "Quarvel: no tests, GoogleTest was not found"
cmake --build "$build" -j "$JOBS" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log"; exit 1; }
for program in bench/quarvel_bench bench/quarvel_profile tools/quarvel examples/quarvel_example; do
  [ -x "$build/$program" ] || { echo "the default build made no $program"; exit 1; }
done
! ninja -C "$build" -t targets all | grep -qE '^(docs|tests/)' || { echo "made a part whose dependency is hidden"; exit 1; }
echo "--- without pugixml, GLib, Doxygen, GoogleTest: built in $(($(date +%s) - start)) s"

PKG_CONFIG_LIBDIR=$work/pc cmake -S "$ROOT" -B "$work/bare" -G Ninja -Wno-dev "${hidden[@]}" \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/bare.log" 2>&1 || { cat "$work/bare.log"; exit 1; }
says "$work/bare.log" "Quarvel: no benchmarks, Google Benchmark was not found"
echo "--- without Google Benchmark too: configured in $(($(date +%s) - start)) s"
