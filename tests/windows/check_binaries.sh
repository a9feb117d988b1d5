#!/usr/bin/env bash
# What the Windows files need at load time, read from their import and export
# tables (objdump), no Wine needed:
#   check_binaries.sh <objdump> <GBP.dll> <program.exe>...
# - GBP.dll exports exactly the five functions, by their plain names;
# - GBP.dll and each program import no DLL of the compiler's runtime (libgcc,
#   libstdc++, libwinpthread: they are linked in), only Windows' own DLLs and
#   GBP.dll;
# - a program that imports GBP.dll imports the five functions by name;
# - velmoran.exe is a desktop program (Windows GUI subsystem, no console)
#   started through the C runtime's wide-character start-up
#   (__wgetmainargs, -municode), not the narrow one (__getmainargs), and
#   does not import comdlg32.dll (loaded with the first file dialog), and the
#   32-bit one is large-address-aware.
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
  if [ "$name" = velmoran.exe ]; then
    headers="$("$objdump" -p "$file")"
    if ! grep -qE '^Subsystem\s+0+2\s+\(Windows GUI\)' <<<"$headers"; then
      echo "FAILED: $name is not a Windows GUI program: $(grep '^Subsystem' <<<"$headers")" >&2
      bad=1
    elif ! grep -qE '^\s*[0-9a-f]+\s+[0-9]+\s+__wgetmainargs$' <<<"$headers" ||
      grep -qE '^\s*[0-9a-f]+\s+[0-9]+\s+__getmainargs$' <<<"$headers"; then
      echo "FAILED: $name does not start through the wide-character start-up" \
        "(__wgetmainargs without __getmainargs)" >&2
      bad=1
    else
      echo "ok: $name is a Windows GUI program started through __wgetmainargs"
    fi
    # Large-address-aware (PE characteristics 0x0020) in the 32-bit build: 4 GB
    # of address space for the biggest pictures, not 2 GB.
    if grep -qE '^architecture:\s+i386' <<<"$("$objdump" -f "$file")" &&
      ! grep -qiE '^\s*large address aware' <<<"$headers"; then
      echo "FAILED: $name is not large-address-aware: $(grep '^Characteristics' <<<"$headers")" >&2
      bad=1
    elif grep -qiE '^\s*large address aware' <<<"$headers"; then
      echo "ok: $name is large-address-aware"
    fi
    # The file dialogs' library comes with the first dialog, not at start.
    if grep -qix "comdlg32.dll" <<<"$imports"; then
      echo "FAILED: $name imports comdlg32.dll, which it should load with its first dialog" >&2
      bad=1
    fi
  fi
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
