#!/usr/bin/env python3
"""Packs the desktop icons (resources/desktop/icons, drawn by make_icons.py) into one Windows
.ico: 32-bit DIBs up to 128 pixels, which every icon reader takes, and the 256-pixel one as PNG.
Usage: make_ico.py OUT.ico PNG..."""

import struct
import sys
import zlib


def read_rgba(path):
    """Rows of RGBA bytes from an 8-bit RGBA PNG as make_icons.py writes it."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit('%s: not a PNG' % path)
    pos, idat, w = 8, b'', None
    while pos < len(data):
        length, tag = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b'IHDR':
            w, h, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if (depth, colour, interlace) != (8, 6, 0):
                sys.exit('%s: only 8-bit RGBA, not interlaced' % path)
        elif tag == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = w * 4 + 1
    rows = []
    for y in range(h):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            sys.exit('%s: only unfiltered rows' % path)
        rows.append(line[1:])
    return w, h, rows, data


def dib(w, h, rows):
    """BITMAPINFOHEADER (height doubled: colour and mask), BGRA rows bottom-up, an all-clear
    AND mask (the alpha channel decides)."""
    header = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes(b for i in range(0, len(r), 4) for b in (r[i + 2], r[i + 1], r[i], r[i + 3]))
                      for r in reversed(rows))
    mask_stride = ((w + 31) // 32) * 4
    return header + pixels + bytes(mask_stride * h)


def main():
    out, pngs = sys.argv[1], sys.argv[2:]
    images = []
    for path in pngs:
        w, h, rows, data = read_rgba(path)
        images.append((w, h, data if w >= 256 else dib(w, h, rows)))
    images.sort(key=lambda i: i[0])
    offset = 6 + 16 * len(images)
    head, body = struct.pack('<HHH', 0, 1, len(images)), b''
    for w, h, blob in images:
        head += struct.pack('<BBBBHHII', w % 256, h % 256, 0, 0, 1, 32, len(blob), offset)
        body += blob
        offset += len(blob)
    with open(out, 'wb') as f:
        f.write(head + body)


if __name__ == '__main__':
    main()
