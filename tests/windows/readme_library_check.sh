#!/usr/bin/env bash
# The README's check of a phone library before it is used under Wine ("On
# Linux, through Wine"), its two commands taken from the README as they
# stand and run on libraries of each kind: ours and a maker's stand-in pass
# (a 32-bit DLL, all five names), a 64-bit one and one without WriteNVMFile
# show what the README says to look for.
#   readme_library_check.sh <README.md> <our GBP.dll> <GBP.dll without WriteNVMFile>
#                           [<64-bit GBP.dll>]
set -euo pipefail
source "$(dirname "$0")/checks.sh"
readme="$1" ours="$2" incomplete="$3" x64="${4:-}"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-readme-check-XXXXXX")"
trap 'rm -rf "$work"' EXIT

file_command="$(grep -E '^    file GBP\.DLL$' "$readme" | sed 's/^    //')"
names_command="$(grep -E '^    objdump -p GBP\.DLL ' "$readme" | sed 's/^    //')"
check "the README gives both commands" test -n "$file_command" -a -n "$names_command"
# Runs the README's commands on the library, as GBP.DLL in a folder of its own.
run() {
  rm -rf "${work:?}/lib" && mkdir "$work/lib" && cp "$1" "$work/lib/GBP.DLL"
  (cd "$work/lib" && bash -c "$file_command" && bash -c "$names_command" || true)
}
names() {
  run "$1" | grep -cE '\] (InitGBPMode|EndGBPMode|ReadNVMFile|WriteNVMFile|ClearNVMFile)$' || true
}

check "ours: a 32-bit DLL" grep -q 'PE32 executable (DLL).*Intel 80386' <(run "$ours")
check "ours: all five names" test "$(names "$ours")" -eq 5
check "without WriteNVMFile: four names, WriteNVMFile missing" \
  bash -c "[ '$(names "$incomplete")' -eq 4 ] && ! grep -q WriteNVMFile <<<'$(run "$incomplete")'"
if [ -n "$x64" ]; then
  check "64-bit: PE32+" grep -q 'PE32+ executable (DLL)' <(run "$x64")
fi
exit "$failed"
