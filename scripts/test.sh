#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every stage
# in scripts/stages, in order. Exits non-zero at the first stage that fails.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export ROOT
# shellcheck source=lib/common.sh
source "$ROOT/scripts/lib/common.sh"

install_packages "${BUILD_PACKAGES[@]}"
ensure_locale de_DE.UTF-8

passed=0
for stage in "$ROOT"/scripts/stages/*.sh; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  start=$(date +%s)
  if ! bash "$stage"; then
    echo "=== $name failed"
    echo "stages: $passed passed, 1 failed"
    exit 1
  fi
  echo "=== $name passed in $(( $(date +%s) - start )) s"
  passed=$((passed + 1))
done
echo "stages: $passed passed, 0 failed"
