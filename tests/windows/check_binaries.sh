#!/usr/bin/env bash
# What the Windows files need at load time, read from their import and export
# tables (objdump), no Wine needed:
#   check_binaries.sh <objdump> <GBP.dll> <program.exe>...
# - GBP.dll exports exactly the five functions, by their plain names;
# - GBP.dll and each program import no DLL of the compiler's runtime (libgcc,
#   libstdc++, libwinpthread: they are linked in), only Windows' own DLLs and
#   GBP.dll;
# - a program that imports GBP.dll imports the five functions by name.
set -euo pipefail
objdump="$1"
dll="$2"
shift 2

five="ClearNVMFile EndGBPMode InitGBPMode ReadNVMFile WriteNVMFile"
bad=0

exports="$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -nE 's/^\s*\[\s*[0-9]+\]\s+(\S+)$/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')"
if [ "$exports" != "$five" ]; then
  echo "FAILED: $(basename "$dll") exports: $exports; expected exactly: $five" >&2
  bad=1
else
  echo "ok: $(basename "$dll") exports $exports"
fi

for file in "$dll" "$@"; do
  name="$(basename "$file")"
  imports="$("$objdump" -p "$file" | sed -nE 's/^\s*DLL Name: (\S+)$/\1/p' | sort -u)"
  echo "ok: $name imports $(tr "\n" " " <<<"$imports")"
  for import in $imports; do
    if [[ "${import,,}" == lib* ]]; then
      echo "FAILED: $name needs $import, which Windows does not have (link it statically)" >&2
      bad=1
    fi
  done
  if grep -qx "GBP.dll" <<<"$imports"; then
    names="$("$objdump" -p "$file" | sed -n '/DLL Name: GBP.dll/,/^$/p' |
      sed -nE 's/^\s*[0-9a-f]+\s+[0-9]+\s+(\S+)$/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')"
    # The program may use fewer than five, but each by name and no other.
    for function in $names; do
      if [[ " $five " != *" $function "* ]]; then
        echo "FAILED: $name imports $function from GBP.dll" >&2
        bad=1
      fi
    done
    if [ -z "$names" ]; then
      echo "FAILED: $name imports GBP.dll but no function from it by name" >&2
      bad=1
    else
      echo "ok: $name imports from GBP.dll by name: $names"
    fi
  fi
done
exit "$bad"
