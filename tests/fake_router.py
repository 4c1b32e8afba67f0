#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A router's call monitor on 127.0.0.1 for the end-to-end test: plays a scenario with
real pauses to the one program that connects.

    fake_router.py DIR < scenario

Binds a free port on 127.0.0.1 and writes it to DIR/port before reading the scenario, one
command a line:

    accept              wait (up to 30 s) for the program to connect
    send REST           one event line: the router's date and time now, ";", REST, CR LF
    sleep SECONDS       a real pause
    drop                the router goes away: the connection ends and connections are
                        refused until the next accept listens again
    mark NAME           creates DIR/mark-NAME (the test waits for it)
    await NAME          waits (up to 60 s) until the test creates DIR/go-NAME
    flood N REST        N event lines in one burst
    long N REST         an event line with N bytes more before its line end
    raw TEXT            TEXT with Python's escapes (\\n, \\x01), no date added

Every command is echoed to stderr with the time, for the test's log.
"""
import codecs
import os
import socket
import sys
import time


def router_now():
    return time.strftime("%d.%m.%y %H:%M:%S")


def main():
    folder = sys.argv[1]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    listener.listen(1)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(f"{port}\n")
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    conn = None
    start = time.monotonic()
    for raw in sys.stdin:
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        cmd, _, rest = line.strip().partition(" ")
        print(f"{time.monotonic() - start:7.3f} {line.strip()}", file=sys.stderr, flush=True)
        if cmd == "accept":
            if listener is None:
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", port))
                listener.listen(1)
            listener.settimeout(30)
            conn, _ = listener.accept()
        elif cmd == "send":
            conn.sendall(f"{router_now()};{rest}\r\n".encode())
        elif cmd == "flood":
            count, _, event = rest.partition(" ")
            conn.sendall(f"{router_now()};{event}\r\n".encode() * int(count))
        elif cmd == "long":
            count, _, event = rest.partition(" ")
            conn.sendall(f"{router_now()};{event}{'y' * int(count)}\r\n".encode())
        elif cmd == "raw":
            conn.sendall(codecs.decode(rest, "unicode_escape").encode("latin-1"))
        elif cmd == "sleep":
            time.sleep(float(rest))
        elif cmd == "drop":
            conn.close()
            conn = None
            listener.close()
            listener = None
        elif cmd == "mark":
            open(os.path.join(folder, "mark-" + rest), "w").close()
        elif cmd == "await":
            go = os.path.join(folder, "go-" + rest)
            deadline = time.monotonic() + 60
            while not os.path.exists(go):
                if time.monotonic() > deadline:
                    sys.exit(f"fake router: nobody said go-{rest}")
                time.sleep(0.02)
        else:
            sys.exit(f"fake router: unknown command {line!r}")
    if conn is not None:
        conn.close()


if __name__ == "__main__":
    main()
