#!/usr/bin/env bash
# Regenerates the README's picture of the Windows window: quillark.exe over the
# sample data under wine64 and Xvfb, saved by its own --screenshot option.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: scripts/regenerate-windows-screenshot.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR

Builds quillark.exe in WINDOWS_BUILD_DIR (configured with the windows preset:
make windows) and quillark-fixture-server in NATIVE_BUILD_DIR (a Linux build),
serves tools/demo-data on loopback inside a network namespace of its own,
runs quillark.exe there under wine64 and Xvfb (tests/winapp/run-under-wine.sh)
and writes docs/screenshots/windows.png once the first pass has finished.
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
[[ $# -eq 2 ]] || { usage >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
windows=$1
native=$2
for build in "$windows" "$native"; do
  [[ -f $build/CMakeCache.txt ]] || {
    echo "no configured build in $build: configure one first (make windows; see the README)" >&2
    exit 2
  }
done
cmake --build "$windows" --target quillark
cmake --build "$native" --target quillark-fixture-server
"$root/tests/winapp/run-under-wine.sh" \
  --fixture-server "$native/tools/fixture_server/quillark-fixture-server" "$root/tools/demo-data" \
  "$windows/src/winapp/quillark.exe" --endpoints "http://127.0.0.1:@PORT@" \
  --screenshot "Z:$root/docs/screenshots/windows.png"
echo "wrote docs/screenshots/windows.png"
