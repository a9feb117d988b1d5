# What the screenshot scripts share: a virtual X server, the program's window
# found by its process once it is shown, and a PNG of it. Source it from a bash
# script; it needs xvfb-run, xdotool and ImageMagick's import.

# Runs the calling script again under a virtual X server (1024 x 768, or the
# size XVFB_SIZE gives, 24-bit colour) unless it runs under one already:
# under_xvfb "$0" "$@".
under_xvfb() {
    if [ -z "${INSIDE_XVFB:-}" ]; then
        INSIDE_XVFB=1 exec xvfb-run -a -s "-screen 0 ${XVFB_SIZE:-1024x768}x24" "$@"
    fi
}

# Starts a program that shows the main window (the command and its
# arguments; variables set before the call reach it), waits until the window
# is shown and has settled, and sets window_pid and window_id. Ends the script
# when the window does not appear within 10 s.
open_window() {
    "$@" &
    window_pid=$!
    window_id=""
    for _ in $(seq 1 100); do
        window_id="$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1 || true)"
        [ -n "$window_id" ] && break
        sleep 0.1
    done
    if [ -z "$window_id" ]; then
        close_window
        echo "the window did not appear" >&2
        exit 1
    fi
    sleep 0.5
}

# Saves the window as a PNG: shoot_window <output.png>.
shoot_window() {
    import -window "$window_id" "$1"
}

# Ends the program open_window started, if it still runs.
close_window() {
    if [ -n "${window_pid:-}" ]; then
        kill "$window_pid" 2>/dev/null || true
        wait "$window_pid" 2>/dev/null || true
        window_pid=""
    fi
}
