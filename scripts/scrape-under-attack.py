#!/usr/bin/python3
"""Times metrics scrapes while slow and idle clients hold connections.

usage: scripts/scrape-under-attack.py QUILLARK_CLI [--trickle N] [--idle N] [--scrapes N]
                                     [--endpoints URL] [--save FILE]

Starts QUILLARK_CLI --serve 127.0.0.1:0 (with no catalogue unless --endpoints
names a loopback service such as the fixture server: nothing leaves the
machine), connects N clients that each send one byte of a request header
every 0.5 s and N clients that send nothing, then scrapes /metrics --scrapes
times (5 s time-out each) and sends SIGTERM while the clients are still
connected. Prints how many scrapes were answered, the slowest, the time to
exit after SIGTERM, and 'ratio NAME VALUE' lines against the one-second
limits (below 1 is within them). Exit status: 0 when every scrape was
answered within a second and the program ended within a second, 1 otherwise,
2 for a usage error.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 2)[2], formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli", help="the quillark-cli executable")
    parser.add_argument("--trickle", type=int, default=16, metavar="N",
                        help="clients that send a header byte every 0.5 s (default 16)")
    parser.add_argument("--idle", type=int, default=60, metavar="N",
                        help="clients that connect and send nothing (default 60)")
    parser.add_argument("--scrapes", type=int, default=10, metavar="N",
                        help="scrapes to time during the attack (default 10)")
    parser.add_argument("--endpoints", default="http://127.0.0.1:9", metavar="URL",
                        help="the services the program reads (default: a closed loopback port)")
    parser.add_argument("--save", metavar="FILE", help="write the last scrape's page to FILE")
    args = parser.parse_args()

    env = dict(os.environ, QUILLARK_ENDPOINTS=args.endpoints, XDG_CONFIG_HOME="/nonexistent")
    child = subprocess.Popen([args.cli, "--serve", "127.0.0.1:0", "--interval", "60"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    match = re.match(r"listening on http://127\.0\.0\.1:(\d+)/metrics", child.stdout.readline())
    if not match:
        print("the program did not start serving", file=sys.stderr)
        child.kill()
        return 1
    port = int(match.group(1))

    stop = threading.Event()
    trickling = [socket.create_connection(("127.0.0.1", port)) for _ in range(args.trickle)]
    idle = [socket.create_connection(("127.0.0.1", port)) for _ in range(args.idle)]

    def trickle():
        header = b"GET /metrics HTTP/1.1\r\nX-Slow: " + b"a" * 100000
        for byte in header:
            if stop.wait(0.5):
                return
            for s in trickling:
                try:
                    s.send(bytes([byte]))
                except OSError:
                    pass

    thread = threading.Thread(target=trickle)
    thread.start()
    time.sleep(1)

    answered, slowest, page = 0, 0.0, b""
    for _ in range(args.scrapes):
        start = time.monotonic()
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as reply:
                page = reply.read()
                answered += reply.status == 200
        except OSError:
            pass
        slowest = max(slowest, time.monotonic() - start)

    start = time.monotonic()
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    exit_seconds = time.monotonic() - start
    stop.set()
    thread.join()
    for s in trickling + idle:
        s.close()
    if args.save:
        with open(args.save, "wb") as out:
            out.write(page)

    print(f"{args.trickle} trickling and {args.idle} idle clients: {answered}/{args.scrapes} "
          f"scrapes answered, slowest {slowest * 1000:.1f} ms; exit {child.returncode} "
          f"{exit_seconds * 1000:.0f} ms after SIGTERM")
    print(f"ratio slowest_scrape_vs_1s {slowest:.4f}")
    print(f"ratio sigterm_exit_vs_1s {exit_seconds:.4f}")
    ok = answered == args.scrapes and slowest < 1 and exit_seconds < 1 and child.returncode == 0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
