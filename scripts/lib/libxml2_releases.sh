# shellcheck shell=bash
# The libxml2 releases the library is built and tested against besides the
# system's, built from their release tarballs into prefixes kept under build/.
# Sourced, after common.sh; not run.

# shellcheck source=vendor.sh
source "$ROOT/scripts/lib/vendor.sh"

# shellcheck disable=SC2034 # read by the scripts that source this file
LIBXML2_RELEASES=(2.12.10 2.13.9 2.14.6 2.15.3)

# Where the tarballs are (vendor.sh): QUARVEL_VENDOR_DIR, or ../shared/vendor
# next to the repository. They are never committed.
LIBXML2_VENDOR_DIR=$VENDOR_DIR
# Unpacked trees and installed prefixes, one folder per release; kept between
# runs, so that a rerun only builds what changed.
LIBXML2_RELEASES_DIR=$ROOT/build/libxml2-releases

libxml2_tarball() { echo "$LIBXML2_VENDOR_DIR/libxml2-$1.tar.xz"; }

# libxml2_available VERSION: true when that release's tarball is there.
libxml2_available() { [ -f "$(libxml2_tarball "$1")" ]; }

libxml2_tree() { echo "$LIBXML2_RELEASES_DIR/libxml2-$1"; }
libxml2_prefix() { echo "$LIBXML2_RELEASES_DIR/prefix-$1"; }

# Where and how a prefix was built; a prefix whose stamp differs is
# rebuilt. Optimised like a distribution's build, so that inlining (which the
# out-of-memory test's backtraces see) matches what programs meet; without
# debug information, which those backtraces do not read.
LIBXML2_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
  -DBUILD_SHARED_LIBS=ON
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
  -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF)

# build_libxml2 VERSION: unpacks and installs that release into its prefix
# unless the prefix is already built from the same tarball and options. The
# unpacked tree stays: its test/ folder holds the documents stage 12 reads.
build_libxml2() {
  local version=$1
  vendor_build "$(libxml2_tarball "$version")" "$(libxml2_tree "$version")" \
    "$(libxml2_prefix "$version")" "${LIBXML2_CMAKE_ARGS[@]}"
}

# libxml2_library PREFIX: the shared library file a prefix installed
# (libxml2.so.2 up to 2.13, libxml2.so.16 from 2.14).
libxml2_library() {
  local lib
  for lib in "$1"/lib*/libxml2.so; do
    [ -e "$lib" ] && readlink -f "$lib" && return 0
  done
  return 1
}
