#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that every relative link in the given Markdown files resolves: to
a file or folder that exists and, for a link to a heading (page.md#name),
to a heading of that page.

Usage: check_links.py FILE.md...   Exits 1 if a link is broken.
"""

import re
import sys
from pathlib import Path

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*?)\s*$", re.MULTILINE)


def anchor(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.lower())
    return text.replace(" ", "-")


def main(files):
    broken = []
    for name in files:
        page = Path(name)
        for target in LINK.findall(page.read_text(encoding="utf-8")):
            if re.match(r"^[a-z]+:", target):
                continue
            path, _, fragment = target.partition("#")
            linked = page.parent / path if path else page
            if not linked.exists():
                broken.append(f"{page}: {target}: no such file")
            elif fragment:
                headings = HEADING.findall(linked.read_text(encoding="utf-8"))
                if fragment not in {anchor(h) for h in headings}:
                    broken.append(f"{page}: {target}: no such heading in {linked}")
    for line in broken:
        print(line)
    print(f"{len(files)} files checked, {len(broken)} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
