#!/usr/bin/env bash
# Installs what is missing, builds the library, and runs the example program
# and the quarvel tool.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
install_packages build-essential cmake ninja-build pkg-config libxml2-dev libsdl1.2-dev
configure "$ROOT/build/demo" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build/demo" -j "$JOBS" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "--- examples/settings.c stores three values in $work/settings.xml:"
"$ROOT/build/demo/examples/quarvel_example" "$work/settings.xml"

quarvel="$ROOT/build/demo/tools/quarvel"
# run_tool ARG...: shows the command line, then runs it.
run_tool() {
  printf '$ quarvel'
  printf ' %q' "$@"
  echo
  "$quarvel" "$@"
}
cd "$work"
echo
echo "--- the quarvel tool edits $work/game.xml from the command line:"
run_tool set game.xml player/name "Ann Lee"
run_tool set --int game.xml video/width 1280
run_tool set --double game.xml audio/volume 0.75
run_tool get game.xml video/width
run_tool show game.xml
# A number the tool refuses: a message on stderr and exit status 2 (usage).
run_tool set --int game.xml video/height 12abc 2>&1 || echo "(exit status $?)"
