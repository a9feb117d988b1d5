#!/usr/bin/env bash
# Starts the real window under a virtual X server and saves a PNG of it.
#   screenshot.sh <build dir> <output.png> [QT_SCALE_FACTOR]
# When the build has the phone emulator and the sample section, the window is
# pointed at an emulator holding the samples and Download is clicked first.
set -euo pipefail
source "$(dirname "$0")/window.sh"
under_xvfb "$0" "$@"
build="$(cd "$1" && pwd)"
out="$2"
scale="${3:-1}"

emulator_pid="" device=""
trap 'close_window; [ -z "$emulator_pid" ] || kill "$emulator_pid" 2>/dev/null || true' EXIT
if [ -x "$build/emulator/velmoran-phone-emulator" ] && [ -f "$build/samples/16-04.sec" ]; then
    coproc EMULATOR { exec "$build/emulator/velmoran-phone-emulator" --sec "$build/samples/16-04.sec"; }
    emulator_pid=$EMULATOR_PID
    read -r -t 10 device <&"${EMULATOR[0]}"
fi
GBP_COM4="$device" QT_SCALE_FACTOR="$scale" open_window "$build/app/velmoran"
if [ -n "$device" ]; then
    # Download: the button's middle, in window coordinates.
    xdotool mousemove --window "$window_id" "$(awk "BEGIN{print int(236*$scale)}")" \
        "$(awk "BEGIN{print int(147*$scale)}")" click 1
    sleep 1.5
fi
shoot_window "$out"
