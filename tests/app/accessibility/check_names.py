"""What a screen reader meets of the running program, read through AT-SPI.

Started beside the program (pid given) on a display with the accessibility
bus: every control of the main window, of the Picture dialog and of the
Touch up editor that a screen reader stops at (button, radio button, check box, slider, image, group
and plain panel) has a name; a picture's description follows its state after
Load BMP and after Clear, both pressed through the accessibility action a
screen reader uses; the window's caption is its name.

Usage: check_names.py <pid> <caption>
"""

import subprocess
import sys
import time

import pyatspi

# The roles a screen reader stops at, which must never be nameless.
NAMED_ROLES = {
    "push button",
    "radio button",
    "check box",
    "slider",
    "image",
    "filler",
    "panel",
}

failures = []


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    failures.append(message)


def descendants(accessible):
    for i in range(accessible.childCount):
        child = accessible.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def wait_for(what, condition, seconds=15.0):
    """The condition's first true value within the time, or None (and a failure)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = condition()
        except Exception:  # an object that went away while it was read
            value = None
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)
    return None


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def window(app, name):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == name:
            return child
    return None


def find(root, role, name):
    for accessible in descendants(root):
        if accessible.getRoleName() == role and accessible.name == name:
            return accessible
    return None


def dump(root, depth=0):
    """Prints what the check saw, for a failure."""
    print("  " * depth + "%s %r %r" % (root.getRoleName(), root.name, root.description),
          file=sys.stderr)
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is not None:
            dump(child, depth + 1)


def press(button):
    """Presses a button as a screen reader does: through its action."""
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail("%r offers no Press action, only %s" % (button.name, names))
        return
    action.doAction(names.index("Press"))


def enabled(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def check_every_control_named(root, where):
    seen = 0
    for accessible in descendants(root):
        role = accessible.getRoleName()
        if role in NAMED_ROLES:
            seen += 1
            if not accessible.name.strip():
                fail("%s: a %s without a name at %s" % (
                    where, role, accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)))
    if seen == 0:
        fail("%s: no controls seen at all" % where)


def check_main_window(app, caption):
    main = wait_for("the main window named %r" % caption, lambda: window(app, caption))
    if main is None:
        return None
    if main.getRoleName() != "frame":
        fail("the main window is a %r, not a frame" % main.getRoleName())
    check_every_control_named(main, "main window")
    for slot in (1, 2, 3):
        picture = find(main, "image", "Picture %d" % slot)
        if picture is None:
            fail("no image named 'Picture %d'" % slot)
        elif picture.description != "empty":
            fail("Picture %d is described %r at the start, not 'empty'" % (slot, picture.description))
    port = find(main, "panel", "Port")
    if port is None or [port.getChildAtIndex(i).name for i in range(port.childCount)] != [
            "COM1", "COM2", "COM3", "COM4", "COM5", "COM6"]:
        fail("no group 'Port' of COM1 to COM6")
    return main


def check_picture_state_follows(main):
    picture = find(main, "image", "Picture 1")
    save = find(main, "push button", "Save BMP of picture 1")
    if picture is None or save is None:
        fail("Picture 1 or its Save BMP button is missing")
        return
    if enabled(save):
        fail("Save BMP of picture 1 is enabled while the picture is empty")
    # The driver in the program answers the file dialog with a phone picture.
    press(find(main, "push button", "Load BMP into picture 1"))
    wait_for("Picture 1 described 'holds a picture' after Load BMP",
             lambda: picture.description == "holds a picture")
    wait_for("Save BMP of picture 1 enabled after Load BMP", lambda: enabled(save))
    press(find(main, "push button", "Clear picture 1"))
    wait_for("Picture 1 described 'empty' after Clear", lambda: picture.description == "empty")
    wait_for("Save BMP of picture 1 disabled after Clear", lambda: not enabled(save))
    print("Picture 1: empty, holds a picture after Load BMP, empty after Clear")


def check_picture_dialog(app, main, pid):
    # Load picture... from the picture's menu, as a keyboard user opens it.
    open_from_menu(main, pid, 1)
    dialog = wait_for("the Picture dialog (Load picture... the first item of the picture's menu)",
                      lambda: window(app, "Picture"))
    if dialog is None:
        return
    check_every_control_named(dialog, "Picture dialog")
    for role, name in (("image", "Preview"), ("image", "Enlarged preview"), ("panel", "Fit"),
                       ("panel", "Greys"), ("slider", "Brightness"), ("slider", "Contrast"),
                       ("check box", "Invert"), ("push button", "OK")):
        if find(dialog, role, name) is None:
            fail("the Picture dialog has no %s named %r" % (role, name))
    press(find(dialog, "push button", "Cancel"))
    wait_for("the Picture dialog gone after Cancel", lambda: window(app, "Picture") is None)
    print("Picture dialog: every control named")


def open_from_menu(main, pid, item):
    """Opens the item of picture 2's menu as a keyboard user does: the focus
    on the picture's Load BMP button, then the Menu key, Down to the item
    (the first is "Load picture...") and Return."""
    button = find(main, "push button", "Load BMP into picture 2")
    button.queryComponent().grabFocus()
    wait_for("the focus on Load BMP into picture 2",
             lambda: button.getState().contains(pyatspi.STATE_FOCUSED))
    # Without a window manager on the display, the window has the X input
    # focus only when asked for it.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(pid),
                    "--name", "^" + main.name + "$", "windowfocus", "--sync"], check=True)
    # Qt leaves popup menus out of the tree (a screen reader hears of them
    # through focus events).
    subprocess.run(["xdotool", "key", "--delay", "100", "Menu"] + ["Down"] * item + ["Return"],
                   check=True)


def check_touch_up(app, main, pid):
    open_from_menu(main, pid, 2)
    dialog = wait_for("the Touch up editor (Touch up... the second item of the picture's menu)",
                      lambda: window(app, "Touch up"))
    if dialog is None:
        return
    check_every_control_named(dialog, "Touch up editor")
    for role, name in (("image", "Canvas"), ("image", "Picture at its size"),
                       ("image", "Black swatch"), ("image", "White swatch"), ("panel", "Tools"),
                       ("panel", "Drawing grey"), ("panel", "Second grey"), ("panel", "Font"),
                       ("panel", "Text scale"), ("radio button", "Pick grey (K)"),
                       ("check box", "Grid (G)"), ("push button", "Flip horizontal (H)"),
                       ("push button", "OK")):
        if find(dialog, role, name) is None:
            fail("the Touch up editor has no %s named %r" % (role, name))
    press(find(dialog, "push button", "Cancel"))
    wait_for("the Touch up editor gone after Cancel", lambda: window(app, "Touch up") is None)
    print("Touch up editor: every control named")


def main():
    pid = int(sys.argv[1])
    caption = sys.argv[2]
    app = wait_for("the program on the accessibility bus", lambda: application(pid), 30.0)
    if app is None:
        return 1
    main_window = check_main_window(app, caption)
    if main_window is not None:
        check_picture_state_follows(main_window)
        check_picture_dialog(app, main_window, pid)
        check_touch_up(app, main_window, pid)
    if failures:
        return 1
    print("every control named; the pictures' descriptions follow their state")
    return 0


if __name__ == "__main__":
    sys.exit(main())
