#!/usr/bin/env python3
"""Writes a firmware image for the simulated Zarno (tools/hidsim).

    python3 tools/make_sim_firmware.py [--bin FILE] REVISION FOLDER

The image is an Intel HEX file of 16-byte records covering the whole application region
(0x1D008000 to 0x1D03FFFF) with the same made-up bytes on every run, named zarnoNNNN.hex
after REVISION (01.05 or 0105 or 105 all name zarno0105.hex), as the program names
firmware files. Its bytes are no firmware: loaded into a real Zarno, they leave it without
a working application. That is why FOLDER has no default.

--bin FILE also writes the region's 229,376 bytes as they should end up in the flash.
"""
import argparse
import os
import random
import re
import sys

START, SIZE = 0x1D008000, 0x38000
PREFIX, EXTENSION = "zarno", ".hex"
# The device reports its revision as one byte: 104 shows as 01.04.
HIGHEST = 255


def revision_value(text):
    """The value of a revision given as the window shows it (01.05) or as a name holds it
    (0105); None when the text is neither."""
    if re.fullmatch(r"[0-9]{1,3}\.[0-9]{2}", text):
        return int(text.replace(".", ""))
    if re.fullmatch(r"[0-9]{1,5}", text):
        return int(text)
    return None


def record(kind, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + data
    return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\n"


def image_bytes():
    rng = random.Random(20261217)
    return bytes(rng.randrange(256) for _ in range(SIZE))


def hex_lines(image):
    lines = []
    upper = None
    for offset in range(0, SIZE, 16):
        address = START + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(4, 0, upper.to_bytes(2, "big")))
        lines.append(record(0, address & 0xFFFF, image[offset:offset + 16]))
    lines.append(record(1, 0, b""))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(
        description="Writes zarnoNNNN.hex, a firmware image for the simulated Zarno only, "
        "covering the whole application region.")
    parser.add_argument("revision", metavar="REVISION",
                        help="the image's revision: 01.05, 0105 or 105 (00.01 to 02.55)")
    parser.add_argument("folder", metavar="FOLDER", help="the folder to write it into (created when missing)")
    parser.add_argument("--bin", metavar="FILE", help="also write the region's raw bytes into FILE")
    args = parser.parse_args(argv)

    value = revision_value(args.revision)
    if value is None or not 1 <= value <= HIGHEST:
        parser.error(f"revision {args.revision!r}: give 00.01 to 02.55 (or 1 to 255), "
                     "as a device reports its revision in one byte")

    image = image_bytes()
    os.makedirs(args.folder, exist_ok=True)
    path = os.path.join(args.folder, f"{PREFIX}{value:04d}{EXTENSION}")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.writelines(hex_lines(image))
    if args.bin:
        with open(args.bin, "wb") as f:
            f.write(image)
    print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
