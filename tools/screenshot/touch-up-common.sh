# What the Touch up screenshots share (touch-up.sh for the Linux build,
# touch-up-wine.sh for the Windows one under Wine): the editor waited for
# once a double click on picture 1 opens it, a drawing made in it from the
# keyboard alone (so it comes out the same at any start zoom and on a scaled
# screen), and a PNG of it. Source it from a bash script; it needs xdotool
# and ImageMagick.

# The screen's dots per inch the screenshot is taken at: DPI from the
# environment, else 96; a length at 96 dots per inch on that screen.
screen_dpi="${DPI:-96}"
scaled() { echo $(($1 * screen_dpi / 96)); }

# Waits up to 10 s for the editor's window and sets editor; ends the script
# when it does not appear.
wait_for_editor() {
  editor=""
  for _ in $(seq 1 100); do
    editor="$(xdotool search --onlyvisible --name '^Touch up$' 2>/dev/null | head -n 1 || true)"
    [ -n "$editor" ] && break
    sleep 0.1
  done
  [ -n "$editor" ] || { echo "the editor did not appear" >&2; exit 1; }
  sleep 1
  # Without a window manager the window has the keyboard only when asked.
  xdotool windowfocus --sync "$editor" 2>/dev/null || true
}

# From the cursor at (0, 0) on the canvas: a filled white rectangle from
# (2, 60) to (50, 72), the text "Hello!" on it at (5, 63), and a dark grey
# line in the sky, the cursor left at its end.
draw_in_editor() {
  keys() { xdotool key --delay 40 "$@"; }
  repeat() {
    local n="$1"
    shift
    for _ in $(seq 1 "$n"); do keys "$@"; done
  }
  keys 4 shift+r
  repeat 2 Right
  repeat 7 shift+Down
  repeat 4 Down
  keys space
  repeat 6 shift+Right
  keys shift+Down
  repeat 4 Down
  keys space
  keys 1 t
  repeat 5 shift+Left
  repeat 5 Left
  keys shift+Up Up space
  xdotool type --delay 40 "Hello!"
  keys Return
  keys 2 l
  repeat 5 shift+Up
  keys space
  repeat 3 shift+Right
  keys shift+Down space
  sleep 1
}

# Saves the editor's window as a PNG of few colours: shoot_editor <output.png>.
shoot_editor() {
  import -window "$editor" "$1.tmp.png"
  convert "$1.tmp.png" -strip "PNG8:$1"
  rm -f "$1.tmp.png"
  echo "wrote $1"
}
