#!/usr/bin/env python3
"""Small UDP helpers for netlab's smoke run; every mode ends by itself.

  reflect SECONDS ADDR:PORT...        answer each datagram with "SEEN ip:port"
  ask LOCALPORT ADDR:PORT...          print "ADDR:PORT ip:port" as each reflector saw us
  listen PORT SECONDS COUNT           print "FROM ip:port TEXT" for COUNT datagrams
  send ADDR:PORT TEXT                 one datagram (broadcast allowed)
  punch LOCALPORT PEER:PORT SECONDS   send to the peer until it answers; print OK or FAIL
"""
import socket
import sys
import time


def endpoint(text):
    host, port = text.rsplit(":", 1)
    return host, int(port)


def udp(local_port=0, local_addr="0.0.0.0"):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    s.bind((local_addr, local_port))
    return s


def reflect(seconds, addrs):
    import selectors
    sel = selectors.DefaultSelector()
    for a in addrs:
        host, port = endpoint(a)
        sel.register(udp(port, host), selectors.EVENT_READ)
    deadline = time.monotonic() + float(seconds)
    while time.monotonic() < deadline:
        for key, _ in sel.select(timeout=max(0.0, deadline - time.monotonic())):
            data, peer = key.fileobj.recvfrom(2048)
            key.fileobj.sendto(("SEEN %s:%d" % peer).encode(), peer)
    return 0


def ask(local_port, servers):
    s = udp(int(local_port))
    s.settimeout(0.3)
    for server in servers:
        for _ in range(10):
            s.sendto(b"ASK", endpoint(server))
            try:
                data, _ = s.recvfrom(2048)
                print(server, data.decode().split()[1])
                break
            except socket.timeout:
                continue
        else:
            print(server, "none")
    return 0


def listen(port, seconds, count):
    s = udp(int(port))
    deadline = time.monotonic() + float(seconds)
    got = 0
    while got < int(count) and time.monotonic() < deadline:
        s.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            data, peer = s.recvfrom(2048)
        except socket.timeout:
            break
        print("FROM %s:%d %s" % (peer[0], peer[1], data.decode(errors="replace")), flush=True)
        got += 1
    return 0


def send(dest, text):
    udp().sendto(text.encode(), endpoint(dest))
    return 0


def punch(local_port, peer, seconds):
    s = udp(int(local_port))
    peer = endpoint(peer)
    s.settimeout(0.05)
    deadline = time.monotonic() + float(seconds)
    heard = False
    answers_after_heard = 0
    while time.monotonic() < deadline and answers_after_heard < 5:
        s.sendto(b"PUNCH", peer)
        if heard:
            answers_after_heard += 1
        try:
            _, sender = s.recvfrom(2048)
            if sender == peer:
                heard = True
        except socket.timeout:
            pass
    print("OK" if heard else "FAIL")
    return 0


def main(argv):
    modes = {"reflect": lambda a: reflect(a[0], a[1:]),
             "ask": lambda a: ask(a[0], a[1:]),
             "listen": lambda a: listen(*a),
             "send": lambda a: send(*a),
             "punch": lambda a: punch(*a)}
    if len(argv) < 2 or argv[1] not in modes:
        print(__doc__, file=sys.stderr)
        return 2
    return modes[argv[1]](argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
