#!/usr/bin/env bash
# A save through a symbolic link Linux made (Wine makes none itself, and
# shows such a link as the file it names): the file it names gets the new
# content, and the link stays a link.
#   linux_link.sh <wine-run> <win32_file_tests.exe>
# Runs inside tests/windows/wine-session.
set -euo pipefail
wine_run="$1"
tests="$2"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-linux-link-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
head -c 3000 /dev/urandom >"$work/files/entry.sec"
ln -s files/entry.sec "$work/link.sec"

windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}
if ! VELMORAN_LINUX_LINK="$(windows_path "$work/link.sec")" \
  VELMORAN_LINUX_LINK_TARGET="$(windows_path "$work/files/entry.sec")" \
  "$wine_run" "$tests" --gtest_filter=Win32FileRoutines.ALinuxLinkIsWrittenThroughToItsTarget \
  >"$work.out" 2>/dev/null || grep -q SKIPPED "$work.out"; then
  cat "$work.out"
  rm -f "$work.out"
  echo "FAILED: the save through the link" >&2
  exit 1
fi
rm -f "$work.out"
if [ ! -L "$work/link.sec" ] || [ "$(readlink "$work/link.sec")" != files/entry.sec ]; then
  echo "FAILED: link.sec is no longer the link to files/entry.sec" >&2
  ls -l "$work" >&2
  exit 1
fi
if [ "$(ls "$work")" != "$(printf 'files\nlink.sec')" ] || [ "$(ls "$work/files")" != entry.sec ]; then
  echo "FAILED: files were left beside the link or its target" >&2
  ls -lR "$work" >&2
  exit 1
fi
echo "ok: the file the link names has the new content, and the link stayed a link"
