#!/usr/bin/env bash
# quillark-cli.exe under wine64 against the loopback fixture server, checked
# against the Linux quillark-cli on the same data: the same rows and fields but
# the round-trip times, a time for every host the Linux program measured, the
# exit statuses of the README's table, and the settings file under %APPDATA%
# (a bad one named with its line; one in a folder whose path holds Chinese).
set -euo pipefail

usage() {
  cat <<'HELP'
usage: tests/e2e/windows_cli_check.sh WINDOWS_EXE LINUX_CLI FIXTURE_SERVER

WINDOWS_EXE     quillark-cli.exe of the windows build
LINUX_CLI       quillark-cli of a Linux build (the reference)
FIXTURE_SERVER  quillark-fixture-server of a Linux build
The environment's WINEPREFIX is used (made by scripts/test-windows.sh).
Sends nothing off the machine: every address is on loopback.
HELP
}
if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  usage
  exit 0
fi
if [[ $# -ne 3 ]]; then
  usage >&2
  exit 2
fi
WINDOWS_EXE=$1
LINUX_CLI=$2
FIXTURE_SERVER=$3
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
WINE=${WINE:-/usr/lib/wine/wine64}
WORK=$(mktemp -d)
SERVER_PIDS=()
cleanup() {
  for pid in "${SERVER_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
pass() { echo "ok: $*"; }
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# start_server DATA_DIR: the port on stdout once the server listens.
start_server() {
  local out=$WORK/server-$RANDOM.out
  "$FIXTURE_SERVER" --data "$1" --port 0 --seconds 900 >"$out" 2>&1 &
  SERVER_PIDS+=($!)
  for _ in $(seq 100); do
    if grep -q '^listening ' "$out"; then
      sed -n 's/^listening //p' "$out"
      return
    fi
    sleep 0.1
  done
  echo "the fixture server did not start: $(cat "$out")" >&2
  exit 1
}

# run_exe ARGS...: the Windows program's status; output in $WORK/exe.out/.err.
# No settings file of the prefix's user applies unless a test writes one.
run_exe() {
  set +e
  APPDATA="${EXE_APPDATA:-Z:\\nonexistent}" "$WINE" "$WINDOWS_EXE" "$@" \
    >"$WORK/exe.out" 2>"$WORK/exe.err"
  local status=$?
  set -e
  return $status
}
status_of() {
  set +e
  "$@"
  local status=$?
  set -e
  echo $status
}

# The TSV without its rtt_ms column, and the rows whose rtt_ms is a number.
without_rtt() {
  awk -F'\t' -v OFS='\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "rtt_ms") c = i }
    { out = ""; for (i = 1; i <= NF; i++) if (i != c) out = out (out == "" ? "" : OFS) $i; print out }' "$1"
}
measured_hosts() {
  awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; i++) { if ($i == "rtt_ms") c = i; if ($i == "host") h = i } next }
    $c ~ /^[0-9]+(\.[0-9]+)?$/ { print $h }' "$1" | sort
}

PORT=$(start_server "$SOURCE_DIR/tools/demo-data")
ENDPOINTS=http://127.0.0.1:$PORT

# 1. The same rows as the Linux program, every reachable host measured.
linux_status=$(status_of "$LINUX_CLI" --once --format tsv --endpoints "$ENDPOINTS" \
  >"$WORK/linux.tsv" 2>"$WORK/linux.err")
exe_status=$(status_of run_exe --once --format tsv --endpoints "$ENDPOINTS")
cp "$WORK/exe.out" "$WORK/windows.tsv"
rows=$(($(wc -l <"$WORK/linux.tsv") - 1))
if [[ $rows -gt 0 ]] && diff <(without_rtt "$WORK/linux.tsv") <(without_rtt "$WORK/windows.tsv"); then
  pass "the Windows TSV has the Linux program's $rows rows and fields, round-trip times aside"
else
  fail "the Windows TSV differs from the Linux one (rows: $rows)"
  sed -n 1,5p "$WORK/windows.tsv" "$WORK/exe.err" >&2
fi
linux_measured=$(measured_hosts "$WORK/linux.tsv")
windows_measured=$(measured_hosts "$WORK/windows.tsv")
if [[ -n $linux_measured && $linux_measured == "$windows_measured" ]]; then
  pass "every host the Linux program measured has a time: $(echo "$windows_measured" | wc -l) hosts"
else
  fail "measured hosts differ: Linux [$(echo $linux_measured)] Windows [$(echo $windows_measured)]"
fi
if [[ $exe_status == "$linux_status" ]]; then
  pass "--once exits $exe_status as the Linux program does"
else
  fail "--once exits $exe_status, the Linux program $linux_status"
fi

# 2. Exit statuses of the README's table.
expect_status() {
  local expected=$1 what=$2
  shift 2
  local status
  status=$(status_of run_exe "$@")
  if [[ $status == "$expected" ]]; then
    pass "exit $expected: $what"
  else
    fail "exit $status, not $expected: $what ($(head -c 300 "$WORK/exe.err"))"
  fi
}
expect_status 0 "--help" --help
grep -q -- '--once' "$WORK/exe.out" || fail "--help does not list --once"
expect_status 0 "--version" --version
expect_status 2 "an unknown option" --no-such-option
expect_status 2 "a bad address" --once --endpoints "http://127.1:$PORT"
# A port nothing listens on: the catalogue cannot be read.
CLOSED_PORT=$(start_server "$SOURCE_DIR/tools/demo-data")
kill "${SERVER_PIDS[-1]}"
wait "${SERVER_PIDS[-1]}" 2>/dev/null || true
expect_status 3 "the catalogue cannot be read" --once --endpoints "http://127.0.0.1:$CLOSED_PORT"
# The catalogue alone: the status and location services fail.
mkdir "$WORK/catalogue-only"
cp "$SOURCE_DIR/tools/demo-data/gameserver.json" "$WORK/catalogue-only/"
PARTIAL_PORT=$(start_server "$WORK/catalogue-only")
expect_status 4 "listed, but the status service failed" --once --format tsv \
  --endpoints "http://127.0.0.1:$PARTIAL_PORT"

# 3. The settings file under %APPDATA%, in a folder whose path holds Chinese.
APPDATA_DIR="$WORK/用户 数据"
mkdir -p "$APPDATA_DIR/Quillark"
APPDATA_WINDOWS="Z:$(echo "$APPDATA_DIR" | tr / '\\')"
printf '[endpoints]\n# a comment\nendpoints = %s\n' "$ENDPOINTS" >"$APPDATA_DIR/Quillark/quillark.ini"
EXE_APPDATA=$APPDATA_WINDOWS expect_status 0 "the endpoints from %APPDATA%\\Quillark\\quillark.ini" \
  --once --format tsv
if [[ $(wc -l <"$WORK/exe.out") -eq $((rows + 1)) ]]; then
  pass "the settings file in a folder named 用户 数据 was read"
else
  fail "the settings file in a folder named 用户 数据 was not used"
fi
printf '[endpoints]\n# a comment\nendpoints = not an address\n' >"$APPDATA_DIR/Quillark/quillark.ini"
EXE_APPDATA=$APPDATA_WINDOWS expect_status 2 "a bad settings file" --once
if grep -q 'quillark.ini, line 3' "$WORK/exe.err" && grep -q '用户 数据' "$WORK/exe.err"; then
  pass "the bad settings file is named with its path and line: $(head -n 1 "$WORK/exe.err")"
else
  fail "the message does not name the file and line 3: $(cat "$WORK/exe.err")"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
