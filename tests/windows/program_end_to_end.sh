#!/usr/bin/env bash
# velmoran.exe under Wine, played by velmoran_user.exe, against the phone
# emulator (a Linux program on a pseudo-terminal that COM4 of the Wine
# session stands for), and section files passed between the Windows and the
# Linux build:
#   program_end_to_end.sh <case> <wine-run> <velmoran.exe> <velmoran_user.exe>
#                         <another GBP.dll> <velmoran-phone-emulator>
#                         <sample 16-04.sec> [<Linux velmoran> <Linux test driver>
#                         [<Linux drag source>]]
# Cases:
#   transfer  Download shows the phone's three pictures as its entry holds
#             them; Save section writes that entry byte for byte; a section
#             file the Linux build saved loads, and Upload writes it to the
#             phone byte for byte; the Windows build's file loads in the
#             Linux build, which saves the same bytes (the Linux part only
#             when the Linux program and its test driver are given); each
#             transfer ends in its time, over a port set to 8N1 at 115200
#   window-manager  under a window manager (openbox), with Wine's windows
#             managed: each status of a Download is the X window's name, which
#             the window manager shows, while the transfer runs
#   no-phone  nothing behind COM4: Download shows the "Error" box
#   section-argument  velmoran.exe started with a section file, as Explorer's
#             "Open with" starts it (a name with spaces and letters beyond
#             ASCII): the window starts with the entry loaded, as Save section
#             shows byte for byte; a file that is not there, and two files,
#             give the error box over the window, with nothing loaded
#   drop-from-x11  a section file dragged from a Linux program (the tests'
#             own drag source, over XDND) and dropped on velmoran.exe's
#             window: Wine delivers it as WM_DROPFILES, and the entry is
#             loaded, as Save section shows byte for byte (needs the drag
#             source)
#   no-library     no GBP.dll beside velmoran.exe: it does not start (Wine
#                  ends it at once with an error status), no window shows
#   other-library  another GBP.dll with the same five exports beside it: the
#                  program starts and calls that one (its refusal to erase
#                  the entry shows in Upload's "Error" box)
#   stdcall-library, cdecl-library
#                  a library of that calling convention in place of ours
#                  (RecordingGbp.cpp, given as <another GBP.dll>): Download
#                  shows the entry it keeps, Upload calls the four functions
#                  in order with the program's arguments, and twenty
#                  transfers in a row leave the program alive and the entry
#                  and the program's buffer as they were
#   input-during-transfer
#                  a library that takes its time over each call (the
#                  recording one, given as <another GBP.dll>): an Upload and
#                  a Clear clicked while a Download waits on it are dropped
#                  when it ends; the library sees the Download's calls alone,
#                  the window shows its entry
#   overlong-read  a library whose read writes 9000 bytes, more than the
#                  entry: the program lives on and takes the entry's bytes
# Runs inside tests/windows/wine-session (VELMORAN_WINE_COM4, WINEPREFIX,
# DISPLAY).
set -euo pipefail

case_name="$1"
wine_run="$2"
program="$3"
user="$4"
other_library="$5"
emulator="$6"
sample="$7"
linux_program="${8:-}"
linux_driver="${9:-}"
drag_source="${10:-}"

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=tests/windows/phone_on_com4.sh
source "$here/phone_on_com4.sh"
program_pid=""
x_names_pid=""
wm_pid=""
cleanup() {
  for pid in "$program_pid" "$x_names_pid" "$wm_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  if [ -n "$wm_pid" ]; then
    # Back to Wine's own frames, as the session has them.
    "$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  fi
  cleanup_phone
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The phone with a sample entry, at the pace of a real line, and thinking
# before each answer as a real phone does, so each step of a transfer holds
# its status text long enough to be seen from outside the program, however
# busy the machine.
start_sample_phone() {
  start_phone --sec "$1" --baud 115200 --answer-delay 400
}

# Writes down the names the X server is given for the program's window, each
# as it is set (what a window manager shows in its title bar), in
# $work/x-names.txt; a script waits for it with "await".
start_x_names() {
  (
    id="$(timeout 60 xdotool search --sync --name '^Velmoran 1\.0$' | head -n 1)"
    exec xprop -spy -id "$id" WM_NAME >"$work/x-names.txt"
  ) &
  x_names_pid=$!
}
stop_x_names() {
  kill "$x_names_pid" 2>/dev/null || true
  wait "$x_names_pid" 2>/dev/null || true
  x_names_pid=""
}

# Runs velmoran.exe (with GBP.dll beside it, or the one given) and plays the
# script on it.
# The program's arguments, if any, are in program_args.
program_args=()
play_windows() {
  local script="$1" log="$2" library="${3:-$(dirname "$program")/GBP.dll}"
  mkdir -p "$work/program"
  cp "$program" "$work/program/"
  cp "$library" "$work/program/GBP.dll"
  # Replies come 150 ms late: the library waits well beyond that.
  GBP_TIMEOUT_MS=2000 "$wine_run" "$work/program/velmoran.exe" "${program_args[@]}" &
  program_pid=$!
  VELMORAN_WINE_TIMEOUT=120 "$wine_run" "$user" "$(windows_path "$script")" \
    "$(windows_path "$log")" || true
  for _ in $(seq 200); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    cat "$log" >&2
    fail "velmoran.exe did not end when its window was closed"
  fi
  wait "$program_pid" || fail "velmoran.exe ended with status $?"
  program_pid=""
  cat "$log"
  grep -q '^done$' "$log" || fail "the Windows run did not finish its script"
}

# Runs the Linux program with its preloaded driver on the script.
play_linux() {
  local script="$1" log="$2"
  QT_QPA_PLATFORM=offscreen LD_PRELOAD="$linux_driver" VELMORAN_TEST_DRIVER_SCRIPT="$script" \
    VELMORAN_TEST_DRIVER_LOG="$log" timeout 60 "$linux_program" >/dev/null 2>&1 ||
    fail "the Linux program failed"
  grep -q '^done' "$log" || { cat "$log" >&2; fail "the Linux run did not finish its script"; }
}

same_bytes() {
  cmp "$1" "$2" >&2 || fail "$3"
}

# The recording library in the phone's place (nothing behind COM4), its
# entry the sample, kept beside the program.
library_keeps_sample() {
  rm -f "$VELMORAN_WINE_COM4"
  mkdir -p "$work/program"
  cp "$sample" "$work/program/entry.sec"
}

# A script's first steps: Download, the window photographed (shown.bmp), and
# Save section (first.sec).
download_grab_save() {
  echo "click Download"
  echo "grab $(windows_path "$work/shown.bmp")"
  echo "choose $(windows_path "$work/first.sec")"
  echo "click Save section"
}

no_message_box() {
  if grep -q '^box' "$work/windows.log"; then
    fail "a message box came up"
  fi
}

shows_sample() {
  python3 "$here/check_shown_slots.py" "$sample" "$work/shown.bmp" ||
    fail "the window does not show the library's entry"
}

case "$case_name" in
  transfer)
    cp "$sample" "$work/phone.sec"
    # Another entry for the upload: slot 2's pictures rows shifted, markers kept.
    python3 - "$work/phone.sec" "$work/other.sec" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
slot = data[1863 + 3:3714]
data[1863 + 3:3714] = slot[24 * 11:] + slot[:24 * 11]
open(sys.argv[2], 'wb').write(data)
PY
    linux=0
    if [ -n "$linux_program" ] && [ -n "$linux_driver" ]; then
      linux=1
      printf 'choose %s\nclick Load section\nchoose %s\nclick Save section\n' \
        "$work/other.sec" "$work/linux.sec" >"$work/linux-a.txt"
      play_linux "$work/linux-a.txt" "$work/linux-a.log"
      same_bytes "$work/linux.sec" "$work/other.sec" "the Linux build did not save what it loaded"
    else
      echo "no Linux program given: the section file comes from the test itself"
      cp "$work/other.sec" "$work/linux.sec"
    fi

    start_sample_phone "$work/phone.sec"
    start_x_names
    cat >"$work/windows.txt" <<SCRIPT
await $(windows_path "$work/x-names.txt")
click Download
grab $(windows_path "$work/shown.bmp")
choose $(windows_path "$work/windows.sec")
click Save section
choose $(windows_path "$work/linux.sec")
click Load section
click Upload
close
SCRIPT
    play_windows "$work/windows.txt" "$work/windows.log"
    stop_phone
    stop_x_names
    line_was_8n1 || fail "the port was not set to 8N1 at 115200 baud"
    no_message_box
    [ "$(grep -c '^caption	Velmoran 1.0$' "$work/windows.log")" -eq 4 ] ||
      fail "the caption is not the standard one after every command"
    # Each transfer ends in its time: about 2 s each with the phone's replies
    # 150 ms late; a serial read that waits out its deadline before returning
    # makes it several times that.
    for button in Download Upload; do
      took="$(awk -F'\t' -v b="$button" '$1 == "took" && $2 == b { print $3 }' "$work/windows.log")"
      echo "$button took ${took:-?} ms"
      [ -n "$took" ] && [ "$took" -le 6000 ] || fail "$button took ${took:-?} ms (at most 6000)"
    done
    # The status texts showed while the transfers held the program's thread.
    for status in 'Initializing GBP mode ...' 'Reading NVM entry ...' 'Erasing NVM entry ...' \
      'Writing NVM entry ...' 'Closing GBP mode ...'; do
      grep -qxF "status	$status" "$work/windows.log" || fail "the caption never showed \"$status\""
      # Shown at once, with the thread held: painted in the title bar, and
      # given to the X server as the window's name.
      grep -qxF "painted	$status" "$work/windows.log" ||
        fail "the title bar never showed \"$status\" on the screen"
      grep -qF "= \"$status\"" "$work/x-names.txt" ||
        fail "the X window's name was never \"$status\""
    done
    python3 "$here/check_shown_slots.py" "$work/phone.sec" "$work/shown.bmp" ||
      fail "the window does not show the phone's pictures"
    same_bytes "$work/windows.sec" "$work/phone.sec" \
      "Save section did not write the downloaded entry byte for byte"
    same_bytes "$work/store.sec" "$work/linux.sec" \
      "Upload did not write the loaded section file byte for byte"
    echo "ok: Download showed the phone's pictures, Save section and Upload wrote the entries"

    if [ "$linux" -eq 1 ]; then
      printf 'choose %s\nclick Load section\nchoose %s\nclick Save section\n' \
        "$work/windows.sec" "$work/back.sec" >"$work/linux-b.txt"
      play_linux "$work/linux-b.txt" "$work/linux-b.log"
      same_bytes "$work/back.sec" "$work/windows.sec" \
        "the Linux build did not load the Windows build's section file byte for byte"
      echo "ok: section files pass between the Linux and the Windows build byte for byte"
    fi
    ;;
  window-manager)
    # Wine as it runs on a Linux desktop: the window managed by a window
    # manager (openbox; Wine's Managed setting on), whose title bar shows the
    # window's X name. Each status of a Download is that name while the
    # transfer holds the program's thread.
    if ! command -v openbox >/dev/null; then
      fail "no openbox (scripts/setup installs it)"
    fi
    "$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      sleep 0.05
    done
    cp "$sample" "$work/phone.sec"
    start_sample_phone "$work/phone.sec"
    start_x_names
    printf 'await %s\nclick Download\nclose\n' "$(windows_path "$work/x-names.txt")" \
      >"$work/windows.txt"
    play_windows "$work/windows.txt" "$work/windows.log"
    stop_phone
    stop_x_names
    cat "$work/x-names.txt"
    grep -q '^took	Download	' "$work/windows.log" || fail "Download was not clicked"
    for status in 'Initializing GBP mode ...' 'Reading NVM entry ...' 'Closing GBP mode ...'; do
      grep -qF "= \"$status\"" "$work/x-names.txt" ||
        fail "the window manager was never given \"$status\" as the window's name"
    done
    echo "ok: under a window manager the title showed each status of the transfer"
    ;;
  no-phone)
    rm -f "$VELMORAN_WINE_COM4"
    printf 'click Download\nclose\n' >"$work/windows.txt"
    play_windows "$work/windows.txt" "$work/windows.log"
    grep -qx 'box	Error	none	Unable to initialize GBP mode' "$work/windows.log" ||
      fail "no \"Error\" box without a phone"
    echo "ok: without a phone Download shows the Error box"
    ;;
  no-library)
    rm -f "$VELMORAN_WINE_COM4"
    mkdir -p "$work/program"
    cp "$program" "$work/program/"
    # Started from its own folder: Windows also looks for a DLL in the
    # current folder, and the test's has a GBP.dll.
    (cd "$work/program" && VELMORAN_WINE_TIMEOUT=30 exec "$wine_run" velmoran.exe) \
      >"$work/wine.out" 2>&1 &
    program_pid=$!
    # Watched until it ends: no window may show meanwhile.
    while kill -0 "$program_pid" 2>/dev/null; do
      if xdotool search --onlyvisible --name '^Velmoran' >/dev/null 2>&1; then
        fail "a window of velmoran.exe showed without GBP.dll"
      fi
      sleep 0.1
    done
    status=0
    wait "$program_pid" || status=$?
    program_pid=""
    cat "$work/wine.out"
    # 124 and 137 are the timeout's: the program would have been running.
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      fail "velmoran.exe without GBP.dll ended with status $status"
    fi
    echo "ok: without GBP.dll velmoran.exe does not start (status $status), no window showed"
    ;;
  other-library)
    rm -f "$VELMORAN_WINE_COM4"
    printf 'click Upload\nclose\n' >"$work/windows.txt"
    play_windows "$work/windows.txt" "$work/windows.log" "$other_library"
    grep -qx 'box	Error	none	Cannot clear old NVM entry' "$work/windows.log" ||
      fail "Upload did not go through the other GBP.dll"
    echo "ok: velmoran.exe starts with another GBP.dll and calls it"
    ;;
  stdcall-library | cdecl-library)
    library_keeps_sample
    {
      download_grab_save
      for _ in $(seq 10); do
        echo "click Upload"
        echo "click Download"
      done
      echo "choose $(windows_path "$work/last.sec")"
      echo "click Save section"
      echo "close"
    } >"$work/windows.txt"
    play_windows "$work/windows.txt" "$work/windows.log" "$other_library"
    no_message_box
    shows_sample
    same_bytes "$work/first.sec" "$sample" "Save section did not write the downloaded entry"
    same_bytes "$work/last.sec" "$sample" "after twenty transfers the program's buffer changed"
    same_bytes "$work/program/entry.sec" "$sample" "after ten uploads the library's entry changed"
    tr -d '\r' <"$work/program/calls.txt" >"$work/calls.txt"
    {
      printf 'InitGBPMode 4\nReadNVMFile 16 4 0\nEndGBPMode\n'
      for _ in $(seq 10); do
        printf 'InitGBPMode 4\nClearNVMFile 16 4\nWriteNVMFile 16 4 5565\nEndGBPMode\n'
        printf 'InitGBPMode 4\nReadNVMFile 16 4 0\nEndGBPMode\n'
      done
    } >"$work/expected-calls.txt"
    diff "$work/expected-calls.txt" "$work/calls.txt" >&2 ||
      fail "the library was not called as expected (expected < > called)"
    echo "ok: velmoran.exe works with a ${case_name%-library} GBP.dll in place of ours"
    ;;
  input-during-transfer)
    library_keeps_sample
    {
      echo "locate Upload"
      echo "locate Clear 1"
      echo "click Download"
      echo "grab $(windows_path "$work/shown.bmp")"
      echo "close"
    } >"$work/windows.txt"
    # The user clicks with the mouse, through the X server as on a Linux
    # desktop, while the Download waits on the library: Upload while it
    # reads, slot 1's Clear while it closes.
    # Each click counts only when the step it was meant for still showed
    # once it was given.
    (
      shown() { grep -qxF "status	$1" "$work/windows.log" 2>/dev/null; }
      click() {
        local x y
        for _ in $(seq 3000); do shown "$2" && break; sleep 0.01; done
        read -r x y < <(awk -F'\t' -v b="$1" '$1 == "where" && $2 == b { print $3, $4 }' \
          "$work/windows.log")
        xdotool mousemove "$x" "$y" click 1
        if shown "$3"; then
          echo "late	$1" >>"$work/clicks.txt"
        else
          echo "clicked	$1" >>"$work/clicks.txt"
        fi
      }
      click Upload 'Reading NVM entry ...' 'Closing GBP mode ...'
      click 'Clear 1' 'Closing GBP mode ...' 'Velmoran 1.0'
    ) &
    clicker_pid=$!
    export RECORDING_GBP_PAUSE_MS=1500
    play_windows "$work/windows.txt" "$work/windows.log" "$other_library"
    unset RECORDING_GBP_PAUSE_MS
    wait "$clicker_pid" || true
    cat "$work/clicks.txt"
    for button in Upload 'Clear 1'; do
      grep -qxF "clicked	$button" "$work/clicks.txt" 2>/dev/null ||
        fail "$button was not clicked while the Download ran (the machine too busy?)"
    done
    no_message_box
    tr -d '\r' <"$work/program/calls.txt" >"$work/calls.txt"
    printf 'InitGBPMode 4\nReadNVMFile 16 4 0\nEndGBPMode\n' >"$work/expected-calls.txt"
    diff "$work/expected-calls.txt" "$work/calls.txt" >&2 ||
      fail "clicks given during the Download were carried out after it (expected < > called)"
    same_bytes "$work/program/entry.sec" "$sample" "the library's entry changed"
    shows_sample
    echo "ok: clicks given while a transfer held the program were dropped when it ended"
    ;;
  overlong-read)
    library_keeps_sample
    {
      download_grab_save
      echo "click Download"
      echo "close"
    } >"$work/windows.txt"
    export RECORDING_GBP_READ_BYTES=9000
    play_windows "$work/windows.txt" "$work/windows.log" "$other_library"
    unset RECORDING_GBP_READ_BYTES
    no_message_box
    shows_sample
    same_bytes "$work/first.sec" "$sample" "Save section did not write the entry's 5565 bytes"
    echo "ok: a library that writes 9000 bytes leaves the program alive and its entry right"
    ;;
  section-argument)
    given="$work/Hintergründe vom Telefon.sec"
    cp "$sample" "$given"
    program_args=("$(windows_path "$given")")
    printf 'choose %s\nclick Save section\nclose\n' "$(windows_path "$work/saved.sec")" \
      >"$work/windows.txt"
    play_windows "$work/windows.txt" "$work/windows.log"
    no_message_box
    same_bytes "$work/saved.sec" "$sample" "the window did not start with the file given"
    for bad in missing two; do
      if [ "$bad" = missing ]; then
        program_args=("$(windows_path "$work/not there.sec")")
        # The box names the file it was given, as it was given.
        want="${program_args[0]}: File not found."
      else
        program_args=("$(windows_path "$given")" "$(windows_path "$given")")
        want='Velmoran opens one section file at a time; it was given 2 files.'
      fi
      rm -f "$work/saved.sec"
      play_windows "$work/windows.txt" "$work/$bad.log"
      # The box's caption and text; its icon is the error box's own, which
      # velmoran_user may not make out on a box up before it found the window.
      # (Through the environment: awk -v would read the path's backslashes
      # as escapes.)
      want="$want" awk -F'\t' '$1 == "box" && $2 == "Velmoran" && $4 == ENVIRON["want"] { found = 1 }
        END { exit !found }' "$work/$bad.log" || fail "$bad: no box \"$want\""
      cmp -s <(head -c 12 "$work/saved.sec") <(printf '\x24\x88\x8e\xad\x00\xe9\x00\x00\x01\x00\x00\x00') ||
        fail "$bad: the window did not keep its start-up entry"
    done
    echo "ok: velmoran.exe starts with the section file it is given"
    ;;
  drop-from-x11)
    [ -n "$drag_source" ] || fail "no drag source given"
    cp "$sample" "$work/dropped.sec"
    printf 'await %s\nchoose %s\nclick Save section\nclose\n' \
      "$(windows_path "$work/dropped.done")" "$(windows_path "$work/saved.sec")" >"$work/windows.txt"
    # Once the window is up: the file dropped on the middle of velmoran.exe's
    # X window, over XDND.
    (
      id="$(timeout 60 xdotool search --sync --name '^Velmoran 1\.0$' | head -n 1)"
      eval "$(xdotool getwindowgeometry --shell "$id")"
      status=0
      timeout 30 "$drag_source" "$id" $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) "$work/dropped.sec" \
        >"$work/source.out" 2>&1 || status=$?
      echo "the drag source ended with status $status" >>"$work/source.out"
      sleep 1
      echo done >"$work/dropped.done"
    ) &
    play_windows "$work/windows.txt" "$work/windows.log"
    no_message_box
    cat "$work/source.out"
    same_bytes "$work/saved.sec" "$sample" "the section file dropped from X11 was not loaded"
    echo "ok: a section file dropped from a Linux program reaches velmoran.exe"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
