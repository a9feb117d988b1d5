#!/usr/bin/env bash
# The installer's phone library, as a user meets it under Wine:
#  - a file that is not there, a DLL without WriteNVMFile, a file that is no
#    DLL at all and a 64-bit DLL: silently, in both spellings of the option
#    (/GBPDLL="<file>" as a batch file passes it, "/GBPDLL=<file>" as Wine
#    and many shells quote an argument with a space), each stops the install
#    with status 2 and nothing installed; on the "Phone library" page (played
#    from outside by installer_user.exe), each is refused with a message that
#    says which check failed, the page stays, and a cancelled install leaves
#    nothing installed; the page has the header line every page has;
#  - the maker's library is taken in either spelling, and by a path relative
#    to the folder the installer was started in;
#  - an upgrade that names no library keeps one that is not ours: one whose
#    file has moved away since, one the user copied over it by hand, and one
#    the user put there with nothing chosen before, silently and on the page,
#    whose text says why it is kept only as far as that is true; the page's
#    check box, or /GBPDLL= with nothing after it, puts ours back;
#  - choosing the installed GBP.dll itself, on the page or silently (by
#    another spelling of its name), keeps it and finishes the install.
#   installer_library_test.sh <wine-run> <setup.exe> <our GBP.dll> <a maker's GBP.dll>
#                             <another maker's GBP.dll> <GBP.dll without WriteNVMFile>
#                             <installer_user.exe> [<64-bit GBP.dll>]
# Runs inside tests/windows/wine-session.
set -euo pipefail
wine_run="$1" installer="$2" ours="$3" maker="$4" by_hand="$5" incomplete="$6" user="$7"
x64="${8:-}"

source "$(dirname "$0")/checks.sh"
need_wine_session
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmoran'
libs="$WINEPREFIX/drive_c/users/Public/phone libs"
libs_windows='C:\users\Public\phone libs'
tools="$WINEPREFIX/drive_c/Phone tools"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-installer-XXXXXX")"
setup_pid=""
cleanup() {
  if [ -n "$setup_pid" ]; then
    kill "$setup_pid" 2>/dev/null || true
    wait "$setup_pid" 2>/dev/null || true
  fi
  rm -rf "$work" "$libs" "$tools" "$installed"
}
trap cleanup EXIT
nothing_installed() {
  test ! -e "$installed/velmoran.exe" && ! "$wine_run" reg query "$key" >/dev/null 2>&1
}
# The file the installer remembers the phone library was chosen from.
remembered() {
  "$wine_run" reg query "$key" /v PhoneLibrary 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *PhoneLibrary *REG_SZ *//p'
}
installed_is() {
  cmp -s "$1" "$installed/GBP.dll" && test -f "$installed/velmoran.exe"
}
# Runs the installer with its pages and plays the script (the lines given)
# on it; the log is printed.
play() {
  local name="$1"
  printf '%s\n' "${@:2}" >"$work/$name.txt"
  "$wine_run" "$installer" &
  setup_pid=$!
  VELMORAN_WINE_TIMEOUT=120 "$wine_run" "$user" "Z:${work//\//\\}\\$name.txt" \
    "Z:${work//\//\\}\\$name.log" || true
  for _ in $(seq 200); do
    kill -0 "$setup_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
  setup_pid=""
  tr -d '\r' <"$work/$name.log" >"$work/$name.out"
  sed "s/^/  $name: /" "$work/$name.out"
}
logged() {
  grep -qxF "$2" "$work/$1.out"
}
# The page's text, from a log of "texts".
page_says() {
  grep -q "^text	$2" "$work/$1.out"
}
not() { ! "$@"; }
to_the_page=("await : License Agreement" next "await : Installation Folder" next
  "await : Phone library")
to_the_end=(next "await : Completed" next)

mkdir -p "$libs" "$tools"
printf 'not a library\n' >"$libs/notes.dll"
cp "$incomplete" "$libs/incomplete.dll"
refused=("none.dll	is not there"
  "incomplete.dll	does not export WriteNVMFile"
  "notes.dll	is not a Windows DLL")
if [ -n "$x64" ]; then
  cp "$x64" "$libs/x64.dll"
  refused+=("x64.dll	is a 64-bit DLL: Velmoran needs a 32-bit (i386) one")
else
  echo "no 64-bit library given: that case is left out"
fi

# Silently, in both spellings: each refused file stops the install with
# status 2, nothing installed.
for entry in "${refused[@]}"; do
  file="${entry%%	*}"
  for spelling in 'the value quoted' 'the whole option quoted'; do
    status=0
    if [ "$spelling" = 'the value quoted' ]; then
      install_from_batch "$wine_run" "$installer" "/S /GBPDLL=\"$libs_windows\\$file\"" ||
        status=$?
    else
      "$wine_run" "$installer" /S "/GBPDLL=$libs_windows\\$file" || status=$?
    fi
    check "silently, $file with $spelling stops the install with status 2 (was $status)" \
      test "$status" -eq 2
    check "and installs nothing" nothing_installed
  done
done

# On the page: each refused file is named with the check it failed, and the
# page stays.
steps=("${to_the_page[@]}" texts)
for entry in "${refused[@]}"; do
  steps+=("type $libs_windows\\${entry%%	*}" next box "await : Phone library")
done
play page "${steps[@]}" cancel
check "the page has the header line the other pages have" \
  logged page "text	Choose the phone library Velmoran talks to the phone through."
hint="Choose the GBP.DLL of your phone's maker, a 32-bit Windows DLL, or leave the box empty to install Velmoran's own."
for entry in "${refused[@]}"; do
  file="${entry%%	*}"
  reason="${entry#*	}"
  check "on the page, $file: \"$reason\"" \
    logged page "box	The phone library $libs_windows\\$file $reason.||$hint"
done
check "the page stays after each refusal" \
  test "$(grep -c '^page	.*: Phone library$' "$work/page.out")" -eq $((${#refused[@]} + 1))
check "the script ran to its end" logged page "done"
check "the cancelled install installed nothing" nothing_installed

# The user's library, from "C:\Phone tools": the whole option quoted, and a
# path relative to the folder the installer starts in.
cp "$maker" "$tools/GBP.DLL"
status=0
"$wine_run" "$installer" /S '/GBPDLL=C:\Phone tools\GBP.DLL' || status=$?
check "the whole option quoted installs the maker's library (status $status)" installed_is "$maker"
uninstall_velmoran "$wine_run"
status=0
install_from_batch "$wine_run" "$installer" '/S /GBPDLL=GBP.DLL' 'C:\Phone tools' || status=$?
check "a relative path installs the maker's library (status $status)" installed_is "$maker"
check "and is remembered as a whole path ($(remembered))" \
  test "$(remembered)" = 'C:\Phone tools\GBP.DLL'
uninstall_velmoran "$wine_run"

# As one types it at a command prompt, the value quoted.
install_from_batch "$wine_run" "$installer" '/S /GBPDLL="C:\Phone tools\GBP.DLL"'
check "the maker's library is installed" installed_is "$maker"

# The user has copied another library over the installed one by hand: an
# upgrade keeps the user's, and the page says it is no copy of the file
# chosen last time (which is still there).
cp "$by_hand" "$installed/GBP.dll"
"$wine_run" "$installer" /S
check "silently, an upgrade keeps a library copied in by hand" installed_is "$by_hand"
play copied "${to_the_page[@]}" texts "${to_the_end[@]}"
check "the page says it is no copy of the file chosen last time" \
  page_says copied ".*is not Velmoran.s own, nor a copy of C:.Phone tools.GBP.DLL, the file chosen last time: it is kept\."
check "and not that the file is gone" not grep -q 'no longer there' "$work/copied.out"
check "with the box left empty, the upgrade keeps it" installed_is "$by_hand"
check "the file chosen last time is still remembered" test "$(remembered)" = 'C:\Phone tools\GBP.DLL'
play tick "${to_the_page[@]}" tick "${to_the_end[@]}"
check "the page's check box puts ours back" installed_is "$ours"

# Chosen again, then moved away: an upgrade keeps the installed one, and the
# page says where it came from has gone.
install_from_batch "$wine_run" "$installer" '/S /GBPDLL="C:\Phone tools\GBP.DLL"'
mv "$tools/GBP.DLL" "$tools/GBP-old.DLL"
"$wine_run" "$installer" /S
check "silently, an upgrade keeps the maker's library whose file has gone" installed_is "$maker"
play gone "${to_the_page[@]}" texts "${to_the_end[@]}"
check "the page says the installed library is kept, its file gone" \
  page_says gone ".*is not Velmoran.s own, and the file it was chosen from is no longer there: it is kept\."
check "with the box left empty, the upgrade keeps it" installed_is "$maker"
# And silently: /GBPDLL= with nothing after it puts ours back.
"$wine_run" "$installer" /S "/GBPDLL="
check "/GBPDLL= with nothing after it puts ours back" installed_is "$ours"

# A library the user put there by hand, with none chosen before: kept, and
# the page claims no file it came from.
cp "$by_hand" "$installed/GBP.dll"
"$wine_run" "$installer" /S
check "silently, an upgrade keeps a library put there by hand" installed_is "$by_hand"
play by-hand "${to_the_page[@]}" texts "${to_the_end[@]}"
check "the page says it is kept" \
  page_says by-hand ".*is not Velmoran.s own, nor one chosen in this installer: it is kept\."
check "and not that a file is gone" not grep -q 'no longer there' "$work/by-hand.out"
check "with the box left empty, the upgrade keeps it" installed_is "$by_hand"

# The installed GBP.dll itself chosen: kept, and the install finishes.
play itself "${to_the_page[@]}" 'type C:\Program Files (x86)\Velmoran\GBP.dll' next nobox \
  "await : Completed" next
check "on the page, choosing the installed library finishes the install" logged itself done
check "with no message" not grep -q '^box' "$work/itself.out"
check "and keeps the library" installed_is "$by_hand"
status=0
"$wine_run" "$installer" /S '/GBPDLL=c:/program files (x86)/Velmoran/../velmoran/gbp.DLL' ||
  status=$?
check "silently, choosing it by another spelling finishes with status 0 (was $status)" \
  test "$status" -eq 0
check "and keeps the library" installed_is "$by_hand"
uninstall_velmoran "$wine_run"
exit "$failed"
