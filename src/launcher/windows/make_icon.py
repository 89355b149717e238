#!/usr/bin/env python3
"""Draws the program's icon, a football on the launcher's dark blue, into a
Windows .ico file with 16, 32, 48 and 256 pixel images (32-bit BMP entries)."""
import math
import struct
import sys

BACKGROUND = (0x1D, 0x23, 0x31)
WHITE = (0xF2, 0xF4, 0xF8)
PATCH = (0x15, 0x1A, 0x25)
YELLOW = (0xFF, 0xC6, 0x29)


def pentagon(cx, cy, r, turn):
    return [(cx + r * math.cos(turn + k * 2 * math.pi / 5), cy + r * math.sin(turn + k * 2 * math.pi / 5))
            for k in range(5)]


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def colour_at(u, v):
    """The colour at a point of the unit square (0..1), or None outside the tile."""
    dx, dy = u - 0.5, v - 0.5
    d = math.hypot(dx, dy)
    if d > 0.5:
        return None
    if d > 0.47:
        return YELLOW
    if d > 0.40:
        return BACKGROUND
    up = -math.pi / 2
    patches = [pentagon(0.5, 0.5, 0.12, up)]
    for k in range(5):
        a = up + math.pi / 5 + k * 2 * math.pi / 5
        patches.append(pentagon(0.5 + 0.33 * math.cos(a), 0.5 + 0.33 * math.sin(a), 0.09, a))
    for p in patches:
        if inside(p, u, v):
            return PATCH
    return WHITE


def image(size):
    n = 4 if size <= 48 else 2  # samples per axis
    rows = []
    for y in range(size - 1, -1, -1):  # BMP rows bottom up
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((x + (sx + 0.5) / n) / size, (y + (sy + 0.5) / n) / size)
                    if c:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                r, g, b = (acc[i] // hits for i in range(3))
                row += bytes((b, g, r, round(255 * hits / (n * n))))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    mask = bytes(((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main():
    sizes = [16, 32, 48, 256]
    blobs = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, blob in zip(sizes, blobs):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(blobs))


if __name__ == "__main__":
    main()
