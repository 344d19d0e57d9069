#!/usr/bin/python3
"""Draws the program's icon: the 48-pixel picture the windows show, and the desktop's icons.

Writes, into the output folder (resources/ by default):
  icon-48.png                  the artwork, RGB, for the program's own windows
  icon-48-mask.png             its mask, 8-bit grey: black where the icon is opaque, white
                               where it is transparent
  desktop/zarnoutil-48.png     the same icon with its transparency, RGBA, for the desktop's
                               icon theme (hicolor, 48x48)
  desktop/zarnoutil.svg        the same drawing as a scalable picture (hicolor, scalable)
Standard library only, so it runs anywhere:  /usr/bin/python3 tools/make_icon48.py [output-folder]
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
BADGE = (2, 2, 46, 46, 10)          # left, top, right, bottom, corner radius
BADGE_FACE = (3.5, 3.5, 44.5, 44.5, 8.8)  # inside the dark rim
RIM = (10, 44, 70)
FACE_TOP = (18, 74, 112)            # deep blue at the badge's top ...
FACE_STEP = (20, 60, 50)            # ... plus this much at its bottom: teal
Z_COLOUR = (246, 248, 250)
Z_SHAPE = [(12, 11), (36, 11), (36, 16.5), (20.5, 31.5), (36, 31.5), (36, 37),
           (12, 37), (12, 31.5), (27.5, 16.5), (12, 16.5)]
LAMP = (37.5, 37.5, 4.2)
RING = 5.6
LAMP_EDGE = (236, 150, 30)          # amber at the lamp's edge ...
LAMP_GLOW = (19, 80, 90)            # ... plus this much at its centre


def face_colour(y):
    t = (y - BADGE[1]) / (BADGE[3] - BADGE[1])
    return tuple(int(c + s * t) for c, s in zip(FACE_TOP, FACE_STEP))


def lamp_colour(glow):
    return tuple(int(c + s * glow) for c, s in zip(LAMP_EDGE, LAMP_GLOW))


def sample(x, y):
    """Colour and coverage of one sample point."""
    if not in_rounded_square(x, y, *BADGE):
        return None
    colour = face_colour(y)
    if not in_rounded_square(x, y, *BADGE_FACE):
        colour = RIM
    if in_polygon(x, y, Z_SHAPE):
        colour = Z_COLOUR
    lx, ly, lr = LAMP
    d2 = (x - lx) ** 2 + (y - ly) ** 2
    if d2 <= RING * RING:
        colour = RIM
    if d2 <= lr * lr:
        colour = lamp_colour(max(0.0, 1.0 - d2 / (lr * lr)))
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


def rgba_rows(rgb, mask):
    """The artwork with the mask as its alpha channel."""
    rows = []
    for rgb_row, mask_row in zip(rgb, mask):
        row = []
        for px, m in enumerate(mask_row):
            row += rgb_row[3 * px:3 * px + 3] + [255 - m]
        rows.append(row)
    return rows


def hex_colour(c):
    return "#%02x%02x%02x" % c


def rounded_rect(left, top, right, bottom, radius, fill):
    return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
            % (left, top, right - left, bottom - top, radius, fill))


def svg():
    """The drawing that sample() rasterises, as SVG."""
    bottom = face_colour(BADGE[3])
    lx, ly, lr = LAMP
    # The lamp's glow falls off with the square of the distance from its centre.
    glow_stops = "".join('<stop offset="%g" stop-color="%s"/>' % (t, hex_colour(lamp_colour(1.0 - t * t)))
                         for t in (0, 0.25, 0.5, 0.75, 1))
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">',
        '<defs>',
        '<linearGradient id="face" gradientUnits="userSpaceOnUse" x1="0" y1="%g" x2="0" y2="%g">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (BADGE[1], BADGE[3], hex_colour(FACE_TOP), hex_colour(bottom)),
        '<radialGradient id="lamp" gradientUnits="userSpaceOnUse" cx="%g" cy="%g" r="%g">%s</radialGradient>'
        % (lx, ly, lr, glow_stops),
        '</defs>',
        rounded_rect(*BADGE, hex_colour(RIM)),
        rounded_rect(*BADGE_FACE, "url(#face)"),
        '<polygon points="%s" fill="%s"/>' % (" ".join("%g,%g" % p for p in Z_SHAPE), hex_colour(Z_COLOUR)),
        '<circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (lx, ly, RING, hex_colour(RIM)),
        '<circle cx="%g" cy="%g" r="%g" fill="url(#lamp)"/>' % (lx, ly, lr),
        '</svg>',
        ""])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    desktop = os.path.join(out, "desktop")
    os.makedirs(desktop, exist_ok=True)
    rgb, mask = render()
    png(os.path.join(out, "icon-48.png"), SIZE, SIZE, 2, rgb)
    png(os.path.join(out, "icon-48-mask.png"), SIZE, SIZE, 0, mask)
    png(os.path.join(desktop, "zarnoutil-48.png"), SIZE, SIZE, 6, rgba_rows(rgb, mask))
    with open(os.path.join(desktop, "zarnoutil.svg"), "w", encoding="utf-8") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
