#!/usr/bin/env bash
# The code as clang-format lays it out (.clang-format) and every shell script
# clean under shellcheck (.shellcheckrc): checked first, as they take seconds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../lib/common.sh"
install_packages clang-format shellcheck
cd "$ROOT"
mapfile -t sources < <(find src include tests tools bench fuzz examples \
  -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
clang-format --dry-run --Werror "${sources[@]}"
mapfile -t scripts < <(find scripts tests .ci -name '*.sh' -o -path .ci/run | sort)
shellcheck "${scripts[@]}"
# CONTRIBUTING.md's table of stages names every stage, and no other.
# shellcheck disable=SC2016 # the backquotes are the table's, not a command
listed=$(sed -n 's/^| `\([0-9][0-9]-[a-z0-9-]*\)` |.*/\1/p' CONTRIBUTING.md | sort)
present=$(find scripts/stages -name '[0-9][0-9]-*.sh' -printf '%f\n' | sed 's/\.sh$//' | sort)
if [ "$listed" != "$present" ]; then
  echo "CONTRIBUTING.md's table of stages does not match scripts/stages/:" >&2
  diff <(echo "$listed") <(echo "$present") >&2 || true
  exit 1
fi
echo "style: ${#sources[@]} sources formatted, ${#scripts[@]} scripts clean, every stage in CONTRIBUTING.md"
