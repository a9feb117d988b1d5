#!/usr/bin/env bash
# Runs the program as a screen reader meets it: on an X display of its own
# (on_x_display.sh) inside a D-Bus session of its own with the accessibility
# bus (started on demand by at-spi2-core's launcher), Qt's accessibility on;
# the test driver preloaded into the program answers its file dialogs with
# the pictures given; check_names.py reads what the program offers through
# AT-SPI. Skips (77) only where the machine lacks what it needs.
#   on_accessibility_bus.sh <program> <driver> <check_names.py> <picture for Load BMP> <picture for Load picture> <caption>
set -euo pipefail
program="$1"
driver="$2"
check="$3"
bmp="$4"
photo="$5"
caption="$6"

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in Xvfb dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# Debian's Python, which has pyatspi, also where another python3 comes first
# on the PATH.
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python="$candidate"
    break
  fi
done
[ -n "$python" ] || skip "no python3 with pyatspi (python3-pyatspi)"
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher="$candidate"
done
[ -n "$launcher" ] || skip "no AT-SPI bus launcher (at-spi2-core)"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-a11y-XXXXXX")"
trap 'rm -rf "$work"' EXIT
# The driver answers the Load BMP dialog, then the Load picture one, and then
# leaves the program to the check, which ends it.
printf 'choose %s\nchoose %s\npause 55000\n' "$bmp" "$photo" >"$work/script"

inner() {
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  export NO_AT_BRIDGE=0
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  LD_PRELOAD="$driver" VELMORAN_TEST_DRIVER_SCRIPT="$work/script" \
    VELMORAN_TEST_DRIVER_LOG="$work/driver.log" "$program" &
  local pid=$!
  local status=0
  "$python" "$check" "$pid" "$caption" || status=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" -ne 0 ] && [ -s "$work/driver.log" ]; then
    echo "What the driver in the program saw:" >&2
    cat "$work/driver.log" >&2
  fi
  return "$status"
}
export -f inner
export program driver check bmp photo caption python work
exec "$(dirname "$0")/../../support/on_x_display.sh" dbus-run-session -- bash -c inner
