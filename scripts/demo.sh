#!/usr/bin/env bash
# Installs what is missing, builds the library, and runs the example program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export ROOT
source "$ROOT/scripts/lib/common.sh"
install_packages build-essential cmake ninja-build pkg-config libxml2-dev libsdl1.2-dev
configure "$ROOT/build/demo" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_TESTS=OFF
cmake --build "$ROOT/build/demo" -j "$JOBS" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "--- examples/settings.c stores three values in $work/settings.xml:"
"$ROOT/build/demo/examples/quarvel_example" "$work/settings.xml"
