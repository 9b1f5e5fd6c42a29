"""The pictures of docs/screenshots/, taken as a person sees the windows: each is opened by its menu
command or button on the display of tests/journey/run (window manager, lab devices), and the
window is captured with its frame once it has painted. scripts/screenshots runs this; it is not
one of the journeys the tests run by default.

SCREENSHOTS_DIR is where the pictures go (the artifact folder when unset). A picture that could
not be reached is named at the end and the run exits 1; the others are written all the same.
"""
import os
import re
import subprocess
import sys
import time

from person import (ARTIFACTS, find_all, click, type_keys, JourneyFailure, _overlap, _toplevels, _x_windows, activate_window, answer, data_path,
                    extents, find, gone, key, main_window, menu, message_box, new_window, ovexctl, press, rows,
                    run, select_row, select_tree_item, set_checked, set_tree_check, step, text_of, type_into,
                    wait_for, window, window_names)

SHOTS = os.environ.get("SCREENSHOTS_DIR") or os.path.join(ARTIFACTS, "screenshots")
EDITOR = "Ovex - ACCESS LIST"
ROUTER = "hq-router"
BRANCH = "branch-router"
missed = []
notes = []

# Lists a person would have at hand: one whose rows show the analysis' findings, one that
# conflicts with it for Merge, one whose rows only several earlier rows together cover, and a
# saved configuration to import from.
FINDINGS = """ip access-list extended DEMO
 permit tcp any host 192.0.2.10 eq www
 permit tcp any host 192.0.2.11 eq smtp
 permit udp 10.0.0.0 0.255.255.255 any eq domain
 deny   tcp 10.1.0.0 0.0.255.255 192.0.2.0 0.0.0.255
 permit tcp any host 192.0.10.10 eq www
 deny   tcp any 192.0.2.0 0.0.0.255 eq www
 permit tcp any 192.0.2.0 0.0.0.255 eq www
 permit tcp any host 192.0.2.10 eq www
 deny   ip any any
"""
MERGE = """ip access-list extended OTHER
 deny   tcp any host 192.0.2.10 eq www
 permit udp any host 192.0.2.53 eq domain
 deny   ip any any
"""
EXACT = """ip access-list extended EXACT
 permit tcp any 192.0.2.0 0.0.0.127
 permit tcp any 192.0.2.128 0.0.0.127
 permit tcp 10.0.0.0 0.255.255.255 192.0.2.0 0.0.0.255 eq 443
 deny   udp any 192.0.2.0 0.0.0.127
 permit udp any 192.0.2.128 0.0.0.127 eq domain
 permit udp any 192.0.2.0 0.0.0.255 eq domain
 deny   ip any any
"""
CONFIGURATION = """hostname edge1
object-group network DNS-SERVERS
 host 192.0.2.53
ip access-list extended OUTSIDE-IN
 10 remark web servers
 20 permit tcp any host 192.0.2.10 eq www
 30 permit udp any object-group DNS-SERVERS eq 53
 40 deny ip any any dscp ef
 50 deny ip any any log
ip access-list standard MGMT
 10 permit 10.1.1.0 0.0.0.255
access-list 110 permit tcp any any established
ipv6 access-list V6-IN
 permit tcp 2001:DB8::/32 any eq 22 sequence 10
"""


def prepare():
    for name, text, listname in (("findings", FINDINGS, "DEMO"), ("other", MERGE, "OTHER"), ("exact", EXACT, "EXACT")):
        source = data_path(name + ".cfg")
        with open(source, "w") as f:
            f.write(text)
        ovexctl("import", source, "--list", listname, "-o", data_path(name + ".acl"))
        os.remove(source)
    with open(data_path("edge1.cfg"), "w") as f:
        f.write(CONFIGURATION)
    # A router recorded with an interface it does not have, which a deployment asks about.
    ovexctl("devices", "edit", BRANCH, "--interfaces", "Serial0/1")
    # A deployment to roll back to.
    ovexctl("deploy", "--in", data_path("inbound.acl"), "--device", ROUTER)


def _viewable(wid):
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True, timeout=10).stdout
    return "IsViewable" in info


def _stacking():
    """The program's and the window manager's client windows, bottom to top."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True).stdout
    return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out)]


def uncover_window(wid, name, title):
    """Moves the windows lying over this one aside, as a person drags them off, and says which."""
    order = _stacking()
    if int(wid) not in order:
        return []
    mine = _frame(wid)
    names = _x_windows()
    moved = []
    for other in order[order.index(int(wid)) + 1:]:
        other_id = str(other)
        if other_id not in names or not _viewable(other_id):
            continue
        if _overlap(_frame(other_id), mine):
            notes.append(f"{name}: {title!r} lies under {names[other_id]!r}; moved that aside for the picture")
            info = subprocess.run(["xdotool", "getwindowgeometry", other_id], capture_output=True, text=True).stdout
            x, y = re.search(r"Position: (-?\d+),(-?\d+)", info).groups()
            moved.append((other_id, x, y))
            subprocess.run(["xdotool", "windowmove", "--sync", other_id, "1500", "950"], check=False,
                           capture_output=True, timeout=10)
    return moved


def put_back(moved):
    for wid, x, y in moved:
        subprocess.run(["xdotool", "windowmove", "--sync", wid, x, y], check=False, capture_output=True, timeout=10)


def _frame(wid):
    """The window's rectangle on the screen with the window manager's frame around it."""
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True, timeout=10).stdout
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    x, y, w, h = value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")
    sides = subprocess.run(["xprop", "-id", wid, "_NET_FRAME_EXTENTS"], capture_output=True, text=True, timeout=10).stdout
    left, right, top, bottom = (list(map(int, re.findall(r"\d+", sides.split("=", 1)[1])))
                                if "=" in sides else [0, 0, 0, 0])
    return x - left, y - top, w + left + right, h + top + bottom


def _capture(wid):
    # Cut from the screen: what a person sees, including anything lying over the window.
    x, y, w, h = _frame(wid)
    done = subprocess.run(["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{max(x, 0)}+{max(y, 0)}",
                           "+repage", "ppm:-"], capture_output=True, timeout=30)
    return done.stdout if done.returncode == 0 else None


def shoot(app, node, name):
    """Writes NAME.png: the window of node with its frame, raised, once two captures agree (it
    has painted)."""
    title = node.name
    wid = wait_for(lambda: next((w for w, n in _x_windows().items() if n == title and _viewable(w)), None),
                   f"{title!r} on the display", timeout=10)
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], check=False, capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        notes.append(f"{name}: {title!r} could not be brought to the front")
    moved = uncover_window(wid, name, title)
    last = None
    deadline = time.monotonic() + 10
    while True:
        try:
            picture = _capture(wid)
        except (AttributeError, subprocess.SubprocessError):   # the window went while it was measured
            picture = None
        if picture and picture == last or time.monotonic() > deadline:
            break
        last = picture
        time.sleep(0.3)
    put_back(moved)
    if not picture:
        raise JourneyFailure(f"{title!r} could not be captured")
    os.makedirs(SHOTS, exist_ok=True)
    subprocess.run(["convert", "ppm:-", "-strip", os.path.join(SHOTS, name + ".png")], input=picture, check=True)
    mine = extents(node)
    step(f"{name}.png: {title!r} {mine[2]}x{mine[3]} at {mine[0]},{mine[1]}")


def close(app, node):
    """Escape in a dialog, as a person leaves it without a change."""
    title = node.name
    activate_window(title)
    key("Escape")
    gone(app, ("dialog", "alert", "frame", "window", "filler", "file chooser"), title)


def part(what, pictures, action):
    """One group of pictures; when it cannot be reached the others still are."""
    step(what)
    try:
        action()
    except JourneyFailure as error:
        step(f"NOT TAKEN: {', '.join(pictures)}: {error}")
        missed.append((pictures, str(error)))
        screenshot_failure(pictures[0])
        # Whatever dialogs are still open, closed the way a person would.
        for _ in range(4):
            key("Escape")


def screenshot_failure(name):
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, f"screenshots-{name}-failed.png")],
                   check=False, capture_output=True, timeout=30)


def open_list(app, pane, path):
    press(find(pane, "push button", re.compile(r"^&?Open$")))
    chooser = window(app, "Open Access List")
    type_into(find(chooser, "text", re.compile(r"^File name")), path)
    press(find(chooser, "push button", re.compile(r"^&?Open$")))
    gone(app, ("dialog", "file chooser"), "Open Access List")


def choose_file(app, title, path):
    chooser = window(app, title)
    type_into(find(chooser, "text", re.compile(r"^File name")), path)
    press(find(chooser, "push button", re.compile(r"^&?Open$")))
    gone(app, ("dialog", "file chooser"), title)


def row_count(table):
    table.clear_cache()
    return table.queryTable().nRows


def journey(app):
    main = main_window(app)

    def device_windows():
        menu(app, main, "Edit", "Check All Devices")
        select_tree_item(main, ROUTER)
        menu(app, main, "File", "Log In...")
        login = window(app, "Provide Operator Authentication")
        shoot(app, login, "login-dialog")
        close(app, login)
        before = window_names(app)
        menu(app, main, "Device", "Display Configuration...")
        viewer = window(app, re.compile(r"Device Configuration Information"), timeout=90)
        done, _ = message_box(app, "Finished", timeout=90)
        answer(done, "OK")
        shoot(app, viewer, "text-viewer")
        menu(app, viewer, "File", "Close")
        def log_window():
            return next((w for w in _toplevels(app) if w.name != main.name and ROUTER in (w.name or "")), None)
        if not log_window():
            menu(app, main, "Window", "Log Window")
        log = wait_for(log_window, "the log window of the device", timeout=10)
        shoot(app, log, "log-window")
        shoot(app, main, "main-window")
    part("the main window, the log window, a configuration", ["login-dialog", "text-viewer", "log-window", "main-window"],
         device_windows)

    def device_dialogs():
        select_tree_item(main, ROUTER)
        menu(app, main, "Device", "Edit Device...")
        dialog = window(app, "Editing Network Item")
        shoot(app, dialog, "device-dialog")
        close(app, dialog)
        menu(app, main, "Device", "Insert Device...")
        dialog = window(app, re.compile(r" - Network Item$"))
        shoot(app, dialog, "device-dialog-new")
        close(app, dialog)
    part("the device dialog", ["device-dialog", "device-dialog-new"], device_dialogs)

    def simple(name, path, title):
        def action():
            before = window_names(app)
            menu(app, main, *path)
            dialog = new_window(app, before, title)
            shoot(app, dialog, name)
            close(app, dialog)
        part(" > ".join(path), [name], action)

    simple("preferences-dialog", ("Edit", "Preferences..."), "the preferences")
    simple("about-dialog", ("Help", "About"), "the About box")
    simple("update-dialog", ("Help", "Check for Updates..."), "the update dialog")
    simple("rollback-dialog", ("Access-List", "Roll back ACL..."), "the rollback dialog")

    def wizard():
        before = window_names(app)
        menu(app, main, "Help", "Quick Start Wizard")
        page = new_window(app, before, "the first page of the wizard")
        for number in range(1, 6):
            shoot(app, page, f"wizard-page-{number}")
            if number == 5:
                close(app, page)
                break
            before = window_names(app)
            press(find(page, "push button", re.compile(r"^&?Next >$")))
            page = new_window(app, before, f"page {number + 1} of the wizard")
    part("the wizard", [f"wizard-page-{n}" for n in range(1, 6)], wizard)

    editor = window(app, EDITOR)
    table = find(editor, ("tree table", "table", "tree", "list"), re.compile(r"^Inbound Access List"))
    pane = table.parent

    def editor_windows():
        open_list(app, pane, data_path("findings.acl"))
        wait_for(lambda: row_count(table) == 9, "the 9 entries of findings.acl in the list")
        shoot(app, editor, "editor-window")
        select_row(table, 5)
        press(find(pane, "push button", re.compile(r"^&?Edit Item$")))
        dialog = window(app, "Edit ACL Entry")
        shoot(app, dialog, "entry-dialog")
        close(app, dialog)
    part("the editor", ["editor-window", "entry-dialog"], editor_windows)

    def merge():
        press(find(pane, "push button", re.compile(r"^&?Merge$")))
        choose_file(app, "Open list to merge with current list", data_path("other.acl"))
        options = window(app, "Merge Options")
        set_checked(find(options, "check box", "Use manual confirmation to resolve conflicts"), True)
        shoot(app, options, "merge-options")
        answer(options, "OK")
        conflict = window(app, "Resolve ACL Merging conflict", timeout=60)
        shoot(app, conflict, "merge-conflict")
        answer(conflict, "Accept All")
        gone(app, "dialog", "Resolve ACL Merging conflict", timeout=60)
        # The merged list replaces the pane's; what the program says then is acknowledged.
        for box in list(_toplevels(app)):
            if box.name not in (main.name, editor.name) and "hq-router" not in (box.name or ""):
                close(app, box)
    part("Merge", ["merge-options", "merge-conflict"], merge)

    def exact():
        open_list(app, pane, data_path("exact.acl"))
        # The merged list was not saved: the program asks whether to keep it.
        question = wait_for(lambda: row_count(table) == 7 or next(
            (w for w in _toplevels(app) if (w.name or "").startswith("SAVE")), None), "the list or a question")
        if question is not True:
            answer(question, "No")
        wait_for(lambda: row_count(table) == 7, "the 7 entries of exact.acl in the list")
        # Rows 4 and 5 together take every packet of row 6; the entry dialog says so.
        select_row(table, 5)
        press(find(pane, "push button", re.compile(r"^&?Edit Item$")))
        dialog = window(app, "Edit ACL Entry")
        shoot(app, dialog, "entry-dialog-exact")
        close(app, dialog)
        shoot(app, editor, "editor-exact-findings")
        press(find(pane, "push button", re.compile(r"^&?Test Packet$")))
        test = window(app, "Test Packet (Inbound)")
        # The protocol box takes a typed name.
        click(find(test, "combo box", None), "the protocol box", at=0.3)
        key("ctrl+a")
        type_keys("udp")
        type_into(find(test, "text", "Source address"), "203.0.113.7")
        type_into(find(test, "text", "Source port"), "40000")
        type_into(find(test, "text", "Destination address"), "192.0.2.130")
        type_into(find(test, "text", "Destination port"), "53")
        press(find(test, "push button", re.compile(r"^&?Test$")))
        shoot(app, test, "test-packet")
        close(app, test)
        shoot(app, editor, "test-packet-selection")
    part("exact findings and Test Packet", ["editor-exact-findings", "entry-dialog-exact", "test-packet",
                                            "test-packet-selection"], exact)

    def deploy():
        set_tree_check(main, ROUTER, True)
        set_checked(find(pane, "check box", re.compile(r"Deploy$")), True, "the inbound Deploy box")
        press(find(editor, "push button", re.compile(r"^&?Deploy$")))
        confirm = window(app, "Are you sure?")
        shoot(app, confirm, "deploy-confirm")
        before = window_names(app)
        press(find(confirm, "push button", re.compile(r"^&?Show Commands$")))
        viewer = new_window(app, before, "the commands in a viewer")
        shoot(app, viewer, "deploy-commands")
        menu(app, viewer, "File", "Close")
        answer(confirm, "No")
        gone(app, "dialog", "Are you sure?")
    part("Deploy", ["deploy-confirm", "deploy-commands"], deploy)

    def import_configuration():
        menu(app, editor, "Access-List", "Import Cisco Configuration...")
        chooser = wait_for(lambda: next((w for w in _toplevels(app) if w.name not in (main.name, editor.name)
                                         and find_text_field(w)), None), "a file chooser for the configuration")
        title = chooser.name
        choose_file(app, title, data_path("edge1.cfg"))
        choice = window(app, re.compile(r"^Choose .*Access List"))
        shoot(app, choice, "import-list-choice")
        answer(choice, "OK")
        errors = window(app, "Conversion Errors", timeout=30)
        shoot(app, errors, "conversion-errors")
        close(app, errors)
        # The outbound list is asked for next; none is taken.
        close(app, window(app, re.compile(r"^Choose OUTGOING")))
    part("Import Cisco Configuration", ["import-list-choice", "conversion-errors"], import_configuration)

    def interface():
        menu(app, main, "Edit", "Uncheck All Devices")
        set_tree_check(main, BRANCH, True)
        press(find(editor, "push button", re.compile(r"^&?Deploy$")))
        answer(window(app, "Are you sure?"), "Yes")
        dialog = window(app, "Interface Not Found in Router", timeout=90)
        shoot(app, dialog, "interface-dialog")
        close(app, dialog)
        done, _ = message_box(app, "Finished", timeout=90)
        answer(done, "OK")
    part("a deployment to an interface the router lacks", ["interface-dialog"], interface)

    for note in notes:
        step("overlap: " + note)
    if missed:
        raise JourneyFailure("not taken: " + "; ".join(", ".join(p) for p, _ in missed))


def find_text_field(w):
    from person import find_all
    return find_all(w, "text", re.compile(r"^File name"))


if __name__ == "__main__":
    if sys.argv[1:] == ["prepare"]:
        prepare()
        sys.exit(0)
    run(journey)
