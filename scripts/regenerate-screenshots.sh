#!/usr/bin/env bash
# Regenerates the README's screenshots from the sample data, on the offscreen
# platform, so that a picture in the docs is never older than the code.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/regenerate-screenshots.sh [BUILD_DIR]

Builds quillark-screenshots and the fixture server in BUILD_DIR (default
build/release), serves tools/demo-data on 127.0.0.1, opens the window over it
on the offscreen platform and writes docs/screenshots/demo.png, filter.png,
dark-theme.png, latency-tooltip.png, help-tab.png and history-window.png. Echoes to the sample
hosts need root or net.ipv4.ping_group_range covering your group.
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -le 1 ]] || { usage >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
[[ -f $build/CMakeCache.txt ]] || {
  echo "no configured build in $build: configure one first (see the README)" >&2
  exit 2
}
cmake --build "$build" --target quillark-screenshots quillark-fixture-server

server_out=$(mktemp)
"$build/tools/fixture_server/quillark-fixture-server" --data "$root/tools/demo-data" --port 0 \
  --seconds 600 >"$server_out" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; wait $server_pid 2>/dev/null || true; rm -f "$server_out"' EXIT
for _ in $(seq 50); do
  grep -q '^listening ' "$server_out" && break
  sleep 0.1
done
port=$(awk '/^listening /{print $2}' "$server_out")
[[ -n "$port" ]] || { echo "the fixture server did not start" >&2; exit 1; }

QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/quillark-screenshots" \
  --endpoints "http://127.0.0.1:$port" --out "$root/docs/screenshots"
