#!/usr/bin/env python3
"""Turns an X window dump (TrueColor, 24 or 32 bits per pixel, as xwd writes from Xvfb) read on
stdin into an RGB PNG."""

import struct
import sys
import zlib


def main(out_path):
    data = sys.stdin.buffer.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, _, _, _, width, height, _, byte_order, _, _, _, bpp, bytes_per_line = fields[:13]
    red_mask, green_mask, blue_mask = fields[14:17]
    ncolors = fields[19]
    offset = header_size + ncolors * 12
    step = bpp // 8
    if step not in (3, 4):
        raise SystemExit('unsupported dump: %d bits per pixel' % bpp)

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    order = '<' if byte_order == 0 else '>'
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + (y + 1) * bytes_per_line]
        row = bytearray(b'\x00')
        for x in range(width):
            chunk = line[x * step: x * step + step]
            pixel = struct.unpack(order + 'I', chunk + b'\x00' * (4 - step) if order == '<' else b'\x00' * (4 - step) + chunk)[0]
            row += bytes((pixel & m) >> s for m, s in zip((red_mask, green_mask, blue_mask), shifts))
        rows.append(bytes(row))

    def chunk_of(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    png = b'\x89PNG\r\n\x1a\n' + chunk_of(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
    png += chunk_of(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk_of(b'IEND', b'')
    with open(out_path, 'wb') as f:
        f.write(png)


if __name__ == '__main__':
    main(sys.argv[1])
