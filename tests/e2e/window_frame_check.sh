#!/bin/bash
# The window under a real window manager: its outer size, frame included, is
# 848 x 583 and the frame is centred on the screen.
set -euo pipefail

usage() {
  cat <<'TEXT'
usage: tests/e2e/window_frame_check.sh QUILLARK_BINARY

Opens the window on the X display in DISPLAY, which needs a window manager
(ctest runs it as tests/e2e/with_x_session.sh --no-tray window_frame_check.sh
QUILLARK_BINARY), and checks its frame: outer size 848 x 583 and centred on
the screen. Exit 0 when it holds, 1 when it does not, 77 when xdotool,
xprop or xwininfo is missing.
TEXT
}

if [[ $# -ne 1 || $1 == --help || $1 == -h ]]; then
  usage
  [[ $# -eq 1 ]] && exit 0 || exit 2
fi
binary=$1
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
cleanup() {
  [[ -z $quillark_pid ]] || kill "$quillark_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Nothing listens on port 9: the window shows its failure and stays open.
QT_QPA_PLATFORM=xcb QUILLARK_ENDPOINTS=http://127.0.0.1:9 "$binary" >"$work/quillark.log" 2>&1 &
quillark_pid=$!
if ! window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillark' | head -n1); then
  echo "FAIL: no window appeared within 30 s; the program said:"
  cat "$work/quillark.log"
  exit 1
fi

# The window manager adds the frame after the first show and the window fits
# itself to it: wait until the geometry has settled.
measure() {
  local info extents
  info=$(xwininfo -id "$window")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r left right top bottom <<<"$extents"
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  width=$(awk '/Width:/ {print $2}' <<<"$info")
  height=$(awk '/Height:/ {print $2}' <<<"$info")
  echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom)) $top"
}
previous=""
for _ in $(seq 50); do
  sleep 0.2
  current=$(measure)
  [[ $current == "$previous" ]] && break
  previous=$current
done
read -r frame_x frame_y frame_width frame_height title_bar <<<"$current"
echo "frame at $frame_x,$frame_y size ${frame_width}x${frame_height} (title bar $title_bar px)"

failed=0
if (( title_bar == 0 )); then
  echo "FAIL: the window manager gave the window no frame"; failed=1
fi
if (( frame_width != outer_width || frame_height != outer_height )); then
  echo "FAIL: outer size ${frame_width}x${frame_height}, want ${outer_width}x${outer_height}"; failed=1
fi
want_x=$(( (screen_width - outer_width) / 2 )) want_y=$(( (screen_height - outer_height) / 2 ))
if (( frame_x < want_x - 1 || frame_x > want_x + 1 || frame_y < want_y - 1 || frame_y > want_y + 1 )); then
  echo "FAIL: frame at $frame_x,$frame_y, want about $want_x,$want_y (centred)"; failed=1
fi
exit $failed
