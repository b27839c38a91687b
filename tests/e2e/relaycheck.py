#!/usr/bin/env python3
"""Checks a relay folder after a send, byte for byte.

relaycheck.py RELAY_FOLDER FROM NETWORK_ID NUMBER MESSAGE [NUMBER MESSAGE ...]

The folder must hold exactly one message file per (number, message) pair and nothing else (no
temporary file left behind), each named with a number from 0 to 1000000 and ".Xml", each
holding exactly the seven lines of the message file. Prints what differs and exits 1 otherwise.
"""
import difflib
import json
import os
import re
import sys

NAME = re.compile(r"(0|[1-9][0-9]{0,5}|1000000)\.Xml")


def character_data(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def message_file(number, message, sender, network_id):
    lines = [
        "<?xml version ='1.0' encoding='utf-8'?>",
        "<SMS>",
        f"  <Number>{character_data(number)}</Number>",
        f"  <Message>{character_data(message)}</Message>",
        f"  <From>{character_data(sender)}</From>",
        f"  <NetworkID>{character_data(network_id)}</NetworkID>",
        "</SMS>",
    ]
    return "".join(line + "\n" for line in lines).encode("utf-8")


def expected_files(sent_json):
    """The message files that SENT_JSON (as lib.sh's record_sent writes it) records as sent:
    how many times each file's bytes were sent. The same message may be sent twice (Pelorin's
    send and its "Message Sent ...")."""
    with open(sent_json, encoding="utf-8") as f:
        sent = json.load(f)
    expected = {}
    for number, message in sent["messages"]:
        data = message_file(number, message, sent["sender"], sent["network_id"])
        expected[data] = expected.get(data, 0) + 1
    return expected


def show_difference(name, expected, actual):
    diff = difflib.unified_diff(
        expected.decode("utf-8").splitlines(keepends=True),
        actual.decode("utf-8", errors="backslashreplace").splitlines(keepends=True),
        "expected", name)
    sys.stdout.writelines(repr_line(line) for line in diff)


def repr_line(line):
    return repr(line) + "\n" if line[:1] in "+- " and not line.startswith(("+++", "---")) \
        else line


def main(argv):
    if len(argv) < 6 or (len(argv) - 4) % 2:
        print(__doc__)
        return 2
    folder, sender, network_id = argv[1:4]
    pairs = list(zip(argv[4::2], argv[5::2]))
    expected = [message_file(n, m, sender, network_id) for n, m in pairs]

    ok = True
    entries = sorted(os.listdir(folder))
    strays = [e for e in entries if not NAME.fullmatch(e)]
    if strays:
        print(f"relay folder holds entries that are not message files: {strays}")
        ok = False
    files = [e for e in entries if NAME.fullmatch(e)]
    if len(files) != len(expected):
        print(f"relay folder holds {len(files)} message files, expected {len(expected)}: {files}")
        ok = False

    unmatched = list(range(len(expected)))
    for name in files:
        with open(os.path.join(folder, name), "rb") as f:
            actual = f.read()
        match = next((i for i in unmatched if expected[i] == actual), None)
        if match is not None:
            unmatched.remove(match)
            continue
        ok = False
        print(f"{name} matches no expected message file; its bytes:")
        # Set it against the expectation with the same number, or the first one left.
        number_line = next((l for l in actual.split(b"\n") if l.startswith(b"  <Number>")), b"")
        nearest = next((i for i in unmatched if number_line and number_line in expected[i]),
                       unmatched[0] if unmatched else None)
        if nearest is None:
            print(repr(actual))
        else:
            show_difference(name, expected[nearest], actual)
    for i in unmatched:
        ok = False
        print(f"no message file for number {pairs[i][0]!r} with message {pairs[i][1]!r}")
    if ok:
        print(f"relay folder: {len(files)} message files as expected: {', '.join(files)}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
