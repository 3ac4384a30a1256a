#!/usr/bin/env bash
# Each libFuzzer target for a short bounded time, so that regressions of the
# seed corpus (and its regression inputs) are caught; the serializer's
# comparison with libxml2 for half as long.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
seconds=${QUARVEL_FUZZ_SECONDS:-20}
for target in load calls; do
  bash "$ROOT/scripts/fuzz.sh" "$target" "$seconds"
done
bash "$ROOT/scripts/fuzz.sh" serializer $((seconds / 2 > 0 ? seconds / 2 : 1))
