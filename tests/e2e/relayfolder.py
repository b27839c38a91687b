#!/usr/bin/env python3
"""Looks at every entry of a relay folder once the sending is over, as a relay service would.

relayfolder.py FOLDER SENT_JSON [HIDDEN_ALLOWED]

SENT_JSON holds {"sender": ..., "network_id": ..., "messages": [[number, message], ...]}, one
pair per message sent. Every message file (<0..1000000>.Xml) must be one of those whole, byte
for byte, and each message must be there exactly once. Up to HIDDEN_ALLOWED (default 0) hidden
temporary files (.sms-*.tmp) may stay, as where the folder refuses to remove them; one that
stays must be no newer than the oldest message file, the first of the run (later ones must
have been written without one). Anything else is a failure. Prints what it found, the number
of whole message files against the number sent last, and exits 1 when anything is wrong.
"""
import os
import re
import stat
import sys

from relaycheck import NAME, expected_files

HIDDEN = re.compile(r"\.sms-.*\.tmp")


def describe(status):
    return f"mode {stat.S_IMODE(status.st_mode):04o} owner {status.st_uid}"


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__)
        return 2
    folder, sent_json = argv[1:3]
    hidden_allowed = int(argv[3]) if len(argv) == 4 else 0
    expected = expected_files(sent_json)
    sent = sum(expected.values())

    messages, hidden, others = [], [], []
    for entry in sorted(os.scandir(folder), key=lambda e: e.name):
        status = entry.stat(follow_symlinks=False)
        if NAME.fullmatch(entry.name) and stat.S_ISREG(status.st_mode):
            messages.append((entry, status))
        elif HIDDEN.fullmatch(entry.name):
            hidden.append((entry, status))
        else:
            others.append(entry.name)

    ok = True
    whole = 0
    broken = []
    twice = []
    found = {}
    for entry, _ in messages:
        with open(entry.path, "rb") as f:
            data = f.read()
        if data not in expected:
            broken.append((entry.name, data))
            continue
        found[data] = found.get(data, 0) + 1
        if found[data] > expected[data]:
            twice.append(entry.name)
        else:
            whole += 1
    for name, data in broken[:3]:
        print(f"{name} is no message sent, not whole: {data[:160]!r}")
    if broken or twice:
        ok = False
        names = [n for n, _ in broken[:10]] + twice[:10]
        print(f"{len(broken)} message files not whole, {len(twice)} there twice: {' '.join(names)}")
    kinds = {}
    for _, status in messages:
        kinds[describe(status)] = kinds.get(describe(status), 0) + 1
    if kinds:
        print("message files: " + ", ".join(f"{count} {kind}" for kind, count in kinds.items()))

    if hidden:
        oldest = min((s.st_mtime_ns for _, s in messages), default=None)
        print(f"hidden temporary files left: {len(hidden)}: "
              + " ".join(f"{e.name} ({s.st_nlink} links)" for e, s in hidden[:5])
              + (" ..." if len(hidden) > 5 else ""))
        if len(hidden) > hidden_allowed:
            ok = False
            print(f"more hidden temporary files than the {hidden_allowed} allowed")
        elif oldest is not None and any(s.st_mtime_ns > oldest for _, s in hidden):
            ok = False
            print("a hidden temporary file is newer than the first message file")
    if others:
        ok = False
        print(f"entries that are neither message files nor hidden temporary files: {others[:20]}")

    if whole != sent:
        ok = False
    print(f"{whole} whole message files of {sent} sent, {len(hidden)} hidden temporary "
          f"files, {len(others)} other entries")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
