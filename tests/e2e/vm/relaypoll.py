#!/usr/bin/env python3
"""A relay service on the server that polls its own folder, as a simple one would.

relaypoll.py FOLDER STOP_FILE SENT_JSON

Every few milliseconds it lists FOLDER, reads each ".Xml" file at once and deletes it. Once
STOP_FILE exists it makes one more pass and then tells what it read: each file must be one of
the message files SENT_JSON records (as relayfolder.py reads it) byte for byte, whole, and
each of those must have come exactly once. Names other than ".Xml" are left alone (the caller
looks at what stays behind). Exits 1 when any read was not whole, came twice or never came.
"""
import json
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from relaycheck import message_file  # noqa: E402


def take_files(folder, reads):
    taken = 0
    for entry in os.scandir(folder):
        if not entry.name.endswith(".Xml"):
            continue
        try:
            with open(entry.path, "rb") as f:
                data = f.read()
            os.unlink(entry.path)
        except FileNotFoundError:
            continue
        reads.append((entry.name, data))
        taken += 1
    return taken


def what_is_wrong(data):
    if not data:
        return "empty"
    lines = data.split(b"\n")
    if len(lines) != 8 or lines[-1]:
        return f"{len(lines) - 1 if not lines[-1] else len(lines)} lines, not seven"
    try:
        ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        return f"not well-formed ({error})"
    return "whole, but no expected message"


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    folder, stop_file, sent_json = argv[1:]
    reads = []
    started = time.monotonic()
    while not os.path.exists(stop_file):
        take_files(folder, reads)
        time.sleep(0.003)
    while take_files(folder, reads):
        pass
    seconds = time.monotonic() - started

    with open(sent_json, encoding="utf-8") as f:
        sent = json.load(f)
    pairs = sent["messages"]
    expected = {message_file(n, m, sent["sender"], sent["network_id"]): n for n, m in pairs}
    seen = {}
    broken = []
    twice = []
    for name, data in reads:
        number = expected.get(data)
        if number is None:
            broken.append((name, data))
        elif number in seen:
            twice.append(name)
        else:
            seen[number] = name
    missing = [n for n, _ in pairs if n not in seen]
    print(f"poller: read {len(reads)} files in {seconds:.1f} s: {len(seen)} whole of "
          f"{len(pairs)} expected, {len(broken)} broken, {len(twice)} read twice, "
          f"{len(missing)} never read whole")
    reasons = {}
    for _, data in broken:
        reason = what_is_wrong(data)
        reasons[reason] = reasons.get(reason, 0) + 1
    for reason, count in sorted(reasons.items()):
        print(f"poller: broken: {count} {reason}")
    for name, data in broken[:3]:
        print(f"poller: e.g. {name}: {data[:160]!r}")
    return 0 if not broken and not twice and not missing else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
