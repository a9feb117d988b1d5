#!/usr/bin/env bash
# The Linux program with a Windows phone library set up, made ready while the
# window is open, with stand-ins for Wine (a script: "wine wineboot" makes a
# folder after WINEBOOT_SECONDS, any other program runs as it is) and for the
# library host (gbp_stand_in_host, which speaks the host's pipe protocol):
#   library_preparation.sh <velmoran> <its preloaded test driver>
#       <gbp_stand_in_host> <16-04.sec with pictures>
# What must hold, in turn:
#   1. no library set up: nothing of Wine is started;
#   2. closed while Wine's folder is made in the background: the program ends
#      within a second, no process of Wine's is left, no folder is taken for
#      made;
#   3. the next start makes the folder whole; a Download given at once waits
#      for it, the caption saying so, and succeeds;
#   4. closed while a Download waits for the folder: the program ends within
#      a second without a box, no process of Wine's is left;
#   5. at its end the program ends the Wine programs of its own folder
#      (wineserver -k), never those of a folder it was given as a link.
set -euo pipefail

program="$1"
driver="$2"
stand_in="$3"
sample="$4"

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-preparation-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/config" "$work/home"
cat >"$work/bin/wine" <<WINE
#!/bin/sh
if [ "\$1" = wineboot ]; then
  echo \$\$ >>"$work/wineboot.pids"
  sleep "\${WINEBOOT_SECONDS:-0}"
  mkdir -p "\$WINEPREFIX/drive_c" && printf '#arch=%s\n' "\$WINEARCH" >"\$WINEPREFIX/system.reg"
  exit \$?
fi
exec "\$@"
WINE
printf '#!/bin/sh\necho "$WINEPREFIX $*" >>"%s/wineserver.log"\n' "$work" >"$work/bin/wineserver"
chmod +x "$work/bin/wine" "$work/bin/wineserver"
"$stand_in" --write-library "$work/GBP.DLL"
cp "$sample" "$work/phone.sec"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export PATH="$work/bin:$PATH" VELMORAN_GBP_HOST="$stand_in" STAND_IN_HOST_ENTRY="$work/phone.sec"
export QT_QPA_PLATFORM=offscreen GBP_TRACE=1
unset GBP_LIBRARY

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Runs the program with a script; notes in $work/ended_ms how long after the
# driver's "closing" or "done" the program had ended.
run() {
  local name="$1"
  shift
  printf '%s\n' "$@" >"$work/script.txt"
  : >"$work/window.log"
  LD_PRELOAD="$driver" VELMORAN_TEST_DRIVER_SCRIPT="$work/script.txt" \
    VELMORAN_TEST_DRIVER_LOG="$work/window.log" timeout 60 "$program" \
    >/dev/null 2>"$work/$name.trace" &
  local pid=$! closed=""
  while kill -0 "$pid" 2>/dev/null; do
    if [ -z "$closed" ] && grep -qE '^(closing|done)' "$work/window.log"; then
      closed="$(now_ms)"
    fi
    sleep 0.02
  done
  wait "$pid" || true
  echo $(($(now_ms) - ${closed:-0})) >"$work/ended_ms"
  sed "s/^/  $name: /" "$work/window.log"
}

fail() {
  echo "FAILED: $*" >&2
  sed 's/^/  trace: /' "$work"/*.trace >&2 || true
  exit 1
}

# No process of any wineboot the stand-in ran, nor of what it started, is left
# (a zombie left to a reaper is gone).
no_wine_left() {
  local pid
  for pid in $(cat "$work/wineboot.pids" 2>/dev/null); do
    if ps -o stat= -g "$pid" 2>/dev/null | grep -qv '^Z'; then
      fail "$1: processes of wineboot ($pid) are left: $(ps -o pid=,stat=,args= -g "$pid")"
    fi
  done
}

ended_within_a_second() {
  local ms
  ms="$(cat "$work/ended_ms")"
  [ "$ms" -le 1000 ] || fail "$1: the program ended $ms ms after its window was closed"
  echo "ok: $1: the program ended $ms ms after its window was closed"
}

# 1. No library set up.
run none "pause 1500"
[ ! -e "$work/wineboot.pids" ] && [ ! -e "$work/data" ] ||
  fail "Wine was started with no library set up"
echo "ok: no library set up, nothing of Wine started"

# The library set up as a user does it: the file in the configuration folder.
mkdir -p "$work/config/gbp"
cp "$work/GBP.DLL" "$work/config/gbp/GBP.DLL"

# 2. Closed while the folder is made in the background.
WINEBOOT_SECONDS=30 run closed "pause 1500"
[ -s "$work/wineboot.pids" ] || fail "the folder was not being made in the background"
ended_within_a_second "closed during the preparation"
no_wine_left "closed during the preparation"
[ ! -e "$work/data/velmoran/wine" ] || fail "a half-made folder has the folder's name"
echo "ok: no Wine process left, no folder taken for made"

# 3. The next start: a Download as soon as the window is on screen (the
# preparation starts once its first frame is) waits for what is left, and
# succeeds.
WINEBOOT_SECONDS=2 run download captions "pause 300" "click Download" "choose $work/saved.sec" \
  "click Save section"
grep -q '^done' "$work/window.log" || fail "the program did not finish its script"
! grep -q '^box' "$work/window.log" || fail "a box came up"
cmp "$work/saved.sec" "$work/phone.sec" || fail "the saved section is not the phone's entry"
grep -qxP 'caption\tPreparing Wine for the phone library\.\.\.' "$work/window.log" ||
  fail "the caption did not say that Wine was being prepared"
grep -q '^#arch=win32$' "$work/data/velmoran/wine/system.reg" || fail "no 32-bit folder"
[ "$(find "$work/data/velmoran" -mindepth 1 -maxdepth 1 | wc -l)" = 1 ] ||
  fail "something was left beside the folder: $(ls "$work/data/velmoran")"
grep -q 'prepared in the background: library host' "$work/download.trace" ||
  fail "the host was not started in the background"
[ "$(wc -l <"$work/wineboot.pids")" = 2 ] || fail "wineboot ran $(wc -l <"$work/wineboot.pids") times in all"
echo "ok: the Download waited for the preparation and read the phone's entry"
grep -qxF "$work/data/velmoran/wine -k" "$work/wineserver.log" ||
  fail "the Wine programs of the folder were not ended with the program"
echo "ok: the Wine programs of its own folder were ended with the program"

# 4. Closed while a Download waits (a folder not made yet).
rm -rf "$work/data"
WINEBOOT_SECONDS=30 run waiting "close in 1500" "click Download"
grep -q '^closing' "$work/window.log" || fail "the window was not closed"
! grep -q '^box' "$work/window.log" || fail "a box came up"
ended_within_a_second "closed while a Download waited"
no_wine_left "closed while a Download waited"
[ ! -e "$work/data/velmoran/wine" ] || fail "a half-made folder has the folder's name"
echo "ok: closed while a Download waited, no Wine process left"

# 5. A folder given as a link is someone else's to run.
rm -rf "$work/data" "$work/wineserver.log"
mkdir -p "$work/elsewhere/drive_c" "$work/data/velmoran"
ln -s "$work/elsewhere" "$work/data/velmoran/wine"
run linked "click Download" "choose $work/saved-linked.sec" "click Save section"
cmp "$work/saved-linked.sec" "$work/phone.sec" || fail "the Download through a linked folder failed"
if grep -F -e "$work/data/velmoran/wine" -e "$work/elsewhere" "$work/wineserver.log" 2>/dev/null; then
  fail "the Wine programs of a linked folder were ended"
fi
echo "ok: a linked folder is used as it is, its Wine programs left to their own"
