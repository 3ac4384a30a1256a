#!/usr/bin/env bash
# check_debian.sh WORKDIR: builds the Debian packages from a copy of the
# source tree (dpkg-buildpackage -us -uc -b, the tests left to the other
# stages: nocheck), runs lintian on them (no tag allowed, pedantic ones
# included), installs them with dpkg -i, builds and runs a C program against
# /usr through pkg-config and through find_package for each flavour
# (../install/check_flavour.sh), runs the installed tool, reads the man(3)
# pages (../install/check_man_pages.sh), and purges the packages again, on
# failure too.
# Needs root (or sudo) and the build dependencies of debian/control.
set -euo pipefail
work=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
packages=(libquarvel0 libquarvel-dev libquarvel-sdl2-0 libquarvel-sdl2-dev quarvel)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
installed() {
  dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | grep 'install ok installed' | cut -d' ' -f1 || true
}
purge() {
  local left
  mapfile -t left < <(installed)
  [ ${#left[@]} -eq 0 ] || as_root dpkg --purge "${left[@]}" >/dev/null
}
mapfile -t left < <(installed)
if [ ${#left[@]} -gt 0 ]; then
  echo "purging ${left[*]} left installed before"
  purge
fi
trap purge EXIT

# Only the source: no build trees, no git metadata.
mkdir -p "$work/src"
tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/src" -xf -
start=$(date +%s)
(cd "$work/src" && DEB_BUILD_OPTIONS="nocheck noautodbgsym parallel=${JOBS:-2}" \
  dpkg-buildpackage -us -uc -b -Pnocheck >"$work/build.log" 2>&1) || {
  tail -n 40 "$work/build.log"
  echo "dpkg-buildpackage failed"
  exit 1
}
version=$(cd "$work/src" && dpkg-parsechangelog -S Version)
echo "packages $version built in $(($(date +%s) - start)) s"
debs=()
for package in "${packages[@]}"; do
  debs+=("$work/${package}_${version}_$(dpkg --print-architecture).deb")
  [ -f "${debs[-1]}" ] || { echo "no ${debs[-1]}"; exit 1; }
done

# Every tag lintian finds, pedantic ones included, is printed, and fails.
status=0
lintian --pedantic --fail-on error,warning,info,pedantic --display-level '>=pedantic' \
  "$work"/quarvel_"$version"_*.changes >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || { echo "lintian found tags"; exit 1; }
echo "lintian --pedantic: no tags"

as_root dpkg -i "${debs[@]}" >/dev/null
# The packages' version is the library's.
pc_version=$(env -u PKG_CONFIG_PATH pkg-config --modversion quarvel)
[ "$pc_version" = "$version" ] || { echo "the packages are $version, the library $pc_version"; exit 1; }
# The tool and its man page.
[ "$(quarvel --version)" = "quarvel $version" ] || { echo "installed tool printed $(quarvel --version)"; exit 1; }
quarvel set --int "$work/tool.xml" a/b 42
[ "$(quarvel get "$work/tool.xml" a/b)" = 42 ] || { echo "the installed tool did not store a/b"; exit 1; }
dpkg -L quarvel >"$work/quarvel.files"
grep -qx /usr/share/man/man1/quarvel.1.gz "$work/quarvel.files" || { echo "no man page in the quarvel package"; exit 1; }
echo "installed tool: ok"
for name in quarvel quarvel-sdl2; do
  env -u PKG_CONFIG_PATH bash "$here/../install/check_flavour.sh" /usr "$work" "$name"
done
# The man(3) pages, one per function of either flavour, come with libquarvel-dev.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg -L libquarvel-dev | grep -qx /usr/share/man/man3/QVL_SetString.3.gz ||
  { echo "no QVL_SetString(3) in libquarvel-dev"; exit 1; }
bash "$here/../install/check_man_pages.sh" /usr/share/man/man3 \
  "/usr/lib/$multiarch/libquarvel.so.0" "/usr/lib/$multiarch/libquarvel-sdl2.so.0"

purge
for file in /usr/include/quarvel.h /usr/bin/quarvel "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/libquarvel.so.0"; do
  [ ! -e "$file" ] || { echo "$file is still there after the purge"; exit 1; }
done
echo "packages purged"
