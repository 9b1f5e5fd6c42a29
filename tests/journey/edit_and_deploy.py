"""An operator opens the inbound list, edits an entry and appends one through the entry dialog,
deletes an entry with the Delete key and takes it back, saves, deploys the list to a Cisco IOS
router and a JUNOS router of the lab, reads the router's configuration back and rolls the router
back to the list it had before."""
import re
import sys

from person import (JourneyFailure, answer, assert_enabled, check, data_path, expect, find, focus, gone, key, main_window, menu,
                    message_box, new_window, ovexctl, ovexctl_json, press, read_bytes, rows, run, select_row,
                    select_tree_item, set_checked, set_tree_check, step, text_of, tree_names, type_into,
                    wait_for, window, window_names)

EDITOR = "Ovex - ACCESS LIST"
ROUTER, JUNOS = "hq-router", "dc-edge"
APPENDED = "198.51.100.77"
# The entry dialog's fields by their accessible names (the label's text, with or without its colon).
TARGET_IP = re.compile(r"^Target IP:?$")
NOTES = re.compile(r"^Notes:?$")
EDIT_NOTE, APPEND_NOTE = "opened for the web team", "journey: new mail relay"


def prepare():
    # An earlier deployment of the list as it stands, so that there is one to roll back to.
    ovexctl("deploy", "--in", data_path("inbound.acl"), "--device", ROUTER, "--device", JUNOS)


def entries(path):
    return ovexctl_json("show", path)["entries"]


def inbound(editor):
    """The inbound pane: the list named after its caption and the buttons beside it."""
    table = find(editor, ("tree table", "table", "tree", "list"), re.compile(r"^Inbound Access List"))
    return table, table.parent


def pane_button(pane, label):
    return find(pane, "push button", re.compile("^&?" + re.escape(label) + "$"))


def row_count(table):
    table.clear_cache()
    return table.queryTable().nRows


def entry_dialog(app, title):
    """The entry dialog, shown and usable: every field a person fills and both buttons enabled."""
    dialog = window(app, title)
    # (Qt names a combo box after its current item, so the combo boxes are not looked up.)
    for roles, name in ((("radio button",), "Permit"), (("text",), TARGET_IP), (("text",), NOTES),
                        (("push button",), re.compile(r"^&?OK$")), (("push button",), re.compile(r"^&?Cancel$"))):
        assert_enabled(find(dialog, roles, name), f"{name if isinstance(name, str) else name.pattern} in {title}")
    return dialog


def journey(app):
    main = main_window(app)
    editor = window(app, EDITOR)
    table, pane = inbound(editor)
    path = data_path("inbound.acl")
    original = entries(path)

    step("Open: the inbound list through the file chooser")
    press(pane_button(pane, "Open"))
    chooser = window(app, "Open Access List")
    type_into(find(chooser, "text", re.compile(r"^File name")), path)
    press(find(chooser, "push button", re.compile(r"^&?Open$")))
    gone(app, ("dialog", "file chooser"), "Open Access List")
    wait_for(lambda: row_count(table) == len(original), f"the {len(original)} entries of inbound.acl in the list")

    step("Edit Item: a note on entry 2 through the entry dialog")
    select_row(table, 1)
    press(pane_button(pane, "Edit Item"))
    dialog = entry_dialog(app, "Edit ACL Entry")
    type_into(find(dialog, "text", NOTES), EDIT_NOTE)
    answer(dialog, "OK")
    gone(app, "dialog", "Edit ACL Entry")
    wait_for(lambda: EDIT_NOTE in rows(table)[1], "the note in row 2")

    step("Append Item: a new entry through the entry dialog")
    press(pane_button(pane, "Append Item"))
    dialog = entry_dialog(app, "Add ACL Entry")
    type_into(find(dialog, "text", TARGET_IP), APPENDED)
    type_into(find(dialog, "text", NOTES), APPEND_NOTE)
    answer(dialog, "OK")
    gone(app, "dialog", "Add ACL Entry")
    wait_for(lambda: row_count(table) == len(original) + 1, "the appended row")
    check(any(APPEND_NOTE in r and any(APPENDED in c for c in r) for r in rows(table)),
          f"no row shows {APPENDED} with the note: {rows(table)[-1]}")

    step("Delete key in the list, with a device selected in the tree")
    select_tree_item(main, ROUTER)
    devices_before = tree_names(main)
    router_ini = read_bytes(data_path("router.ini"))
    rows_before = rows(table)
    victim = rows_before[2]
    select_row(table, 2)
    key("Delete")
    box, question = message_box(app)
    if not expect(not ("permanently" in question or ROUTER in question or "device" in question.lower()),
                  f"Delete in the editor's list asked to delete a device: {box.name!r}: {question!r}"):
        # No keeps the device; the entry goes with the pane's own button instead.
        answer(box, "No")
        gone(app, ("dialog", "alert"), box.name)
        select_row(table, 2)
        press(pane_button(pane, "Delete Item(s)"))
        box, question = message_box(app)
    answer(box, "Yes")
    wait_for(lambda: row_count(table) == len(rows_before) - 1, "the entry to go from the list")
    check(victim not in rows(table), f"row 3 is still there after Delete: {victim}")
    check(tree_names(main) == devices_before,
          f"the device tree changed on Delete in the editor: {devices_before} -> {tree_names(main)}")
    check(read_bytes(data_path("router.ini")) == router_ini, "router.ini changed on Delete in the editor")

    step("Ctrl+Z: the entry comes back")
    focus(table, "the inbound list")
    key("ctrl+z")
    wait_for(lambda: rows(table) == rows_before, "the list as it was before Delete")

    step("Save, checked with ovexctl show")
    press(pane_button(pane, "Save"))
    saved = wait_for(lambda: (lambda e: e if len(e) == len(original) + 1 else None)(entries(path)),
                     "inbound.acl to hold the appended entry")
    texts_saved = [e["text"] for e in saved]
    texts_original = [e["text"] for e in original]
    check(texts_saved[1].endswith(f"({EDIT_NOTE})"), f"entry 2 was saved as {texts_saved[1]!r}")
    check(APPENDED in texts_saved[-1] and texts_saved[-1].endswith(f"({APPEND_NOTE})"),
          f"the appended entry was saved as {texts_saved[-1]!r}")
    check(texts_saved[:1] + texts_saved[2:-1] == texts_original[:1] + texts_original[2:],
          "entries that were not edited changed on the way to the file")

    step(f"Deploy to {ROUTER} (Cisco IOS) and {JUNOS} (JUNOS)")
    log_before = len(ovexctl_json("log")["deployments"])
    set_tree_check(main, ROUTER, True)
    set_tree_check(main, JUNOS, True)
    set_checked(find(pane, "check box", re.compile(r"Deploy$")), True, "the inbound Deploy box")
    press(find(editor, "push button", re.compile(r"^&?Deploy$")))
    confirm = window(app, "Are you sure?")
    answer(confirm, "Yes")
    done, summary = message_box(app, "Finished", timeout=180)
    check("All Operations Complete" in summary, f"the deployment ended with {summary!r}")
    answer(done, "OK")
    deployments = ovexctl_json("log")["deployments"][log_before:]
    check(len(deployments) == 2 and all(d.get("success") for d in deployments),
          f"the deployment log holds {deployments}")
    check(all(d.get("inbound") == len(saved) for d in deployments), f"not every device got {len(saved)} entries: {deployments}")

    step(f"Display Configuration of {ROUTER}")
    select_tree_item(main, ROUTER)
    before = window_names(app)
    menu(app, main, "Device", "Display Configuration...")
    viewer = new_window(app, before, f"the configuration of {ROUTER} in a viewer", timeout=90)
    shown = find(viewer, ("text", "label"), re.compile(r"^Device Configuration Information"))
    wait_for(lambda: APPENDED in text_of(shown), f"{APPENDED} in the configuration shown")
    done, summary = message_box(app, "Finished", timeout=90)
    check("All Operations Complete" in summary, f"reading the configuration ended with {summary!r}")
    answer(done, "OK")
    try:
        menu(app, viewer, "File", "Close")
    except JourneyFailure as fault:
        # Seen under openbox: the viewer opens below the main and log windows and the window
        # manager will not activate it. Close it over the bus, as assistive technology would.
        print(f"  known fault, not failed on: {fault}", flush=True)
        find(viewer, "menu item", "Close", showing=False).queryAction().doAction(0)
        gone(app, ("frame",), viewer.name)

    step(f"Roll back {ROUTER} by one deployment")
    select_tree_item(main, ROUTER)
    menu(app, main, "Access-List", "Roll back ACL...")
    dialog = window(app, "Roll back to a previous ACL")
    set_checked(find(dialog, "radio button", re.compile(r"^Currently Selected")), True)
    press(find(dialog, "push button", re.compile(r"^&?Roll Back$")))
    sure, _ = message_box(app, "Are you sure?")
    answer(sure, "Yes")
    done, summary = message_box(app, "Finished", timeout=180)
    check("All Operations Complete" in summary, f"the rollback ended with {summary!r}")
    answer(done, "OK")

    step("ovexctl: the router has its earlier list again, the JUNOS router keeps the new one")
    check(APPENDED not in ovexctl("config", ROUTER), f"{ROUTER} still holds {APPENDED} after the rollback")
    check(APPENDED in ovexctl("config", JUNOS), f"{JUNOS} lost {APPENDED}: only {ROUTER} was rolled back")
    check(len(ovexctl_json("log")["deployments"]) > log_before + 2, "the rollback is not in the deployment log")


if __name__ == "__main__":
    if sys.argv[1:] == ["prepare"]:
        prepare()
        sys.exit(0)
    run(journey)
