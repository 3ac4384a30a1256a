#!/usr/bin/env bash
# Each stage runs alone, as CONTRIBUTING says: stage 30 (the three flavours
# configured, built and installed, as stages 10, 15 and 16 build them) is run
# by itself on a fresh clone of this commit, where no earlier stage left a
# build. The vendored SDL3 is the one thing taken from this checkout: its
# prefix is given to the clone as the system's (built here first when needed),
# since rebuilding it proves nothing of the library.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/sdl3.sh"
prepare_build
provide_sdl3 || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
# The commit itself, not the cloned repository's default branch.
git clone -q --no-checkout "$ROOT" "$work/quarvel"
git -C "$work/quarvel" checkout -q "$(git -C "$ROOT" rev-parse HEAD)"
[ ! -e "$work/quarvel/build" ] || { echo "the clone has a build folder"; exit 1; }
# The clone finds its own root (ROOT is exported by common.sh).
env -u ROOT QUARVEL_VENDOR_DIR="$VENDOR_DIR" bash "$work/quarvel/scripts/stages/30-install.sh"
echo "--- stage 30 alone on a fresh clone: $(($(date +%s) - start)) s"
