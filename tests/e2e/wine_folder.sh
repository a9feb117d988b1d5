#!/usr/bin/env bash
# Velmoran's Wine folder made by Wine itself, in the background, while the
# Linux program's window is open on an X display of its own (run through
# tests/support/on_x_display.sh), with a phone library set up in the
# configuration folder:
#   wine_folder.sh <velmoran> <its preloaded test driver> <gbp_stand_in_host>
#       <velmoran-gbp-host.exe> <screenshot to write>
# First the program is closed while Wine makes the folder: it ends within a
# second, leaving no Wine program and no folder taken for made. Then it is
# started again, and a Download is clicked at once, which waits for the
# folder. What must hold:
# while Wine makes the folder no window but Velmoran's shows (Wine's own
# "being updated" box would be one), and the window's title says what it
# waits for (a screenshot taken meanwhile is written for a person to look
# at); the folder is one for Wine's 32-bit half; once the program has ended,
# no Wine program of that folder is left. The library is a file that passes
# the check but holds no code, so the host's start fails after the folder is
# made and the Download ends in its box; that is not this test's matter.
set -euo pipefail

program="$1"
driver="$2"
stand_in="$3"
host="$4"
shot="$5"

if [ -z "${DISPLAY:-}" ]; then
  echo "no X display: run through on_x_display.sh" >&2
  exit 1
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-wine-folder-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/gbp" "$work/home"
"$stand_in" --write-library "$work/config/gbp/GBP.DLL"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export VELMORAN_GBP_HOST="$host" GBP_TRACE=1
unset GBP_LIBRARY WINEPREFIX WINEARCH
wine="$XDG_DATA_HOME/velmoran/wine"

fail() {
  echo "FAILED: $*" >&2
  sed 's/^/  trace: /' "$work/trace.txt" >&2 || true
  exit 1
}

# Wine programs of a folder (a pattern of its path), by the folder in their
# environment.
wine_programs() {
  local p
  for p in /proc/[0-9]*; do
    if tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qxE "WINEPREFIX=$1" &&
      ! grep -q '^State:.*Z' "$p/status" 2>/dev/null; then
      echo "${p#/proc/} $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)"
    fi
  done
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# First the program is closed while Wine makes the folder: it ends within a
# second, and neither a Wine program nor a folder taken for made is left.
printf '%s\n' "wait for $XDG_DATA_HOME/velmoran/making" >"$work/script.txt"
LD_PRELOAD="$driver" VELMORAN_TEST_DRIVER_SCRIPT="$work/script.txt" \
  VELMORAN_TEST_DRIVER_LOG="$work/window.log" VELMORAN_TEST_DRIVER_TIMEOUT_MS=280000 \
  timeout 300 "$program" >/dev/null 2>"$work/trace.txt" &
pid=$!
until compgen -G "$wine.making-*/drive_c" >/dev/null || ! kill -0 "$pid" 2>/dev/null; do
  sleep 0.1
done
closed="$(now_ms)"
touch "$XDG_DATA_HOME/velmoran/making"
wait "$pid" || true
ms=$(($(now_ms) - closed))
# A second, with room for the driver's polling and a busy machine.
[ "$ms" -le 1500 ] || fail "closed while Wine made its folder, the program ended after $ms ms"
echo "ok: closed while Wine made its folder, the program ended $ms ms later"
left="$(wine_programs "${wine//./\\.}(\\.making-[0-9]+)?")"
[ -z "$left" ] || fail "Wine programs are left: $left"
[ ! -e "$wine" ] || fail "a half-made folder has the folder's name"
echo "ok: no Wine program and no folder taken for made are left"
rm -f "$XDG_DATA_HOME/velmoran/making"
leftover="$(compgen -G "$wine.making-*" || true)"

# Then, with a Download clicked at once, the program closes its window once
# the folder is made; the half-made folder of the run before is removed.
printf '%s\n' captions "click Download" "wait for $wine/.velmoran-prefix-made" "pause 500" \
  >"$work/script.txt"
# Started by itself, so that $! is its process, which names the folder it
# makes; the driver ends it after its time-out at the latest.
LD_PRELOAD="$driver" VELMORAN_TEST_DRIVER_SCRIPT="$work/script.txt" \
  VELMORAN_TEST_DRIVER_LOG="$work/window.log" VELMORAN_TEST_DRIVER_TIMEOUT_MS=280000 \
  "$program" >/dev/null 2>"$work/trace.txt" &
pid=$!
shot_taken=""
making_seen=""
while kill -0 "$pid" 2>/dev/null; do
  if [ -e "$wine.making-$pid" ]; then
    making_seen=1
    names=""
    for window in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
      names+="$(xdotool getwindowname "$window" 2>/dev/null || true)"$'\n'
    done
    # Kept only when the folder was still being made after the look: the
    # window's next caption (the host starting) follows the folder's rename.
    if [ -e "$wine.making-$pid" ]; then
      printf '%s' "$names" >>"$work/windows.txt"
    fi
    # A moment in, once Wine is at work.
    if [ -z "$shot_taken" ] && [ -e "$wine.making-$pid/drive_c" ]; then
      import -window root "$shot"
      shot_taken=1
    fi
  fi
  sleep 0.3
done
wait "$pid" || true
cat "$work/window.log"
[ -n "$making_seen" ] || fail "the folder was not made in the background"
if [ -n "$leftover" ] && [ -e "$leftover" ]; then
  fail "the half-made folder of the run before is still there: $leftover"
fi
echo "windows seen while Wine made the folder:"
sort "$work/windows.txt" | uniq -c
if grep -vxE 'Velmoran 1\.0|Initializing GBP mode \.\.\.|Preparing Wine for the phone library\.\.\.' \
  "$work/windows.txt"; then
  fail "a window other than Velmoran's showed while Wine made its folder"
fi
echo "ok: no window of Wine's showed while it made its folder"
grep -qxF 'Preparing Wine for the phone library...' "$work/windows.txt" ||
  fail "the window's title did not say that Wine was being prepared"
echo "ok: the window's title said that Wine was being prepared"
[ -n "$shot_taken" ] && echo "screenshot during the preparation: $shot"

grep -q '^#arch=win32$' "$wine/system.reg" || fail "the folder is not one for Wine's 32-bit half"
[ ! -e "$wine/drive_c/windows/syswow64" ] || fail "the folder has Wine's 64-bit half"
echo "ok: a folder for Wine's 32-bit half, $(du -sm "$wine" | cut -f1) MB"

for _ in $(seq 100); do
  [ -z "$(wine_programs "${wine//./\\.}")" ] && break
  sleep 0.1
done
left="$(wine_programs "${wine//./\\.}")"
[ -z "$left" ] || fail "Wine programs of the folder are left: $left"
echo "ok: no Wine program of the folder is left"
