#!/usr/bin/env python3
"""Compares screenshots (xwd) of the editor's window at 100 % and at 200 %.

The 200 % one, scaled down by two, must be close to the 100 % one: the same layout, nothing
moved. And it must be drawn anew at twice the pixels, not enlarged from the 100 % one:
- not pixel-doubled: along edges, the 2 x 2 blocks of the 200 % shot differ within;
- not stretched smooth: an edge in the 200 % shot is as steep as at 100 %, so the summed squares
  of neighbouring differences double with the doubled rows, where a stretched picture's ramps of
  two pixels keep them about the same.
Both are asked of the whole window and of the product picture alone (x 327, y 24, 179 x 26).

    compare_scaled.py 100.xwd 200.xwd
    compare_scaled.py --same A.xwd B.xwd   (the same size, and close: one scale drawn twice)
    compare_scaled.py --drawn A.xwd        (the window is drawn: more than a few grey levels)
"""

import struct
import sys

PICTURE = (327, 24, 179, 26)


def read_xwd(path):
    """Grey levels (0..255) as a list of rows."""
    with open(path, 'rb') as f:
        data = f.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, _, pixmap_format, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    if pixmap_format != 2 or bits_per_pixel != 32:
        sys.exit('%s: unexpected format %d, %d bits per pixel' % (path, pixmap_format, bits_per_pixel))
    at = header_size + 12 * ncolors
    order = '<' if byte_order == 0 else '>'

    def channel(p, mask):
        shift = (mask & -mask).bit_length() - 1
        return (p & mask) >> shift

    rows = []
    for y in range(height):
        line = struct.unpack_from('%s%dI' % (order, width), data, at + y * bytes_per_line)
        rows.append([(channel(p, red_mask) * 30 + channel(p, green_mask) * 59 + channel(p, blue_mask) * 11) / 100
                     for p in line])
    return rows


def crop(img, x, y, w, h):
    return [row[x:x + w] for row in img[y:y + h]]


def halve(img):
    return [[(img[2 * y][2 * x] + img[2 * y][2 * x + 1] + img[2 * y + 1][2 * x] + img[2 * y + 1][2 * x + 1]) / 4
             for x in range(len(img[0]) // 2)] for y in range(len(img) // 2)]


def mean_difference(a, b):
    total = sum(abs(p - q) for ra, rb in zip(a, b) for p, q in zip(ra, rb))
    return total / (len(a) * len(a[0]))


def edge_energy(img):
    """Summed squares of the differences between neighbours, across and down."""
    e = 0.0
    for y in range(len(img)):
        for x in range(len(img[0])):
            if x + 1 < len(img[0]):
                e += (img[y][x + 1] - img[y][x]) ** 2
            if y + 1 < len(img):
                e += (img[y + 1][x] - img[y][x]) ** 2
    return e


def mixed_blocks(img):
    """Of the 2 x 2 blocks that lie on an edge (not all four equal to their neighbours' block), the
    share whose four pixels are not all equal; 0 for a pixel-doubled image."""
    mixed = edges = 0
    for y in range(0, len(img) - 1, 2):
        for x in range(0, len(img[0]) - 1, 2):
            block = (img[y][x], img[y][x + 1], img[y + 1][x], img[y + 1][x + 1])
            right = img[y][x + 2] if x + 2 < len(img[0]) else block[0]
            below = img[y + 2][x] if y + 2 < len(img) else block[0]
            if max(block + (right, below)) - min(block + (right, below)) < 8:
                continue
            edges += 1
            if max(block) - min(block) >= 8:
                mixed += 1
    return mixed / edges if edges else 0.0


def same(a, b):
    if (len(a), len(a[0])) != (len(b), len(b[0])):
        sys.exit('the shots are %dx%d and %dx%d, not one size' % (len(a[0]), len(a), len(b[0]), len(b)))
    difference = mean_difference(a, b)
    print('mean difference of the shots: %.2f grey levels' % difference)
    return 1 if difference > 4.0 else 0


def drawn(img):
    return 0 if len({int(p) for row in img for p in row}) > 16 else 1


def main():
    if sys.argv[1] == '--drawn':
        return drawn(read_xwd(sys.argv[2]))
    if sys.argv[1] == '--same':
        return same(read_xwd(sys.argv[2]), read_xwd(sys.argv[3]))
    one, two = read_xwd(sys.argv[1]), read_xwd(sys.argv[2])
    if (len(two), len(two[0])) != (2 * len(one), 2 * len(one[0])):
        sys.exit('the shots are %dx%d and %dx%d, not one twice the other'
                 % (len(one[0]), len(one), len(two[0]), len(two)))

    failures = []
    difference = mean_difference(halve(two), one)
    print('mean difference of the halved 200 %% shot from the 100 %% one: %.2f grey levels' % difference)
    if difference > 4.0:
        failures.append('the 200 % shot scaled down by two is not close to the 100 % one')

    x, y, w, h = PICTURE
    parts = {'the window': (one, two),
             'the product picture': (crop(one, x, y, w, h), crop(two, 2 * x, 2 * y, 2 * w, 2 * h))}
    for name, (a, b) in parts.items():
        ratio = edge_energy(b) / max(edge_energy(a), 1.0)
        mixed = mixed_blocks(b)
        print('%s: edge energy 200 %% / 100 %% %.2f, mixed blocks on edges %.2f' % (name, ratio, mixed))
        if mixed < 0.2:
            failures.append('%s at 200 %% is pixel-doubled' % name)
        if ratio < 1.5:
            failures.append('%s at 200 %% is stretched from 100 %%, not drawn anew' % name)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
