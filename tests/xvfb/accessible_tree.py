#!/usr/bin/python3
"""Prints what a screen reader is told about a program's windows, read over
AT-SPI as screen readers read it: one line per object, its depth, role,
name, description, states of note and text, tab-separated.

Usage: accessible_tree.py PROGRAM_NAME"""
import sys

import pyatspi

LIMIT = 5000  # objects, so that a runaway tree cannot hold the test


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return ""
    return text.getText(0, text.characterCount)


def main():
    name = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [app for app in desktop if app is not None and app.name == name]
    if not apps:
        print("no application named %s" % name, file=sys.stderr)
        return 1
    todo = [(apps[0], 0)]
    seen = 0
    while todo and seen < LIMIT:
        node, depth = todo.pop()
        seen += 1
        states = node.getState()
        marks = ",".join(
            label
            for state, label in ((pyatspi.STATE_FOCUSED, "focused"),
                                 (pyatspi.STATE_SELECTED, "selected"))
            if states.contains(state))
        fields = (str(depth), node.getRoleName(), node.name or "", node.description or "",
                  marks, text_of(node).replace("\n", "\\n"))
        print("\t".join(fields))
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        todo.extend((child, depth + 1) for child in reversed(children) if child is not None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
