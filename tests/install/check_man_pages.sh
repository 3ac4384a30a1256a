#!/usr/bin/env bash
# check_man_pages.sh MAN3DIR LIBRARY...: the installed man(3) pages, as man
# shows them. QVL_SetString(3) gives the SDL 1.2/SDL 2 and the SDL3
# declaration, each after its #include line; every function that one of the
# libraries exports has its page (shared libraries: the dynamic symbols;
# static ones: the functions defined); every QVL_ page is a function's (its
# synopsis declares it; no page for a macro); and man warns of
# nothing and shows no typographic quote where the header has a plain one.
# The pages may be gzipped, as a Debian package ships them.
set -euo pipefail
man3=$1
shift
[ -d "$man3" ] || { echo "no man3 folder $man3"; exit 1; }
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT

# show NAME: the page as man prints it, wide enough that no declaration wraps.
show() {
  local page
  page=$(find "$man3" -maxdepth 1 \( -name "$1.3" -o -name "$1.3.gz" \) | head -n 1)
  [ -n "$page" ] || { echo "no man page $1(3) in $man3" >&2; return 1; }
  LC_ALL=C.UTF-8 MANWIDTH=200 man --warnings -E UTF-8 -l "$page"
}

out=$(show QVL_SetString 2>&1)
expected=(
  '#include "quarvel.h"'
  'int QVL_SetString(QVL_File *file, const xmlChar *key, const xmlChar *value);'
  '#include <quarvel-sdl3/quarvel.h>'
  'bool QVL_SetString(QVL_File *file, const char *key, const char *value);'
)
# Each line once, in this order, inside SYNOPSIS.
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$out" | sed 's/^ *//')
found=$(grep -Fx -f <(printf '%s\n' "${expected[@]}") <<<"$synopsis" || true)
if [ "$found" != "$(printf '%s\n' "${expected[@]}")" ]; then
  printf 'QVL_SetString(3) as man shows it:\n%s\n' "$out"
  echo "expected these synopsis lines, in order:"
  printf '  %s\n' "${expected[@]}"
  exit 1
fi

exported=()
for library in "$@"; do
  case $library in
    *.a) mapfile -t -O ${#exported[@]} exported < <(nm -g --defined-only "$library" | awk '$2 == "T" && $3 ~ /^QVL_/ {print $3}') ;;
    *) mapfile -t -O ${#exported[@]} exported < <(nm -D --defined-only "$library" | awk '$3 ~ /^QVL_/ {print $3}') ;;
  esac
done
[ ${#exported[@]} -gt 0 ] || { echo "no QVL_ function exported by $*"; exit 1; }
mapfile -t exported < <(printf '%s\n' "${exported[@]}" | sort -u)
for name in "${exported[@]}"; do
  show "$name" >/dev/null || exit 1
done

pages=0
# The library's pages only: a system's man3 folder holds other packages' too.
for page in "$man3"/QVL_*.3 "$man3"/QVL_*.3.gz "$man3"/quarvel.3 "$man3"/quarvel.3.gz; do
  [ -e "$page" ] || continue
  name=$(basename "$page")
  name=${name%.gz}
  name=${name%.3}
  out=$(show "$name" 2>"$warnings")
  if [ -s "$warnings" ]; then
    printf '%s(3): man warns:\n%s\n' "$name" "$(cat "$warnings")"
    exit 1
  fi
  if grep -q "[‘’´]" <<<"$out"; then
    printf '%s(3) shows typographic quotes:\n%s\n' "$name" "$(grep "[‘’´]" <<<"$out")"
    exit 1
  fi
  if [ "$name" != quarvel ] &&
    ! sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$out" | grep -Eq "[ *]$name\("; then
    printf '%s(3) declares no function %s:\n%s\n' "$name" "$name" "$out"
    exit 1
  fi
  pages=$((pages + 1))
done
echo "man pages: $pages in $man3, one for each of the ${#exported[@]} functions exported, QVL_SetString(3) with both synopses"
