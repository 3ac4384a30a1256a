#!/bin/sh
# exported_symbols_windows.sh DLL: the SDL3 flavour's DLL exports exactly its
# functions, links SDL3.dll, and carries a version resource.
set -eu
dll=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
expected="QVL_BeginBatch QVL_ClearError QVL_CommitBatch QVL_DiscardBatch QVL_EnumerateKeys QVL_Exists QVL_Free QVL_GetDouble QVL_GetError QVL_GetInteger QVL_GetString QVL_Load QVL_LoadIO QVL_LoadStorage QVL_ReadBoolean QVL_ReadDouble QVL_ReadInteger QVL_ReadInteger64 QVL_ReadString QVL_Refresh QVL_Remove QVL_SetBoolean QVL_SetDouble QVL_SetInteger QVL_SetInteger64 QVL_SetString QVL_Version"
# The name table lists "[ordinal] name" rows after its heading.
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)$/\1/p' |
  sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"; echo "expected: $expected"; exit 1
fi
"$objdump" -p "$dll" | grep -q 'DLL Name: SDL3.dll' || { echo "does not link SDL3.dll"; exit 1; }
"$objdump" -h "$dll" | grep -q '\.rsrc' || { echo "no resource section"; exit 1; }
echo "$(basename "$dll") exports $(echo "$expected" | wc -w) functions and links SDL3.dll"
