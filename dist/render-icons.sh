#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (needs rsvg-convert,
# Debian package librsvg2-bin). The PNGs are committed, so a build never runs this.
set -euo pipefail
if [[ "${1:-}" == "--help" || "${1:-}" == "-h" ]]; then
  echo "usage: dist/render-icons.sh"
  echo "Writes dist/icons/SIZE.png for every size the launcher and the window use,"
  echo "from dist/icons/cn.quillark.Quillark.svg."
  exit 0
fi
command -v rsvg-convert >/dev/null || {
  echo "render-icons.sh: rsvg-convert is missing; run: apt-get install -y librsvg2-bin" >&2
  exit 1
}
icons="$(cd "$(dirname "$0")" && pwd)/icons"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/cn.quillark.Quillark.svg" -o "$icons/$size.png"
done
