#!/usr/bin/env bash
# Runs the Windows build's tests under wine64: the unit suites through ctest,
# then quillark-cli.exe end to end against the loopback fixture server.
set -euo pipefail

usage() {
  cat <<'HELP'
usage: scripts/test-windows.sh WINDOWS_BUILD LINUX_BUILD

WINDOWS_BUILD  the windows preset's build folder (make windows)
LINUX_BUILD    a Linux build with quillark-cli and quillark-fixture-server
Makes a wine prefix of its own in WINDOWS_BUILD/wineprefix (the first run
takes a few seconds more), runs ctest there, then
tests/e2e/windows_cli_check.sh. Everything stays on loopback.
HELP
}
if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  usage
  exit 0
fi
if [[ $# -ne 2 ]]; then
  usage >&2
  exit 2
fi
SOURCE_DIR=$(cd "$(dirname "$0")/.." && pwd)
WINDOWS_BUILD=$(cd "$1" && pwd)
LINUX_BUILD=$(cd "$2" && pwd)
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64

export WINEPREFIX=$WINDOWS_BUILD/wineprefix
export WINEDEBUG=-all
# No prompts to install Mono or Gecko: console programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "Creating the wine prefix $WINEPREFIX"
  "$WINE" wineboot.exe --init >/dev/null 2>&1
  "$WINESERVER" -w
fi

started=$(date +%s)
(cd "$WINDOWS_BUILD" && ctest --output-on-failure -j "${JOBS:-2}")
echo "unit suites under wine: $(($(date +%s) - started)) s"

"$SOURCE_DIR/tests/e2e/windows_cli_check.sh" "$WINDOWS_BUILD/src/quillark-cli.exe" \
  "$LINUX_BUILD/src/quillark-cli" "$LINUX_BUILD/tools/fixture_server/quillark-fixture-server"
"$WINESERVER" -k || true
