#!/usr/bin/env bash
# Runs a window test program on a screen of the given dots per inch (the Wine
# session's LogPixels), then puts 96 back:
#   scaled_screen.sh <dpi> <wine-run> <test program> [arguments...]
# Runs inside tests/windows/wine-session; the tests that show windows hold
# the resource lock "wine_display", so no other program sees the change.
set -euo pipefail
dpi="$1"
wine_run="$2"
shift 2
key='HKCU\Control Panel\Desktop'
restore() {
  "$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true
}
trap restore EXIT
"$wine_run" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
VELMORAN_EXPECTED_DPI="$dpi" "$wine_run" "$@"
