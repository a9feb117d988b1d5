#!/usr/bin/env bash
# The installer under Wine: a silent install puts velmoran.exe, GBP.dll and
# the licence in "C:\Program Files (x86)\Velmoran" (a 32-bit program on a
# 64-bit Windows), the Start-menu entry and the uninstall entry in place; the
# installed program starts and shows its window (when velmoran_user.exe is
# given to look for it); the silent uninstaller takes them all away again.
# Started from its Start-menu entry, the program's first file dialog does not
# open in the program's own folder (where a user may not write), even with a
# section file there that would draw the system's dialog to it: a section
# saved under a bare name lands in a user's folder.
# Then the phone library: "/GBPDLL=<file>" installs that file as GBP.dll in
# place of ours, and one that is not there stops the install (status 2) with
# nothing installed.
#   installer_test.sh <wine-run> <Velmoran-<version>-setup.exe> <version>
#                     <another GBP.dll> [<velmoran_user.exe>]
# Runs inside tests/windows/wine-session.
set -euo pipefail
wine_run="$1"
installer="$2"
version="$3"
other_library="$4"
user="${5:-}"

source "$(dirname "$0")/checks.sh"
need_wine_session

folder="$installed"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmoran.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran'

"$wine_run" "$installer" /S
for file in velmoran.exe GBP.dll LICENSE.txt uninstall.exe; do
  check "installed $file" test -f "$folder/$file"
done
check "the Start-menu entry is there" test -f "$shortcut"
entry="$("$wine_run" reg query "$key" 2>/dev/null | tr -d '\r' || true)"
check "the uninstall entry names version $version" grep -qE "DisplayVersion\s+REG_SZ\s+$version\$" <<<"$entry"

# The installed program starts from its Start-menu entry, shows its window
# and ends when it is closed.
if [ -n "$user" ]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-installed-XXXXXX")"
  cp "$folder/LICENSE.txt" "$folder/left-here.sec"
  # No folder remembered from the session's earlier dialogs.
  "$wine_run" reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\ComDlg32' \
    /f >/dev/null 2>&1 || true
  "$wine_run" start /wait 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Velmoran.lnk' &
  program=$!
  printf 'choose first-save.sec\nclick Save section\nclose\n' >"$work/script.txt"
  VELMORAN_WINE_TIMEOUT=60 "$wine_run" "$user" "Z:${work//\//\\}\\script.txt" \
    "Z:${work//\//\\}\\log.txt" || true
  check "the installed program shows its window" grep -qx 'window	Velmoran 1.0' "$work/log.txt"
  for _ in $(seq 200); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.05
  done
  check "the installed program ends when its window is closed" wait "$program"
  saved="$(find -L "$WINEPREFIX/drive_c" -maxdepth 5 -name first-save.sec 2>/dev/null || true)"
  echo "the first save went to: ${saved:-nowhere}"
  check "the first save is not in the program's folder" test ! -e "$folder/first-save.sec"
  check "the first save is in a user's folder" \
    grep -q "^$WINEPREFIX/drive_c/users/[^/]*/Documents/first-save.sec\$" <<<"$saved"
  rm -f "$folder/left-here.sec"
  find -L "$WINEPREFIX/drive_c" -maxdepth 5 -name first-save.sec -delete 2>/dev/null || true
  rm -rf "$work"
fi

uninstall_velmoran "$wine_run"
for file in velmoran.exe GBP.dll LICENSE.txt; do
  check "uninstalled $file" test ! -e "$folder/$file"
done
check "the Start-menu entry is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" bash -c "! '$wine_run' reg query '$key' >/dev/null 2>&1"

# The user's own phone library in place of ours.
library_folder="$WINEPREFIX/drive_c/users/Public/Maker library"
mkdir -p "$library_folder"
cp "$other_library" "$library_folder/GBP.DLL"
# As one types it at a command prompt.
install_from_batch "$wine_run" "$installer" '/S /GBPDLL="C:\users\Public\Maker library\GBP.DLL"'
check "/GBPDLL= installs the given library as GBP.dll" cmp -s "$other_library" "$folder/GBP.dll"
check "and the program beside it" test -f "$folder/velmoran.exe"
# Installed again without the switch: the library chosen before stays.
"$wine_run" "$installer" /S
check "a later install keeps the library chosen before" cmp -s "$other_library" "$folder/GBP.dll"
uninstall_velmoran "$wine_run"

status=0
"$wine_run" "$installer" /S '/GBPDLL=C:\users\Public\none.dll' || status=$?
check "a /GBPDLL= file that is not there stops the install with status 2 (was $status)" \
  test "$status" -eq 2
check "and installs nothing" test ! -e "$folder/velmoran.exe"
check "nor an uninstall entry" bash -c "! '$wine_run' reg query '$key' >/dev/null 2>&1"
rm -rf "$folder" "$library_folder"
exit "$failed"
