# shellcheck shell=bash
# Sourced by the end-to-end tests under Wine: the phone emulator on a new
# pseudo-terminal that COM4 of the Wine session (VELMORAN_WINE_COM4) stands
# for, a scratch folder $work, and Linux paths as Wine shows them. The caller
# sets $emulator; cleanup_phone ends the phone and removes the folder and the
# link (the caller's exit trap runs it).

if [ -z "${VELMORAN_WINE_COM4:-}" ]; then
  echo "no Wine session: run through tests/windows/wine-session" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/velmoran-wine-test-XXXXXX")"
emulator_pid=""

cleanup_phone() {
  if [ -n "$emulator_pid" ]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
  fi
  rm -f "$VELMORAN_WINE_COM4"
  rm -rf "$work"
}

# A Linux path as Wine shows it (drive Z: is the Linux root).
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# shellcheck source=tests/windows/phone_emulator.sh
source "$(dirname "${BASH_SOURCE[0]}")/phone_emulator.sh"

# Starts the emulator with the given options, its store in $work/store.sec,
# the session's COM4 link pointing at it; waits until it is there.
start_phone() {
  start_phone_at "$VELMORAN_WINE_COM4" "$@"
  echo "phone emulator on $(head -n 1 "$work/emulator.out") as COM4"
}
