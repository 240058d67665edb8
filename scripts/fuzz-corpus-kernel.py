#!/usr/bin/env python3
"""Captures what the kernel answers, as the seeds of the netlink and /proc
fuzz targets: raw sock_diag and rtnetlink dump datagrams, the /proc/net
socket tables and a process's stat, status and maps. Run it only inside a
test namespace (tests/harness/netns-run.sh): it sets up links, addresses,
routes, neighbours and loopback sockets there.
Usage: tests/harness/netns-run.sh scripts/fuzz-corpus-kernel.py"""
import os
import socket
import struct
import subprocess
import sys

if os.environ.get("LARKSPUR_IN_NETNS") != "1":
    sys.exit("fuzz-corpus-kernel: run me inside tests/harness/netns-run.sh")

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
fuzz = os.path.join(root, "platform", "fuzz")

NLM_F_REQUEST, NLM_F_DUMP = 0x1, 0x300
NLMSG_DONE, NLMSG_ERROR = 3, 2
SOCK_DIAG_BY_FAMILY = 20
NETLINK_SOCK_DIAG = 4
RTM_GETLINK, RTM_GETADDR, RTM_GETROUTE, RTM_GETNEIGH = 18, 22, 26, 30


def dump(protocol, msg_type, body, name, folder):
    """Sends one dump request and saves every datagram of the answer."""
    s = socket.socket(socket.AF_NETLINK, socket.SOCK_RAW, protocol)
    s.bind((0, 0))
    s.send(struct.pack("=LHHLL", 16 + len(body), msg_type, NLM_F_REQUEST | NLM_F_DUMP, 1, 0) + body)
    part = 0
    while True:
        data = s.recv(65536)
        with open(os.path.join(fuzz, folder, "%s-%d" % (name, part)), "wb") as out:
            out.write(data)
        part += 1
        offset = 0
        while offset + 16 <= len(data):
            length, kind = struct.unpack_from("=LH", data, offset)
            if kind in (NLMSG_DONE, NLMSG_ERROR) or length < 16:
                s.close()
                return
            offset += (length + 3) & ~3


def ip(*commands):
    for command in commands:
        subprocess.run(["ip"] + command.split(), check=True)


# Links, addresses, routes (multipath, through an IPv6 next hop, onlink, with
# a metric attribute, blackhole) and neighbours of every state kind.
ip("link add fz0 type veth peer name fz1", "link set fz0 up", "link set fz1 up",
   "addr add 192.0.2.1/24 brd + dev fz0", "addr add 192.0.2.9/24 dev fz0", "addr add 2001:db8::1/64 dev fz0 nodad",
   "addr add 10.9.0.1 peer 10.9.0.2 dev fz1",
   "route add default via 192.0.2.254 metric 50", "route add 198.51.100.0/24 via 192.0.2.2 src 192.0.2.1",
   "route add 203.0.113.0/24 nexthop via 192.0.2.3 weight 2 nexthop via 192.0.2.4",
   "route add 203.0.113.128/25 via inet6 2001:db8::fe dev fz0 mtu 1400",
   "route add 198.18.0.0/15 via 198.19.0.1 dev fz0 onlink", "route add blackhole 198.51.100.128/25",
   "-6 route add default via 2001:db8::fe",
   "neigh add 192.0.2.5 lladdr 02:00:00:00:00:05 dev fz0 nud permanent",
   "neigh add 192.0.2.6 lladdr 02:00:00:00:00:06 dev fz0 nud reachable",
   "neigh add 192.0.2.7 dev fz0 nud incomplete")

# Sockets of every table and a few states.
keep = []
for family, address in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.bind((address, 0))
    listener.listen()
    client = socket.socket(family, socket.SOCK_STREAM)
    client.connect(listener.getsockname())
    accepted, _ = listener.accept()
    closing = socket.socket(family, socket.SOCK_STREAM)
    closing.connect(listener.getsockname())
    closing.close()  # FIN_WAIT / CLOSE_WAIT pair
    udp = socket.socket(family, socket.SOCK_DGRAM)
    udp.bind((address, 0))
    keep += [listener, client, accepted, udp]

for family, fname in ((socket.AF_INET, "inet"), (socket.AF_INET6, "inet6")):
    for protocol, pname in ((socket.IPPROTO_TCP, "tcp"), (socket.IPPROTO_UDP, "udp")):
        # inet_diag_req_v2: family, protocol, ext, pad, states, then a zero socket id.
        body = struct.pack("=BBBBL", family, protocol, 0, 0, 0xffffffff) + bytes(48)
        dump(NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY, body, "%s-%s" % (pname, fname), "corpus-sockdiag")

dump(socket.NETLINK_ROUTE, RTM_GETLINK, bytes(16), "links", "corpus-rtnetlink")
dump(socket.NETLINK_ROUTE, RTM_GETADDR, bytes(8), "addresses", "corpus-rtnetlink")
dump(socket.NETLINK_ROUTE, RTM_GETROUTE, bytes(12), "routes", "corpus-rtnetlink")
dump(socket.NETLINK_ROUTE, RTM_GETNEIGH, struct.pack("=B", socket.AF_INET) + bytes(11), "neighbours", "corpus-rtnetlink")

for table in ("tcp", "tcp6", "udp", "udp6"):
    with open("/proc/net/" + table, "rb") as source, open(os.path.join(fuzz, "corpus-procnet", table), "wb") as out:
        out.write(source.read())

child = subprocess.Popen(["sleep", "30"])
for entry in ("stat", "status", "maps"):
    with open("/proc/%d/%s" % (child.pid, entry), "rb") as source, \
            open(os.path.join(fuzz, "corpus-process", entry), "wb") as out:
        out.write(source.read())
child.kill()
child.wait()
