#!/usr/bin/env python3
"""Draws Quvela's icons, the 28-dot logo mark, into multi-size .ico files.

    make_icon.py OUTPUT.ico [--glyph white|dark] [--png-preview FOLDER]

Without --glyph: the program icon (icon group 1), in colour, 16 to 256 pixels. With --glyph:
the notification-area glyph, the same mark in one colour, 16 to 48 pixels: white for dark
taskbars (icon group 2), near-black for light ones (icon group 3). At those sizes a dot is
barely a pixel wide, so the glyph's dots are drawn at least GLYPH_MIN_RADIUS pixels in radius
to stay visible on the taskbar.

The mark is a ring of dots on a 7 by 7 grid; each dot is (x, y, r) as fractions of the side.
The dots take a warm-to-cool gradient (amber at the top left, through rose, to sky blue at
the bottom right), blended in OKLab so the middle does not turn muddy, on a transparent
background. Every size is rendered on its own with 4 x 4 supersampling, so small sizes stay
crisp rather than being scaled down from a large bitmap.

Sizes 16 to 128 are stored as 32-bit BMP entries (read by every consumer of icons); 256 is
PNG-compressed, as Windows expects for that size. Only the standard library is used.
"""

import argparse
import math
import struct
import zlib
from pathlib import Path

# The logo mark: (x, y, r), fractions of the mark's side length.
DOT_MARK = [
    (0.3571, 0.0714, 0.058), (0.5, 0.0714, 0.0612), (0.6429, 0.0714, 0.0543),
    (0.2143, 0.2143, 0.0667), (0.3571, 0.2143, 0.0561), (0.5, 0.2143, 0.0442),
    (0.6429, 0.2143, 0.0511), (0.7857, 0.2143, 0.0573),
    (0.0714, 0.3571, 0.058), (0.2143, 0.3571, 0.0561), (0.7857, 0.3571, 0.0461),
    (0.9286, 0.3571, 0.0469),
    (0.0714, 0.5, 0.0612), (0.2143, 0.5, 0.0442), (0.7857, 0.5, 0.0351), (0.9286, 0.5, 0.0485),
    (0.0714, 0.6429, 0.0543), (0.2143, 0.6429, 0.0511), (0.7857, 0.6429, 0.0411),
    (0.9286, 0.6429, 0.0432),
    (0.2143, 0.7857, 0.0573), (0.3571, 0.7857, 0.0461), (0.5, 0.7857, 0.0351),
    (0.6429, 0.7857, 0.0411), (0.7857, 0.7857, 0.048),
    (0.3571, 0.9286, 0.0469), (0.5, 0.9286, 0.0485), (0.6429, 0.9286, 0.0432),
]

SIZES = [16, 20, 24, 32, 40, 48, 64, 96, 128, 256]
GLYPH_SIZES = [16, 20, 24, 32, 40, 48]
GLYPH_COLOURS = {"white": (0xFF, 0xFF, 0xFF), "dark": (0x1C, 0x1C, 0x1E)}
GLYPH_MIN_RADIUS = 0.8
PNG_SIZES = {256}
SUBSAMPLES = 4

# Gradient stops along the top-left to bottom-right diagonal, as sRGB.
GRADIENT = [(0.0, (0xFF, 0xB1, 0x3B)), (0.5, (0xF2, 0x5C, 0x8A)), (1.0, (0x3B, 0xA8, 0xFF))]


def srgb_to_linear(c: float) -> float:
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c: float) -> float:
    c = min(max(c, 0.0), 1.0)
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def to_oklab(rgb):
    r, g, b = (srgb_to_linear(v / 255) for v in rgb)
    l = (0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b) ** (1 / 3)
    m = (0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b) ** (1 / 3)
    s = (0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b) ** (1 / 3)
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)


def from_oklab(lab):
    L, a, b = lab
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    linear = (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
              -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
              -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)
    return tuple(round(linear_to_srgb(c) * 255) for c in linear)


STOPS = [(t, to_oklab(rgb)) for t, rgb in GRADIENT]


def gradient(t: float):
    t = min(max(t, 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(STOPS, STOPS[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return from_oklab(tuple(a + (b - a) * f for a, b in zip(c0, c1)))
    return from_oklab(STOPS[-1][1])


def render(size: int, glyph=None) -> list:
    """Rows of (r, g, b, a) tuples, top row first, straight (not premultiplied) alpha. glyph:
    one (r, g, b) colour for every dot instead of the gradient."""
    coverage = [[0.0] * size for _ in range(size)]
    step = 1.0 / SUBSAMPLES
    for x, y, r in DOT_MARK:
        cx, cy, radius = x * size, y * size, r * size
        if glyph is not None:
            radius = max(radius, GLYPH_MIN_RADIUS)
        for py in range(max(0, int(cy - radius)), min(size, int(math.ceil(cy + radius)) + 1)):
            for px in range(max(0, int(cx - radius)), min(size, int(math.ceil(cx + radius)) + 1)):
                inside = 0
                for sy in range(SUBSAMPLES):
                    dy = py + (sy + 0.5) * step - cy
                    for sx in range(SUBSAMPLES):
                        dx = px + (sx + 0.5) * step - cx
                        if dx * dx + dy * dy <= radius * radius:
                            inside += 1
                coverage[py][px] += inside / (SUBSAMPLES * SUBSAMPLES)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            alpha = min(coverage[py][px], 1.0)
            if alpha <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            if glyph is not None:
                row.append((*glyph, round(alpha * 255)))
                continue
            # Position along the diagonal, measured over the mark's dot centres.
            t = ((px + 0.5) / size + (py + 0.5) / size - 2 * 0.0714) / (2 * (0.9286 - 0.0714))
            row.append((*gradient(t), round(alpha * 255)))
        rows.append(row)
    return rows


def bmp_entry(rows) -> bytes:
    """A 32-bit DIB as stored in an icon: header with doubled height, BGRA rows bottom-up,
    then the 1-bit AND mask (set where the pixel is fully transparent) for old consumers."""
    size = len(rows)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for px, (r, g, b, a) in enumerate(row):
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[px // 8] |= 0x80 >> (px % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + bytes(pixels) + bytes(mask)


def png_entry(rows) -> bytes:
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for pixel in row for v in pixel) for row in rows)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def build_icon(images) -> bytes:
    """An .ico file from (size, entry bytes) pairs."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, data = b"", b""
    for size, entry in images:
        dimension = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(entry), offset + len(data))
        data += entry
    return header + directory + data


def main():
    parser = argparse.ArgumentParser(description="Draws Quvela's icons.")
    parser.add_argument("output", type=Path)
    parser.add_argument("--glyph", choices=sorted(GLYPH_COLOURS), help="the notification-area glyph in this colour")
    parser.add_argument("--png-preview", type=Path, help="also write each size as a PNG into this folder")
    args = parser.parse_args()

    glyph = GLYPH_COLOURS[args.glyph] if args.glyph else None
    name = f"glyph-{args.glyph}" if args.glyph else "icon"
    images = []
    for size in GLYPH_SIZES if glyph else SIZES:
        rows = render(size, glyph)
        images.append((size, png_entry(rows) if size in PNG_SIZES else bmp_entry(rows)))
        if args.png_preview:
            args.png_preview.mkdir(parents=True, exist_ok=True)
            (args.png_preview / f"{name}-{size}.png").write_bytes(png_entry(rows))
    args.output.parent.mkdir(parents=True, exist_ok=True)
    temporary = args.output.with_suffix(".tmp")
    temporary.write_bytes(build_icon(images))
    temporary.replace(args.output)


if __name__ == "__main__":
    main()
