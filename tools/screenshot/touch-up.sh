#!/usr/bin/env bash
# Photographs the Touch up editor under a virtual X server: the window opened
# on the sample section, a double click on picture 1, a rectangle, a text and
# a line drawn in it (touch-up-common.sh), then a PNG of the editor. With DPI
# set (144, 192), at that font DPI, from which Qt scales the window.
#   [DPI=144] tools/screenshot/touch-up.sh <build dir> [output.png]   (default docs/touch-up.png)
set -euo pipefail
source "$(dirname "$0")/window.sh"
source "$(dirname "$0")/touch-up-common.sh"
# On the smallest screen the editor is made for, where it must fit whole.
XVFB_SIZE=1280x800 under_xvfb "$0" "$@"
build="$(cd "$1" && pwd)"
out="$(realpath -m "${2:-$(dirname "$0")/../../docs/touch-up.png}")"
trap close_window EXIT

QT_FONT_DPI="$screen_dpi" open_window "$build/app/velmoran" "$build/samples/16-04.sec"
# Picture 1's middle, in window coordinates; two clicks make a double click.
xdotool mousemove --window "$window_id" "$(scaled 56)" "$(scaled 46)" click --repeat 2 --delay 60 1
wait_for_editor
draw_in_editor
shoot_editor "$out"
