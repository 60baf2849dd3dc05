#!/usr/bin/env python3
"""Renders resources/yrtbrowser.png (32 x 32, RGBA) from the same shapes as
resources/yrtbrowser.svg, with 4 x 4 supersampling; no imaging library needed."""
import struct
import sys
import zlib

SIZE, SS = 32, 4
BLUE, WHITE, FOLD = (0x2F, 0x6D, 0xB5), (0xFF, 0xFF, 0xFF), (0xC9, 0xD8, 0xEE)


def in_round_rect(x, y, x0, y0, w, h, r):
    cx = min(max(x, x0 + r), x0 + w - r)
    cy = min(max(y, y0 + r), y0 + h - r)
    return x0 <= x <= x0 + w and y0 <= y <= y0 + h and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    colour = None
    if in_round_rect(x, y, 1, 1, 30, 30, 5):
        colour = BLUE
    if 9 <= x <= 24 and 5 <= y <= 27 and not (x > 19 and y < 5 + (x - 19)):
        colour = WHITE
    if 19 <= x <= 24 and 5 <= y <= 10 and y >= 5 + (x - 19):
        colour = FOLD
    for (rx, ry, rw) in ((12, 13, 9), (12, 17, 7), (12, 21, 9)):
        if rx <= x <= rx + rw and ry <= y <= ry + 2:
            colour = BLUE
    return colour


rows = []
for py in range(SIZE):
    row = bytearray([0])
    for px in range(SIZE):
        acc, hits = [0, 0, 0], 0
        for sy in range(SS):
            for sx in range(SS):
                c = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                if c:
                    hits += 1
                    acc = [a + b for a, b in zip(acc, c)]
        if hits:
            row += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (SS * SS)])
        else:
            row += bytes(4)
    rows.append(bytes(row))


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
with open(sys.argv[1] if len(sys.argv) > 1 else "resources/yrtbrowser.png", "wb") as out:
    out.write(png)
