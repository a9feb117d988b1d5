#!/usr/bin/env bash
# Photographs the Windows build's Touch up editor under Wine, as
# docs/touch-up.png shows the Linux one: the window opened on the sample
# section, a double click on picture 1, then a rectangle, a text and a line
# drawn from the keyboard, and a PNG of the editor.
#   tools/screenshot/touch-up-wine.sh [output.png]   (default docs/touch-up-wine.png)
# Needs the Windows build (scripts/windows: build/windows, or the folder
# VELMORAN_WINDOWS_BUILD_DIR names) with the Linux programs it was made with
# (<build>/host, or VELMORAN_HOST_BUILD_DIR), and xdotool; makes a Wine
# session of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "${WINEPREFIX:-}" ]; then
  exec tests/windows/wine-session "$0" "$@"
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

tests/windows/wine-run "$build/app/velmoran.exe" "$(win "$host/samples/16-04.sec")" &
program_pid=$!
# Where picture 1 is on the screen: beside slot 1's Load BMP button, whose
# middle (149, 48 in the window) the user program finds; the picture's
# middle is at (56, 46).
printf 'locate Load BMP 1\n' >"$work/script.txt"
tests/windows/wine-run "$build/tests/windows/velmoran_user.exe" "$(win "$work/script.txt")" \
  "$(win "$work/log.txt")"
read -r x y < <(awk -F'\t' '$1 == "where" { print $3, $4 }' "$work/log.txt")
[ -n "${x:-}" ] || { cat "$work/log.txt" >&2; exit 1; }
xdotool mousemove $((x - 93)) $((y - 2)) click --repeat 2 --delay 60 1
editor=""
for _ in $(seq 1 100); do
  editor="$(xdotool search --onlyvisible --name '^Touch up$' 2>/dev/null | head -n 1 || true)"
  [ -n "$editor" ] && break
  sleep 0.1
done
[ -n "$editor" ] || { echo "the editor did not appear" >&2; exit 1; }
sleep 1
keys() { xdotool key --delay 40 "$@"; }
repeat() { local n="$1"; shift; for _ in $(seq 1 "$n"); do keys "$@"; done; }
# A filled white rectangle from (2, 60) to (50, 72), by keyboard.
keys 4 shift+r
repeat 2 Right
repeat 7 shift+Down
repeat 4 Down
keys space
repeat 6 shift+Right
keys shift+Down
repeat 4 Down
keys space
# A text at (5, 63).
keys 1 t
repeat 5 shift+Left
repeat 5 Left
keys shift+Up Up space
xdotool type --delay 40 "Hello!"
keys Return
# A dark grey line in the sky.
keys 2 l
repeat 5 shift+Up
keys space
repeat 3 shift+Right
keys shift+Down space
sleep 1
import -window "$editor" "$work/editor.png"
convert "$work/editor.png" -strip "PNG8:$output"
echo "wrote $output"
