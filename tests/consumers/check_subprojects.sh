#!/usr/bin/env bash
# check_subprojects.sh WORKDIR [--sdl3] [--sdl3-source DIR] [--installed PREFIX]: games that vendor Quarvel's source,
# each configured and built from scratch, with GoogleTest and Google Benchmark
# hidden: add_subdirectory by a game with SDL 2 (which gets the SDL 2 flavour,
# shared), FetchContent from this checkout by a game with SDL 1.2 and
# BUILD_SHARED_LIBS=OFF (the SDL 1.2 flavour, static); each builds the library
# alone, with the game's build type, installs nothing of Quarvel's, and runs.
# A game that finds SDL 2 through pkg_check_modules gets the SDL 2 flavour;
# with --sdl3-source DIR (SDL3's source tree), a game that builds SDL3 static
# alone gets the SDL3 flavour static by default, links and runs.
# Games with no SDL or two fail the configure naming QUARVEL_SDL; a game with
# SDL3 gets the SDL3 flavour (--sdl3: CMake finds SDL3's package). With
# --installed PREFIX, where the static SDL 2 flavour is installed,
# FetchContent's FIND_PACKAGE_ARGS takes that package and builds no Quarvel.
set -euo pipefail
work=$1
shift
sdl3=no
sdl3_source=
prefix=
while [ $# -gt 0 ]; do
  case $1 in
    --sdl3) sdl3=yes ;;
    --sdl3-source) sdl3_source=$2; shift ;;
    --installed) prefix=$2; shift ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$work"
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

fail() {
  echo "$1: $2"
  exit 1
}

# configure NAME PROJECT CMAKE-ARGS...: configures the game of PROJECT
# (subdirectory or fetchcontent) in $work/NAME, its output in $work/NAME.log.
configure() {
  local name=$1 project=$2
  shift 2
  rm -rf "${work:?}/$name"
  cmake -S "$here/$project" -B "$work/$name" -G Ninja -Wno-dev "${hidden[@]}" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
    >"$work/$name.log" 2>&1
}

# says NAME TEXT: the configure of NAME printed TEXT.
says() {
  grep -qF -- "$2" "$work/$1.log" || { cat "$work/$1.log"; fail "$1" "the configure did not say: $2"; }
}

# library_only NAME: the game's build (built) makes none of the tests, benchmarks,
# fuzzers, example or tool, and ctest finds no test; the library is compiled
# with the game's build type (none), not RelWithDebInfo; the game's install
# installs its program and nothing of Quarvel's.
library_only() {
  local name=$1 build=$work/$1 extra installed
  extra=$(ninja -C "$build" -t targets all | cut -d: -f1 | grep -E '^(quarvel|_deps/quarvel-build)/(tests|tools|examples|bench|fuzz)/' || true)
  [ -z "$extra" ] || fail "$name" "made targets of the tests, tool or example: $(echo "$extra" | head -n 3)"
  ctest --test-dir "$build" -N | grep -q 'Total Tests: 0' || fail "$name" "ctest finds Quarvel's tests"
  grep -q '"command".*-o .*quarvel_objects\.dir/src/interface/quarvel\.cpp\.o' "$build/compile_commands.json" ||
    fail "$name" "no compile of the library in compile_commands.json"
  ! grep '"command".*quarvel_objects\.dir/src/interface/quarvel\.cpp\.o' "$build/compile_commands.json" | grep -q -- -DNDEBUG ||
    fail "$name" "the library was compiled with a build type of its own"
  cmake --install "$build" --prefix "$build-installed" >/dev/null
  installed=$(cd "$build-installed" && find . -type f | sort | tr '\n' ' ')
  [ "$installed" = "./bin/game " ] || fail "$name" "the game's install installed: $installed"
  echo "$name: the library alone, built the game's way, not installed"
}

# runs NAME TAG LIBRARY: the game prints its flavour (TAG: "SDL 1", "SDL 2")
# and document, and loads LIBRARY from its build (none: linked in).
runs() {
  local name=$1 tag=$2 library=$3 out loaded
  cmake --build "$work/$name" >/dev/null || fail "$name" "the build failed"
  out=$("$work/$name/game")
  [[ $out == "consumer $tag "*"<Quarvel>"* ]] || fail "$name" "printed $out"
  loaded=$(ldd "$work/$name/game" | grep -o 'libquarvel[^ ]* => [^ ]*' || true)
  if [ "$library" = none ]; then
    [ -z "$loaded" ] || fail "$name" "static, but loads $loaded"
    [ -z "$(find "$work/$name" -name 'libquarvel*.so*')" ] || fail "$name" "static, but built a shared library"
  else
    [[ $loaded == "$library => $work/$name/"* ]] || fail "$name" "loads '$loaded', not its build's $library"
  fi
  echo "$name: runs"
}

configure sdl2-subdirectory subdirectory -DGAME_SDL=2 || fail sdl2-subdirectory "the configure failed"
says sdl2-subdirectory "Quarvel: SDL 2 flavour, libquarvel-sdl2 (Game has SDL2::SDL2"
runs sdl2-subdirectory "SDL 2" libquarvel-sdl2.so.0
library_only sdl2-subdirectory

# FetchContent takes this checkout instead of cloning the repository.
configure sdl1-fetchcontent-static fetchcontent -DGAME_SDL=1 -DBUILD_SHARED_LIBS=OFF \
  -DFETCHCONTENT_SOURCE_DIR_QUARVEL="$root" ||
  fail sdl1-fetchcontent-static "the configure failed"
says sdl1-fetchcontent-static "Quarvel: SDL 1.2 flavour, libquarvel (Game has SDL::SDL"
runs sdl1-fetchcontent-static "SDL 1" none
library_only sdl1-fetchcontent-static

configure sdl2-pkg-config subdirectory -DGAME_SDL=2-pkg-config || fail sdl2-pkg-config "the configure failed"
says sdl2-pkg-config "Quarvel: SDL 2 flavour, libquarvel-sdl2 (Game has SDL2 through pkg-config"
says sdl2-pkg-config "SDL from PkgConfig::SDL2"
runs sdl2-pkg-config "SDL 2" libquarvel-sdl2.so.0

if [ -n "$sdl3_source" ]; then
  configure sdl3-static-subdirectory subdirectory -DGAME_SDL=3-static -DGAME_SDL3_SOURCE="$sdl3_source" ||
    { cat "$work/sdl3-static-subdirectory.log"; fail sdl3-static-subdirectory "the configure failed"; }
  says sdl3-static-subdirectory "Quarvel: SDL3 flavour, libquarvel-sdl3 (Game has SDL3::SDL3"
  ! grep -q "Quarvel: a shared" "$work/sdl3-static-subdirectory.log" || fail sdl3-static-subdirectory "the configure warned of a shared library"
  runs sdl3-static-subdirectory SDL3 none
  ! ldd "$work/sdl3-static-subdirectory/game" | grep -q libSDL3 || fail sdl3-static-subdirectory "loads a shared SDL3"
else
  echo "SKIP sdl3-static-subdirectory: no SDL3 source tree"
fi

# Configures that must fail, naming the way out: NAME|GAME_SDL|TEXT.
for case in "no-sdl|none|has no SDL target" "two-sdls|1;2|has targets of several (SDL2::SDL2, SDL::SDL)"; do
  IFS='|' read -r name sdl text <<<"$case"
  ! configure "$name" subdirectory -DGAME_SDL="$sdl" || fail "$name" "the configure passed"
  says "$name" "$text"
  says "$name" "-DQUARVEL_SDL=1|2|3"
  echo "$name: the configure fails naming QUARVEL_SDL"
done
# ... and the way out works.
configure two-sdls-chosen subdirectory -DGAME_SDL="1;2" -DQUARVEL_SDL=2 || fail two-sdls-chosen "the configure failed"
says two-sdls-chosen "Quarvel: SDL 2 flavour, libquarvel-sdl2 (QUARVEL_SDL=2)"
echo "two-sdls-chosen: ok"

if [ "$sdl3" = yes ]; then
  configure sdl3-subdirectory subdirectory -DGAME_SDL=3 || fail sdl3-subdirectory "the configure failed"
  says sdl3-subdirectory "Quarvel: SDL3 flavour, libquarvel-sdl3 (Game has SDL3::SDL3"
  echo "sdl3-subdirectory: the configure takes SDL3"
else
  echo "SKIP sdl3-subdirectory: no SDL3"
fi

# Without FETCHCONTENT_SOURCE_DIR_QUARVEL, which would stand before the package.
if [ -n "$prefix" ]; then
  configure sdl2-find-package fetchcontent -DGAME_SDL=2 -DGAME_FIND_PACKAGE=ON -DCMAKE_PREFIX_PATH="$prefix" ||
    fail sdl2-find-package "the configure failed"
  ! grep -q "Quarvel: .* flavour" "$work/sdl2-find-package.log" || fail sdl2-find-package "Quarvel's source was added"
  [ ! -d "$work/sdl2-find-package/_deps/quarvel-build" ] || fail sdl2-find-package "Quarvel's source was added"
  runs sdl2-find-package "SDL 2" none
fi
