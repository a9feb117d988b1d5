#!/usr/bin/env bash
# Photographs the Touch up editor under a virtual X server: the window opened
# on the sample section, a double click on picture 1, a rectangle and a text
# drawn in it, then a PNG of the editor.
#   tools/screenshot/touch-up.sh <build dir> [output.png]   (default docs/touch-up.png)
set -euo pipefail
source "$(dirname "$0")/window.sh"
under_xvfb "$0" "$@"
build="$(cd "$1" && pwd)"
out="$(realpath -m "${2:-$(dirname "$0")/../../docs/touch-up.png}")"
trap close_window EXIT

open_window "$build/app/velmoran" "$build/samples/16-04.sec"
# Picture 1's middle, in window coordinates; two clicks make a double click.
xdotool mousemove --window "$window_id" 56 46 click --repeat 2 --delay 60 1
editor=""
for _ in $(seq 1 50); do
    editor="$(xdotool search --onlyvisible --name '^Touch up$' 2>/dev/null | head -n 1 || true)"
    [ -n "$editor" ] && break
    sleep 0.1
done
[ -n "$editor" ] || { echo "the editor did not appear" >&2; exit 1; }
sleep 0.5
# A slot pixel's middle on the canvas at the start zoom (6x, from (9, 9)).
at() { echo $((9 + 6 * $1 + 3)) $((9 + 6 * $2 + 3)); }
# A filled white rectangle as the text's ground, then the text on it.
xdotool key --window "$editor" 4 shift+r
xdotool mousemove --window "$editor" $(at 2 60) mousedown 1 \
    mousemove --window "$editor" $(at 40 70) mousemove --window "$editor" $(at 50 72) mouseup 1
xdotool key --window "$editor" 1 t
xdotool mousemove --window "$editor" $(at 5 63) click 1
xdotool type --window "$editor" --delay 30 "Hello!"
xdotool key --window "$editor" Return
# A dark grey line in the sky by keyboard, the cursor left at its end.
xdotool key --window "$editor" 2 l
for _ in $(seq 1 5); do xdotool key --window "$editor" shift+Up; done
xdotool key --window "$editor" space
for _ in $(seq 1 3); do xdotool key --window "$editor" shift+Right; done
xdotool key --window "$editor" shift+Down space
sleep 0.5
import -window "$editor" "$out.tmp.png"
convert "$out.tmp.png" -strip "PNG8:$out"
rm -f "$out.tmp.png"
echo "wrote $out"
