#!/usr/bin/env bash
# check.sh SDL1_BUILD SDL2_BUILD WORKDIR: builds exchange.c against the library
# of each build, then lets the SDL 1.2 and the SDL 2 program take turns on the
# same file, each reading what the other wrote; and checks that both store the
# same values as the same bytes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$3

# build_exchange BUILD NAME SDL-MAJOR: compiles the program against BUILD.
build_exchange() {
  local build=$1 name=$2 major=$3 sdl
  sdl=$(pkg-config --variable=sdl_module "$build/quarvel.pc")
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$work/$name" "$here/exchange.c" \
    -I"$root/include" $(pkg-config --cflags "$sdl" libxml-2.0) \
    -L"$build" -Wl,-rpath,"$build" -lquarvel $(pkg-config --libs "$sdl" libxml-2.0)
  # Each program must really run on its own SDL.
  local needed
  needed=$(readelf -d "$work/$name" | grep -o 'libSDL[^]]*')
  case "$major:$needed" in
    1:libSDL-1.2.so.0 | 2:libSDL2-2.0.so.0) ;;
    *) echo "$name links $needed, expected SDL $major"; exit 1 ;;
  esac
}
build_exchange "$1" sdl1 1
build_exchange "$2" sdl2 2

# step PROGRAM STEP...: one turn on the shared file.
step() {
  local program=$1
  shift
  "$work/$program" "$work/shared.xml" "$@"
}

rm -f "$work/shared.xml"
step sdl1 's:player/name=Ann' 'i:video/width=640' 'd:volume=0.5'
step sdl2 '=:player/name=Ann' '#:video/width=640' '~:volume=0.5' \
  's:player/name=Bob Stone' 'i:video/height=-480' 'd:audio/gain=2.5e-3'
step sdl1 '=:player/name=Bob Stone' '#:video/height=-480' '~:audio/gain=2.5e-3' \
  's:player/name=Al' 'i:a/b/c/d=7'
# A shorter document than before: the save pads over the old bytes.
step sdl2 '=:player/name=Al' '#:a/b/c/d=7' '~:volume=0.5' 's:note=fits'
step sdl1 '=:note=fits' '=:player/name=Al' '#:video/width=640' '#:video/height=-480'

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
alone sdl1
alone sdl2
cmp "$work/sdl1.xml" "$work/sdl2.xml"
cmp "$here/expected.xml" "$work/sdl1.xml"
echo "SDL 1.2 and SDL 2 programs read each other's files; both stored the same bytes"
