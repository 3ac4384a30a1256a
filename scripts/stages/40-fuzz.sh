#!/usr/bin/env bash
# Each libFuzzer target for a short bounded time, so that regressions of the
# seed corpus (and its regression inputs) are caught.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
for target in load calls; do
  bash "$ROOT/scripts/fuzz.sh" "$target" "${QUARVEL_FUZZ_SECONDS:-20}"
done
