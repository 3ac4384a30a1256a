#!/usr/bin/env bash
# scripts/windows.sh [BUILD-DIR]: cross-builds the SDL3 flavour, the quarvel
# tool, the tests and the example for 64-bit Windows with Debian's MinGW-w64
# (cmake/mingw-w64-x86_64.cmake), warnings as errors. libxml2 (without iconv,
# so with its built-in encodings) and SDL3 are cross-built from their release
# tarballs, GoogleTest from Debian's googletest source, all into a prefix kept
# in build/windows/. Skips, saying so, when the tarballs are absent. Needs no
# Wine: the tests are listed when ctest runs them (stage 80 runs them under
# Wine).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
source "$ROOT/scripts/lib/vendor.sh"
source "$ROOT/scripts/lib/windows.sh"
install_packages "${WINDOWS_PACKAGES[@]}"
windows_dependencies || exit 0
build=${1:-$WINDOWS_DIR/quarvel}
windows_configure "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_WERROR=ON
cmake --build "$build" -j "$JOBS"
echo "Windows build in $build"
