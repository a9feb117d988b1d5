#!/usr/bin/env bash
# Runs a command inside a Wayland session of its own: a D-Bus session, and
# GNOME's compositor mutter, headless with one virtual monitor of 1024 x 768
# (it has a seat, and with it a keyboard focus and a clipboard), with Qt on
# it natively (QT_QPA_PLATFORM=wayland; VELMORAN_TEST_PLATFORM=wayland lets
# the GUI tests check that Qt did not fall back to another platform). Stops
# the compositor afterwards and exits with the command's status; skips (77)
# where the machine has no mutter or no Qt Wayland plugin.
#   on_wayland.sh <command> [<argument>...]
set -euo pipefail

skip() {
  echo "SKIPPED: $*"
  exit 77
}
command -v mutter >/dev/null || skip "mutter is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
plugin=""
for candidate in /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so; do
  [ -e "$candidate" ] && plugin="$candidate"
done
[ -n "$plugin" ] || skip "Qt's Wayland plugin is not installed (qt6-wayland)"

if [ "${VELMORAN_INSIDE_WAYLAND_SESSION:-}" != 1 ]; then
  export VELMORAN_INSIDE_WAYLAND_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

folder="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-wayland-XXXXXX")"
chmod 700 "$folder"
mutter_pid=""
cleanup() {
  if [ -n "$mutter_pid" ]; then
    kill "$mutter_pid" 2>/dev/null || true
    wait "$mutter_pid" 2>/dev/null || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR="$folder"
unset DISPLAY
display=velmoran-wayland
mutter --wayland --no-x11 --headless --virtual-monitor 1024x768 --wayland-display "$display" \
  >"$folder/mutter.log" 2>&1 &
mutter_pid=$!
for _ in $(seq 200); do
  [ -S "$folder/$display" ] && break
  kill -0 "$mutter_pid" 2>/dev/null || break
  sleep 0.05
done
if [ ! -S "$folder/$display" ]; then
  cat "$folder/mutter.log" >&2
  echo "on_wayland.sh: mutter did not start" >&2
  exit 1
fi
export WAYLAND_DISPLAY="$display"
export QT_QPA_PLATFORM=wayland
export VELMORAN_TEST_PLATFORM=wayland
status=0
"$@" || status=$?
exit "$status"
