#!/usr/bin/env bash
# Photographs the Windows build's Touch up editor under Wine, as
# docs/touch-up.png shows the Linux one: the window opened on the sample
# section, a double click on picture 1, then a rectangle, a text and a line
# drawn from the keyboard (touch-up-common.sh), and a PNG of the editor. With
# DPI set (144, 192), on a screen of that many dots per inch (the session's
# LogPixels).
#   [DPI=144] tools/screenshot/touch-up-wine.sh [output.png]   (default docs/touch-up-wine.png)
# Needs the Windows build (scripts/windows: build/windows, or the folder
# VELMORAN_WINDOWS_BUILD_DIR names) with the Linux programs it was made with
# (<build>/host, or VELMORAN_HOST_BUILD_DIR), and xdotool; makes a Wine
# session of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/screenshot/touch-up-common.sh

# On the smallest screen the editor is made for, where it must fit whole.
if [ -z "${WINEPREFIX:-}" ]; then
  VELMORAN_WINE_SCREEN=1280x800 exec tests/windows/wine-session "$0" "$@"
fi

output="$(realpath -m "${1:-docs/touch-up-wine.png}")"
build="$(cd "${VELMORAN_WINDOWS_BUILD_DIR:-build/windows}" && pwd)"
host="$(cd "${VELMORAN_HOST_BUILD_DIR:-$build/host}" && pwd)"
work="$(mktemp -d)"
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
win() { printf 'Z:%s' "${1//\//\\}"; }

if [ "$screen_dpi" != 96 ]; then
  tests/windows/wine-run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$screen_dpi" /f >/dev/null
fi
tests/windows/wine-run "$build/app/velmoran.exe" "$(win "$host/samples/16-04.sec")" &
program_pid=$!
# Where picture 1 is on the screen: beside slot 1's Load BMP button, whose
# middle (149, 48 in the window at 96 dots per inch) the user program finds;
# the picture's middle is at (56, 46).
printf 'locate Load BMP 1\n' >"$work/script.txt"
tests/windows/wine-run "$build/tests/windows/velmoran_user.exe" "$(win "$work/script.txt")" \
  "$(win "$work/log.txt")"
read -r x y < <(awk -F'\t' '$1 == "where" { print $3, $4 }' "$work/log.txt")
[ -n "${x:-}" ] || { cat "$work/log.txt" >&2; exit 1; }
xdotool mousemove $((x - $(scaled 93))) $((y - $(scaled 2))) click --repeat 2 --delay 60 1
wait_for_editor
draw_in_editor
shoot_editor "$output"
