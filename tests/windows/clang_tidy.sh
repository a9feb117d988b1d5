#!/usr/bin/env bash
# The naming and brace rules of .clang-tidy over the sources only the Windows
# build compiles, read by clang as MinGW-w64's g++ reads them:
#   clang_tidy.sh <run-clang-tidy> <build folder> <MinGW gcc folder> <source folder> <triplet>
# (the triplet, i686-w64-mingw32 say, is the target clang reads them for).
# The build's compile commands are taken without the one g++ option clang
# does not know (-fno-keep-inline-dllexport, which CMake adds for hidden
# inlines).
set -euo pipefail
run_clang_tidy="$1" build="$2" gcc_root="$3" source="$4" triplet="$5"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sed 's/ -fno-keep-inline-dllexport//g' "$build/compile_commands.json" >"$work/compile_commands.json"

windows_only="platform/win32|gbp/src/win32|tests/support/win32|tests/platform/win32|tests/windows|bench/windows"
"$run_clang_tidy" -quiet -p "$work" \
  -extra-arg=--target=$triplet -extra-arg=-nostdinc++ \
  "-extra-arg=-isystem$gcc_root/include/c++" \
  "-extra-arg=-isystem$gcc_root/include/c++/$triplet" \
  -extra-arg=-Wno-unused-command-line-argument \
  "-header-filter=^$source/($windows_only)" \
  "^$source/($windows_only)"
