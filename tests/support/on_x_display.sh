#!/usr/bin/env bash
# Runs a command on an X display of its own (Xvfb, 1024 x 768) with Qt on it
# (QT_QPA_PLATFORM=xcb), for tests that need the window system's real input,
# which Qt's offscreen platform does not have; stops the display afterwards
# and exits with the command's status.
#   on_x_display.sh <command> [<argument>...]
set -euo pipefail

folder="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-x-XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to descriptor 8.
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$folder/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$folder/display" ] && break
  sleep 0.05
done
[ -s "$folder/display" ] || {
  echo "on_x_display.sh: Xvfb did not start" >&2
  exit 1
}
DISPLAY=":$(head -n 1 "$folder/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
status=0
"$@" || status=$?
exit "$status"
