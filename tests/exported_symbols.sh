#!/bin/sh
# exported_symbols.sh LIBRARY FLAVOUR: the library of a flavour (QUARVEL_SDL: 1
# for SDL 1.2, 2 or 3) exports exactly its functions, has its own SONAME, and
# links libSDL3 for SDL3 and no SDL library otherwise. A static library
# (lib*.a) defines the same functions, each once.
set -eu
lib=$1
flavour=${2:-1}
# Every flavour's functions, then each flavour's stream and version functions.
common="QVL_BeginBatch QVL_ClearError QVL_CommitBatch QVL_DiscardBatch QVL_EnumerateKeys QVL_Exists QVL_Free QVL_GetDouble QVL_GetError QVL_GetInteger QVL_GetString QVL_Load QVL_ReadBoolean QVL_ReadDouble QVL_ReadInteger QVL_ReadInteger64 QVL_ReadString QVL_Refresh QVL_Remove QVL_SetBoolean QVL_SetDouble QVL_SetInteger QVL_SetInteger64 QVL_SetString"
case $flavour in
  1) own="QVL_Linked_Version QVL_LoadRW" soname=libquarvel.so.0 sdl= ;;
  2) own="QVL_Linked_Version QVL_LoadRW" soname=libquarvel-sdl2.so.0 sdl= ;;
  3) own="QVL_LoadIO QVL_LoadStorage QVL_Version" soname=libquarvel-sdl3.so.1 sdl=libSDL3.so.0 ;;
  *) echo "unknown flavour $flavour"; exit 2 ;;
esac
expected=$(echo "$common" "$own" | tr ' ' '\n' | sort | tr '\n' ' ' | sed 's/ $//')
case $lib in
  *.a)
    # Beside the library's own namespaced code, the functions of the interface.
    actual=$(nm -g --defined-only "$lib" | awk '$2 == "T" && $3 ~ /^QVL_/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    if [ "$actual" != "$expected" ]; then
      echo "defined: $actual"; echo "expected: $expected"; exit 1
    fi
    echo "flavour $flavour: $(basename "$lib") defines the $(echo "$expected" | wc -w) functions"
    exit 0 ;;
esac
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"; echo "expected: $expected"; exit 1
fi
needed=$(readelf -d "$lib" | sed -n 's/.*NEEDED.*\[\(libSDL[^]]*\)\].*/\1/p' | tr '\n' ' ' | sed 's/ $//')
if [ "$needed" != "$sdl" ]; then
  echo "links SDL: '${needed}', expected '${sdl}'"; exit 1
fi
actual_soname=$(readelf -d "$lib" | sed -n 's/.*SONAME.*\[\(.*\)\].*/\1/p')
[ "$actual_soname" = "$soname" ] || { echo "SONAME is $actual_soname, not $soname"; exit 1; }
echo "flavour $flavour: $soname exports $(echo "$expected" | wc -w) functions and links ${sdl:-no SDL}"
