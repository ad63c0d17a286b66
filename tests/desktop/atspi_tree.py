#!/usr/bin/env python3
"""What a screen reader sees of a running program, through AT-SPI.

atspi_tree.py PID             prints one line per window and push button:
                              role, name and actions, tab-separated
atspi_tree.py PID press NAME  does the first action of the push button called NAME
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROLES = (Atspi.Role.FRAME, Atspi.Role.DIALOG, Atspi.Role.WINDOW, Atspi.Role.PUSH_BUTTON)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node):
    yield node
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child)


def actions(node):
    if "Action" not in node.get_interfaces():
        return []
    return [node.get_action_name(i) for i in range(node.get_n_actions())]


def main():
    pid = int(sys.argv[1])
    app = application(pid)
    if app is None:
        print(f"no application of pid {pid} on the accessibility bus", file=sys.stderr)
        return 2
    nodes = [n for n in walk(app) if n.get_role() in ROLES]
    if len(sys.argv) == 2:
        for n in nodes:
            print("\t".join([n.get_role_name(), n.get_name(), ",".join(actions(n))]))
        return 0
    name = sys.argv[3]
    for n in nodes:
        if n.get_role() == Atspi.Role.PUSH_BUTTON and n.get_name() == name:
            return 0 if actions(n) and n.do_action(0) else 1
    print(f"no push button called {name}", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
