#!/usr/bin/env bash
# scripts/test.sh [STAGE...]: installs what is missing, builds, and runs the
# test stages of scripts/stages in order: all of them, or those named (by file
# name, number or name: 10-unit, 10, unit). Exits non-zero at the first stage
# that fails. Each stage also runs alone: bash scripts/stages/10-unit.sh.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

stages=()
if [ $# -eq 0 ]; then
  stages=("$ROOT"/scripts/stages/*.sh)
else
  for want in "$@"; do
    found=
    for stage in "$ROOT"/scripts/stages/*.sh; do
      name=$(basename "$stage" .sh)
      case $name in
        "$want" | "$want"-* | *-"$want") found=$stage ;;
      esac
    done
    [ -n "$found" ] || { echo "no stage '$want' in scripts/stages" >&2; exit 2; }
    stages+=("$found")
  done
fi

prepare_build
passed=0
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  echo "=== $name"
  start=$(date +%s)
  if ! bash "$stage"; then
    echo "=== $name failed"
    echo "stages: $passed passed, 1 failed"
    exit 1
  fi
  echo "=== $name passed in $(($(date +%s) - start)) s"
  passed=$((passed + 1))
done
echo "stages: $passed passed, 0 failed"
