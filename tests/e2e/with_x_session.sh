#!/bin/bash
# Runs a command in a desktop session of its own: Xvfb, openbox and a system
# tray (trayer), with Qt on xcb.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: tests/e2e/with_x_session.sh [--no-tray] COMMAND [ARGUMENT...]

Starts Xvfb (1280 x 800), the openbox window manager and (unless --no-tray)
the trayer system tray, runs COMMAND there with QT_QPA_PLATFORM=xcb, stops
them again and exits with COMMAND's status; 77 (skipped) when Xvfb, openbox,
trayer or xprop is missing.
TEXT
}

if [[ $# -eq 0 || $1 == --help || $1 == -h ]]; then
  usage
  [[ $# -eq 0 ]] && exit 2 || exit 0
fi
tray=trayer
if [[ $1 == --no-tray ]]; then
  tray=""
  shift
fi
for tool in Xvfb openbox $tray xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (make deps installs it)"
    exit 77
  fi
done
# Under the sanitizers, races and leaks inside the uninstrumented Qt and its
# libraries are not ours.
here=$(dirname "$(readlink -f "$0")")
export TSAN_OPTIONS="${TSAN_OPTIONS:-} suppressions=$here/qt_on_x11.tsan.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:-} suppressions=$here/qt_on_x11.lsan.supp"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
if [[ -n $tray ]]; then
  trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
  pids+=($!)
fi
# Ready when the window manager has announced itself and the tray's window
# exists (it takes the tray selection as it maps it).
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    { [[ -z $tray ]] || xprop -name trayer WM_CLASS >/dev/null 2>&1; }; then
    break
  fi
  sleep 0.1
done
[[ -z $tray ]] || sleep 0.5

status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit $status
