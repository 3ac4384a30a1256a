#!/usr/bin/env bash
# check.sh WORKDIR BUILD...: builds exchange.c against the library of each
# build (two or three of the SDL 1.2, SDL 2 and SDL3 builds, told apart by
# their pkg-config file), then lets the programs take turns on the same file,
# each reading what the others wrote; and checks that every one stores the
# same values as the same bytes. The SDL3 build's sdl3 must be known to
# pkg-config (PKG_CONFIG_PATH for one built from source).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
shift

# build_exchange BUILD: compiles the program against BUILD as $work/sdlN and
# prints its name.
build_exchange() {
  local build=$1 pc name sdl major header needed expected soname
  pc=$(find "$build" -maxdepth 1 -name 'quarvel*.pc' | head -n 1)
  [ -n "$pc" ] || { echo "no quarvel*.pc in $build" >&2; exit 1; }
  name=$(basename "$pc" .pc)
  sdl=$(pkg-config --variable=sdl_module "$pc")
  case $sdl in
    sdl) major=1 expected=libSDL-1.2.so.0 header=$build/include ;;
    sdl2) major=2 expected=libSDL2-2.0.so.0 header=$build/include/$name ;;
    sdl3) major=3 expected=libSDL3.so.0 header=$build/include/$name ;;
    *) echo "$pc: unknown SDL module $sdl" >&2; exit 1 ;;
  esac
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/sdl$major" "$here/exchange.c" \
    -I"$header" -I"$root/tests/support" $(pkg-config --cflags "$sdl" libxml-2.0) \
    -L"$build" -Wl,-rpath,"$build" -Wl,-rpath,"$(pkg-config --variable=libdir "$sdl")" \
    -l"$name" $(pkg-config --libs "$sdl" libxml-2.0)
  # Each program must really run on its own SDL and its own library.
  needed=$(readelf -d "$work/sdl$major" | grep -o 'lib\(SDL\|quarvel\)[^]]*' | sort | tr '\n' ' ')
  soname=$(readelf -d "$build/lib$name.so" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
  [ "$needed" = "$expected $soname " ] || {
    echo "sdl$major links $needed, expected $expected and $soname" >&2
    exit 1
  }
  echo "sdl$major"
}
programs=()
for build in "$@"; do
  programs+=("$(build_exchange "$build")")
done
[ ${#programs[@]} -ge 2 ] || { echo "usage: check.sh WORKDIR BUILD BUILD [BUILD]" >&2; exit 2; }

# The turns, each run by the next program in order: it checks what the turns
# before stored, then sets values of its own. Steps are separated by '|'.
turns=(
  's:player/name=Ann|i:video/width=640|d:volume=0.5'
  '=:player/name=Ann|#:video/width=640|~:volume=0.5|s:player/name=Bob Stone|i:video/height=-480|d:audio/gain=2.5e-3'
  '=:player/name=Bob Stone|#:video/height=-480|~:audio/gain=2.5e-3|s:player/name=Al|i:a/b/c/d=7'
  # A shorter document than before: the save pads over the old bytes.
  '=:player/name=Al|#:a/b/c/d=7|~:volume=0.5|s:note=fits'
  '=:note=fits|=:player/name=Al|#:video/width=640|#:video/height=-480|s:last=yes'
  '=:last=yes|~:audio/gain=2.5e-3|#:a/b/c/d=7'
)
rm -f "$work/shared.xml"
for i in "${!turns[@]}"; do
  program=${programs[i % ${#programs[@]}]}
  IFS='|' read -r -a steps <<<"${turns[i]}"
  "$work/$program" "$work/shared.xml" "${steps[@]}" >/dev/null
done

# The same turns, each by one program alone, leave the same bytes, exactly
# those of expected.xml: the last turn shrinks the document, so the save pads
# it with blanks over the longer one before.
alone() {
  local file=$work/$1.xml
  rm -f "$file"
  "$work/$1" "$file" 's:player/name=Ann' 'i:video/width=640' 'd:volume=0.5' >/dev/null
  "$work/$1" "$file" 's:player/name=Bob Stone' 'd:audio/gain=2.5e-3' >/dev/null
  "$work/$1" "$file" 's:player/name=Al' >/dev/null
}
for program in "${programs[@]}"; do
  alone "$program"
  cmp "$here/expected.xml" "$work/$program.xml"
done
names=$(printf '%s\n' "${programs[@]}" | sed 's/sdl1/SDL 1.2/; s/sdl2/SDL 2/; s/sdl3/SDL3/' | paste -sd, - | sed 's/,/, /g')
echo "$names programs read each other's files; all stored the same bytes"
