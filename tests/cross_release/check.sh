#!/usr/bin/env bash
# check.sh PROGRAM OUTPUT EXPECTED: runs the scenario (through QUARVEL_RUNNER,
# an emulator, when set) into OUTPUT and compares
# it byte for byte with EXPECTED, showing the lines that differ (blanks padding a
# shorter save and a missing final newline made visible by cat -A).
set -euo pipefail
program=$1 output=$2 expected=$3
rm -f "$output"
# shellcheck disable=SC2086
${QUARVEL_RUNNER:-} "$program" "$output"
if ! cmp -s "$expected" "$output"; then
  echo "$output differs from $expected:"
  diff -u <(cat -A "$expected") <(cat -A "$output") || true
  exit 1
fi
