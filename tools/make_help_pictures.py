#!/usr/bin/python3
"""Draws the help window's 29 pictures (row pictures, navigation, tab and tool buttons).

Writes 24-bit BMP files into resources/help-pictures/. White is the background (the
window draws pictures with white left out); each "...mask" picture is black where its
picture is drawn and white elsewhere. Standard library only:
    /usr/bin/python3 tools/make_help_pictures.py [output-folder]
"""
import os
import struct
import sys

WHITE = (255, 255, 255)
BLUE = (40, 90, 180)
DARKBLUE = (20, 50, 120)
PAPER = (250, 250, 244)
GREY = (110, 110, 110)
GREEN = (40, 150, 60)
DIMGREEN = (160, 175, 160)
BLACK = (0, 0, 0)
GOLD = (220, 170, 40)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[WHITE] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def polygon(self, pts, c):
        for y in range(self.h):
            for x in range(self.w):
                px, py = x + 0.5, y + 0.5
                inside = False
                j = len(pts) - 1
                for i in range(len(pts)):
                    xi, yi = pts[i]
                    xj, yj = pts[j]
                    if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                        inside = not inside
                    j = i
                if inside:
                    self.put(x, y, c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if ring is not None and ring[0] <= d <= ring[1]:
                    self.put(x, y, c)
                elif ring is None and d <= r:
                    self.put(x, y, c)

    def mask(self):
        m = Picture(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                m.px[y][x] = WHITE if self.px[y][x] == WHITE else BLACK
        return m

    def save(self, path):
        stride = (self.w * 3 + 3) & ~3
        data = b""
        for y in range(self.h - 1, -1, -1):
            row = b"".join(struct.pack("BBB", b, g, r) for (r, g, b) in self.px[y])
            data += row + b"\0" * (stride - self.w * 3)
        header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


def doc():
    p = Picture(16, 16)
    p.rect(3, 1, 12, 14, PAPER)
    p.frame(3, 1, 12, 14, GREY)
    for y in (4, 6, 8, 10, 12):
        p.rect(5, y, 10, y, (150, 150, 170))
    return p


def book(open_):
    p = Picture(16, 16)
    if open_:
        p.polygon([(0, 3), (8, 5), (8, 15), (0, 13)], BLUE)
        p.polygon([(16, 3), (8, 5), (8, 15), (16, 13)], BLUE)
        p.polygon([(1, 4), (7.5, 6), (7.5, 13.5), (1, 12)], PAPER)
        p.polygon([(15, 4), (8.5, 6), (8.5, 13.5), (15, 12)], PAPER)
    else:
        p.rect(3, 1, 13, 14, BLUE)
        p.rect(3, 1, 4, 14, DARKBLUE)
        p.rect(6, 4, 11, 5, PAPER)
        p.rect(5, 13, 13, 14, PAPER)
    return p


# The window draws each navigation picture at an offset into a button of the picture's size
# (back at 2, 4; history at 3, 4; next, home and print at 4, 4) and frames the button's
# outer pixels while the pointer is over it, so every drawn pixel stays inside the frame.
def arrow(w, h, left, colour):
    p = Picture(w, h)
    cy = h / 2
    if left:
        pts = [(2, cy), (w / 2 + 1, cy - 7), (w / 2 + 1, cy - 3), (w - 3, cy - 3), (w - 3, cy + 3),
               (w / 2 + 1, cy + 3), (w / 2 + 1, cy + 7)]
    else:
        pts = [(w - 5, cy), (w / 2 - 4, cy - 7), (w / 2 - 4, cy - 3), (0, cy - 3), (0, cy + 3),
               (w / 2 - 4, cy + 3), (w / 2 - 4, cy + 7)]
    p.polygon(pts, colour)
    return p


def history(colour):
    p = Picture(15, 14)
    p.polygon([(1, 2), (10, 2), (5.5, 7)], colour)
    return p


def home():
    p = Picture(27, 27)
    p.polygon([(10.5, 3), (21, 12), (0, 12)], (180, 60, 40))
    p.rect(3, 12, 17, 21, (230, 210, 170))
    p.frame(3, 12, 17, 21, GREY)
    p.rect(9, 15, 12, 21, (120, 80, 40))
    return p


def printer():
    p = Picture(27, 27)
    p.rect(6, 2, 16, 9, PAPER)
    p.frame(6, 2, 16, 9, GREY)
    p.rect(2, 9, 20, 17, (150, 150, 160))
    p.frame(2, 9, 20, 17, GREY)
    p.rect(6, 15, 16, 21, PAPER)
    p.frame(6, 15, 16, 21, GREY)
    return p


def index_tab():
    p = Picture(20, 20)
    p.rect(4, 2, 15, 17, PAPER)
    p.frame(4, 2, 15, 17, GREY)
    for y, x1 in ((5, 13), (8, 11), (11, 13), (14, 10)):
        p.rect(6, y, x1, y, BLUE)
    p.rect(16, 4, 17, 7, GOLD)
    return p


def lens(size, r, cx, cy):
    p = Picture(size, size)
    p.disc(cx, cy, r, GREY, ring=(r - 1.6, r))
    p.polygon([(cx + r * 0.6, cy + r * 0.8), (cx + r * 0.8, cy + r * 0.6),
               (size - 1, size - 2.5), (size - 2.5, size - 1)], DARKBLUE)
    return p


def grabber():
    p = Picture(3, 24)
    for y in range(2, 22, 3):
        p.put(1, y, GREY)
    return p


def tool(kind):
    p = Picture(16, 16)
    if kind == "up":
        p.polygon([(8, 3), (14, 12), (2, 12)], GREY)
    elif kind == "down":
        p.polygon([(8, 13), (14, 4), (2, 4)], GREY)
    elif kind == "coll":
        p.rect(3, 7, 12, 8, GREY)
        p.frame(1, 2, 14, 13, GREY)
    elif kind == "exp":
        p.rect(3, 7, 12, 8, GREY)
        p.rect(7, 3, 8, 12, GREY)
        p.frame(1, 1, 14, 14, GREY)
    elif kind == "small":
        p.polygon([(3, 12), (6, 5), (9, 12)], GREY)
        p.rect(4, 10, 8, 10, WHITE)
    elif kind == "large":
        p.polygon([(1, 14), (7, 2), (13, 14)], GREY)
        p.rect(4, 10, 10, 11, WHITE)
    return p


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "help-pictures")
    os.makedirs(out, exist_ok=True)
    pics = {
        "docwhite": doc(),
        "grabber": grabber(),
        "bookblueopen": book(True),
        "bookblue": book(False),
        "navhome": home(),
        "navsearch": lens(20, 6, 8, 8),
        "navindex": index_tab(),
        "navfind": lens(16, 5, 6.5, 6.5),
        "navback": arrow(21, 27, True, DIMGREEN),
        "navnext": arrow(21, 27, False, DIMGREEN),
        "navbackcr": arrow(21, 27, True, GREEN),
        "navnextcr": arrow(21, 27, False, GREEN),
        "navhistory": history(DIMGREEN),
        "navhistorycr": history(GREEN),
        "navlstexp": tool("exp"),
        "navlstcoll": tool("coll"),
        "navlstup": tool("up"),
        "navlstdown": tool("down"),
        "navtssmall": tool("small"),
        "navtslarge": tool("large"),
        "navprint": printer(),
    }
    pics["contentsmask"] = pics["bookblue"].mask()
    pics["navhomemask"] = pics["navhome"].mask()
    pics["navsearchmask"] = pics["navsearch"].mask()
    pics["navindexmask"] = pics["navindex"].mask()
    pics["navprintmask"] = pics["navprint"].mask()
    # One mask serves both forms of a button, so it covers the shape of the active form.
    pics["navbackmask"] = pics["navbackcr"].mask()
    pics["navnextmask"] = pics["navnextcr"].mask()
    pics["navhistorymask"] = pics["navhistorycr"].mask()
    for name, pic in sorted(pics.items()):
        pic.save(os.path.join(out, name + ".bmp"))
    print(len(pics), "pictures written to", out)


if __name__ == "__main__":
    main()
