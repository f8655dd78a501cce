#!/usr/bin/python3
"""Runs quillark-cli --once against hostile services and measures its memory.

usage: scripts/hostile-upstream.py QUILLARK_CLI [--regions N] [--address-space BYTES]
                                  [--case NAME]...

Serves, from 127.0.0.1 only, a catalogue of N regions (default 100) on
loopback hosts and empty status resources, with one hostile twist per case:
  location   every location answer is endless (it streams until the client
             hangs up), as a hostile or broken location service would;
  name       one region's name is 10 MiB long;
  catalogue  the catalogue itself is endless.
Each case runs `QUILLARK_CLI --once --format tsv` as the user nobody
(setpriv) under an address-space limit (prlimit --as, default 2 GiB), and
prints its exit status, its peak resident set (/usr/bin/time), the reason it
gave for refusing the hostile answer, and 'ratio peak_rss_CASE_vs_128mib
VALUE' (below 1 is within the target). Run it as root, on a build without
sanitizers (they reserve more address space than the limit allows). Exit
status: 0 when every case ended with a documented --once status (0, 3 or 4;
never a signal such as the abort of a failed allocation) within 128 MiB, 1
otherwise, 2 for a usage error.
"""
import argparse
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading

NAME_BYTES = 10 << 20
CHUNK = b" " * 65536
STATUS_PATHS = (
    "/act/a20150326dqpd/js/LOL_SERVER_STATUS.js",
    "/lol/act/a20150325ServerStatus/getServerStatus.php",
    "/comm-htdocs/js/game_area/lol_server_select.js",
)


def host(i):
    return "127.0.%d.%d" % (2 + i // 250, 1 + i % 250)


def catalogue(regions, long_name):
    entries = []
    for i in range(regions):
        name = "x" * NAME_BYTES if long_name and i == 0 else "大区%d" % (i + 1)
        entries.append({"old_name": "电信一", "new_name": name, "domain": host(i)})
    return json.dumps(entries, ensure_ascii=False).encode("gbk")


def make_handler(case, regions):
    body = catalogue(regions, case == "name")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                for _ in range(1 << 16):  # 4 GiB at most: bounded
                    self.wfile.write(CHUNK)
            except OSError:
                pass  # the client hung up, as it should

        def answer(self, data, content_type="text/plain"):
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path == "/lol/box/gameserver.json":
                if case == "catalogue":
                    self.endless()
                else:
                    self.answer(body, "application/json")
            elif self.path.startswith("/service/getIpInfo.php"):
                if case == "location":
                    self.endless()
                else:
                    self.answer(b'{"code": 0, "data": {"country": "\\u4e2d\\u56fd"}}',
                                "application/json")
            elif self.path in STATUS_PATHS:
                self.answer(b"")
            else:
                self.send_error(404)

    return Handler


def run_case(cli, case, regions, address_space, work):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(case, regions))
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever)
    thread.start()
    rss_file = os.path.join(work, "rss")
    env = dict(os.environ, QUILLARK_ENDPOINTS=f"http://127.0.0.1:{server.server_address[1]}",
               XDG_CONFIG_HOME="/nonexistent")
    command = ["/usr/bin/time", "-f", "%M", "-o", rss_file,
               "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
               "prlimit", f"--as={address_space}", "--",
               cli, "--once", "--format", "tsv", "--probe", "tcp", "--timeout", "1"]
    try:
        done = subprocess.run(command, env=env, capture_output=True, timeout=300)
    finally:
        server.shutdown()
        server.server_close()
        thread.join()
    with open(rss_file) as f:
        lines = f.read().split()
    peak_kib = int(lines[-1]) if lines and lines[-1].isdigit() else 0
    # /usr/bin/time reports a child ended by a signal as "Command terminated by signal N".
    status = done.returncode
    reason = [line for line in done.stderr.decode("utf-8", "replace").splitlines()
              if "过大" in line or "larger" in line]
    rows = max(0, len(done.stdout.splitlines()) - 1)
    return status, peak_kib, reason[0] if reason else "(no size reason given)", rows


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n", 2)[2], formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cli", help="the quillark-cli executable (built without sanitizers)")
    parser.add_argument("--regions", type=int, default=100, metavar="N",
                        help="regions in the catalogue (default 100)")
    parser.add_argument("--address-space", type=int, default=2 << 30, metavar="BYTES",
                        help="the address-space limit of the program (default 2 GiB)")
    parser.add_argument("--case", action="append", choices=("location", "name", "catalogue"),
                        help="run only this case (may be repeated; default all)")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("run it as root: it starts the program as nobody", file=sys.stderr)
        return 2

    ok = True
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o755)
        for case in args.case or ("location", "name", "catalogue"):
            status, peak_kib, reason, rows = run_case(
                os.path.abspath(args.cli), case, args.regions, args.address_space, work)
            print(f"{case}: exit {status}, {rows} rows, peak {peak_kib / 1024:.1f} MiB; {reason}")
            print(f"ratio peak_rss_{case}_vs_128mib {peak_kib / 131072:.4f}")
            ok = ok and status in (0, 3, 4) and peak_kib < 131072
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
