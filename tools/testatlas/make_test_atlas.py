#!/usr/bin/env python3
"""Writes the bundle's test atlas: textures/test_atlas.png and .xml, and their @2x variants.

Plain shapes in solid colours, drawn here, so tests can check texels at known places:
  red, green, blue   16 x 16 squares
  ring               a white ring on transparent black, 32 x 32
  trimmed            a 12 x 10 yellow block whose untrimmed image is 16 x 16 (frame -2, -3)
Run from anywhere: python3 tools/testatlas/make_test_atlas.py
"""
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "bundle", "textures")

# name: (x, y, w, h, colour or None, frame or None), in points
REGIONS = [
    ("red", 0, 0, 16, 16, (255, 0, 0, 255), None),
    ("green", 16, 0, 16, 16, (0, 255, 0, 255), None),
    ("blue", 32, 0, 16, 16, (0, 0, 255, 255), None),
    ("trimmed", 48, 0, 12, 10, (255, 255, 0, 255), (-2, -3, 16, 16)),
    ("ring", 0, 16, 32, 32, None, None),
]
SIZE = 64


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw(scale):
    n = SIZE * scale
    px = [[0] * (n * 4) for _ in range(n)]
    for name, x, y, w, h, colour, _ in REGIONS:
        for py in range(y * scale, (y + h) * scale):
            for pxl in range(x * scale, (x + w) * scale):
                if colour is None:  # the ring: distance from the centre between 10 and 14 points
                    cx, cy = (x + w / 2) * scale, (y + h / 2) * scale
                    d = (((pxl + 0.5 - cx) ** 2 + (py + 0.5 - cy) ** 2) ** 0.5) / scale
                    c = (255, 255, 255, 255) if 10 <= d <= 14 else (0, 0, 0, 0)
                else:
                    c = colour
                px[py][pxl * 4:pxl * 4 + 4] = c
    return png(n, n, px)


def xml(scale, image):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<TextureAtlas imagePath="%s">' % image]
    for name, x, y, w, h, _, frame in REGIONS:
        attrs = 'name="%s" x="%d" y="%d" width="%d" height="%d"' % (name, x * scale, y * scale, w * scale, h * scale)
        if frame:
            fx, fy, fw, fh = (v * scale for v in frame)
            attrs += ' frameX="%d" frameY="%d" frameWidth="%d" frameHeight="%d"' % (fx, fy, fw, fh)
        lines.append("  <SubTexture %s/>" % attrs)
    lines.append("</TextureAtlas>")
    return "\n".join(lines) + "\n"


def main():
    os.makedirs(OUT, exist_ok=True)
    for scale, suffix in ((1, ""), (2, "@2x")):
        image = "test_atlas%s.png" % suffix
        with open(os.path.join(OUT, image), "wb") as f:
            f.write(draw(scale))
        with open(os.path.join(OUT, "test_atlas%s.xml" % suffix), "w") as f:
            f.write(xml(scale, "test_atlas.png"))


if __name__ == "__main__":
    main()
