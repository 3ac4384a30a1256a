#!/usr/bin/env bash
# scripts/stages/32-abi.sh [--update]: each flavour's exported ABI (abidw over
# its shared library, built with debug information as stages 10, 15 and 16
# build it, the types reachable from the exported functions) against the
# baseline kept in tests/abi/, with abidiff. An added function passes; any
# other change fails, unless the SONAME changed too, and then the baseline
# must follow. --update writes the baselines: after a release that raised a
# flavour's SONAME, or after adding functions (see "Releasing" in
# CONTRIBUTING.md). Also: debian/changelog's version is the project's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
source "$ROOT/scripts/lib/builds.sh"
update=no
[ "${1:-}" = --update ] && update=yes
prepare_build
install_packages abigail-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
failed=0
how="bash scripts/stages/32-abi.sh --update"

# soname FILE: the SONAME an abidw file records.
soname() { sed -n "s/^<abi-corpus [^>]*soname='\([^']*\)'.*/\1/p" "$1"; }

for flavour in 1 2 3; do
  flavour_build "$flavour" || continue
  dir=$(flavour_dir "$flavour")
  cmake --build "$dir" -j "$JOBS" --target quarvel >/dev/null
  name=$(basename "$(find "$dir" -maxdepth 1 -name 'quarvel*.pc' | head -n 1)" .pc)
  header=$(dirname "$(find "$dir/include" -name quarvel.h | head -n 1)")
  current=$work/$name.abi
  baseline=$ROOT/tests/abi/$name.abi
  # Without the checkout's path, so that the file is the same from any clone.
  abidw --exported-interfaces-only --headers-dir "$header" --drop-private-types --no-corpus-path \
    --no-comp-dir-path --no-show-locs --type-id-style hash "$dir/lib$name.so" |
    sed "s|path='$ROOT/|path='|" >"$current"
  if [ "$update" = yes ]; then
    mkdir -p "$ROOT/tests/abi"
    cp "$current" "$baseline"
    echo "$name: baseline written for $(soname "$current")"
    continue
  fi
  if [ ! -f "$baseline" ]; then
    echo "$name: no baseline tests/abi/$name.abi: make it with $how"
    failed=1
    continue
  fi
  if [ "$(soname "$current")" != "$(soname "$baseline")" ]; then
    echo "$name: the SONAME is $(soname "$current"), the baseline's $(soname "$baseline"):"
    echo "  a release that breaks the ABI writes its new baseline: $how"
    failed=1
    continue
  fi
  if ! abidiff --no-added-syms "$baseline" "$current" >"$work/$name.diff"; then
    cat "$work/$name.diff"
    echo "$name: the ABI changed without a change of the SONAME $(soname "$current")."
    echo "  A program built against the last release could fail on this library. Keep the ABI,"
    echo "  or raise the flavour's QUARVEL_SOVERSION (and QUARVEL_ABI_SINCE) in cmake/flavour.cmake"
    echo "  and write the baseline anew ($how), as CONTRIBUTING.md's release checklist says."
    failed=1
    continue
  fi
  if ! abidiff "$baseline" "$current" >"$work/$name.added"; then
    grep -E "Added|\[A\]" "$work/$name.added" || true
    echo "$name: functions added (compatible); record them in the baseline: $how"
  fi
  echo "$name: the ABI of $(soname "$current") is the baseline's"
done

# The Debian packages' version is the project's, as project() in CMakeLists.txt gives it.
project=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(flavour_dir 1)/CMakeCache.txt")
debian=$(sed -n '1s/^[^ ]* (\([^)-]*\).*/\1/p' "$ROOT/debian/changelog")
if [ "$project" != "$debian" ]; then
  echo "debian/changelog's newest entry is $debian, the project $project: add an entry (dch -v $project)"
  failed=1
else
  echo "debian/changelog: $debian, the project's version"
fi
echo "--- ABI: $(($(date +%s) - start)) s"
exit "$failed"
