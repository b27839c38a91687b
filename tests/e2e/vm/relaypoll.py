#!/usr/bin/env python3
"""A relay service on the server that polls its own folder, as a simple one would.

relaypoll.py FOLDER STOP_FILE SENT_JSON [keep]

Every few milliseconds it lists FOLDER, reads each ".Xml" file at once and deletes it. Once
STOP_FILE exists it makes one more pass and then tells what it read: each file must be one of
the message files SENT_JSON records (as relayfolder.py reads it) byte for byte, whole, and
each of those must have come exactly once. Names other than ".Xml" are left alone (the caller
looks at what stays behind). Exits 1 when any read was not whole, came twice or never came.
With "keep" it deletes nothing, so that watchers of the folder hear all there is to hear of
each file: it reads each ".Xml" when it appears and again whenever it changes (another inode,
size or modification time), and every one of those reads must be whole; the same message under
two names counts as come twice.
"""
import os
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from relaycheck import expected_files  # noqa: E402


def take_files(folder, reads, known=None):
    """Reads (and deletes) each .Xml file; with known, a dict of what each name held when last
    read, only those new or changed since, deleting none."""
    taken = 0
    for entry in os.scandir(folder):
        if not entry.name.endswith(".Xml"):
            continue
        try:
            if known is not None:
                # Taken before the read: a file that changes while it is read is read again.
                status = entry.stat(follow_symlinks=False)
                state = (status.st_ino, status.st_size, status.st_mtime_ns)
                if known.get(entry.name) == state:
                    continue
            with open(entry.path, "rb") as f:
                data = f.read()
            if known is None:
                os.unlink(entry.path)
            else:
                known[entry.name] = state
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
    if len(argv) not in (4, 5) or argv[4:] not in ([], ["keep"]):
        print(__doc__)
        return 2
    folder, stop_file, sent_json = argv[1:4]
    known = {} if argv[4:] == ["keep"] else None
    reads = []
    started = time.monotonic()
    while not os.path.exists(stop_file):
        take_files(folder, reads, known)
        time.sleep(0.003)
    while take_files(folder, reads, known):
        pass
    seconds = time.monotonic() - started

    # Each message sent must be read from as many files as it was sent.
    expected = expected_files(sent_json)
    files = {}
    broken = []
    for index, (name, data) in enumerate(reads):
        if data not in expected:
            broken.append((name, data))
        else:
            # A deleted file is gone once read; a kept one is read again when it changes, and
            # the same name again is no second file.
            files.setdefault(data, set()).add(index if known is None else name)
    whole = sum(min(len(f), expected[data]) for data, f in files.items())
    twice = sum(max(0, len(f) - expected[data]) for data, f in files.items())
    missing = sum(max(0, count - len(files.get(data, ()))) for data, count in expected.items())
    print(f"poller: read {len(reads)} files in {seconds:.1f} s: {whole} whole of "
          f"{sum(expected.values())} expected, {len(broken)} broken, {twice} read twice, "
          f"{missing} never read whole")
    if known is not None:
        print(f"poller: kept every file; {len(known)} names, each read when it appeared or changed")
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
