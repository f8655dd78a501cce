#!/bin/bash
# The window under a real window manager, over several starts: its outer size,
# frame included, is 848 x 583, the frame is centred on the screen and offers
# no maximise; on a screen too small for it (a scale factor of 2) the whole
# frame stays on the screen.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: tests/e2e/window_frame_check.sh QUILLARK_BINARY [STARTS]

Opens the window STARTS times (default 8) on the X display in DISPLAY, which
needs a window manager (ctest runs it as tests/e2e/with_x_session.sh --no-tray
window_frame_check.sh QUILLARK_BINARY), and checks its frame each time: outer
size 848 x 583, centred on the screen, no maximise action offered. Then once
with QT_SCALE_FACTOR=2, where the window is larger than the screen: the frame
must lie on the screen. Exit 0 when all holds, 1 when not, 77 when xdotool,
xprop or xwininfo is missing.
TEXT
}

if [[ $# -lt 1 || $# -gt 2 || $1 == --help || $1 == -h ]]; then
  usage
  [[ $# -ge 1 && ($1 == --help || $1 == -h) ]] && exit 0 || exit 2
fi
binary=$1
starts=${2:-8}
for tool in xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (make deps installs it)"
    exit 77
  fi
done
if [[ -z ${DISPLAY:-} ]]; then
  echo "FAIL: no X display; run it through tests/e2e/with_x_session.sh --no-tray"
  exit 1
fi

readonly outer_width=848 outer_height=583
root=$(xwininfo -root)
screen_width=$(awk '/Width:/ {print $2}' <<<"$root")
screen_height=$(awk '/Height:/ {print $2}' <<<"$root")
work=$(mktemp -d)
quillark_pid=""
stop_quillark() {
  if [[ -n $quillark_pid ]]; then
    kill "$quillark_pid" 2>/dev/null || true
    wait "$quillark_pid" 2>/dev/null || true
    quillark_pid=""
  fi
}
cleanup() {
  stop_quillark
  rm -rf "$work"
}
trap cleanup EXIT

# The frame of `window`: x y width height title-bar-height.
measure() {
  local info extents left right top bottom x y width height
  info=$(xwininfo -id "$window")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r left right top bottom <<<"$extents"
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  width=$(awk '/Width:/ {print $2}' <<<"$info")
  height=$(awk '/Height:/ {print $2}' <<<"$info")
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom)) $top"
}

maximise_offered() {
  xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE
}

# Starts the window with the environment given as arguments and waits until
# its geometry has settled; sets window and current. Nothing listens on port
# 9: the window shows its failure and stays open.
open_window() {
  env "$@" QT_QPA_PLATFORM=xcb QUILLARK_ENDPOINTS=http://127.0.0.1:9 "$binary" \
    >"$work/quillark.log" 2>&1 &
  quillark_pid=$!
  if ! window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$quillark_pid" \
    --name '^Quillark' | head -n1) || [[ -z $window ]]; then
    echo "FAIL: no window appeared within 30 s; the program said:"
    cat "$work/quillark.log"
    exit 1
  fi
  # The window manager adds the frame after the first show and the window
  # fits itself to it: wait until the geometry has settled.
  local previous=""
  maximise_seen=0
  for _ in $(seq 50); do
    sleep 0.2
    if maximise_offered; then maximise_seen=1; fi
    current=$(measure)
    [[ $current == "$previous" ]] && break
    previous=$current
  done
}

failed=0
want_x=$(( (screen_width - outer_width) / 2 )) want_y=$(( (screen_height - outer_height) / 2 ))
for start in $(seq "$starts"); do
  open_window
  read -r frame_x frame_y frame_width frame_height title_bar <<<"$current"
  echo "start $start: frame at $frame_x,$frame_y size ${frame_width}x${frame_height} (title bar $title_bar px)"
  if (( title_bar == 0 )); then
    echo "FAIL: the window manager gave the window no frame"; failed=1
  fi
  if (( frame_width != outer_width || frame_height != outer_height )); then
    echo "FAIL: outer size ${frame_width}x${frame_height}, want ${outer_width}x${outer_height}"; failed=1
  fi
  if (( frame_x < want_x - 1 || frame_x > want_x + 1 || frame_y < want_y - 1 || frame_y > want_y + 1 )); then
    echo "FAIL: frame at $frame_x,$frame_y, want about $want_x,$want_y (centred)"; failed=1
  fi
  if (( maximise_seen )); then
    echo "FAIL: the window manager offers to maximise a window of fixed size"; failed=1
  fi
  stop_quillark
done

# Twice the scale: 1696 x 1166 device pixels on a smaller screen.
open_window QT_SCALE_FACTOR=2
read -r frame_x frame_y frame_width frame_height title_bar <<<"$current"
echo "scale 2: frame at $frame_x,$frame_y size ${frame_width}x${frame_height}"
if (( frame_x < 0 || frame_y < 0 || frame_x + frame_width > screen_width ||
      frame_y + frame_height > screen_height )); then
  echo "FAIL: at scale 2 the frame leaves the ${screen_width}x${screen_height} screen"; failed=1
fi
stop_quillark
exit $failed
