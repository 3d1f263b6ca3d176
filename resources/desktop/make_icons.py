#!/usr/bin/env python3
"""Draws the application icon: the controller's eight buttons on a rounded plate, one of them
lit. Writes the scalable SVG and PNGs at the sizes desktops look for, from the same shapes.
Plain Python (supersampled coverage, PNG written with zlib and struct); the results are kept in
the repository, so a build needs no Python. Run it from anywhere."""

import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'icons')
APP_ID = 'com.zelkoaudio.KDornLumo'
SIZES = (16, 24, 32, 48, 64, 128, 256)

# Shapes in a 256-unit box, painted in order: (kind, geometry, RGBA).
PLATE = ('rrect', (16, 40, 224, 176, 36), (0x2b, 0x30, 0x3a, 255))
FACE = ('rrect', (28, 52, 200, 152, 26), (0x3d, 0x44, 0x52, 255))
BUTTONS = [('circle', (58 + 47 * col, 96 + 64 * row, 19),
            (0xff, 0x9d, 0x1e, 255) if (row, col) == (0, 1) else (0xd9, 0xdd, 0xe3, 255))
           for row in range(2) for col in range(4)]
SHAPES = [PLATE, FACE] + BUTTONS


def inside(kind, g, x, y):
    if kind == 'circle':
        cx, cy, r = g
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    left, top, w, h, r = g
    if not (left <= x <= left + w and top <= y <= top + h):
        return False
    dx = max(left + r - x, 0, x - (left + w - r))
    dy = max(top + r - y, 0, y - (top + h - r))
    return dx * dx + dy * dy <= r * r


def render(size, ss=4):
    scale = 256.0 / size
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(ss):
                for sx in range(ss):
                    x = (px + (sx + 0.5) / ss) * scale
                    y = (py + (sy + 0.5) / ss) * scale
                    c = None
                    for kind, g, colour in SHAPES:
                        if inside(kind, g, x, y):
                            c = colour
                    if c is not None:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 255
            n = ss * ss
            a = acc[3] / n
            if a == 0:
                row += bytes(4)
            else:
                row += bytes([round(acc[0] / n * 255 / a), round(acc[1] / n * 255 / a),
                              round(acc[2] / n * 255 / a), round(a)])
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    h, w = len(rows), len(rows[0]) // 4

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

    raw = b''.join(b'\0' + r for r in rows)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def svg():
    def fill(c):
        return '#%02x%02x%02x' % c[:3]
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for kind, g, colour in SHAPES:
        if kind == 'circle':
            parts.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (g + (fill(colour),)))
        else:
            parts.append('  <rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>' % (g + (fill(colour),)))
    parts.append('</svg>')
    return '\n'.join(parts) + '\n'


if __name__ == '__main__':
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, APP_ID + '.svg'), 'w') as f:
        f.write(svg())
    for size in SIZES:
        write_png(os.path.join(HERE, '%s-%d.png' % (APP_ID, size)), render(size))
