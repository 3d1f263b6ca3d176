#!/usr/bin/env python3
"""Draws the editor's pictures: the maker logo (156 x 50, palette PNG, drawn at half size) and the
product name (179 x 26, RGBA PNG, and prod@2x.png at 358 x 52 for scaled screens). Plain Python: a small stroke font rendered with supersampling, PNG written
with zlib and struct. Run it from anywhere; it writes next to itself."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Glyphs as polylines in a box whose cap height is 1 (y grows downwards, baseline at 1).
# Each entry: (width, [polyline, ...]); an ellipse is written as ('ellipse', cx, cy, rx, ry, a0, a1).


def arc(cx, cy, rx, ry, a0, a1, steps=28):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


GLYPHS = {
    'Z': (0.68, [[(0, 0), (0.68, 0), (0, 1), (0.68, 1)]]),
    'E': (0.58, [[(0.58, 0), (0, 0), (0, 1), (0.58, 1)], [(0, 0.5), (0.48, 0.5)]]),
    'L': (0.55, [[(0, 0), (0, 1), (0.55, 1)]]),
    'K': (0.64, [[(0, 0), (0, 1)], [(0.64, 0), (0, 0.62)], [(0.22, 0.45), (0.64, 1)]]),
    'O': (0.82, [arc(0.41, 0.5, 0.41, 0.5, 0, 360, 48)]),
    'D': (0.72, [[(0, 0), (0, 1)], [(0, 0), (0.26, 0)] + arc(0.26, 0.5, 0.46, 0.5, -90, 90) + [(0, 1)]]),
    '-': (0.36, [[(0.04, 0.6), (0.32, 0.6)]]),
    'o': (0.58, [arc(0.29, 0.69, 0.29, 0.31, 0, 360, 40)]),
    'r': (0.38, [[(0, 0.38), (0, 1)], [(0, 0.66)] + arc(0.38, 0.7, 0.38, 0.32, 180, 270, 12)]),
    'n': (0.56, [[(0, 0.38), (0, 1)], [(0, 0.64)] + arc(0.28, 0.66, 0.28, 0.28, 180, 360, 16) + [(0.56, 1)]]),
}


def layout(text, thickness, spacing):
    """Segments of the text in glyph units, and the total width."""
    segments, x = [], thickness / 2
    for ch in text:
        width, lines = GLYPHS[ch]
        for line in lines:
            for (x0, y0), (x1, y1) in zip(line, line[1:]):
                segments.append((x + x0, y0, x + x1, y1))
        x += width + thickness + spacing
    return segments, x - spacing - thickness / 2


def distance_to_segment(px, py, seg):
    x0, y0, x1, y1 = seg
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    qx, qy = x0 + t * dx - px, y0 + t * dy - py
    return math.sqrt(qx * qx + qy * qy)


def coverage(w, h, inside, samples=4):
    """Coverage 0..1 per pixel: the share of samples x samples points in the pixel that are inside."""
    cover = [[0.0] * w for _ in range(h)]
    for py in range(h):
        for px in range(w):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples):
                        hits += 1
            cover[py][px] = hits / (samples * samples)
    return cover


def text_coverage(w, h, text, box, thickness, spacing, samples=4):
    """Coverage 0..1 per pixel of the text fitted (centred) into box = (x, y, width, cap height)."""
    bx, by, bw, bh = box
    segments, units = layout(text, thickness, spacing)
    scale = bh
    left = bx + (bw - units * scale) / 2
    half = thickness / 2

    def inside(x, y):
        ux = (x - left) / scale
        uy = (y - by) / scale
        return -1 < ux < units + 1 and -1 < uy < 2 and any(distance_to_segment(ux, uy, s) <= half for s in segments)

    return coverage(w, h, inside, samples)


def rounded_rect_coverage(w, h, rect, radius, samples=4):
    x0, y0, rw, rh = rect

    def inside(x, y):
        cx = min(max(x, x0 + radius), x0 + rw - radius)
        cy = min(max(y, y0 + radius), y0 + rh - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and x0 <= x <= x0 + rw and y0 <= y <= y0 + rh

    return coverage(w, h, inside, samples)


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def quantise(level, steps=15):
    return round(level * steps) / steps


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def write_png(path, w, h, colour_type, rows, palette=None):
    raw = b''.join(b'\x00' + bytes(row) for row in rows)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, colour_type, 0, 0, 0))
    if palette is not None:
        png += chunk(b'PLTE', b''.join(bytes(c) for c in palette))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def make_logo():
    w, h = 156, 50
    panel, plate, ink, accent = (0xee, 0xee, 0xee), (0x1f, 0x3f, 0x55), (0xff, 0xff, 0xff), (0xf0, 0x8a, 0x24)
    plate_cover = rounded_rect_coverage(w, h, (0, 0, w, h), 11)
    text = text_coverage(w, h, 'ZELKO', (44, 13, 104, 24), 0.2, 0.12)
    # Three rising bars at the left: a level meter, the maker's mark.
    bars = [[0.0] * w for _ in range(h)]
    for i, top in enumerate((27, 20, 13)):
        bar = rounded_rect_coverage(w, h, (12 + i * 9, top, 6, 37 - top), 2)
        for y in range(h):
            for x in range(w):
                bars[y][x] = max(bars[y][x], bar[y][x])

    pixels, palette, index = [], [], {}
    for y in range(h):
        row = []
        for x in range(w):
            c = mix(panel, plate, quantise(plate_cover[y][x]))
            c = mix(c, ink, quantise(text[y][x]))
            c = mix(c, accent, quantise(bars[y][x]))
            if c not in index:
                index[c] = len(palette)
                palette.append(c)
            row.append(index[c])
        pixels.append(row)
    assert len(palette) <= 256, len(palette)
    write_png(os.path.join(HERE, 'ZelkoLogo.png'), w, h, 3, pixels, palette)


def make_product(scale=1):
    """The product name at 179 x 26 logical pixels, drawn for a screen of `scale` device pixels
    to each: the 2x picture is drawn anew at twice the size, not enlarged from the 1x one."""
    w, h = 179 * scale, 26 * scale
    ink, accent = (0x2b, 0x2b, 0x33), (0x66, 0x55, 0xa8)
    margin, cap = 2 * scale, 21 * scale
    text = text_coverage(w, h, 'K-Dorn', (margin, margin, w - 2 * margin, cap), 0.17, 0.1)
    # The hyphen takes the accent colour.
    rows = []
    _, units = layout('K-Dorn', 0.17, 0.1)
    left = margin + (w - 2 * margin - units * cap) / 2
    k_width = (GLYPHS['K'][0] + 0.17 + 0.1) * cap
    dash_end = left + k_width + (GLYPHS['-'][0] + 0.17 + 0.05) * cap
    for y in range(h):
        row = []
        for x in range(w):
            colour = accent if left + k_width - 2 * scale <= x < dash_end else ink
            row += list(colour) + [round(255 * text[y][x])]
        rows.append(row)
    write_png(os.path.join(HERE, 'prod.png' if scale == 1 else 'prod@%dx.png' % scale), w, h, 6, rows)


if __name__ == '__main__':
    make_logo()
    make_product()
    make_product(2)
