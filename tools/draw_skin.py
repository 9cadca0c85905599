#!/usr/bin/env python3
"""Draws the installer's skin pictures (8-bit RGBA PNGs) into a folder.

Usage: draw_skin.py OUTDIR            the skin a vendor may replace
       draw_skin.py --design OUTDIR   the main window's own design-time pictures

Every picture comes twice: NAME.png at the design size and NAME@2x.png drawn
at twice the size for finer screens (the same shapes, not an enlargement).
"""
import math
import os
import struct
import sys
import zlib

BLUE = (0x1E, 0x88, 0xE5)
LIGHT_BLUE = (0x4F, 0xA8, 0xF0)
DARK_BLUE = (0x15, 0x65, 0xC0)
WHITE = (255, 255, 255)


class Canvas:
    """A picture of w x h design pixels, drawn at `scale` pixels per design
    pixel: the shapes take design coordinates."""

    def __init__(self, w, h, fill=(0, 0, 0, 0), scale=1):
        self.s = scale
        self.w, self.h = w * scale, h * scale
        self.px = [list(fill) for _ in range(self.w * self.h)]

    def fill_rows(self, y0, y1, rgb_of_row):
        """Design rows y0..y1 filled with rgb_of_row(design y) across the width."""
        for y in range(y0 * self.s, y1 * self.s):
            rgb = rgb_of_row(y / self.s)
            for x in range(self.w):
                self.px[y * self.w + x] = [*rgb, 255]

    def frame(self, rgb):
        """A line of one design pixel around the picture."""
        s = self.s
        for y in range(self.h):
            for x in range(self.w):
                if x < s or y < s or x >= self.w - s or y >= self.h - s:
                    self.px[y * self.w + x] = [*rgb, 255]

    def blend(self, x, y, rgb, alpha):
        if not (0 <= x < self.w and 0 <= y < self.h) or alpha <= 0:
            return
        alpha = min(alpha, 1.0)
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        oa = alpha + da * (1 - alpha)
        for i in range(3):
            p[i] = round((rgb[i] * alpha + p[i] * da * (1 - alpha)) / oa) if oa else 0
        p[3] = round(oa * 255)

    def rounded_rect(self, x0, y0, x1, y1, r, rgb, alpha=1.0):
        """Fills [x0,x1)×[y0,y1) with corners of radius r, anti-aliased."""
        x0, y0, x1, y1, r = (v * self.s for v in (x0, y0, x1, y1, r))
        for y in range(int(y0), int(math.ceil(y1))):
            for x in range(int(x0), int(math.ceil(x1))):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, rgb, alpha * min(1.0, max(0.0, r - d + 0.5)))

    def ring(self, x0, y0, x1, y1, r, width, rgb):
        x0, y0, x1, y1, r, width = (v * self.s for v in (x0, y0, x1, y1, r, width))
        for y in range(int(y0), int(math.ceil(y1))):
            for x in range(int(x0), int(math.ceil(x1))):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                outer = min(1.0, max(0.0, r - d + 0.5))
                inner = min(1.0, max(0.0, (r - width) - d + 0.5))
                self.blend(x, y, rgb, outer - inner)

    def disc(self, cx, cy, r, rgb):
        self.rounded_rect(cx - r, cy - r, cx + r, cy + r, r, rgb)

    def arc(self, cx, cy, r, width, a0, a1, rgb):
        """Stroke of a circle between angles a0..a1 (degrees, clockwise from east)."""
        cx, cy, r, width = (v * self.s for v in (cx, cy, r, width))
        for y in range(self.h):
            for x in range(self.w):
                dx, dy = x + 0.5 - cx, y + 0.5 - cy
                ang = math.degrees(math.atan2(dy, dx)) % 360
                lo, hi = a0 % 360, a1 % 360
                inside = lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
                if inside:
                    d = abs(math.hypot(dx, dy) - r)
                    self.blend(x, y, rgb, min(1.0, max(0.0, width / 2 - d + 0.5)))

    def stroke(self, points, width, rgb):
        """An anti-aliased polyline of the given width."""
        points = [(x * self.s, y * self.s) for x, y in points]
        width *= self.s
        for y in range(self.h):
            for x in range(self.w):
                px, py = x + 0.5, y + 0.5
                best = float("inf")
                for (ax, ay), (bx, by) in zip(points, points[1:]):
                    vx, vy = bx - ax, by - ay
                    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
                    best = min(best, math.hypot(px - ax - t * vx, py - ay - t * vy))
                self.blend(x, y, rgb, min(1.0, max(0.0, width / 2 - best + 0.5)))

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(c for p in self.px[y * self.w:(y + 1) * self.w] for c in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def background(s):
    c = Canvas(620, 420, (255, 255, 255, 255), s)
    top, bottom = (0x12, 0x6F, 0xD6), (0x5B, 0xB4, 0xF6)
    c.fill_rows(0, 260, lambda y: tuple(round(top[i] + (bottom[i] - top[i]) * y / 259) for i in range(3)))
    return c


def logo(size, s):
    c = Canvas(size, size, scale=s)
    c.rounded_rect(0, 0, size, size, size * 0.22, WHITE)
    c.rounded_rect(size * 0.08, size * 0.08, size * 0.92, size * 0.92, size * 0.16, BLUE)
    # A picture frame with a mountain and a sun: the product views pictures.
    c.rounded_rect(size * 0.22, size * 0.28, size * 0.78, size * 0.72, size * 0.05, WHITE)
    c.rounded_rect(size * 0.26, size * 0.32, size * 0.74, size * 0.68, size * 0.02, LIGHT_BLUE)
    c.disc(size * 0.62, size * 0.42, size * 0.055, (0xFF, 0xD5, 0x4F))
    # The mountain, pixel by pixel: each pixel's centre in design coordinates.
    y0, y1, x0, x1 = int(size * 0.45), int(size * 0.68), int(size * 0.26), int(size * 0.74)
    for fy in range(y0 * s, y1 * s):
        for fx in range(x0 * s, x1 * s):
            x, y = (fx + 0.5) / s - 0.5, (fy + 0.5) / s - 0.5
            if y >= size * 0.68 - (size * 0.23 - abs(x - size * 0.42) * 0.9):
                c.blend(fx, fy, DARK_BLUE, 1.0)
    return c


def bar(w, h, rgb, radius, s):
    c = Canvas(w, h, scale=s)
    c.rounded_rect(0, 0, w, h, radius, rgb)
    return c


def outline_button(w, h, fill, s):
    c = Canvas(w, h, scale=s)
    c.rounded_rect(0, 0, w, h, 4, BLUE)
    if fill is None:
        c.rounded_rect(1, 1, w - 1, h - 1, 3, WHITE)
    elif fill != BLUE:
        c.rounded_rect(1, 1, w - 1, h - 1, 3, fill)
    return c


def message_box(s):
    c = Canvas(442, 194, (255, 255, 255, 255), s)
    c.fill_rows(0, 36, lambda y: (0xF0, 0xF0, 0xF0))
    c.frame((0xB4, 0xB4, 0xB4))
    return c


def icon(rgb, glyph, s):
    c = Canvas(40, 40, scale=s)
    c.disc(20, 20, 19, rgb)
    if glyph == "!":
        c.rounded_rect(17.5, 8, 22.5, 25, 2.5, WHITE)
        c.disc(20, 31, 3, WHITE)
    else:
        c.arc(20, 15, 6.5, 4.5, 160, 90, WHITE)
        c.rounded_rect(17.8, 20, 22.2, 26, 1.5, WHITE)
        c.disc(20, 31, 2.8, WHITE)
    return c


GREY = (0x4F, 0x4F, 0x4F)
GREEN = (0x2E, 0xB8, 0x5C)


def arrow(down, s):
    """80 x 19: a chevron at the left, the rest clear so the caption beside it is part of the toggle."""
    c = Canvas(80, 19, scale=s)
    y0, y1 = (7, 12) if down else (12, 7)
    c.stroke([(6, y0), (10.5, y1), (15, y0)], 1.6, GREY)
    return c


def done_mark(s):
    c = Canvas(36, 36, scale=s)
    c.disc(18, 18, 17, GREEN)
    c.stroke([(10, 18.5), (15.5, 24), (26, 12.5)], 3.2, WHITE)
    return c


def save_both(out, pictures):
    """pictures: name -> function of the scale."""
    os.makedirs(out, exist_ok=True)
    for name, draw in pictures.items():
        draw(1).save(os.path.join(out, name + ".png"))
        draw(2).save(os.path.join(out, name + "@2x.png"))


def design(out):
    save_both(out, {
        "arrow_down": lambda s: arrow(True, s),
        "arrow_up": lambda s: arrow(False, s),
        "uninstall_done": done_mark,
        "big_button": lambda s: bar(200, 48, BLUE, 6, s),
        "change_button": lambda s: outline_button(77, 26, None, s),
    })


def main(out):
    save_both(out, {
        "bgpic": background,
        "logo": lambda s: logo(96, s),
        "minilogo": lambda s: logo(20, s),
        "btninst01": lambda s: bar(200, 48, BLUE, 6, s),
        "btninst02": lambda s: bar(200, 48, LIGHT_BLUE, 6, s),
        "btninst03": lambda s: bar(200, 48, DARK_BLUE, 6, s),
        "msgbox": message_box,
        "icon_ques": lambda s: icon(BLUE, "?", s),
        "icon_warn": lambda s: icon((0xF5, 0x9E, 0x0B), "!", s),
        "btn_msg_normal": lambda s: bar(100, 30, BLUE, 4, s),
        "btn_msg_down": lambda s: bar(100, 30, DARK_BLUE, 4, s),
        "btn_msg_over": lambda s: bar(200, 48, LIGHT_BLUE, 6, s),
        "btn_empty_normal": lambda s: outline_button(100, 30, None, s),
        "btn_empty_over": lambda s: outline_button(100, 30, (0xD6, 0xEB, 0xFD), s),
        "btn_empty_down": lambda s: outline_button(100, 30, BLUE, s),
    })


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--design":
        design(sys.argv[2])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "resources/skin")
