#!/usr/bin/env bash
# Runs a Windows window program (a test, or quillark.exe) under wine64 on an X
# display of its own, in a network namespace of its own where only loopback
# exists: nothing it does can leave the machine.
set -euo pipefail
usage() {
  cat <<'TEXT'
usage: tests/winapp/run-under-wine.sh [--fixture-server SERVER DATA_DIR] PROGRAM.exe [ARGUMENT...]

Runs PROGRAM.exe with wine64 under Xvfb, inside `unshare -rn` (a network
namespace with loopback only). The wine prefix is QUILLARK_WINE_WINDOW_PREFIX
(default /tmp/quillark-wine-window): created on first use (about 15 s) with
wine's own window frames (no window manager needed) and the WenQuanYi Micro
Hei face standing in for the Windows fonts the window names. One prefix per
job that runs at the same time. The program's exit status is the script's.

--fixture-server starts SERVER (quillark-fixture-server, a Linux program)
inside the namespace on DATA_DIR first; every @PORT@ in the arguments
becomes its port.
QUILLARK_XVFB_SCREEN sets the display's size (default 1280x1024x24) and
QUILLARK_WINE_DPI the prefix's DPI when it is made (default 96; 144 is 150%).
Needs wine64, xvfb-run, unshare and ip (packages wine64, xvfb, util-linux,
iproute2, fonts-wqy-microhei).
TEXT
}
[[ "${1:-}" == "--help" || "${1:-}" == "-h" ]] && { usage; exit 0; }
server=""
data=""
if [[ "${1:-}" == "--fixture-server" ]]; then
  [[ $# -ge 4 ]] || { usage >&2; exit 2; }
  server=$2 data=$3
  shift 3
fi
[[ $# -ge 1 ]] || { usage >&2; exit 2; }
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || { echo "run-under-wine.sh: $wine is missing: install wine64" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "run-under-wine.sh: xvfb-run is missing: install xvfb" >&2; exit 2; }

export WINEPREFIX=${QUILLARK_WINE_WINDOW_PREFIX:-/tmp/quillark-wine-window}
export WINEDEBUG=-all
# No prompts to install .NET or the HTML engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
export QUILLARK_WINE_DPI=${QUILLARK_WINE_DPI:-96} QUILLARK_XVFB_SCREEN=${QUILLARK_XVFB_SCREEN:-1280x1024x24}
export QUILLARK_FIXTURE_SERVER=$server QUILLARK_FIXTURE_DATA=$data

# Inside the namespace: loopback up, the prefix made once, then the program
# on its own display; wineserver -w lets the prefix's server end with it.
exec unshare -rn bash -euo pipefail -c '
  ip link set lo up
  if [[ ! -f $WINEPREFIX/.quillark-window-ready ]]; then
    mkdir -p "$WINEPREFIX"
    "$0" wineboot --init >/dev/null 2>&1
    "$0" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Decorated /d N /f >/dev/null
    for face in Arial SimSun 宋体 "Microsoft YaHei" Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
      "$0" reg add "HKCU\\Software\\Wine\\Fonts\\Replacements" /v "$face" \
        /d "WenQuanYi Micro Hei" /f >/dev/null
    done
    "$0" reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD \
      /d "${QUILLARK_WINE_DPI:-96}" /f >/dev/null
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.quillark-window-ready"
  fi
  args=("$@")
  if [[ -n $QUILLARK_FIXTURE_SERVER ]]; then
    log=$(mktemp)
    "$QUILLARK_FIXTURE_SERVER" --data "$QUILLARK_FIXTURE_DATA" --port 0 --seconds 600 >"$log" &
    trap "kill $! 2>/dev/null; rm -f $log" EXIT
    for _ in $(seq 100); do grep -q "^listening " "$log" && break; sleep 0.1; done
    port=$(awk "/^listening /{print \$2}" "$log")
    [[ -n $port ]] || { echo "run-under-wine.sh: the fixture server did not start" >&2; exit 1; }
    args=("${args[@]//@PORT@/$port}")
  fi
  status=0
  xvfb-run -a -s "-screen 0 ${QUILLARK_XVFB_SCREEN:-1280x1024x24}" "$0" "${args[@]}" || status=$?
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  exit $status
' "$wine" "$@"
