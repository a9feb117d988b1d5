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

# Starts the emulator with the given options, its store in $work/store.sec,
# the session's COM4 link pointing at it; waits until it is there.
start_phone() {
  "$emulator" --store "$work/store.sec" --link "$VELMORAN_WINE_COM4" "$@" \
    >"$work/emulator.out" 2>"$work/emulator.err" &
  emulator_pid=$!
  for _ in $(seq 100); do
    if [ -s "$work/emulator.out" ] && [ -L "$VELMORAN_WINE_COM4" ]; then
      echo "phone emulator on $(head -n 1 "$work/emulator.out") as COM4"
      return
    fi
    sleep 0.05
  done
  echo "the phone emulator did not start:" >&2
  cat "$work/emulator.err" >&2
  exit 1
}

# Ends the emulator, which writes its store as it goes.
stop_phone() {
  kill -TERM "$emulator_pid"
  wait "$emulator_pid" || true
  emulator_pid=""
}

# After stop_phone: whether the line settings the program had set while its
# bytes came were 8N1 at 115200 baud, each time (the emulator reads them from
# the terminal: Wine's port passes bytes under any settings, a real one does
# not).
line_was_8n1() {
  local settings
  settings="$(sed -n 's/^counts .* line=//p' "$work/emulator.out" | tail -n 1)"
  echo "the line was set to: ${settings:-?}"
  [ "$settings" = "115200/8N1" ]
}
