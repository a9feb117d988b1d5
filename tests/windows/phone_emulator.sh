# shellcheck shell=bash
# Sourced by the tests under Wine that talk to the phone emulator: the caller
# sets $emulator (velmoran-phone-emulator) and $work (a scratch folder) and
# keeps $emulator_pid, which its cleanup ends when it is not empty.
#   start_phone_at <link> [options]  starts the emulator with the options, its
#                          store in $work/store.sec, its pseudo-terminal named
#                          by <link>; waits until both are there
#   stop_phone             ends it (it writes its store as it goes)
#   line_was_8n1           after stop_phone: whether the line settings the
#                          program had set while its bytes came were 8N1 at
#                          115200 baud, each time (the emulator reads them from
#                          the terminal: Wine's port passes bytes under any
#                          settings, a real one does not)

start_phone_at() {
  local link="$1"
  shift
  "$emulator" --store "$work/store.sec" --link "$link" "$@" \
    >"$work/emulator.out" 2>"$work/emulator.err" &
  emulator_pid=$!
  for _ in $(seq 100); do
    if [ -s "$work/emulator.out" ] && [ -L "$link" ]; then
      return
    fi
    sleep 0.05
  done
  echo "the phone emulator did not start:" >&2
  cat "$work/emulator.err" >&2
  exit 1
}

stop_phone() {
  kill -TERM "$emulator_pid"
  wait "$emulator_pid" || true
  emulator_pid=""
}

line_was_8n1() {
  local settings
  settings="$(sed -n 's/^counts .* line=//p' "$work/emulator.out" | tail -n 1)"
  echo "the line was set to: ${settings:-?}"
  [ "$settings" = "115200/8N1" ]
}
