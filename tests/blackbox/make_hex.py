"""Writes a full application image as Intel HEX (16-byte records) and its raw bytes."""
import random
import sys

START, SIZE = 0x1D008000, 0x38000


def record(kind, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, kind]) + data
    return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\n"


def main(hex_path, bin_path):
    rng = random.Random(20261217)
    image = bytes(rng.randrange(256) for _ in range(SIZE))
    lines = []
    upper = None
    for offset in range(0, SIZE, 16):
        address = START + offset
        if address >> 16 != upper:
            upper = address >> 16
            lines.append(record(4, 0, upper.to_bytes(2, "big")))
        lines.append(record(0, address & 0xFFFF, image[offset:offset + 16]))
    lines.append(record(1, 0, b""))
    with open(hex_path, "w") as f:
        f.writelines(lines)
    with open(bin_path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
