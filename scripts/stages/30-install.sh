# Installs the ordinary build into a scratch prefix and builds a small C
# program against it twice: through pkg-config and through find_package.
set -euo pipefail
source "$ROOT/scripts/lib/common.sh"
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$ROOT/build/ci" --prefix "$prefix" >/dev/null
bash "$ROOT/tests/install/check_installed.sh" "$prefix" "$work"
