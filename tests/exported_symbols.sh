#!/bin/sh
# The library exports exactly its thirteen functions and links no SDL library.
set -eu
lib=$1
expected="QVL_EnumerateKeys QVL_Exists QVL_Free QVL_GetDouble QVL_GetInteger QVL_GetString QVL_Linked_Version QVL_Load QVL_LoadRW QVL_Remove QVL_SetDouble QVL_SetInteger QVL_SetString"
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"; echo "expected: $expected"; exit 1
fi
if readelf -d "$lib" | grep -i 'NEEDED.*libSDL'; then
  echo "the library must not link SDL"; exit 1
fi
readelf -d "$lib" | grep -q 'SONAME.*\[libquarvel\.so\.0\]' || { echo "SONAME is not libquarvel.so.0"; exit 1; }
echo "exports and links as expected"
