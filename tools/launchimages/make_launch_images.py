#!/usr/bin/env python3
"""Writes the bundle's launch images, shown by the loading scene while the game logs in.

Each is a plain dark navy backdrop (RGB 20, 32, 58) at its device's portrait or landscape size:
  Default.png             320 x 480   phone
  Default-568h@2x.png     640 x 1136  568-point-tall phone, scale 2
  Default-Landscape.png  1024 x 768   tablet, landscape
Run from anywhere: python3 tools/launchimages/make_launch_images.py
"""
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "bundle")
COLOUR = (20, 32, 58, 255)
IMAGES = [("Default.png", 320, 480), ("Default-568h@2x.png", 640, 1136), ("Default-Landscape.png", 1024, 768)]


def png(width, height, colour):
    row = b"\x00" + bytes(colour) * width
    raw = row * height

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    for name, width, height in IMAGES:
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png(width, height, COLOUR))


if __name__ == "__main__":
    main()
