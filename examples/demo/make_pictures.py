#!/usr/bin/env python3
"""Draws the demo's pictures (8-bit bitmaps with a palette) into DATA/.

Run it from anywhere: python3 examples/demo/make_pictures.py
The pictures are plain shapes, drawn the same way every time, so the committed files and the
end-to-end golden frame only change when this script does.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "DATA")
KEY = (0, 255, 0)  # the engine's colour key: these pixels are transparent


def write_bmp(name, width, height, palette, pixel):
    """An 8-bit bottom-up BMP; pixel(x, y) gives the palette index, y counted from the top."""
    assert len(palette) <= 256
    row_bytes = (width + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytes(pixel(x, y) for x in range(width))
        rows += row + b"\0" * (row_bytes - width)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pal += b"\0" * (4 * (256 - len(palette)))
    offset = 14 + 40 + 1024
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 256, 256)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + info + pal + rows)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def background():
    # Sky: 96 steps from deep blue to a warm haze; hills: 48 greens; the sun: 8 yellows.
    sky = [mix((40, 80, 160), (250, 200, 150), i / 95) for i in range(96)]
    hill = [mix((60, 130, 60), (20, 70, 30), i / 47) for i in range(48)]
    sun = [mix((255, 250, 200), (255, 190, 90), i / 7) for i in range(8)]
    palette = sky + hill + sun
    w, h = 640, 480

    def hill_top(x):
        # Two soft hills made of parabolas.
        a = 330 + ((x - 180) ** 2) // 900
        b = 360 + ((x - 520) ** 2) // 700
        return min(a, b, 470)

    def pixel(x, y):
        dx, dy = x - 470, y - 150
        d2 = dx * dx + dy * dy
        if d2 < 50 * 50:
            return 96 + 48 + min(7, d2 // 320)
        top = hill_top(x)
        if y >= top:
            return 96 + min(47, (y - top) * 47 // 140)
        return min(95, y * 95 // 400)

    write_bmp("bg.bmp", w, h, palette, pixel)


def character(name, hair, clothes, accent):
    skin = (250, 220, 195)
    palette = [KEY, skin, hair, clothes, accent, (40, 30, 30), (255, 255, 255)]
    w, h = 160, 320

    def pixel(x, y):
        cx = 80
        # Head with hair on top, eyes.
        hx, hy = x - cx, y - 70
        if hx * hx + hy * hy < 42 * 42:
            if y < 58 or (abs(hx) > 34 and y < 95):
                return 2
            if y in (74, 75, 76) and abs(abs(hx) - 14) < 4:
                return 5
            if y == 92 and abs(hx) < 8:
                return 4
            return 1
        # Neck and a dress widening downwards.
        if 110 <= y < 122 and abs(x - cx) < 10:
            return 1
        if 122 <= y < 300:
            half = 30 + (y - 122) * 40 // 178
            if abs(x - cx) < half:
                if 150 <= y < 158:
                    return 4
                return 3
        if 300 <= y < 320 and abs(abs(x - cx) - 16) < 6:
            return 5
        return 0

    write_bmp(name, w, h, palette, pixel)


def window():
    palette = [(20, 24, 60), (120, 140, 220), (30, 36, 80)]
    w, h = 600, 130

    def pixel(x, y):
        if x < 2 or y < 2 or x >= w - 2 or y >= h - 2:
            return 1
        return 2 if y < h // 2 else 0

    write_bmp("window.bmp", w, h, palette, pixel)


def button(name, face, edge):
    # A rounded bar for the title's buttons; the highlight is the same shape in warmer colours.
    palette = [KEY, edge, face]
    w, h = 200, 50

    def pixel(x, y):
        cx = min(x, w - 1 - x)
        cy = min(y, h - 1 - y)
        if cx < 10 and cy < 10 and (10 - cx) ** 2 + (10 - cy) ** 2 > 100:
            return 0
        return 1 if cx < 3 or cy < 3 else 2

    write_bmp(name, w, h, palette, pixel)


def cloud():
    # A soft white cloud made of three discs, for the title's drifting, fading sprite.
    palette = [KEY, (250, 250, 255), (225, 230, 245)]
    w, h = 120, 50

    def pixel(x, y):
        for (cx, cy, r) in ((35, 30, 20), (65, 22, 22), (92, 32, 18)):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 < r * r:
                return 2 if y > 36 else 1
        return 0

    write_bmp("cloud.bmp", w, h, palette, pixel)


def mark(name, colour, shape):
    palette = [KEY, colour, (40, 40, 40)]
    write_bmp(name, 16, 16, palette, shape)


def grey_mask():
    # The mask wipe's picture: dark turns first, so the light spreads from the sun outwards in
    # soft rings.
    palette = [(i, i, i) for i in range(256)]
    w, h = 640, 480

    def pixel(x, y):
        dx, dy = x - 470, y - 150
        d = (dx * dx + dy * dy) ** 0.5
        return min(255, int(d * 0.3 + 12 * (1 + ((x // 40 + y // 40) % 2))))

    write_bmp("mask_01.bmp", w, h, palette, pixel)


def card():
    # The card that turns in pseudo-3D: a border, a face and a diamond.
    palette = [KEY, (250, 245, 230), (170, 40, 50), (40, 60, 120)]
    w, h = 120, 160

    def pixel(x, y):
        if (x < 6 or x >= w - 6) and (y < 6 or y >= h - 6):
            return 0  # rounded-off corners
        if x < 4 or y < 4 or x >= w - 4 or y >= h - 4:
            return 3
        if abs(x - w / 2) / 34 + abs(y - h / 2) / 50 < 1:
            return 2
        return 1

    write_bmp("card.bmp", w, h, palette, pixel)


def main():
    os.makedirs(OUT, exist_ok=True)
    background()
    character("mika.bmp", (110, 60, 30), (210, 70, 90), (255, 230, 120))
    character("sora.bmp", (30, 30, 50), (60, 110, 200), (230, 230, 230))
    window()
    # The hit mark is a small downward triangle, the page mark a diamond.
    mark("hit.bmp", (255, 255, 255), lambda x, y: 1 if 3 <= y < 12 and abs(x - 7.5) < (12 - y) * 0.7 else 0)
    mark("page.bmp", (255, 220, 80), lambda x, y: 1 if abs(x - 7.5) + abs(y - 7.5) < 7 else 0)
    button("button.bmp", (60, 80, 150), (200, 210, 255))
    button("button_hi.bmp", (200, 120, 60), (255, 230, 150))
    cloud()
    grey_mask()
    card()


if __name__ == "__main__":
    main()
