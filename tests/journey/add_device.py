"""An operator logs in, adds a router through the device dialog without a login of its own, and
reads its configuration with the operator's login."""
import re
import sys

import pyatspi

from person import (LAB_ENABLE, LAB_LOGIN, LAB_PASSWORD, answer, check, expect, find, gone, lab_port, main_window, menu, message_box,
                    new_window, ovexctl_json, run, select_tree_item, set_checked, states, step, text_of,
                    type_into, wait_for, window, window_names)

NAME = "journey-router"


def all_records(records):
    for record in records:
        yield record
        yield from all_records(record.get("children", []))


def journey(app):
    main = main_window(app)
    port = lab_port("hq-router", "telnet")

    step("File > Log In...: the operator's login")
    menu(app, main, "File", "Log In...")
    login = window(app, "Provide Operator Authentication")
    type_into(find(login, "text", "Login"), LAB_LOGIN)
    type_into(find(login, "password text", "Password"), LAB_PASSWORD)
    type_into(find(login, "password text", "Enable Password"), LAB_ENABLE)
    answer(login, "OK")
    gone(app, "dialog", "Provide Operator Authentication")

    step("Device > Insert Device...: the device dialog")
    menu(app, main, "Device", "Insert Device...")
    dialog = window(app, re.compile(r"Network Item$"))
    type_into(find(dialog, "text", "Description"), NAME)
    set_checked(find(dialog, "radio button", "Cisco IOS - telnet"), True)
    type_into(find(dialog, "text", "IP or Hostname"), f"127.0.0.1:{port}")
    type_into(find(dialog, "text", re.compile(r"^Interface\(s\)")), "FastEthernet0/1")
    override = find(dialog, "check box", "Override Global Login")
    if not expect(not states(override).contains(pyatspi.STATE_CHECKED),
                  "a new device starts with Override Global Login ticked: it would be saved without a login"):
        set_checked(override, False)
    answer(dialog, "OK")
    gone(app, "dialog", re.compile(r"Network Item$"))

    step("the device is in router.ini, using the operator's login")
    def added():
        return next((d for d in all_records(ovexctl_json("devices")["records"]) if d["description"] == NAME), None)
    device = wait_for(added, f"{NAME} in router.ini")
    check(device.get("kind") == "ios-telnet", f"{NAME} was saved as {device.get('kind')!r}")
    check(device.get("address") == f"127.0.0.1:{port}", f"{NAME} was saved at {device.get('address')!r}")
    check(device.get("ownCredentials") is False, f"{NAME} was saved with a login of its own: {device}")

    step("Device > Display Configuration... on the new device")
    select_tree_item(main, NAME)
    before = window_names(app)
    menu(app, main, "Device", "Display Configuration...")
    viewer = new_window(app, before, f"the configuration of {NAME} in a viewer", timeout=90)
    # The viewer's read-only text is a "label" to assistive technology, named after the window.
    text = find(viewer, ("text", "label"), re.compile(r"^Device Configuration Information"))
    wait_for(lambda: "hostname hq-router" in text_of(text), "the configuration in the viewer")
    done, summary = message_box(app, "Finished", timeout=90)
    check("All Operations Complete" in summary, f"reading the configuration ended with {summary!r}")
    answer(done, "OK")
    menu(app, viewer, "File", "Close")
    

if __name__ == "__main__":
    if sys.argv[1:] == ["prepare"]:
        sys.exit(0)
    run(journey)
