#!/usr/bin/env bash
# The Windows benchmarks under Wine; scripts/bench runs it inside a Wine
# session (tests/windows/wine-session):
#   run.sh <folder> <phone emulator> <start-up runs> <transfer runs> [<bench_hosted_transfer>]
# <folder> holds what the target bench-windows built: bench_startup.exe,
# bench_bare_window.exe, bench_bare_window_dialogs.exe, bench_transfer.exe,
# bench_touchup.exe, velmoran.exe and GBP.dll.
#
# Start-up: bench_startup.exe starts velmoran.exe and the bare window in turn,
# and the bare window that imports the file dialogs, to show what they cost.
# Pictures: bench_picture_memory.exe opens each picture of the Linux
# benchmark's as the Picture dialog does, and shows it "As it is".
# Transfers: the phone emulator paces the line at 115200 baud on the
# pseudo-terminal that COM4 of the session stands for; bench_transfer.exe
# makes one Download or Upload per run, and the emulator's counts, asked for
# before and after each run, give the bytes it put on the line and the span
# from its first byte to its last. The line's limit is those bytes' time at
# 115200 8N1 (10 bits a byte); the ratios are the transfer's time (first call
# to the last one's return) and that span against it. Downloads and Uploads
# alternate; medians. Nothing fails on a figure (MISSED); a transfer that
# fails or brings wrong bytes ends the script with status 1.
#
# With <bench_hosted_transfer> (the Linux build's), the same GBP.dll is then
# named in libGBP.so's place and run by the library host under Wine: the
# Downloads and Uploads again, one host for all, against the same line limit
# (the bytes the transfers above put on the line); the host's start with
# Wine's server running; the first Download on a machine that never ran it
# (Velmoran's Wine folder made, then the host) against the way earlier
# versions made it, clicked right after the program's start and 15 s after
# it; and the host's start in that folder once made with no server running.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
folder="$1" emulator="$2" runs="$3" reps="$4" hosted="${5:-}"
wine_run="$here/../../tests/windows/wine-run"
baud=115200
size=5565

# The phone emulator on the session's COM4, a scratch folder $work, and
# windows_path: as the end-to-end tests have them.
# shellcheck source=tests/windows/phone_on_com4.sh
source "$here/../../tests/windows/phone_on_com4.sh"
trap cleanup_phone EXIT

echo "== start-up under Wine (32-bit velmoran.exe against a bare Win32 window with one button)"
"$wine_run" "$folder/bench_startup.exe" --runs "$runs" "$(windows_path "$folder/velmoran.exe")" \
  "$(windows_path "$folder/bench_bare_window.exe")" \
  "$(windows_path "$folder/bench_bare_window_dialogs.exe")"

echo
# Peak memory of big pictures, over the pictures the Linux benchmark made and
# kept (bench_open_picture --keep, in the folder VELMORAN_BENCH_PICTURES
# names): open-to-preview and "As it is", each in a process of its own,
# against the picture's 8-bit RGBA size (goal for "As it is": at most 1.5x).
pictures="${VELMORAN_BENCH_PICTURES:-}"
if [ -n "$pictures" ] && [ -f "$pictures/huge16.png" ]; then
  echo "== pictures under Wine: peak memory (MB, above the process before it) against the 8-bit RGBA size"
  echo "   (decoder: what the imaging component's decoder holds itself, the peak of a decode alone"
  echo "   at full size less the 8-bit pixels the program keeps)"
  printf '%-12s %8s %9s %8s %9s %7s %8s %7s\n' picture "file MB" "8-bit MB" open "as it is" /8-bit \
    decoder /8-bit
  for picture in big.jpg big.png huge.jpg huge16.png; do
    line="$picture"
    size=""
    for what in open as-it-is decode; do
      out="$("$wine_run" "$folder/bench_picture_memory.exe" "$what" \
        "$(windows_path "$pictures/$picture")" | tr -d '\r')"
      line="$line $(sed -n 's/^base_kb=//p' <<<"$out") $(sed -n 's/^peak_kb=//p' <<<"$out")"
      size="$(sed -n 's/^about=.*, \([0-9]*\) x \([0-9]*\) pixels$/\1 \2/p' <<<"$out")"
    done
    python3 -c '
import sys
name, b1, p1, b2, p2, b3, p3, w, h, size = sys.argv[1].split()
eight = int(w) * int(h) * 4 / 2**20
opened = (int(p1) - int(b1)) / 1024
as_it_is = (int(p2) - int(b2)) / 1024
decoder = (int(p3) - int(b3)) / 1024 - eight
ratio = as_it_is / eight
mark = "" if ratio <= 1.5 else "MISSED"
print(f"{name:<12} {int(size) / 2**20:8.0f} {eight:9.0f} {opened:8.0f} {as_it_is:9.0f} {ratio:6.2f}x "
      f"{decoder:8.0f} {decoder / eight:6.2f}x {mark}")
' "$line $size $(stat -c %s "$pictures/$picture")"
  done
else
  echo "== pictures under Wine skipped: no pictures of the Linux benchmark (VELMORAN_BENCH_PICTURES)"
fi

echo
echo "== Touch up under Wine: whole-slot fill, opening, a stroke at 10x"
"$wine_run" "$folder/bench_touchup.exe" --runs "$runs"

echo
echo "== transfers under Wine (GBP.dll on COM4, $baud baud)"
# The same entry every time: bytes of a fixed seed.
python3 -c "import random,sys; random.seed($size); sys.stdout.buffer.write(bytes(random.getrandbits(8) for _ in range($size)))" \
  >"$work/entry.sec"
start_phone --sec "$work/entry.sec" --baud "$baud" >/dev/null

# Asks the emulator for its counts and puts the line it answers with in
# $answer: "counts sent=N received=N corrupted=N span=S line=L".
asked=0
answer=""
counts() {
  asked=$((asked + 1))
  kill -USR1 "$emulator_pid"
  for _ in $(seq 200); do
    if [ "$(grep -c '^counts ' "$work/emulator.out")" -ge "$asked" ]; then
      answer="$(grep '^counts ' "$work/emulator.out" | sed -n "${asked}p")"
      return
    fi
    sleep 0.01
  done
  echo "the phone emulator gave no counts" >&2
  exit 1
}
field() { # field <name> <counts line>
  sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"
}

# One transfer: adds "<seconds> <bytes on the line> <span>" to $work/<kind>.
transfer() { # transfer download|upload <file>
  local before after seconds
  counts
  before="$answer"
  seconds="$("$wine_run" "$folder/bench_transfer.exe" "$1" "$(windows_path "$2")" | tr -d '\r' |
    sed -n 's/^seconds=//p' || true)"
  counts
  after="$answer"
  local bytes=$(($(field sent "$after") + $(field received "$after") - $(field sent "$before") - $(field received "$before")))
  if [ -z "$seconds" ]; then
    echo "the $1 failed" >&2
    exit 1
  fi
  echo "$seconds $bytes $(field span "$after")" >>"$work/$1"
}

status=0
: >"$work/download"
: >"$work/upload"
cp "$work/entry.sec" "$work/expected.sec"
for r in $(seq "$reps"); do
  transfer download "$work/got.sec"
  if ! cmp -s "$work/got.sec" "$work/expected.sec"; then
    echo "Download $r brought wrong bytes" >&2
    status=1
  fi
  # A changed byte each time, as a user's edit would be.
  python3 -c "import sys; d=bytearray(open(sys.argv[1],'rb').read()); d[12+$r]^=0xFF; open(sys.argv[1],'wb').write(d)" \
    "$work/expected.sec"
  transfer upload "$work/expected.sec"
  if ! cmp -s "$work/store.sec" "$work/expected.sec"; then
    echo "Upload $r left other bytes in the phone" >&2
    status=1
  fi
done

echo "line $baud baud, 8N1; payload $size bytes; $reps runs each (median), Downloads and Uploads alternating"
python3 - "$baud" "$size" "$work/download" "$work/upload" <<'PY'
import statistics
import sys

baud, size = int(sys.argv[1]), int(sys.argv[2])
payload = size * 10 / baud
for name, path in (("Download", sys.argv[3]), ("Upload", sys.argv[4])):
    runs = [tuple(float(x) for x in line.split()) for line in open(path)]
    seconds = statistics.median(r[0] for r in runs)
    wire = statistics.median(r[1] for r in runs)
    span = statistics.median(r[2] for r in runs)
    limit = wire * 10 / baud
    time_ratio, span_ratio = seconds / limit, span / limit
    print(f"{name:<8} {seconds:.3f} s against the line's {limit:.3f} s for its {wire:.0f} bytes:"
          f" time ratio {time_ratio:.3f} (target <= 1.10 {'met' if time_ratio <= 1.10 else 'MISSED'}),"
          f" wire time {span:.3f} s, ratio {span_ratio:.3f}"
          f" (target <= 1.03 {'met' if span_ratio <= 1.03 else 'MISSED'})")
    print(f"{'':<8} against the payload alone ({payload:.3f} s): {seconds / payload:.3f}x;"
          f" wire {wire:.0f} bytes, {wire / size:.3f}x the payload;"
          f" times {min(r[0] for r in runs):.3f}-{max(r[0] for r in runs):.3f} s")
PY

if [ -n "$hosted" ] && [ "$status" -eq 0 ]; then
  echo
  echo "== transfers through the library host (libGBP.so naming GBP.dll, under Wine, COM4)"
  mkdir -p "$work/data/velmoran"
  ln -s "$WINEPREFIX" "$work/data/velmoran/wine"
  export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"
  export GBP_LIBRARY="$folder/GBP.dll" GBP_COM4="$VELMORAN_WINE_COM4"
  cp "$work/store.sec" "$work/hosted-entry.sec"
  "$hosted" transfers "$work/hosted-entry.sec" "$reps" >"$work/hosted.txt" || status=1
  starts=()
  for _ in $(seq 5); do
    starts+=("$("$hosted" start | sed -n 's/^seconds=//p')")
  done
  python3 - "$baud" "$work/download" "$work/upload" "$work/hosted.txt" "${starts[@]}" <<'PY'
import statistics
import sys

baud = int(sys.argv[1])
hosted = [line.split() for line in open(sys.argv[4])]
for name, path in (("Download", sys.argv[2]), ("Upload", sys.argv[3])):
    wire = statistics.median(float(line.split()[1]) for line in open(path))
    limit = wire * 10 / baud
    times = [float(t) for kind, t in hosted if kind == name.lower()]
    seconds = statistics.median(times)
    ratio = seconds / limit
    print(f"{name:<8} {seconds:.3f} s against the line's {limit:.3f} s: {ratio:.3f}x"
          f" (target <= 1.10 {'met' if ratio <= 1.10 else 'MISSED'});"
          f" times {min(times):.3f}-{max(times):.3f} s, {len(times)} runs")
starts = [float(s) for s in sys.argv[5:]]
print(f"host start with Wine's server running: median {statistics.median(starts):.3f} s"
      f" ({min(starts):.3f}-{max(starts):.3f} s, {len(starts)} runs)")
PY
  # The first Download on a machine that never ran it: Velmoran's Wine folder
  # is made, then the host started. The reference is the way earlier versions
  # did it, alongside: a folder for both halves of Wine made by the first
  # InitGBPMode (wineboot as they ran it, then the host's start, timed here).
  # Then as the program does it now: a 32-bit folder, prepared in the
  # background from the window's start, the first InitGBPMode given right
  # after the start and 15 s after it.
  fresh="$work/data/velmoran/wine"
  rm "$fresh"
  reference_start="$(date +%s.%N)"
  env WINEPREFIX="$fresh" WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d" DISPLAY= \
    timeout 300 wine wineboot --init >/dev/null 2>&1 || true
  WINEPREFIX="$fresh" timeout 60 wineserver -k 2>/dev/null || true
  WINEPREFIX="$fresh" timeout 60 wineserver -w 2>/dev/null || true
  reference_made="$(python3 -c "import sys,time; print(f'{time.time() - float(sys.argv[1]):.3f}')" "$reference_start")"
  reference_disk="$(du -sm "$fresh" | cut -f1)"
  # The host's start in it, through a link, which the program takes as it
  # is (a folder of its own for both halves it would replace).
  mv "$fresh" "$work/reference-wine"
  ln -s "$work/reference-wine" "$fresh"
  reference_host="$("$hosted" start | sed -n 's/^seconds=//p')" || true
  WINEPREFIX="$work/reference-wine" timeout 60 wineserver -k 2>/dev/null || true
  WINEPREFIX="$work/reference-wine" timeout 60 wineserver -w 2>/dev/null || true
  rm -rf "$fresh" "$work/reference-wine"
  new_first=()
  for open_seconds in 0 15; do
    first="$(GBP_TRACE=1 "$hosted" prepared "$open_seconds" 2>"$work/first.trace" |
      sed -n 's/^seconds=//p')" || true
    new_first+=("${first:-nan}")
    new_disk="$(du -sm "$fresh" 2>/dev/null | cut -f1)"
    made="$(sed -n 's/.*Wine.s folder .* made in \([0-9]*\) ms/\1/p' "$work/first.trace")"
    WINEPREFIX="$fresh" timeout 60 wineserver -k 2>/dev/null || true
    WINEPREFIX="$fresh" timeout 60 wineserver -w 2>/dev/null || true
    if [ "$open_seconds" = 15 ]; then
      cold="$("$hosted" start | sed -n 's/^seconds=//p')" || true
      WINEPREFIX="$fresh" timeout 60 wineserver -k 2>/dev/null || true
      WINEPREFIX="$fresh" timeout 60 wineserver -w 2>/dev/null || true
    fi
    rm -rf "$fresh"
  done
  python3 - "$reference_made" "${reference_host:-nan}" "$reference_disk" "${new_first[@]}" \
    "${new_disk:-nan}" "${made:-nan}" <<'PY'
import sys

made, host, disk, right_after, after_15, new_disk, new_made = (float(v) for v in sys.argv[1:8])
reference = made + host
print(f"first Download, reference (earlier versions: a folder for both halves of Wine made by"
      f" the first InitGBPMode, then the host): {reference:.2f} s"
      f" ({made:.2f} s the folder, {host:.2f} s the host), {disk:.0f} MB")
print(f"folder for the 32-bit half alone, made in the background: {new_made / 1000:.2f} s,"
      f" {new_disk:.0f} MB: {new_disk / disk:.2f}x the disk"
      f" (target <= 0.5 {'met' if new_disk / disk <= 0.5 else 'MISSED'})")
print(f"first Download clicked right after the start: {right_after:.2f} s,"
      f" {right_after / reference:.2f}x the reference")
ratio = after_15 / reference
print(f"first Download clicked 15 s after the start: {after_15:.2f} s,"
      f" {ratio:.2f}x the reference (target <= 0.5 {'met' if ratio <= 0.5 else 'MISSED'})")
PY
  echo "host start in that folder with no Wine server running: ${cold:-?} s"
  rm -rf "$fresh"
fi
exit "$status"
