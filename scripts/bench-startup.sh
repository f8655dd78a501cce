#!/usr/bin/env bash
# Times start-up against a service 50 ms away: from process start to the
# first complete table of `quillark-cli --once`, in round trips.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/bench-startup.sh [--runs K] [--delay-ms D] [--build-dir DIR] [--no-build]

Serves a catalogue of N regions on loopback hosts (bench/make_startup_data.py)
from the fixture server on 127.0.0.1, which waits D ms (default 50) before
every answer, and times `quillark-cli --once` against it: from the start of
the process to its exit after printing the first complete table. No name is
ever looked up; every host is a dotted loopback address.

Prints the median of K runs (default 5), divided by D, for N = 30 and 300:
    ratio startup_rtts_30 VALUE
    ratio startup_rtts_300 VALUE
About 3 round trips is the floor: the catalogue, then the location requests
and the status requests, then the slowest echo.

  --runs K         runs per catalogue size (default 5)
  --delay-ms D     the server's delay before every answer (default 50)
  --build-dir DIR  Release build directory (default build/bench-startup)
  --no-build       use the programs already built in DIR
TEXT
}

runs=5
delay_ms=50
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-startup"
do_build=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --delay-ms) delay_ms=${2:?--delay-ms needs a number of milliseconds}; shift 2 ;;
    --build-dir) build=${2:?--build-dir needs a directory}; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "bench-startup: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

if [[ $do_build -eq 1 ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLARK_SANITIZE= \
    -DQUILLARK_FUZZ=OFF -DQUILLARK_GUI=OFF -DQUILLARK_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" --target quillark-cli quillark-fixture-server >/dev/null
fi
cli="$build/src/quillark-cli"
server_bin="$build/tools/fixture_server/quillark-fixture-server"
for program in "$cli" "$server_bin"; do
  [[ -x "$program" ]] || { echo "bench-startup: $program is missing; build it or drop --no-build" >&2; exit 1; }
done

work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n "$server_pid" ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the fixture server on the data in $1; sets server_pid and port.
start_server() {
  "$server_bin" --data "$1" --port 0 --delay-ms "$delay_ms" --seconds 3600 >"$work/server.out" &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening ' "$work/server.out" && break
    sleep 0.05
  done
  port=$(awk '/^listening /{print $2}' "$work/server.out")
  [[ -n "$port" ]] || { echo "bench-startup: the fixture server did not start" >&2; exit 1; }
}

stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

# Milliseconds of one `quillark-cli --once` run; its table must have N rows.
time_one_run() {
  local regions=$1 start end rows
  start=$(date +%s%N)
  QUILLARK_ENDPOINTS="http://127.0.0.1:$port" "$cli" --once --format tsv >"$work/table.tsv"
  end=$(date +%s%N)
  rows=$(tail -n +2 "$work/table.tsv" | grep -c $'\t' || true)  # after the header line
  if [[ "$rows" -lt "$regions" ]]; then
    echo "bench-startup: the table has $rows lines for $regions regions" >&2
    exit 1
  fi
  echo $(( (end - start) / 1000000 ))
}

for regions in 30 300; do
  /usr/bin/python3 "$root/bench/make_startup_data.py" "$regions" "$work/data-$regions"
  start_server "$work/data-$regions"
  times=()
  for _ in $(seq "$runs"); do
    times+=("$(time_one_run "$regions")")
  done
  stop_server
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
  echo "startup $regions regions: ${times[*]} ms (median $median ms, D = $delay_ms ms)" >&2
  awk -v m="$median" -v d="$delay_ms" -v n="$regions" \
    'BEGIN { printf "ratio startup_rtts_%d %.2f\n", n, m / d }'
done
