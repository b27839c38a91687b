#!/usr/bin/env python3
"""Prints this machine's network identity as the programs write it into every message file:
"IP / mask / MAC" of the first interface (in index order) that is up, running, not the
loopback and has an IPv4 address; failing that, the first interface that is not the loopback,
with whatever it has; failing that, the first interface (the loopback, on a machine with
networking off). Exits 1 when there is no interface at all (the programs then cannot start).
"""
import fcntl
import os
import socket
import struct
import sys

SIOCGIFFLAGS = 0x8913
SIOCGIFADDR = 0x8915
SIOCGIFNETMASK = 0x891B
IFF_UP = 0x1
IFF_LOOPBACK = 0x8
IFF_RUNNING = 0x40


def ioctl_ifreq(sock, request, name):
    ifreq = struct.pack("16s16s", name.encode()[:15], b"")
    return fcntl.ioctl(sock.fileno(), request, ifreq)


def flags_of(sock, name):
    return struct.unpack("16sH", ioctl_ifreq(sock, SIOCGIFFLAGS, name)[:18])[1]


def ipv4_of(sock, request, name):
    try:
        reply = ioctl_ifreq(sock, request, name)
    except OSError:
        return ""
    return socket.inet_ntoa(reply[20:24])


def mac_of(name):
    try:
        with open(f"/sys/class/net/{name}/address", encoding="ascii") as f:
            return f.read().strip().upper()
    except OSError:
        return ""


def main():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    candidates = []
    for _index, name in sorted(socket.if_nameindex()):
        flags = flags_of(sock, name)
        ip = ipv4_of(sock, SIOCGIFADDR, name)
        mask = ipv4_of(sock, SIOCGIFNETMASK, name) if ip else ""
        candidates.append((flags, ip, mask, mac_of(name)))
    chosen = next((c for c in candidates
                   if c[0] & IFF_UP and c[0] & IFF_RUNNING and not c[0] & IFF_LOOPBACK and c[1]),
                  None)
    if chosen is None:
        chosen = next((c for c in candidates if not c[0] & IFF_LOOPBACK), None)
    if chosen is None and candidates:
        chosen = candidates[0]
    if chosen is None:
        print("no network interface at all", file=sys.stderr)
        return 1
    print(f"{chosen[1]} / {chosen[2]} / {chosen[3]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
