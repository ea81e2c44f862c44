#!/usr/bin/python3
"""Prints the accessibility tree of one program's windows as JSON lines, read over AT-SPI.

Usage: atspi_tree.py PID [TIMEOUT_SECONDS]

Each line is one accessible: {"depth", "role", "name", "states", "interactive"}. The first
lines are the program's top-level windows. Run on the same session bus as the program, which
must have its accessibility bridge on (the desktop test sets that up).
"""

import json
import sys
import time

import pyatspi

# The roles a person can act on: each must have a name a screen reader can speak.
INTERACTIVE = {
    "push button", "toggle button", "radio button", "check box", "entry", "password text",
    "slider", "spin button", "combo box", "menu item", "check menu item", "radio menu item",
    "link", "page tab", "list box", "tree", "table",
}


# Role names as the tests name them, read from the roles' numbers: AT-SPI renamed some of
# them (Debian 13's calls a push button "button"), the numbers never change.
STABLE_NAMES = {int(role): name for role, name in {
    pyatspi.ROLE_PUSH_BUTTON: "push button",
    pyatspi.ROLE_TOGGLE_BUTTON: "toggle button",
    pyatspi.ROLE_RADIO_BUTTON: "radio button",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_ENTRY: "entry",
    pyatspi.ROLE_PASSWORD_TEXT: "password text",
    pyatspi.ROLE_SLIDER: "slider",
    pyatspi.ROLE_SPIN_BUTTON: "spin button",
    pyatspi.ROLE_COMBO_BOX: "combo box",
    pyatspi.ROLE_MENU_ITEM: "menu item",
    pyatspi.ROLE_CHECK_MENU_ITEM: "check menu item",
    pyatspi.ROLE_RADIO_MENU_ITEM: "radio menu item",
    pyatspi.ROLE_LINK: "link",
    pyatspi.ROLE_PAGE_TAB: "page tab",
    pyatspi.ROLE_LIST_BOX: "list box",
    pyatspi.ROLE_TREE: "tree",
    pyatspi.ROLE_TABLE: "table",
    pyatspi.ROLE_FRAME: "frame",
    pyatspi.ROLE_DOCUMENT_WEB: "document web",
    pyatspi.ROLE_TOOL_BAR: "tool bar",
}.items()}


def role_name(node):
    return STABLE_NAMES.get(int(node.getRole()), None) or node.getRoleName()


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    found = []
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            if app.get_process_id() == pid:
                found.append(app)
        except Exception:
            continue
    return found


def walk(node, depth, out, seen):
    if node is None or depth > 60:
        return
    key = hash(node)
    if key in seen:
        return
    seen.add(key)
    try:
        role = role_name(node)
        name = node.name or ""
        states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates())
    except Exception:
        return
    if "showing" in states or depth <= 1:
        out.append({"depth": depth, "role": role, "name": name, "states": states,
                    "interactive": role in INTERACTIVE})
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        walk(child, depth + 1, out, seen)


def main():
    pid = int(sys.argv[1])
    timeout = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    deadline = time.monotonic() + timeout
    out = []
    while True:
        out = []
        for app in find_application(pid):
            walk(app, 0, out, set())
        # The page's tree arrives from the web process a moment after the window.
        if any(line["role"] == "document web" for line in out) or time.monotonic() > deadline:
            break
        time.sleep(0.5)
    for line in out:
        print(json.dumps(line))


if __name__ == "__main__":
    main()
