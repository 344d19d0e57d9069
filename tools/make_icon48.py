#!/usr/bin/python3
"""Draws the program's 48-pixel icon and its greyscale mask.

Writes resources/icon-48.png (the artwork, RGB) and resources/icon-48-mask.png (8-bit grey:
black where the icon is opaque, white where it is transparent). Standard library only, so it
runs anywhere:  /usr/bin/python3 tools/make_icon48.py [output-folder]
"""
import os
import struct
import sys
import zlib

SIZE = 48
SUB = 4  # samples per pixel along each axis, for smooth edges


def png(path, width, height, colour_type, rows):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def in_rounded_square(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def in_polygon(x, y, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


# A bold "Z" over a rounded badge, with a small signal lamp at the lower right.
Z_SHAPE = [(12, 11), (36, 11), (36, 16.5), (20.5, 31.5), (36, 31.5), (36, 37),
           (12, 37), (12, 31.5), (27.5, 16.5), (12, 16.5)]
LAMP = (37.5, 37.5, 4.2)
RING = 5.6


def sample(x, y):
    """Colour and coverage of one sample point."""
    if not in_rounded_square(x, y, 2, 2, 46, 46, 10):
        return None
    t = (y - 2) / 44.0
    colour = (int(18 + 20 * t), int(74 + 60 * t), int(112 + 50 * t))  # deep blue to teal
    if not in_rounded_square(x, y, 3.5, 3.5, 44.5, 44.5, 8.8):
        colour = (10, 44, 70)  # dark rim
    if in_polygon(x, y, Z_SHAPE):
        colour = (246, 248, 250)
    lx, ly, lr = LAMP
    d2 = (x - lx) ** 2 + (y - ly) ** 2
    if d2 <= RING * RING:
        colour = (10, 44, 70)
    if d2 <= lr * lr:
        glow = max(0.0, 1.0 - d2 / (lr * lr))
        colour = (int(236 + 19 * glow), int(150 + 80 * glow), int(30 + 90 * glow))
    return colour


def render():
    rgb_rows, mask_rows = [], []
    n = SUB * SUB
    for py in range(SIZE):
        rgb_row, mask_row = [], []
        for px in range(SIZE):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    c = sample(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB)
                    if c is not None:
                        hits += 1
                        for k in range(3):
                            acc[k] += c[k]
            if hits:
                rgb_row += [round(a / hits) for a in acc]
            else:
                rgb_row += [255, 255, 255]
            mask_row.append(round(255 * (1 - hits / n)))
        rgb_rows.append(rgb_row)
        mask_rows.append(mask_row)
    return rgb_rows, mask_rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    os.makedirs(out, exist_ok=True)
    rgb, mask = render()
    png(os.path.join(out, "icon-48.png"), SIZE, SIZE, 2, rgb)
    png(os.path.join(out, "icon-48-mask.png"), SIZE, SIZE, 0, mask)


if __name__ == "__main__":
    main()
