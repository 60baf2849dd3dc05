#!/usr/bin/env python3
"""Fails when a folder of the product includes a header of a folder it may
not use: each folder uses only those named for it here (and its own), the
floors below it, so that nothing runs back up a floor or in a circle. The
READMEs of the folders say the same in words. Headers are found by their
bare names, as the build includes them."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

BASE = ["base/memory", "base/simd", "base/text"]
CORE = ["project/encoding", "project/io", "project/xml", "project/entries", "project/content"]
USES = {
    "base/memory": [],
    "base/simd": [],
    "base/text": [],
    "project/encoding": BASE,
    "project/io": BASE,
    "project/xml": BASE + ["project/encoding", "project/io"],
    "project/entries": BASE + ["project/xml"],
    "project/content": BASE + ["project/encoding", "project/xml"],
    "textview/buffer": BASE,
    "textview/layout": BASE + ["textview/buffer"],
    "textview/widget": BASE + ["textview/buffer", "textview/layout"],
    "view": BASE + CORE,
    "app": BASE + CORE + ["textview/buffer", "textview/layout", "textview/widget", "view"],
    "cli/output": BASE + CORE,
    "cli/extract": BASE + CORE + ["cli/output"],
    "cli/search": BASE + CORE + ["cli/output", "cli/extract"],
    "cli/diff": BASE + CORE + ["cli/output", "cli/extract", "cli/search"],
    "cli": BASE + CORE + ["cli/output", "cli/extract", "cli/search", "cli/diff"],
    # A program beside yrtcat: the extraction's layout and yrtcat's words
    # for a file that does not load.
    "mount": BASE + CORE + ["cli/output", "cli/extract", "cli"],
}

home = {}
for folder in USES:
    for name in os.listdir(os.path.join(ROOT, folder)):
        if name.endswith(".h"):
            if name in home:
                sys.exit(f"{name} is in both {home[name]} and {folder}")
            home[name] = folder

faults = []
for folder, uses in USES.items():
    for name in sorted(os.listdir(os.path.join(ROOT, folder))):
        if not name.endswith((".h", ".cpp")):
            continue
        with open(os.path.join(ROOT, folder, name), encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not match:
                    continue
                other = home.get(os.path.basename(match.group(1)))
                if other is not None and other != folder and other not in uses:
                    faults.append(f"{folder}/{name}:{number}: includes {match.group(1)} of {other}")
if faults:
    print("\n".join(faults))
    sys.exit(1)
