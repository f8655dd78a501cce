#!/usr/bin/env bash
# The window against the headless program on the same 2,000 regions, and the
# headless program's peak memory.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: scripts/bench-window.sh [--regions N] [--runs K] [--build-dir DIR] [--no-build]

Serves a catalogue of N regions (default 2000) on loopback hosts
(bench/make_startup_data.py) from the fixture server on 127.0.0.1 and runs,
K times each (default 3), in turns:
  - `quillark-cli --once --format tsv`: from process start to its exit after
    printing the table of the first finished pass, with its peak resident set;
  - `quillark --screenshot FILE` on the offscreen platform: from process start
    to its exit after the loader and the first pass have finished and the
    window with its full table has been saved.
Every host is a dotted loopback address; echoes go to loopback (run as root,
or with ping sockets allowed). Prints the medians on standard error and
    ratio window_over_headless_N VALUE        window time / headless time (target: 1.5 at most)
    ratio once_peak_rss_over_128mib_N VALUE   headless peak resident set / 128 MiB (target: below 1)

  --regions N      regions in the catalogue (default 2000)
  --runs K         runs of each program (default 3)
  --build-dir DIR  Release build directory with the window (default build/bench-window)
  --no-build       use the programs already built in DIR
TEXT
}

regions=2000
runs=3
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench-window"
do_build=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --regions) regions=${2:?--regions needs a number}; shift 2 ;;
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --build-dir) build=${2:?--build-dir needs a directory}; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "bench-window: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

if [[ $do_build -eq 1 ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLARK_SANITIZE= \
    -DQUILLARK_FUZZ=OFF -DQUILLARK_GUI=ON -DQUILLARK_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
  cmake --build "$build" --target quillark quillark-cli quillark-fixture-server >/dev/null
fi
cli="$build/src/quillark-cli"
window="$build/src/app/quillark"
server_bin="$build/tools/fixture_server/quillark-fixture-server"
for program in "$cli" "$window" "$server_bin" /usr/bin/time; do
  [[ -x "$program" ]] || { echo "bench-window: $program is missing; build it or drop --no-build" >&2; exit 1; }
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

/usr/bin/python3 "$root/bench/make_startup_data.py" "$regions" "$work/data"
"$server_bin" --data "$work/data" --port 0 --seconds 3600 >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/server.out" && break
  sleep 0.05
done
port=$(awk '/^listening /{print $2}' "$work/server.out")
[[ -n "$port" ]] || { echo "bench-window: the fixture server did not start" >&2; exit 1; }
export QUILLARK_ENDPOINTS="http://127.0.0.1:$port"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Prints "MILLISECONDS PEAK_KIB" of one headless run; its table must be whole.
headless_run() {
  local start end rows
  start=$(now_ms)
  /usr/bin/time -f '%M' -o "$work/rss" "$cli" --once --format tsv >"$work/table.tsv"
  end=$(now_ms)
  rows=$(tail -n +2 "$work/table.tsv" | grep -c $'\t' || true)  # after the header line
  if [[ "$rows" -lt "$regions" ]]; then
    echo "bench-window: the table has $rows lines for $regions regions" >&2
    exit 1
  fi
  echo "$((end - start)) $(cat "$work/rss")"
}

# Prints the milliseconds of one window run, to its saved screenshot.
window_run() {
  local start end
  rm -f "$work/window.png"
  start=$(now_ms)
  QT_QPA_PLATFORM=offscreen "$window" --screenshot "$work/window.png" >/dev/null 2>"$work/window.err"
  end=$(now_ms)
  [[ -s "$work/window.png" ]] || { echo "bench-window: the window saved no screenshot" >&2; cat "$work/window.err" >&2; exit 1; }
  echo $((end - start))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

headless_ms=() window_ms=() rss_kib=()
for _ in $(seq "$runs"); do
  read -r ms kib < <(headless_run)
  headless_ms+=("$ms")
  rss_kib+=("$kib")
  window_ms+=("$(window_run)")
done
h=$(printf '%s\n' "${headless_ms[@]}" | median)
w=$(printf '%s\n' "${window_ms[@]}" | median)
r=$(printf '%s\n' "${rss_kib[@]}" | median)
echo "bench-window: $regions regions: headless ${headless_ms[*]} ms (median $h), window ${window_ms[*]} ms (median $w), headless peak RSS ${rss_kib[*]} KiB (median $r)" >&2
awk -v w="$w" -v h="$h" -v n="$regions" 'BEGIN { printf "ratio window_over_headless_%d %.2f\n", n, w / h }'
awk -v r="$r" -v n="$regions" 'BEGIN { printf "ratio once_peak_rss_over_128mib_%d %.2f\n", n, r / 131072 }'
