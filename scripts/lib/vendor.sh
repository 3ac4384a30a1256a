# shellcheck shell=bash
# Release tarballs of other projects (libxml2 releases, SDL3), built with CMake
# into prefixes kept under build/. Sourced, after common.sh; not run.
[ -n "${VENDOR_SH_SOURCED:-}" ] && return 0
VENDOR_SH_SOURCED=1

# Where the tarballs are: QUARVEL_VENDOR_DIR, or ../shared/vendor next to the
# repository. They are never part of the repository.
# shellcheck disable=SC2034 # read by the scripts that source this file
VENDOR_DIR=${QUARVEL_VENDOR_DIR:-$ROOT/../shared/vendor}

# vendor_build TARBALL TREE PREFIX CMAKE-ARGS...: unpacks TARBALL, whose one
# folder is TREE's name, beside TREE, builds it with CMake and installs it into
# PREFIX, unless PREFIX was already built there from the same tarball with the
# same arguments (its stamp says so) and TREE is still there. TREE is kept; the
# build folder is not. A prefix names its own path in its pkg-config files, so
# one built elsewhere is rebuilt.
vendor_build() {
  local tarball=$1 tree=$2 prefix=$3 parent build stamp want
  shift 3
  parent=$(dirname "$tree")
  build=$parent/build-$(basename "$tree")
  stamp=$prefix/.built
  want="$prefix $(stat -c '%s %Y' "$tarball") $*"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -d "$tree" ]; then
    return 0
  fi
  echo "building $(basename "$tree") into $prefix"
  mkdir -p "$parent"
  rm -rf "$tree" "$prefix" "$build"
  tar -xJf "$tarball" -C "$parent"
  cmake -S "$tree" -B "$build" -G Ninja -Wno-dev --no-warn-unused-cli \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$build" -j "$JOBS" >/dev/null
  cmake --install "$build" >/dev/null
  rm -rf "$build"
  echo "$want" >"$stamp"
}
