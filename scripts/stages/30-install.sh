#!/usr/bin/env bash
# Installs the SDL 1.2, SDL 2 and SDL3 builds of stages 10, 15 and 16 into one
# scratch prefix, side by side, and builds a small C program against each
# flavour twice: through pkg-config and through find_package
# (tests/install/check_installed.sh). Builds a flavour's library first when
# its stage did not run; SDL3 is left out, saying so, when there is none
# (scripts/lib/sdl3.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
prepare_build
builds=()
for flavour in 1 2 3; do
  flavour_build "$flavour" || continue
  # The install rules hold the man(3) pages, which the docs target makes.
  cmake --build "$(flavour_dir "$flavour")" -j "$JOBS" --target quarvel quarvel_tool docs >/dev/null
  builds+=("$(flavour_dir "$flavour")")
done
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
bash "$ROOT/tests/install/check_installed.sh" "$prefix" "$work" "${builds[@]}"
