# shellcheck shell=bash
# Shared by the scripts: where the checkout is, installing missing Debian
# packages, and build settings. Sourced, not run.
[ -n "${COMMON_SH_SOURCED:-}" ] && return 0
COMMON_SH_SOURCED=1

# The checkout's root, found from this file's place, so that every script and
# stage runs on its own from anywhere.
ROOT=${ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
export ROOT

# Cores to build and test with; a 2-core machine is the smallest we support.
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages PKG...: installs those not installed yet.
install_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ -z "${QUARVEL_APT_UPDATED:-}" ]; then
    as_root apt-get update -qq
    export QUARVEL_APT_UPDATED=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building the library and its tests needs.
# shellcheck disable=SC2034 # used by the scripts that source this file
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config libxml2-dev libsdl1.2-dev libgtest-dev strace doxygen)

# ensure_locale NAME: makes a locale such as de_DE.UTF-8 available.
ensure_locale() {
  local name=$1
  local short
  short=$(echo "$name" | tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/')
  locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qx "$short" && return 0
  install_packages locales
  as_root sed -i "s/^# *\($name UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$name UTF-8" /etc/locale.gen || echo "$name UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
}

# configure DIR [CMAKE ARGS...]: configures a Ninja build of the project in DIR.
configure() {
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -Wno-dev "$@" >/dev/null
}

# prepare_build: what every build of the project needs, installed once: the
# packages, and the locale the number tests switch to.
prepare_build() {
  install_packages "${BUILD_PACKAGES[@]}"
  ensure_locale de_DE.UTF-8
}
