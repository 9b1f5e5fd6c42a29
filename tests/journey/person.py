"""What a person does to the running ovex, from outside the program: widgets are found over the
accessibility bus by role and name, buttons pressed and fields filled through it, keys go through
the X display to whatever has focus. Every wait has a bound; a failure leaves a picture of the
screen and the names of the open windows in the artifact folder.

The runner (tests/journey/run) starts the display, the buses, the lab and ovex, and passes:
  OVEX_PID            the program's process id
  OVEX_HOME           its data folder
  OVEX_BIN            the folder of ovexctl
  JOURNEY_ARTIFACTS   where pictures of failures go
"""
import json
import os
import re
import signal
import subprocess
import sys
import time
import traceback

import pyatspi

WAIT = float(os.environ.get("JOURNEY_WAIT", "20"))
ARTIFACTS = os.environ.get("JOURNEY_ARTIFACTS", "/tmp")
_started = time.monotonic()


class JourneyFailure(AssertionError):
    pass


def step(text):
    print(f"  [{time.monotonic() - _started:6.1f}s] {text}", flush=True)


def fail(text):
    raise JourneyFailure(text)


def check(condition, text):
    if not condition:
        fail(text)


_faults = []


def expect(condition, text):
    """Like check, but the journey goes on (a person works around it) and fails at its end."""
    if not condition:
        _faults.append(text)
        step(f"FAULT: {text}")
    return condition


def wait_for(condition, what, timeout=None):
    """Polls condition until it returns something true; objects vanishing under the walk count as
    'not yet'."""
    deadline = time.monotonic() + (WAIT if timeout is None else timeout)
    last_error = None
    while True:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # a node went away while it was read
            last_error = error
        if time.monotonic() > deadline:
            extra = f" (last error: {last_error})" if last_error else ""
            fail(f"waited {WAIT if timeout is None else timeout:.0f}s for {what}{extra}")
        time.sleep(0.1)


# ---------------------------------------------------------------- the accessibility tree

def application(pid=None):
    pid = int(pid or os.environ["OVEX_PID"])

    def found():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    return wait_for(found, f"the program (pid {pid}) on the accessibility bus", timeout=60)


def role(node):
    return node.getRoleName()


def states(node):
    return node.getState()


def is_enabled(node):
    s = states(node)
    return s.contains(pyatspi.STATE_ENABLED) and s.contains(pyatspi.STATE_SENSITIVE)


def is_showing(node):
    return states(node).contains(pyatspi.STATE_SHOWING)


def _matches(value, wanted):
    if wanted is None:
        return True
    if isinstance(wanted, re.Pattern):
        return bool(wanted.search(value or ""))
    if callable(wanted):
        return wanted(value)
    return (value or "") == wanted


# Rows of lists and trees are walked only when rows are what is looked for; a combo box's items
# never (there are hundreds, and each is a call over the bus).
_ROWS = {"table cell", "list item", "tree item", "table row", "table column header"}
_CLOSED = {"combo box"}


def walk(root, into_rows=False):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        r = role(node)
        if r in _CLOSED or (not into_rows and r in _ROWS):
            continue
        count = node.childCount
        stack.extend(node.getChildAtIndex(i) for i in reversed(range(count)))


def find_all(root, roles=None, name=None, showing=True):
    if isinstance(roles, str):
        roles = (roles,)
    into_rows = bool(roles) and any(r in _ROWS for r in roles)
    root.clear_cache()
    found = []
    for node in walk(root, into_rows):
        if roles and role(node) not in roles:
            continue
        if not _matches(node.name, name):
            continue
        if showing and not is_showing(node):
            continue
        found.append(node)
    return found


def find(root, roles, name, timeout=None, showing=True):
    return wait_for(lambda: next(iter(find_all(root, roles, name, showing)), None),
                    f"{roles} named {name!r}", timeout)


def gone(app, roles, name, timeout=None):
    """Waits until no window of these roles and this title is open."""
    if isinstance(roles, str):
        roles = (roles,)
    wait_for(lambda: not [w for w in _toplevels(app) if role(w) in roles and _matches(w.name, name)],
             f"{roles} named {name!r} to close", timeout)


# A tool window (the editor, the log window) has no role of its own: "filler".
WINDOW_ROLES = ("frame", "dialog", "window", "alert", "file chooser", "filler")


def window(app, name, timeout=None):
    """A top-level window of the program by its title (a string or a compiled pattern)."""
    def found():
        app.clear_cache()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and role(w) in WINDOW_ROLES and _matches(w.name, name) and is_showing(w):
                return w
        return None
    return wait_for(found, f"a window titled {name!r}", timeout)


def window_names(app):
    app.clear_cache()
    names = set()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and role(w) in WINDOW_ROLES and is_showing(w):
            names.add(w.name)
    return names


def new_window(app, before, what, timeout=None):
    """A window that was not open when before = window_names(app) was taken."""
    def found():
        app.clear_cache()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and role(w) in WINDOW_ROLES and is_showing(w) and w.name not in before:
                return w
        return None
    return wait_for(found, what, timeout)


def windows(app):
    app.clear_cache()
    out = []
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and is_showing(w):
            out.append(f"{role(w)} {w.name!r}")
    return out


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, -1)
    except NotImplementedError:
        return node.name or ""


def texts(root):
    """Every label's and field's text under root, for reading a message or a result."""
    out = []
    for node in walk(root):
        if role(node) in ("label", "text", "static", "paragraph"):
            value = text_of(node) or node.name
            if value:
                out.append(value)
    return out


# ---------------------------------------------------------------- acting

def assert_enabled(node, what=None):
    check(is_enabled(node), f"{what or repr(node.name)} ({role(node)}) is disabled: a person cannot use it")


def press(node, what=None):
    """Presses a button, menu item, check box or radio button as a person could: it must be
    showing and enabled."""
    what = what or f"{role(node)} {node.name!r}"
    check(is_showing(node), f"{what} is not on screen")
    assert_enabled(node, what)
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    for wanted in ("press", "click", "toggle", "activate", "check", "uncheck"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    check(action.nActions > 0, f"{what} offers no action")
    action.doAction(0)


def set_checked(node, checked, what=None):
    """Ticks a check box or chooses a radio button with a click, as a person does."""
    what = what or f"{role(node)} {node.name!r}"
    if states(node).contains(pyatspi.STATE_CHECKED) != checked:
        assert_enabled(node, what)
        click(node, what, at=0.1)
    wait_for(lambda: states(node).contains(pyatspi.STATE_CHECKED) == checked,
             f"{what} to be {'ticked' if checked else 'unticked'}")


def type_into(node, text, what=None):
    what = what or f"field {node.name!r}"
    assert_enabled(node, what)
    node.queryEditableText().setTextContents(text)
    # A password field does not tell its text; what the password opens shows it was taken.
    if role(node) != "password text":
        wait_for(lambda: text_of(node) == text, f"{what} to read {text!r}")


def focus(node, what=None):
    what = what or f"{role(node)} {node.name!r}"
    assert_enabled(node, what)
    window_node = toplevel(node)
    if window_node is not None:
        activate_window(window_node.name)
    node.queryComponent().grabFocus()
    wait_for(lambda: states(node).contains(pyatspi.STATE_FOCUSED), f"{what} to take the focus", timeout=5)


def key(*keys):
    """Keys through the X display to the focused window, as a keyboard sends them."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def type_keys(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)


def toplevel(node):
    """The window a node is in."""
    while node is not None:
        parent = node.parent
        if parent is None or role(parent) == "application":
            return node
        node = parent
    return None


def _x_windows():
    """The program's X windows and their titles."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", os.environ["OVEX_PID"]],
                         capture_output=True, text=True).stdout.split()
    out = {}
    for wid in ids:
        out[wid] = subprocess.run(["xdotool", "getwindowname", wid], capture_output=True, text=True).stdout.strip()
    return out


def _active_title():
    return subprocess.run(["xdotool", "getactivewindow", "getwindowname"], capture_output=True,
                          text=True).stdout.strip()


def activate_window(title):
    """Raises and activates a window of the program by its title, through the window manager, as a
    click on its title bar would."""
    if _active_title() == title:
        return
    # A window just opened may be on the bus before it is mapped on the display.
    ids = wait_for(lambda: [wid for wid, name in _x_windows().items() if name == title],
                   f"a window titled {title!r} on the display", timeout=10)
    subprocess.run(["xdotool", "windowactivate", ids[0]], check=False, capture_output=True)
    wait_for(lambda: _active_title() == title, f"window {title!r} to be active", timeout=5)


def extents(node):
    return tuple(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))


def _overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return ax < bx + bw and bx < ax + aw and ay < by + bh and by < ay + ah


def move_window(title, x, y):
    """Drags a window of the program to (x, y) through the window manager."""
    ids = wait_for(lambda: [wid for wid, name in _x_windows().items() if name == title],
                   f"a window titled {title!r} on the display", timeout=10)
    subprocess.run(["xdotool", "windowmove", "--sync", ids[0], str(x), str(y)], check=False, capture_output=True)


def uncover(app, main):
    """Moves the program's other windows off the main window, as a person would before reaching
    its menus. Says so, since a window that opens over another's menu bar is a fault of its own."""
    mx, my, mw, mh = extents(main)
    x = mx + mw + 20
    for w in list(_toplevels(app)):
        if w.name == main.name or not _overlap(extents(w), (mx, my, mw, mh)):
            continue
        step(f"note: {w.name!r} opened over the main window; moving it aside")
        move_window(w.name, x, my)
        wait_for(lambda w=w: not _overlap(extents(w), extents(main)), f"{w.name!r} to move off the main window", 5)
        x += 40


def _toplevels(app):
    app.clear_cache()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and role(w) in WINDOW_ROLES and is_showing(w):
            yield w


def click(node, what=None, at=0.5):
    """A left click on the widget, by position on the screen (at: where across its width), after
    its window is brought to the front."""
    what = what or f"{role(node)} {node.name!r}"
    window_node = toplevel(node)
    if window_node is not None:
        activate_window(window_node.name)
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(w > 0 and h > 0, f"{what} has no size on screen")
    subprocess.run(["xdotool", "mousemove", str(x + int(w * at)), str(y + h // 2), "click", "1"],
                   check=True)


def rows(table):
    """The rows of a list or tree view as lists of cell texts (header excluded)."""
    table.clear_cache()
    t = table.queryTable()
    out = []
    for r in range(t.nRows):
        out.append([(t.getAccessibleAt(r, c).name or "") for c in range(t.nColumns)])
    return out


def select_row(table, row):
    """A click on a row of a list: selects it alone, makes it current and gives the list focus."""
    t = table.queryTable()
    click(t.getAccessibleAt(row, 0), f"row {row + 1} of {table.name!r}")
    wait_for(lambda: t.isRowSelected(row) and table.getState().contains(pyatspi.STATE_FOCUSED),
             f"row {row + 1} of {table.name!r} to be selected, with focus in the list", timeout=5)


def _label(text):
    return (text or "").replace("&", "")


def menu(app, frame, *path):
    """Runs a menu command with the mouse, as a person does: a click on the menu bar's menu, then
    on each item of the path once it shows ("Device", "Insert Device...")."""
    bar = find(frame, "menu bar", None)
    top = find(bar, ("menu", "menu item"), lambda n: _label(n) == path[0])
    click(top, f"menu {path[0]}")
    node = top
    for label in path[1:]:
        node = find(node, ("menu", "menu item", "check menu item"), lambda n, l=label: _label(n) == l)
        wait_for(lambda n=node: is_showing(n), f"menu item {label} to show")
        assert_enabled(node, "menu item " + " > ".join(path))
        click(node, "menu item " + " > ".join(path))


def message_box(app, title=None, timeout=None):
    """The next message box (by title, or any dialog when none is given) and the texts it shows."""
    if title is not None:
        box = window(app, title, timeout)
    else:
        box = wait_for(lambda: next(_dialogs(app), None), "a message box", timeout)
    return box, "\n".join(texts(box))


def _dialogs(app):
    app.clear_cache()
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        if w is not None and role(w) in ("dialog", "alert") and is_showing(w):
            yield w


def answer(box, button):
    press(find(box, "push button", re.compile("^&?" + re.escape(button) + "$")), f"{button} in {box.name!r}")


# ---------------------------------------------------------------- the program's own windows

def main_window(app):
    """The main window: the frame that holds the device tree."""
    def found():
        app.clear_cache()
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and role(w) == "frame" and is_showing(w) and find_all(w, ("tree", "tree table"), "Devices"):
                return w
        return None
    main = wait_for(found, "the main window with the device tree", timeout=60)
    device_tree(main)   # start-up is over once router.ini is read
    uncover(app, main)
    return main


def device_tree(main):
    """The device tree, once it shows the devices of router.ini."""
    tree = find(main, ("tree", "tree table"), "Devices")
    wait_for(lambda: find_all(tree, ("tree item", "table cell", "list item"), showing=False),
             "the devices in the tree", timeout=60)
    return tree


def _tree_label_of(name):
    # A device reads "NAME : ADDRESS" in the tree, a junction its name.
    return lambda label: label == name or (label or "").startswith(name + " : ")


def tree_item(main, name, timeout=None):
    tree = device_tree(main)
    return find(tree, ("tree item", "table cell", "list item"), _tree_label_of(name), timeout, showing=False)


def select_tree_item(main, name):
    """A click on a device or junction of the tree (on its name, clear of the check box)."""
    click(tree_item(main, name), f"{name} in the tree", at=0.6)
    wait_for(lambda: states(tree_item(main, name)).contains(pyatspi.STATE_SELECTED), f"{name} to be selected in the tree")


def tree_names(main):
    return [n.name for n in find_all(device_tree(main), ("tree item", "table cell", "list item"), showing=False)]


def set_tree_check(main, name, checked):
    """Ticks or clears a device's check box: a click on the device, then Space."""
    if states(tree_item(main, name)).contains(pyatspi.STATE_CHECKED) == checked:
        return
    select_tree_item(main, name)
    key("space")
    wait_for(lambda: states(tree_item(main, name)).contains(pyatspi.STATE_CHECKED) == checked,
             f"{name} to be {'checked' if checked else 'unchecked'} in the tree")


# ---------------------------------------------------------------- the lab

LAB_LOGIN, LAB_PASSWORD, LAB_ENABLE = "netops", "lab-pass", "lab-enable"


def lab_port(device, transport):
    """The port a lab simulator serves (scripts/lab writes them to LAB/NAME.ports)."""
    with open(os.path.join(os.environ["OVEX_LAB"], f"{device}.ports")) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 2 and parts[0] == transport:
                return int(parts[1])
    fail(f"the lab's {device} serves no {transport}")


# ---------------------------------------------------------------- results and the command line

def ovexctl(*args, stdin=None):
    program = os.path.join(os.environ["OVEX_BIN"], "ovexctl")
    done = subprocess.run([program, *args], capture_output=True, text=True, input=stdin, timeout=120)
    if done.returncode != 0:
        fail(f"ovexctl {' '.join(args)} exited {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def ovexctl_json(*args):
    return json.loads(ovexctl(*args, "--json"))


def data_path(name):
    return os.path.join(os.environ["OVEX_HOME"], name)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def screenshot(name):
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, f"{name}.png")
    subprocess.run(["import", "-window", "root", path], check=False, capture_output=True, timeout=30)
    return path


def run(journey):
    """Runs a journey function with the program's accessible application; exit 1 on failure."""
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    app = None

    def out_of_time(*_):
        raise JourneyFailure("stopped: the journey ran out of time")
    signal.signal(signal.SIGTERM, out_of_time)
    try:
        app = application()
        journey(app)
        if _faults:
            raise JourneyFailure("; ".join(_faults))
    except Exception as error:
        picture = screenshot(f"{name}-failed")
        print(f"JOURNEY FAILED: {name}: {error}", flush=True)
        if not isinstance(error, JourneyFailure):
            traceback.print_exc()
        if app is not None:
            try:
                print("  open windows: " + "; ".join(windows(app)))
                for box in _dialogs(app):
                    controls = [f"{role(n)} {n.name!r}{'' if is_enabled(n) else ' (disabled)'}"
                                for n in walk(box) if n.name and role(n) not in ("filler", "panel")]
                    print(f"  in {box.name!r}: " + ", ".join(controls[:60]))
            except Exception:
                pass
        print(f"  screen: {picture}", flush=True)
        sys.exit(1)
    print(f"journey passed: {name}", flush=True)
