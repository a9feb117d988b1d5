#!/usr/bin/env bash
# The installer's phone library, as a user meets it under Wine:
#  - on its "Phone library" page (played from outside by installer_user.exe):
#    the header line every page has; a file that is not there, a DLL without
#    WriteNVMFile, a 64-bit DLL and a file that is no DLL at all are each
#    refused with a message that says which check failed, the page stays,
#    and a cancelled install leaves nothing installed;
#  - silently (/S /GBPDLL=): the same files stop the install with status 2
#    and nothing installed;
#  - an upgrade after the user's library has moved away keeps the installed
#    one, silently and on the page (which says so); the page's check box, or
#    /GBPDLL= with nothing after it, puts ours back.
#   installer_library_test.sh <wine-run> <setup.exe> <our GBP.dll> <a maker's GBP.dll>
#                             <GBP.dll without WriteNVMFile> <installer_user.exe>
#                             [<64-bit GBP.dll>]
# Runs inside tests/windows/wine-session.
set -euo pipefail
wine_run="$1" installer="$2" ours="$3" maker="$4" incomplete="$5" user="$6" x64="${7:-}"

source "$(dirname "$0")/checks.sh"
need_wine_session
folder="$WINEPREFIX/drive_c/Program Files (x86)/Velmoran"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran'
libs="$WINEPREFIX/drive_c/users/Public/libs"
tools="$WINEPREFIX/drive_c/Phone tools"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-installer-XXXXXX")"
setup_pid=""
cleanup() {
  if [ -n "$setup_pid" ]; then
    kill "$setup_pid" 2>/dev/null || true
    wait "$setup_pid" 2>/dev/null || true
  fi
  rm -rf "$work" "$libs" "$tools" "$folder" "$WINEPREFIX"/drive_c/velmoran-{install,uninstall}.bat \
    "$WINEPREFIX/drive_c/velmoran-setup.exe"
}
trap cleanup EXIT
nothing_installed() {
  test ! -e "$folder/velmoran.exe" && ! "$wine_run" reg query "$key" >/dev/null 2>&1
}
uninstall() {
  printf '"C:\\Program Files (x86)\\Velmoran\\uninstall.exe" /S _?=C:\\Program Files (x86)\\Velmoran\r\n' \
    >"$WINEPREFIX/drive_c/velmoran-uninstall.bat"
  "$wine_run" cmd /c 'C:\velmoran-uninstall.bat' >/dev/null
  rm -rf "$folder"
}
# Runs the installer with its pages and plays the script on it; the log is
# printed.
play() {
  local name="$1"
  "$wine_run" "$installer" &
  setup_pid=$!
  VELMORAN_WINE_TIMEOUT=120 "$wine_run" "$user" "Z:${work//\//\\}\\$name.txt" \
    "Z:${work//\//\\}\\$name.log" || true
  for _ in $(seq 200); do
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
  setup_pid=""
  tr -d '\r' <"$work/$name.log" | sed "s/^/  $name: /"
}
logged() {
  tr -d '\r' <"$work/$1.log" | grep -qxF "$2"
}

mkdir -p "$libs" "$tools"
printf 'not a library\n' >"$libs/notes.dll"
cp "$incomplete" "$libs/incomplete.dll"
refused=("none.dll	is not there"
  "incomplete.dll	does not export WriteNVMFile"
  "notes.dll	is not a Windows DLL")
if [ -n "$x64" ]; then
  cp "$x64" "$libs/x64.dll"
  refused+=("x64.dll	is a 64-bit DLL: Velmoran needs a 32-bit (i386) one")
else
  echo "no 64-bit library given: that case is left out"
fi

# Silently: each refused file stops the install with status 2, nothing installed.
for entry in "${refused[@]}"; do
  file="${entry%%	*}"
  status=0
  "$wine_run" "$installer" /S "/GBPDLL=C:\\users\\Public\\libs\\$file" || status=$?
  check "silently, $file stops the install with status 2 (was $status)" test "$status" -eq 2
  check "and installs nothing" nothing_installed
done

# On the page: each refused file is named with the check it failed, and the
# page stays.
{
  echo "await : License Agreement"
  echo "next"
  echo "await : Installation Folder"
  echo "next"
  echo "await : Phone library"
  echo "texts"
  for entry in "${refused[@]}"; do
    echo "type C:\\users\\Public\\libs\\${entry%%	*}"
    echo "next"
    echo "box"
    echo "await : Phone library"
  done
  echo "cancel"
} >"$work/page.txt"
play page
check "the page has the header line the other pages have" \
  logged page "text	Choose the phone library Velmoran talks to the phone through."
hint="Choose the GBP.DLL of your phone's maker, a 32-bit Windows DLL, or leave the box empty to install Velmoran's own."
for entry in "${refused[@]}"; do
  file="${entry%%	*}"
  reason="${entry#*	}"
  check "on the page, $file: \"$reason\"" \
    logged page "box	The phone library C:\\users\\Public\\libs\\$file $reason.||$hint"
done
check "the page stays after each refusal" \
  test "$(tr -d '\r' <"$work/page.log" | grep -c '^page	.*: Phone library$')" -eq \
  $((${#refused[@]} + 1))
check "the script ran to its end" logged page "done"
check "the cancelled install installed nothing" nothing_installed

# The user's library, from "C:\Phone tools", as one types it at a command prompt.
cp "$maker" "$tools/GBP.DLL"
cp "$installer" "$WINEPREFIX/drive_c/velmoran-setup.exe"
printf 'C:\\velmoran-setup.exe /S /GBPDLL="C:\\Phone tools\\GBP.DLL"\r\n' \
  >"$WINEPREFIX/drive_c/velmoran-install.bat"
"$wine_run" cmd /c 'C:\velmoran-install.bat' >/dev/null
check "the maker's library is installed" cmp -s "$maker" "$folder/GBP.dll"
# Moved away since; an upgrade keeps the installed one.
mv "$tools/GBP.DLL" "$tools/GBP-old.DLL"
"$wine_run" "$installer" /S
check "silently, an upgrade keeps the maker's library whose file has gone" \
  cmp -s "$maker" "$folder/GBP.dll"
printf 'await : License Agreement\nnext\nawait : Installation Folder\nnext\nawait : Phone library\ntexts\nnext\nawait : Completed\nnext\n' \
  >"$work/keep.txt"
play keep
check "the page says the installed library is kept" \
  grep -q '^text	.*is not Velmoran.s own, and the file it was chosen from is no longer there: it is kept\.' \
  <(tr -d '\r' <"$work/keep.log")
check "with the box left empty, the upgrade keeps it" cmp -s "$maker" "$folder/GBP.dll"
printf 'await : License Agreement\nnext\nawait : Installation Folder\nnext\nawait : Phone library\ntick\nnext\nawait : Completed\nnext\n' \
  >"$work/ours.txt"
play ours
check "the page's check box puts ours back" cmp -s "$ours" "$folder/GBP.dll"
# And silently: /GBPDLL= with nothing after it.
cp "$tools/GBP-old.DLL" "$tools/GBP.DLL"
"$wine_run" cmd /c 'C:\velmoran-install.bat' >/dev/null
rm "$tools/GBP.DLL"
"$wine_run" "$installer" /S "/GBPDLL="
check "/GBPDLL= with nothing after it puts ours back" cmp -s "$ours" "$folder/GBP.dll"
uninstall
exit "$failed"
