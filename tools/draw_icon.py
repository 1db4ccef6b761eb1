#!/usr/bin/env python3
"""Draws the application icon: a yellow folder with a red star, the mark of a favourite.

Writes an .ico with three images: 32x32 monochrome, 32x32 and 16x16 in 16 colours.
Usage: draw_icon.py OUTPUT.ico
"""
import math
import struct
import sys

# The standard 16-colour palette, as (blue, green, red, 0) quads in palette order.
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]  # (red, green, blue)
BLACK, DARK_YELLOW, RED, YELLOW, WHITE = 0, 3, 9, 11, 15
TRANSPARENT = None


def star_polygon(cx, cy, outer, inner):
    points = []
    for i in range(10):
        radius = outer if i % 2 == 0 else inner
        angle = -math.pi / 2 + i * math.pi / 5
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return points


def inside(polygon, x, y):
    hit = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def draw(size):
    """Rows of palette indices (or TRANSPARENT), top row first, for a size x size image."""
    s = size / 32.0
    star = star_polygon(22 * s, 19 * s, 10 * s, 4.2 * s)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            colour = TRANSPARENT
            in_tab = 2 * s <= px < 13 * s and 6 * s <= py < 10 * s
            in_body = 2 * s <= px < 28 * s and 9 * s <= py < 27 * s
            if in_tab or in_body:
                edge = (px < 3 * s or px >= 27 * s or py >= 26 * s or (in_tab and py < 7 * s)
                        or (in_tab and px >= 12 * s) or (in_body and not in_tab and py < 10 * s))
                colour = DARK_YELLOW if edge else YELLOW
            if inside(star, px, py):
                colour = RED
            row.append(colour)
        rows.append(row)
    return rows


def mask_rows(rows, size):
    """The AND mask: 1 where the image is transparent, rows padded to 32 bits."""
    stride = ((size + 31) // 32) * 4
    data = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, colour in enumerate(row):
            if colour is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bytes(bits)
    return data


def bitmap_header(size, bit_count, colours):
    # The height counts the XOR image and the AND mask together.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0, 0, 0, 0, colours, 0)


def image_16(size):
    rows = draw(size)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE16)
    stride = ((size * 4 + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, colour in enumerate(row):
            index = BLACK if colour is TRANSPARENT else colour
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        pixels += bytes(line)
    return bitmap_header(size, 4, 16) + palette + pixels + mask_rows(rows, size), 16, 4


def image_mono(size):
    rows = draw(size)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    stride = ((size + 31) // 32) * 4
    pixels = b""
    for row in reversed(rows):
        line = bytearray(stride)
        for x, colour in enumerate(row):
            # Outline and star in black, the folder's face in white.
            if colour == YELLOW:
                line[x // 8] |= 0x80 >> (x % 8)
        pixels += bytes(line)
    return bitmap_header(size, 1, 2) + palette + pixels + mask_rows(rows, size), 2, 1


def write_icon(path):
    images = [(32,) + image_mono(32), (32,) + image_16(32), (16,) + image_16(16)]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    blobs = b""
    for size, data, colours, bit_count in images:
        directory += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bit_count, len(data), offset + len(blobs))
        blobs += data
    with open(path, "wb") as out:
        out.write(header + directory + blobs)


if __name__ == "__main__":
    write_icon(sys.argv[1])
