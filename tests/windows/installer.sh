#!/usr/bin/env bash
# The installer under Wine: it installs silently, the installed program starts
# and shows its window, the uninstaller removes it again.
#   installer.sh <wine-run> <Velmoran-<version>-setup.exe> <velmoran_user.exe>
# Runs inside tests/windows/wine-session (WINEPREFIX, DISPLAY).
set -euo pipefail

wine_run="$1"
setup="$2"
user="$3"

if [ -z "${WINEPREFIX:-}" ]; then
  echo "no Wine session: run through tests/windows/wine-session" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-installer-XXXXXX")"
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

folder="$WINEPREFIX/drive_c/Program Files/Velmoran"
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Velmoran.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran'

registered() {
  "$wine_run" reg query "$key" /v DisplayName >/dev/null 2>&1
}

# Installs silently.
"$wine_run" "$setup" /S || fail "the installer ended with status $?"
for file in velmoran.exe GBP.dll LICENSE.txt uninstall.exe; do
  [ -f "$folder/$file" ] || fail "no $file in $folder"
done
[ -f "$link" ] || fail "no Start-menu entry"
registered || fail "no uninstall entry in the registry"
echo "ok: installed into C:\\Program Files\\Velmoran with a Start-menu entry and an uninstall entry"

# The installed program starts, shows its window and ends when it is closed.
"$wine_run" 'C:\Program Files\Velmoran\velmoran.exe' &
program_pid=$!
printf 'close\n' >"$work/script.txt"
VELMORAN_WINE_TIMEOUT=60 "$wine_run" "$user" "$(windows_path "$work/script.txt")" \
  "$(windows_path "$work/log.txt")" || true
cat "$work/log.txt"
grep -qx 'window	Velmoran 1.0' "$work/log.txt" || fail "the installed program showed no window"
for _ in $(seq 200); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.05
done
kill -0 "$program_pid" 2>/dev/null && fail "the installed program did not end when closed"
wait "$program_pid" || fail "the installed program ended with status $?"
program_pid=""
echo "ok: the installed program started"

# The uninstaller removes everything; run silently it returns before it has
# finished (it goes on from a copy of itself), so wait for it.
"$wine_run" 'C:\Program Files\Velmoran\uninstall.exe' /S || fail "the uninstaller failed"
for _ in $(seq 300); do
  if [ ! -e "$folder" ] && [ ! -e "$link" ] && ! registered; then
    echo "ok: the uninstaller removed the program, its Start-menu entry and its registry entry"
    exit 0
  fi
  sleep 0.1
done
ls -la "$folder" 2>&1 || true
fail "the uninstaller left something behind"
