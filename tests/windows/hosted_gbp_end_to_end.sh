#!/usr/bin/env bash
# The Linux libGBP.so with a Windows phone library named in its place, run
# under Wine through the library host, against the phone emulator (a Linux
# program on a pseudo-terminal that the Linux library's COM3 names):
#   hosted_gbp_end_to_end.sh <case> <hosted_gbp_client> <velmoran-gbp-host.exe>
#       <velmoran-phone-emulator> <GBP.dll> <stdcall GBP.dll> <cdecl GBP.dll>
#       <GBP.dll without WriteNVMFile> <64-bit GBP.dll or "">
#       [<velmoran (Linux)> <its preloaded test driver> <16-04.sec with pictures>]
# Cases (the library named; what must hold):
#   ours          our GBP.dll, GBP_LIBRARY, the host found beside libGBP.so
#                 when the Linux build made one: Download and Upload byte for
#                 byte against the emulator; the emulator's line set to 8N1
#   many          our GBP.dll: 10 transfers in a row, one host start (each
#                 reads what the one before wrote)
#   stdcall, cdecl  the recording library: the calls and arguments it saw,
#                 in order; the uploaded entry is what it keeps
#   config-folder the recording library as a link GBP.DLL in the per-user
#                 folder, no GBP_LIBRARY
#   crash         the recording library crashing in ReadNVMFile: the read
#                 fails, the trace says so, the next InitGBPMode starts a new host
#   hang          ReadNVMFile never returns: it fails at the time limit
#   64-bit, missing-export, missing-file, no-wine
#                 InitGBPMode fails before Wine starts, the trace says why
#   wine-without-32-bit  a wine on the PATH that cannot run 32-bit programs
#                 (Debian's without wine32): the host ends before it is ready,
#                 the trace says so with Wine's words and the hint
#   new-folder-fails  the same wine, and Velmoran's Wine folder not made
#                 yet: making it fails, the trace says so
#   window-download  the Linux program's window, played by its test driver,
#                 with our GBP.dll named: Download, then Save section holds
#                 the phone's entry byte for byte
#   window-failure   the same with the library without WriteNVMFile: the
#                 window's box "Unable to initialize GBP mode"
# The window cases use COM4, the program's first choice, and give the Wine
# session's COM4 link back afterwards.
# Every case: the host is gone once the client has ended.
# Runs inside tests/windows/wine-session (WINEPREFIX: Velmoran's Wine folder
# is made a link to the session's prefix, so no case waits for a new one).
set -euo pipefail

case_name="$1"
client="$2"
host="$3"
emulator="$4"
ours="$5"
stdcall="$6"
cdecl="$7"
incomplete="$8"
library_64="${9:-}"
linux_program="${10:-}"
linux_driver="${11:-}"
sample="${12:-}"

if [ -z "${WINEPREFIX:-}" ]; then
  echo "no Wine session: run through tests/windows/wine-session" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-hosted-XXXXXX")"
emulator_pid=""
cleanup() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX/dosdevices/com3"
  if [ -n "${VELMORAN_WINE_COM4:-}" ]; then
    ln -sfn "$VELMORAN_WINE_COM4" "$WINEPREFIX/dosdevices/com4"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/data/velmoran" "$work/config"
ln -s "$WINEPREFIX" "$work/data/velmoran/wine"
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
export GBP_COM3="$work/phone" GBP_TRACE=1 VELMORAN_GBP_HOST="$host"
unset GBP_LIBRARY

# shellcheck source=tests/windows/phone_emulator.sh
source "$(dirname "$0")/phone_emulator.sh"
# The phone emulator behind $work/phone, keeping its store in $work/store.sec.
start_phone() { start_phone_at "$work/phone" "$@"; }

# A copy of a library in a folder of its own (the recording library keeps
# its entry and its list of calls beside it).
library_copy() {
  mkdir -p "$work/$2"
  cp "$1" "$work/$2/GBP.dll"
  echo "$work/$2/GBP.dll"
}

# Runs the client, its trace in $work/trace.txt; fails the test when it
# fails, or when it has not ended within client_bound seconds (90 unless
# told), by this script's own bound rather than the test runner's.
run_client() {
  local status=0 bound="${client_bound:-90}"
  timeout -k 5 "$bound" env PATH="${client_path:-$PATH}" "$client" "$@" >"$work/client.out" \
    2>"$work/trace.txt" || status=$?
  cat "$work/client.out"
  sed 's/^/  trace: /' "$work/trace.txt"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "FAILED: hosted_gbp_client $* did not end within $bound s" >&2
    exit 1
  fi
  if [ "$status" -ne 0 ]; then
    echo "FAILED: hosted_gbp_client $* exited with $status" >&2
    exit 1
  fi
  # The host ends with the program that started it.
  local children pid
  children="$(sed -n 's/^children://p' "$work/client.out")"
  for pid in $children; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      echo "FAILED: process $pid of the client outlived it" >&2
      exit 1
    fi
  done
}

expect_trace() {
  local line
  for line in "$@"; do
    if ! grep -qF -- "$line" "$work/trace.txt"; then
      echo "FAILED: no trace line with: $line" >&2
      exit 1
    fi
  done
  echo "ok: the trace says what happened"
}

host_starts() {
  grep -c 'ready under Wine' "$work/trace.txt" || true
}

# The recording library's calls, as it wrote them down, against a list.
expect_calls() {
  local got
  got="$(tr -d '\r' <"$(dirname "$1")/calls.txt")"
  shift
  local want
  want="$(printf '%s\n' "$@")"
  if [ "$got" != "$want" ]; then
    echo "FAILED: the library saw these calls:" >&2
    echo "$got" >&2
    echo "expected:" >&2
    echo "$want" >&2
    exit 1
  fi
  echo "ok: the library saw the calls in order with their arguments"
}

head -c 5565 /dev/urandom >"$work/phone.sec"
head -c 5565 /dev/urandom >"$work/upload.sec"

case "$case_name" in
  ours | many)
    times=1
    if [ "$case_name" = many ]; then
      times=10
    fi
    # The host the Linux build made beside libGBP.so, when it made one.
    beside="$(dirname "$(readlink -f "$(ldd "$client" | sed -n 's/.*libGBP.so.* => \(.*\) (.*/\1/p')")")"
    if [ "$case_name" = ours ] && [ -f "$beside/velmoran-gbp-host.exe" ]; then
      unset VELMORAN_GBP_HOST
      echo "the host beside libGBP.so: $beside/velmoran-gbp-host.exe"
    fi
    GBP_LIBRARY="$(library_copy "$ours" ours)"
    export GBP_LIBRARY
    start_phone --sec "$work/phone.sec"
    run_client transfer 3 "$work/phone.sec" "$work/upload.sec" "$times"
    stop_phone
    cmp "$work/store.sec" "$work/upload.sec"
    echo "ok: the phone's store holds the uploaded entry"
    line_was_8n1 || {
      echo "FAILED: the line was not set to 115200/8N1" >&2
      exit 1
    }
    expect_trace "COM3 is $work/phone (from GBP_COM3), for Wine $XDG_DATA_HOME/velmoran/wine/dosdevices/com3"
    starts="$(host_starts)"
    [ "$starts" = 1 ] || {
      echo "FAILED: the host started $starts times" >&2
      exit 1
    }
    echo "ok: $times transfers with one host"
    ;;
  stdcall | cdecl)
    library="$(library_copy "${!case_name}" "$case_name")"
    cp "$work/phone.sec" "$(dirname "$library")/entry.sec"
    GBP_LIBRARY="$library" run_client transfer 3 "$work/phone.sec" "$work/upload.sec" 1
    cmp "$(dirname "$library")/entry.sec" "$work/upload.sec"
    expect_calls "$library" "InitGBPMode 3" "ReadNVMFile 16 4 0" "ClearNVMFile 16 4" \
      "WriteNVMFile 16 4 5565" "EndGBPMode"
    ;;
  config-folder)
    library="$(library_copy "$stdcall" stdcall)"
    mkdir -p "$XDG_CONFIG_HOME/gbp"
    ln -s "$library" "$XDG_CONFIG_HOME/gbp/GBP.DLL"
    run_client open-close 5
    expect_trace "phone library $XDG_CONFIG_HOME/gbp/GBP.DLL named"
    # Wine loads it by the link's name: its list lies beside the link.
    expect_calls "$XDG_CONFIG_HOME/gbp/GBP.DLL" "InitGBPMode 5" "EndGBPMode"
    ;;
  crash)
    library="$(library_copy "$stdcall" stdcall)"
    cp "$work/phone.sec" "$(dirname "$library")/entry.sec"
    GBP_LIBRARY="$library" RECORDING_GBP_CRASH=ReadNVMFile run_client read-fails 3
    expect_trace "the library host ended in the middle of ReadNVMFile" \
      "the phone library crashed in ReadNVMFile (exception 0xC0000005"
    [ "$(host_starts)" = 2 ] || {
      echo "FAILED: no new host after the crash" >&2
      exit 1
    }
    ;;
  hang)
    library="$(library_copy "$stdcall" stdcall)"
    cp "$work/phone.sec" "$(dirname "$library")/entry.sec"
    # The call's limit is 1.5 s; the client (a new host's start and two more
    # calls) has 30 s before this test calls it hung.
    GBP_LIBRARY="$library" RECORDING_GBP_HANG=ReadNVMFile GBP_HOST_TIMEOUT_MS=1500 client_bound=30 \
      run_client read-fails 3
    expect_trace "the phone library did not return from ReadNVMFile within 1500 ms" \
      "the library host was ended"
    ;;
  64-bit)
    if [ -z "$library_64" ]; then
      echo "no 64-bit library was built (no x86_64 MinGW-w64 compiler): nothing to test"
      exit 0
    fi
    library="$(library_copy "$library_64" x64)"
    GBP_LIBRARY="$library" run_client init-fails 3
    expect_trace "The phone library $library is a 64-bit DLL" "InitGBPMode(3) = -5"
    ;;
  missing-export)
    library="$(library_copy "$incomplete" incomplete)"
    GBP_LIBRARY="$library" run_client init-fails 3
    expect_trace "The phone library $library does not export WriteNVMFile"
    ;;
  missing-file)
    GBP_LIBRARY="$work/nowhere/GBP.DLL" run_client init-fails 3
    expect_trace "The phone library $work/nowhere/GBP.DLL cannot be used: No such file or directory"
    ;;
  no-wine)
    library="$(library_copy "$ours" ours)"
    # The client's PATH has no Wine on it.
    mkdir -p "$work/bin"
    GBP_LIBRARY="$library" client_path="$work/bin" run_client init-fails 3
    expect_trace "Wine is not installed (no wine on the PATH)" "hint: "
    ;;
  wine-without-32-bit | new-folder-fails)
    library="$(library_copy "$ours" ours)"
    mkdir -p "$work/bin"
    cat >"$work/bin/wine" <<'WINE'
#!/bin/sh
echo "it looks like wine32 is missing, you should install it." >&2
exit 53
WINE
    chmod +x "$work/bin/wine"
    if [ "$case_name" = new-folder-fails ]; then
      export XDG_DATA_HOME="$work/new-data"
    fi
    GBP_LIBRARY="$library" client_path="$work/bin:$PATH" run_client init-fails 3
    if [ "$case_name" = new-folder-fails ]; then
      expect_trace "Wine could not make its folder $work/new-data/velmoran/wine (exit status 53 (0x35)): it looks like wine32 is missing"
    else
      expect_trace "the library host ended in the middle of its start (exit status 53 (0x35); it said: it looks like wine32 is missing"
    fi
    expect_trace "hint: Windows phone libraries are 32-bit: Wine's 32-bit half must be installed"
    ;;
  window-download | window-failure)
    if [ -z "$linux_program" ] || [ -z "$linux_driver" ] || [ -z "$sample" ]; then
      echo "no Linux program, test driver and sample entry given: nothing to test"
      exit 0
    fi
    # An entry whose pictures the window keeps as they are.
    cp "$sample" "$work/phone.sec"
    if [ "$case_name" = window-download ]; then
      GBP_LIBRARY="$(library_copy "$ours" ours)"
    else
      GBP_LIBRARY="$(library_copy "$incomplete" incomplete)"
    fi
    export GBP_LIBRARY
    export GBP_COM4="$work/phone"
    start_phone --sec "$work/phone.sec"
    printf 'click Download\nchoose %s\nclick Save section\n' "$work/saved.sec" >"$work/script.txt"
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="$linux_driver" VELMORAN_TEST_DRIVER_SCRIPT="$work/script.txt" \
      VELMORAN_TEST_DRIVER_LOG="$work/window.log" timeout 90 "$linux_program" \
      >/dev/null 2>"$work/trace.txt" || true
    stop_phone
    cat "$work/window.log"
    sed 's/^/  trace: /' "$work/trace.txt"
    grep -q '^done' "$work/window.log" || {
      echo "FAILED: the program did not finish its script" >&2
      exit 1
    }
    if [ "$case_name" = window-download ]; then
      if grep -q '^box' "$work/window.log"; then
        echo "FAILED: a message box came up" >&2
        exit 1
      fi
      cmp "$work/saved.sec" "$work/phone.sec"
      echo "ok: the window downloaded the phone's entry through the hosted library"
    else
      grep -qP '^box\t.*\tUnable to initialize GBP mode$' "$work/window.log" || {
        echo "FAILED: no box \"Unable to initialize GBP mode\"" >&2
        exit 1
      }
      expect_trace "does not export WriteNVMFile"
      echo "ok: the window says it could not initialize GBP mode"
    fi
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
if grep -q 'ready under Wine' "$work/trace.txt"; then
  echo "ok: the host ended with the client"
fi
