#!/usr/bin/env bash
# GBP.dll under Wine against the phone emulator (a Linux program on a
# pseudo-terminal that COM4 of the Wine session stands for):
#   gbp_dll_end_to_end.sh <case> <wine-run> <gbp_dll_client.exe> <velmoran-phone-emulator>
# Cases:
#   transfer      Download and Upload as the program makes them: the phone's
#                 entry arrives byte for byte, the written one is in the
#                 emulator's store afterwards; the whole takes at most 1.5 s
#                 (some hundredths of a second as a rule; a read that waits
#                 out its deadline before returning makes it seconds); the
#                 port set to 8N1 at 115200 baud
#   no-phone      nothing behind COM4: InitGBPMode fails at once
#   silent-phone  a line where no phone answers: InitGBPMode fails within its
#                 time bound (defaults: about 1 s)
#   trace-file    GBP_TRACE naming a file: the trace lines are appended there
# Runs inside tests/windows/wine-session (VELMORAN_WINE_COM4, WINEPREFIX).
set -euo pipefail

case_name="$1"
wine_run="$2"
client="$3"
emulator="$4"

# shellcheck source=tests/windows/phone_on_com4.sh
source "$(dirname "$0")/phone_on_com4.sh"
trap cleanup_phone EXIT

run_client() {
  "$wine_run" "$client" "$@"
}

case "$case_name" in
  transfer)
    head -c 5565 /dev/urandom >"$work/phone.sec"
    head -c 5565 /dev/urandom >"$work/upload.sec"
    start_phone --sec "$work/phone.sec"
    run_client transfer "$(windows_path "$work/phone.sec")" "$(windows_path "$work/upload.sec")" \
      1500
    stop_phone
    if ! line_was_8n1; then
      echo "FAILED: the port was not set to 8N1 at 115200 baud" >&2
      exit 1
    fi
    if ! cmp "$work/store.sec" "$work/upload.sec"; then
      echo "FAILED: the phone's store is not what was uploaded" >&2
      exit 1
    fi
    echo "ok: the phone's store holds the uploaded entry"
    ;;
  no-phone)
    rm -f "$VELMORAN_WINE_COM4"
    run_client no-phone 2000
    ;;
  silent-phone)
    start_phone --mute
    GBP_TIMEOUT_MS='' GBP_RETRIES='' run_client no-phone 5000
    ;;
  trace-file)
    # A device named by GBP_COM4 that is not there, then the port itself
    # with the phone behind it; both runs append to the same file.
    trace="$work/trace.txt"
    missing="$(windows_path "$work/no-such-device")"
    GBP_COM4="$missing" GBP_TRACE="$(windows_path "$trace")" run_client no-phone 2000
    start_phone
    GBP_TRACE="$(windows_path "$trace")" run_client open-close
    stop_phone
    cat "$trace"
    for expected in "GBP: COM4 is $missing (from GBP_COM4)" \
      "GBP: cannot open $missing: " \
      'GBP: hint: there is no such port' \
      'GBP: InitGBPMode(4) = -5 (port error)' \
      'GBP: COM4 is \\.\COM4 (by default: no GBP_COM4)' \
      'GBP: opened \\.\COM4 at 115200 baud, 8N1' \
      'GBP: InitGBPMode(4) = 1 (ok)' \
      'GBP: EndGBPMode(): session closed'; do
      if ! grep -qF "$expected" "$trace"; then
        echo "FAILED: no line with: $expected" >&2
        exit 1
      fi
    done
    echo "ok: both runs appended their lines to the trace file"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
