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
echo "style: ${#sources[@]} sources formatted, ${#scripts[@]} scripts clean"
