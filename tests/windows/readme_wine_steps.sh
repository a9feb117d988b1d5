#!/usr/bin/env bash
# The README's steps for running the Windows program on Linux with another
# phone library ("Another phone library", "On Linux, through Wine"), as a
# user takes them: the zip unpacked, the library put in place of ours, the
# cable given to Wine as COM3 through its Ports entry, the program started,
# COM3 chosen and Download clicked. Our own 32-bit GBP.dll stands in for the
# maker's library and the phone emulator on a pseudo-terminal for the cable.
# A Wine prefix of the user's own (a fresh ~/.wine), not the test session's.
#   readme_wine_steps.sh <Velmoran-<version>.zip> <GBP.dll> <velmoran_user.exe>
#                        <velmoran-phone-emulator> <sample 16-04.sec>
# Runs inside tests/windows/wine-session (for its display).
set -euo pipefail
zip="$1" library="$2" user="$3" emulator="$4" sample="$5"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-readme-XXXXXX")"
emulator_pid=""
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  timeout 30 wineserver -k >/dev/null 2>&1 || true
  timeout 30 wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The user's home and Wine prefix; Wine quiet and kept from the desktop's menus.
export HOME="$work/home"
mkdir -p "$HOME"
export WINEPREFIX="$HOME/.wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
timeout 180 wineboot -i >/dev/null 2>&1 || fail "wineboot -i"

# The phone, on the cable (a pseudo-terminal, linked where a USB adapter
# would be).
cable="$work/ttyUSB0"
"$emulator" --sec "$sample" --store "$work/store.sec" --link "$cable" \
  >"$work/emulator.out" 2>"$work/emulator.err" &
emulator_pid=$!
for _ in $(seq 100); do
  [ -L "$cable" ] && break
  sleep 0.05
done
[ -L "$cable" ] || fail "the phone emulator did not start: $(cat "$work/emulator.err")"

# Step 2: the zip unpacked, the maker's library in place of ours.
cp "$library" "$work/GBP.DLL"
(cd "$work" && unzip -q "$zip" -d "$HOME/velmoran-windows") || fail "unzip"
folder="$(echo "$HOME"/velmoran-windows/Velmoran-*)"
cp "$work/GBP.DLL" "$folder/GBP.dll"

# Step 3: the cable as COM3.
timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v COM3 /d "$cable" /f /reg:64 >/dev/null ||
  fail "wine reg add"
timeout 30 wineserver -k >/dev/null 2>&1 || true
timeout 30 wineserver -w >/dev/null 2>&1 || true

# Step 4: the program, COM3, Download.
cat >"$work/script.txt" <<SCRIPT
click COM3
click Download
grab Z:${work//\//\\}\\shown.bmp
close
SCRIPT
# (Our library's trace, which tells what went wrong if anything does.)
GBP_TRACE="Z:${work//\//\\}\\trace.txt" timeout 120 wine "$folder/velmoran.exe" &
program=$!
timeout 120 wine "$user" "Z:${work//\//\\}\\script.txt" "Z:${work//\//\\}\\log.txt" || true
wait "$program" || fail "velmoran.exe ended with status $?"
cat "$work/log.txt"
cat "$work/trace.txt" 2>/dev/null || true
grep -qx done "$work/log.txt" || fail "the script did not finish"
if grep -q '^box' "$work/log.txt"; then
  fail "a message box came up"
fi
python3 "$here/check_shown_slots.py" "$sample" "$work/shown.bmp" ||
  fail "the window does not show the phone's pictures"
echo "ok: the README's Linux steps with another GBP.dll reach the phone on COM3"
