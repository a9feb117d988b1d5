#!/usr/bin/env bash
# Photographs the Windows build's window under Wine after Download from the
# phone emulator with its sample pictures, as docs/window.png shows the Linux
# one: its client area as a PNG.
#   tools/screenshot/window-wine.sh [output.png]   (default docs/window-wine.png)
# Needs the Windows build (scripts/windows: build/windows, or the folder
# VELMORAN_WINDOWS_BUILD_DIR names) with the Linux programs it was made with
# (<build>/host, or VELMORAN_HOST_BUILD_DIR); makes a Wine session of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ -z "${WINEPREFIX:-}" ]; then
  exec tests/windows/wine-session "$0" "$@"
fi

output="$(realpath -m "${1:-docs/window-wine.png}")"
build="$(cd "${VELMORAN_WINDOWS_BUILD_DIR:-build/windows}" && pwd)"
host="$(cd "${VELMORAN_HOST_BUILD_DIR:-$build/host}" && pwd)"
work="$(mktemp -d)"
emulator_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$emulator_pid" ] && kill "$emulator_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
win() { printf 'Z:%s' "${1//\//\\}"; }

"$host/emulator/velmoran-phone-emulator" --sec "$host/samples/16-04.sec" \
  --store "$work/store.sec" --link "$VELMORAN_WINE_COM4" >"$work/emulator.out" &
emulator_pid=$!
for _ in $(seq 100); do [ -L "$VELMORAN_WINE_COM4" ] && break; sleep 0.05; done

tests/windows/wine-run "$build/app/velmoran.exe" &
program_pid=$!
printf 'click Download\ngrab %s\nclose\n' "$(win "$work/window.bmp")" >"$work/script.txt"
tests/windows/wine-run "$build/tests/windows/velmoran_user.exe" "$(win "$work/script.txt")" \
  "$(win "$work/log.txt")"
grep -q '^done' "$work/log.txt" || { cat "$work/log.txt" >&2; exit 1; }
convert "$work/window.bmp" -strip "PNG8:$output"
echo "wrote $output"
