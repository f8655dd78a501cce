#!/usr/bin/env python3
"""Packs square PNG pictures into one Windows icon file (.ico).

usage: png-to-ico.py OUTPUT.ico PICTURE.png...

Each PNG is stored as it is (icons may hold PNG pictures since Windows
Vista); its size is read from its header. Sizes up to 256 pixels.
"""
import struct
import sys


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"png-to-ico: {path} is not a PNG picture")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 1 <= width <= 256:
        sys.exit(f"png-to-ico: {path} is {width}x{height}; icons take squares up to 256 pixels")
    return width


def main(argv):
    if len(argv) < 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) > 1 and argv[1] in ("-h", "--help") else 2
    pictures = []
    for path in argv[2:]:
        with open(path, "rb") as picture:
            data = picture.read()
        pictures.append((png_size(data, path), data))
    header = struct.pack("<HHH", 0, 1, len(pictures))
    offset = len(header) + 16 * len(pictures)
    entries, bodies = b"", b""
    for size, data in pictures:
        # 0 stands for 256 in the one-byte width and height.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        bodies += data
        offset += len(data)
    with open(argv[1], "wb") as icon:
        icon.write(header + entries + bodies)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
