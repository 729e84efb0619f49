#!/usr/bin/env python3
"""Writes the UI kit's sample art: bordered panels sized for their stretch caps, buttons, icons and
progress-bar parts, each as name.png, name@2x.png (twice the pixels) and name~ipad.png.

Plain shapes in solid colours so tests can check pixels at known places. The output depends on
nothing but this file: the same bytes on every run.
Usage: make_kit_art.py OUT_DIR
"""
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def bordered(border, edge, centre):
    """A rectangle with a solid border `border` points thick."""
    def make(w, h, s):
        b = border * s
        return lambda x, y: edge if x < b or y < b or x >= w - b or y >= h - b else centre
    return make


def disk(colour):
    def make(w, h, s):
        r = w / 2.0
        def pixel(x, y):
            dx, dy = x + 0.5 - r, y + 0.5 - r
            return colour if dx * dx + dy * dy <= r * r else (0, 0, 0, 0)
        return pixel
    return make


# name: (width, height in points, drawing)
ART = {
    "kit_panel": (48, 48, bordered(8, (255, 255, 255, 255), (20, 40, 90, 255))),
    "kit_button": (96, 40, bordered(4, (120, 220, 120, 255), (30, 120, 50, 255))),
    "kit_icon": (32, 32, disk((255, 210, 0, 255))),
    "kit_bar_back": (32, 16, bordered(2, (200, 200, 200, 255), (60, 60, 60, 255))),
    "kit_bar_fill": (16, 8, bordered(0, (0, 0, 0, 0), (255, 140, 0, 255))),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (w, h, make) in sorted(ART.items()):
        for suffix, scale in (("", 1), ("@2x", 2), ("~ipad", 1)):
            data = png(w * scale, h * scale, make(w * scale, h * scale, scale))
            path = os.path.join(out, name + suffix + ".png")
            tmp = path + ".tmp"
            with open(tmp, "wb") as f:
                f.write(data)
            os.replace(tmp, path)


if __name__ == "__main__":
    main()
