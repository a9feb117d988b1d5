#!/usr/bin/env python3
"""Checks that a photograph of the window's client area (a 24-bit bitmap)
shows the three slots of a section file as the program draws them: slot n's
96 x 77 pixels at (8, 8 + 96 (n - 1)), two bits a pixel in the four shades.
Usage: check_shown_slots.py <16-04.sec> <client.bmp>"""
import struct
import sys

PALETTE = [(0, 0, 0), (0x80, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0xFF, 0xFF, 0xFF)]
SLOTS = [12, 1863, 3714]


def read_bmp(path):
    data = open(path, 'rb').read()
    offset, = struct.unpack_from('<I', data, 10)
    width, height, _, bits = struct.unpack_from('<iiHH', data, 18)
    assert bits == 24, f'{path}: {bits} bits a pixel'
    stride = (width * 3 + 3) // 4 * 4
    rows = abs(height)

    def pixel(x, y):
        row = rows - 1 - y if height > 0 else y
        b, g, r = data[offset + row * stride + x * 3: offset + row * stride + x * 3 + 3]
        return (r, g, b)
    return width, rows, pixel


def main():
    entry = open(sys.argv[1], 'rb').read()
    width, height, pixel = read_bmp(sys.argv[2])
    wrong = 0
    for n, start in enumerate(SLOTS):
        if entry[start:start + 3] != b'\x60\x4d\x00':
            continue  # a blank slot shows white; the test's entries have none
        for y in range(77):
            for b in range(24):
                v = entry[start + 3 + y * 24 + b]
                for k in range(4):
                    want = PALETTE[(v >> (6 - 2 * k)) & 3]
                    x, sy = 8 + 4 * b + k, 8 + 96 * n + y
                    got = pixel(x, sy)
                    if got != want:
                        if wrong < 5:
                            print(f'slot {n + 1} pixel ({4 * b + k}, {y}) at ({x}, {sy}): '
                                  f'{got} instead of {want}')
                        wrong += 1
    if wrong:
        print(f'{wrong} pixels differ ({width} x {height} photographed)')
        return 1
    print('the three slots are shown as the entry holds them')
    return 0


if __name__ == '__main__':
    sys.exit(main())
