#!/usr/bin/python3
"""Times metrics scrapes while other clients attack the metrics server.

usage: scripts/scrape-under-attack.py QUILLARK_CLI [--trickle N] [--idle N] [--flood N]
                                     [--burst N] [--regions N] [--fixture-server FILE]
                                     [--scrapes N] [--endpoints URL] [--save FILE]

Starts QUILLARK_CLI --serve 127.0.0.1:0 (with no catalogue unless --endpoints
names a loopback service, or --regions serves a catalogue of N regions on
loopback hosts from the fixture server: nothing leaves the machine), waits for
the first pass to end, then runs three attacks one after the other, every
attacker connecting from 127.0.0.2:
  trickle  N clients that each send one byte of an endless request header
           every 0.5 s, and connect again when dropped (default 300);
  idle     N clients that connect, send nothing, and connect again as soon
           as they are dropped (default 1000);
  flood    N clients that scrape with gzip back to back (default 8).
During each it scrapes /metrics --scrapes times from 127.0.0.1 (5 s time-out
each); at the end it sends --burst scrapes at once and reports the program's
resident memory before and after, then sends SIGTERM. Prints each attack's scrapes answered,
median and slowest, the time to exit after SIGTERM, and 'ratio NAME VALUE'
lines against the limits (below 1 is within them): every scrape under 1 s,
the flood's median under 100 ms, the exit under 1 s. Exit status: 0 when
every scrape was answered within its limits and the program ended within a
second, 1 otherwise, 2 for a usage error.
"""
import argparse
import http.client
import os
import re
import resource
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ATTACKER = "127.0.0.2"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Reconnecting:
    """Clients from ATTACKER that trickle a header or sit idle, each connecting
    again when the server drops it, until stopped."""

    def __init__(self, port, count, trickle):
        self.port, self.trickle = port, trickle
        self.selector = selectors.DefaultSelector()
        self.stop = threading.Event()
        self.reconnects = 0
        for _ in range(count):
            self.connect()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def connect(self):
        s = socket.socket()
        s.setblocking(False)
        s.bind((ATTACKER, 0))
        try:
            s.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        self.selector.register(s, selectors.EVENT_READ)

    def drop(self, s):
        self.selector.unregister(s)
        s.close()
        self.reconnects += 1
        self.connect()

    def run(self):
        next_byte = time.monotonic()
        while not self.stop.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                try:
                    gone = key.fileobj.recv(4096) == b""
                except (BlockingIOError, InterruptedError):
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    self.drop(key.fileobj)
            if self.trickle and time.monotonic() >= next_byte:
                next_byte += 0.5
                for key in list(self.selector.get_map().values()):
                    try:
                        key.fileobj.send(b"a")
                    except (BlockingIOError, InterruptedError):
                        pass
                    except OSError:
                        self.drop(key.fileobj)

    def close(self):
        self.stop.set()
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


class Flood:
    """Clients from ATTACKER that scrape with gzip back to back until stopped."""

    def __init__(self, port, count):
        self.stop = threading.Event()
        self.scrapes = 0
        self.threads = [threading.Thread(target=self.run, args=(port,)) for _ in range(count)]
        for thread in self.threads:
            thread.start()

    def run(self, port):
        while not self.stop.is_set():
            try:
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5,
                                                        source_address=(ATTACKER, 0))
                connection.request("GET", "/metrics", headers={"Accept-Encoding": "gzip"})
                connection.getresponse().read()
                connection.close()
                self.scrapes += 1
            except OSError:
                time.sleep(0.01)

    def close(self):
        self.stop.set()
        for thread in self.threads:
            thread.join()


def resident_mib(pid):
    """The process's resident set in MiB, from /proc."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def burst(port, count):
    """`count` scrapes at once, 16 from each of the addresses 127.0.1.1 and up
    (within what the server takes from one address); how many were answered."""
    answered = []

    def one(i):
        try:
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30,
                                                    source_address=(f"127.0.1.{1 + i // 16}", 0))
            connection.request("GET", "/metrics")
            answered.append(connection.getresponse().status == 200)
            connection.close()
        except OSError:
            answered.append(False)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return sum(answered)


def scrape(port, timeout=5):
    """The page and the seconds one scrape took; None for the page on failure."""
    start = time.monotonic()
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=timeout) as reply:
            page = reply.read() if reply.status == 200 else None
    except OSError:
        page = None
    return page, time.monotonic() - start


def wait_for_first_pass(port, seconds=300):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        page, _ = scrape(port, timeout=60)
        if page and re.search(rb"^quillark_last_pass_timestamp_seconds [1-9]", page, re.M):
            return page
        time.sleep(0.5)
    return None


def start_fixture_server(server, regions, work):
    data = os.path.join(work, "data")
    subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_startup_data.py"),
                    str(regions), data], check=True)
    process = subprocess.Popen([server, "--data", data, "--port", "0", "--seconds", "3600"],
                               stdout=subprocess.PIPE, text=True)
    match = re.match(r"listening (\d+)", process.stdout.readline())
    if not match:
        process.kill()
        raise RuntimeError("the fixture server did not start")
    return process, f"http://127.0.0.1:{match.group(1)}"


def run_attack(name, port, scrapes, attack):
    time.sleep(1)  # every attacker under way
    times, answered, page = [], 0, b""
    for _ in range(scrapes):
        got, seconds = scrape(port)
        times.append(seconds)
        if got is not None:
            answered += 1
            page = got
    detail = attack()
    median, slowest = statistics.median(times), max(times)
    print(f"{name}: {answered}/{scrapes} scrapes answered, median {median * 1000:.1f} ms, "
          f"slowest {slowest * 1000:.1f} ms ({detail})")
    return answered == scrapes, median, slowest, page


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 2)[2], formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli", help="the quillark-cli executable")
    parser.add_argument("--trickle", type=int, default=300, metavar="N",
                        help="clients that trickle a header byte every 0.5 s (default 300)")
    parser.add_argument("--idle", type=int, default=1000, metavar="N",
                        help="idle clients that reconnect when dropped (default 1000)")
    parser.add_argument("--flood", type=int, default=8, metavar="N",
                        help="clients that scrape back to back (default 8)")
    parser.add_argument("--burst", type=int, default=250, metavar="N",
                        help="scrapes at once at the end, to see the memory they leave "
                             "(default 250)")
    parser.add_argument("--regions", type=int, default=0, metavar="N",
                        help="serve a catalogue of N loopback regions from the fixture server")
    parser.add_argument("--fixture-server", metavar="FILE",
                        help="the quillark-fixture-server executable (default: the one built "
                             "beside QUILLARK_CLI)")
    parser.add_argument("--scrapes", type=int, default=10, metavar="N",
                        help="scrapes to time during each attack (default 10)")
    parser.add_argument("--endpoints", default="http://127.0.0.1:9", metavar="URL",
                        help="the services the program reads (default: a closed loopback port)")
    parser.add_argument("--save", metavar="FILE", help="write the last scrape's page to FILE")
    args = parser.parse_args()

    # Our attackers need more descriptors than the usual 1,024; the program
    # keeps the limits it was given.
    limits = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (limits[1], limits[1]))

    work = tempfile.TemporaryDirectory()
    fixture, endpoints = None, args.endpoints
    if args.regions:
        server = args.fixture_server or os.path.join(
            os.path.dirname(os.path.dirname(os.path.abspath(args.cli))),
            "tools", "fixture_server", "quillark-fixture-server")
        if not os.access(server, os.X_OK):
            print(f"{server} is missing: build quillark-fixture-server or give --fixture-server",
                  file=sys.stderr)
            return 2
        fixture, endpoints = start_fixture_server(server, args.regions, work.name)

    env = dict(os.environ, QUILLARK_ENDPOINTS=endpoints, XDG_CONFIG_HOME="/nonexistent")
    child = subprocess.Popen([args.cli, "--serve", "127.0.0.1:0", "--interval", "60"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, limits))
    match = re.match(r"listening on http://127\.0\.0\.1:(\d+)/metrics", child.stdout.readline())
    if not match:
        print("the program did not start serving", file=sys.stderr)
        child.kill()
        return 1
    port = int(match.group(1))
    first = wait_for_first_pass(port)
    if first is None:
        print("the first pass did not end within 300 s", file=sys.stderr)
    else:
        print(f"page after the first pass: {len(first)} bytes")

    results = {}
    attackers = Reconnecting(port, args.trickle, trickle=True)
    results["trickle"] = run_attack(
        f"{args.trickle} trickling clients", port, args.scrapes,
        lambda: (attackers.close(), f"{attackers.reconnects} reconnects")[1])
    attackers = Reconnecting(port, args.idle, trickle=False)
    results["idle"] = run_attack(
        f"{args.idle} reconnecting idle clients", port, args.scrapes,
        lambda: (attackers.close(), f"{attackers.reconnects} reconnects")[1])
    flood = Flood(port, args.flood)
    results["flood"] = run_attack(
        f"{args.flood} flooding clients", port, args.scrapes,
        lambda: (flood.close(), f"{flood.scrapes} flood scrapes")[1])

    before = resident_mib(child.pid)
    answered = burst(port, args.burst)
    time.sleep(1)
    print(f"a burst of {args.burst} scrapes at once: {answered} answered; "
          f"resident {before:.1f} MiB before, {resident_mib(child.pid):.1f} MiB after")

    start = time.monotonic()
    child.send_signal(signal.SIGTERM)
    try:
        child.wait(timeout=30)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    exit_seconds = time.monotonic() - start
    if fixture:
        fixture.terminate()
        fixture.wait()
    if args.save:
        with open(args.save, "wb") as out:
            out.write(results["flood"][3])

    print(f"exit {child.returncode} {exit_seconds * 1000:.0f} ms after SIGTERM")
    ok = child.returncode == 0 and exit_seconds < 1
    for name, (all_answered, median, slowest, _) in results.items():
        print(f"ratio slowest_scrape_{name}_vs_1s {slowest:.4f}")
        ok = ok and all_answered and slowest < 1
    flood_median = results["flood"][1]
    print(f"ratio median_scrape_flood_vs_100ms {flood_median / 0.1:.4f}")
    print(f"ratio sigterm_exit_vs_1s {exit_seconds:.4f}")
    ok = ok and flood_median < 0.1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
