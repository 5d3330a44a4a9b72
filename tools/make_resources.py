#!/usr/bin/python3
"""Draws Vantrel's pictures and writes them into the source tree.

  resources/icons/*.ico   the eight tray icons (dark and light theme)
  resources/menu/*.png    the three tray menu images
  lang/English.png, lang/Deutsch.png   flags for the settings window's list

Run with Debian's Python, which has python3-pil; the glyphs use DejaVu Sans
Bold from fonts-dejavu-core:

  /usr/bin/python3 tools/make_resources.py

The output is kept in the tree: the build embeds it and never runs Python.
Running the script again writes the same bytes.
"""
import io
import math
import struct
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFont

TOP = Path(__file__).resolve().parent.parent
FONT_PATH = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf")

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)

# Shapes are drawn this many times larger and averaged down, which gives
# anti-aliased edges without depending on the drawing library's own.
SUPERSAMPLE = 8

ICON_SIZES = (256, 48, 32, 16)

# name, theme, glyph, crossed out
ICONS = (
    ("ADark_Num_on", "dark", "1", False),
    ("Dark_Num_off", "dark", "1", True),
    ("Dark_Caps_on", "dark", "A", False),
    ("Dark_Caps_off", "dark", "a", False),
    ("Light_Num_on", "light", "1", False),
    ("Light_Num_off", "light", "1", True),
    ("Light_Caps_on", "light", "A", False),
    ("Light_Caps_off", "light", "a", False),
)

# The capital letter's height as a share of the inner square's side; the
# small letter is drawn at the same font size, so it reads as lower case.
GLYPH_HEIGHT = 0.72


def font(size):
    return ImageFont.truetype(str(FONT_PATH), size)


def coverage(width, height, draw_shapes):
    """Anti-aliased mask (mode "L") of the shapes that draw_shapes(draw, k)
    paints in white on a canvas k times the given size."""
    k = SUPERSAMPLE
    big = Image.new("L", (width * k, height * k), 0)
    draw_shapes(ImageDraw.Draw(big), k)
    return big.reduce(k)


def blend(under, over, mask):
    """Colour `over` laid on image `under` (mode "RGB") through mask."""
    return Image.composite(Image.new("RGB", under.size, over), under, mask)


# ---------------------------------------------------------------- tray icons

def frame_width(size):
    # 12 of 256 pixels, at least one pixel.
    return max(1, round(size * 12 / 256))


def glyph_mask(side, glyph):
    """Mask of the glyph centred by its ink in a square of the given side.
    Drawn at its real size, so the font's hinting keeps the strokes on
    whole pixels in the small icons."""
    cap = font(1000).getbbox("A")
    f = font(round(GLYPH_HEIGHT * side * 1000 / (cap[3] - cap[1])))
    left, top, right, bottom = f.getbbox(glyph)
    x = (side - (right - left)) / 2 - left
    y = (side - (bottom - top)) / 2 - top
    mask = Image.new("L", (side, side), 0)
    ImageDraw.Draw(mask).text((round(x), round(y)), glyph, fill=255, font=f)
    return mask


def bar_mask(side):
    """Mask of the bar from the square's top-left to its bottom-right
    corner, a sixth of the side thick, cut off at the square's edges."""
    half = side / 6 / 2 * math.sqrt(2)  # half thickness, measured along an axis

    def shapes(draw, k):
        s = side * k
        h = half * k
        draw.polygon([(0, 0), (h, 0), (s, s - h), (s, s), (s - h, s), (0, h)], fill=255)
    return coverage(side, side, shapes)


def icon_picture(size, theme, glyph, crossed):
    ink, paper = (WHITE, BLACK) if theme == "dark" else (BLACK, WHITE)
    f = frame_width(size)
    side = size - 2 * f
    inner = Image.new("RGB", (side, side), paper)
    inner = blend(inner, ink, glyph_mask(side, glyph))
    if crossed:
        inner = blend(inner, RED, bar_mask(side))
    picture = Image.new("RGB", (size, size), ink)
    picture.paste(inner, (f, f))
    return picture


def icon_palette():
    """White, black and pure red, with the greys and the red blends that
    the anti-aliased edges need."""
    colours = []
    for i in range(17):
        v = round(i * 255 / 16)
        colours.append((v, v, v))
    colours.append(RED)
    for i in range(1, 16):
        t = i / 16
        colours.append((round(255 * t), 0, 0))  # red on black
        colours.append((255, round(255 * (1 - t)), round(255 * (1 - t))))  # red on white
    return colours


def nearest(colour, palette):
    r, g, b = colour
    return min(range(len(palette)),
               key=lambda i: (palette[i][0] - r) ** 2 + (palette[i][1] - g) ** 2 + (palette[i][2] - b) ** 2)


def bmp_entry(picture, bits):
    """Icon image as a DIB: BITMAPINFOHEADER of double height, colour
    table for 8 bits, bottom-up pixel rows, then an all-zero AND mask (the
    whole picture is opaque)."""
    size = picture.width
    rows = []
    palette_bytes = b""
    if bits == 8:
        palette = icon_palette()
        cache = {}
        pixels = picture.load()
        for y in range(size):
            row = bytearray()
            for x in range(size):
                c = pixels[x, y]
                if c not in cache:
                    cache[c] = nearest(c, palette)
                row.append(cache[c])
            rows.append(bytes(row) + b"\0" * (-len(row) % 4))
        table = palette + [(0, 0, 0)] * (256 - len(palette))
        palette_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table)
    else:
        pixels = picture.load()
        for y in range(size):
            rows.append(b"".join(struct.pack("<BBBB", *reversed(pixels[x, y]), 255)
                                 for x in range(size)))
    xor = b"".join(reversed(rows))
    mask_row = (size + 31) // 32 * 4
    mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, 0, 0)
    return header + palette_bytes + xor + mask


def png_bytes(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()


def ico_file(entries):
    """ICO container: ICONDIR, one ICONDIRENTRY per image, then the images.
    entries: (size, bits, data)."""
    head = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory = b""
    for size, bits, data in entries:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    return head + directory + b"".join(data for _, _, data in entries)


def make_icon(theme, glyph, crossed):
    entries = []
    small_bits = 8 if theme == "dark" else 32
    for size in ICON_SIZES:
        picture = icon_picture(size, theme, glyph, crossed)
        if size == 256:
            entries.append((size, 32, png_bytes(picture.convert("RGBA"))))
        else:
            entries.append((size, small_bits, bmp_entry(picture, small_bits)))
    return ico_file(entries)


# --------------------------------------------------------------- menu images

MENU_SIZE = 16


def rgba(layers):
    """Stacks (colour, mask) layers from the bottom up into an RGBA image,
    transparent where no layer covers; colour None cuts a hole through
    everything below. Edge pixels keep the layer's colour and take their
    softness from alpha alone."""
    n = MENU_SIZE * MENU_SIZE
    premultiplied = [[0.0, 0.0, 0.0] for _ in range(n)]
    alpha = [0.0] * n
    for fill, mask in layers:
        m = [v / 255 for v in mask.getdata()]
        for i in range(n):
            if fill is None:
                premultiplied[i] = [c * (1 - m[i]) for c in premultiplied[i]]
                alpha[i] *= 1 - m[i]
            else:
                premultiplied[i] = [f * m[i] + c * (1 - m[i]) for f, c in zip(fill, premultiplied[i])]
                alpha[i] = m[i] + alpha[i] * (1 - m[i])
    pixels = []
    for p, a in zip(premultiplied, alpha):
        if a < 0.5 / 255:
            pixels.append((0, 0, 0, 0))
        else:
            pixels.append(tuple(min(255, round(c / a)) for c in p) + (round(a * 255),))
    image = Image.new("RGBA", (MENU_SIZE, MENU_SIZE))
    image.putdata(pixels)
    return image


def help_image():
    def disc(draw, k):
        draw.ellipse([0.5 * k, 0.5 * k, 15.5 * k, 15.5 * k], fill=255)

    # The question mark at its real size, so hinting keeps it sharp.
    f = font(13)
    left, top, right, bottom = f.getbbox("?")
    mark = Image.new("L", (MENU_SIZE, MENU_SIZE), 0)
    ImageDraw.Draw(mark).text((round((16 - (right - left)) / 2 - left), round((16 - (bottom - top)) / 2 - top)),
                              "?", fill=255, font=f)
    return rgba([((30, 100, 210), coverage(16, 16, disc)), (WHITE, mark)])


def settings_image():
    teeth = 8

    def wheel(draw, k):
        c = 8 * k
        draw.ellipse([c - 5.6 * k, c - 5.6 * k, c + 5.6 * k, c + 5.6 * k], fill=255)
        for i in range(teeth):
            a = 2 * math.pi * i / teeth
            # A tooth: a trapezoid from inside the rim out to radius 7.6.
            pts = []
            for r, w in ((4.5, 1.7), (7.6, 1.2), (7.6, -1.2), (4.5, -1.7)):
                pts.append((c + (r * math.cos(a) - w * math.sin(a)) * k,
                            c + (r * math.sin(a) + w * math.cos(a)) * k))
            draw.polygon(pts, fill=255)

    def hole(draw, k):
        draw.ellipse([8 * k - 2.3 * k, 8 * k - 2.3 * k, 8 * k + 2.3 * k, 8 * k + 2.3 * k], fill=255)
    return rgba([((112, 112, 112), coverage(16, 16, wheel)),
                 (None, coverage(16, 16, hole))])


def quit_image():
    def symbol(draw, k):
        c = 8 * k
        r = 6.2 * k
        width = round(2.2 * k)
        # The ring, open at the top where the stroke passes through.
        draw.arc([c - r, c + 0.6 * k - r, c + r, c + 0.6 * k + r], start=-50, end=230,
                 fill=255, width=width)
        draw.rectangle([c - 1.1 * k, 0.6 * k, c + 1.1 * k, 8.2 * k], fill=255)
    return rgba([((215, 25, 25), coverage(16, 16, symbol))])


# --------------------------------------------------------------------- flags

FLAG_W, FLAG_H = 16, 11


def union_flag():
    blue, red = (1, 33, 105), (200, 16, 46)
    k = SUPERSAMPLE
    img = Image.new("RGB", (FLAG_W * k, FLAG_H * k), blue)
    sx, sy = img.width / 60, img.height / 30  # the flag's own units: 60 by 30

    def poly(points):
        return [(x * sx, y * sy) for x, y in points]

    def band(x0, y0, x1, y1, width):
        # A stroke of the given width along a line, as a polygon.
        dx, dy = x1 - x0, y1 - y0
        n = width / 2 / math.hypot(dx, dy)
        ox, oy = -dy * n, dx * n
        return poly([(x0 + ox, y0 + oy), (x1 + ox, y1 + oy), (x1 - ox, y1 - oy), (x0 - ox, y0 - oy)])

    draw = ImageDraw.Draw(img)
    diagonals = ((-6, -3, 66, 33), (66, -3, -6, 33))
    for line in diagonals:
        draw.polygon(band(*line, 6), fill=WHITE)
    # The red diagonals lie beside the centre lines, on the side that turns
    # around the centre (counterchanged), so only half of a wider band shows.
    reds = Image.new("L", img.size, 0)
    for line in diagonals:
        ImageDraw.Draw(reds).polygon(band(*line, 4), fill=255)
    quarters = Image.new("L", img.size, 0)
    for triangle in (((30, 15), (60, 15), (60, 30)), ((30, 15), (30, 30), (0, 30)),
                     ((30, 15), (0, 15), (0, 0)), ((30, 15), (30, 0), (60, 0))):
        ImageDraw.Draw(quarters).polygon(poly(triangle), fill=255)
    img.paste(red, mask=ImageChops.multiply(reds, quarters))
    img = img.reduce(k)
    # The upright cross on whole pixels: red columns 7-8 and row 5, edged
    # in white; averaged down it would only blur into pink.
    draw = ImageDraw.Draw(img)
    draw.rectangle([6, 0, 9, FLAG_H - 1], fill=WHITE)
    draw.rectangle([0, 4, FLAG_W - 1, 6], fill=WHITE)
    draw.rectangle([7, 0, 8, FLAG_H - 1], fill=red)
    draw.rectangle([0, 5, FLAG_W - 1, 5], fill=red)
    return img.convert("RGBA")


def german_flag():
    # Whole pixel rows, 4, 3 and 4 high, keep the stripes sharp at 11 pixels.
    img = Image.new("RGBA", (FLAG_W, FLAG_H))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, FLAG_W - 1, 3], fill=(0, 0, 0, 255))
    d.rectangle([0, 4, FLAG_W - 1, 6], fill=(221, 0, 0, 255))
    d.rectangle([0, 7, FLAG_W - 1, FLAG_H - 1], fill=(255, 206, 0, 255))
    return img


# ---------------------------------------------------------------------- main

def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"{path.relative_to(TOP)}: {len(data)} bytes")


def main():
    if not FONT_PATH.is_file():
        sys.exit(f"{FONT_PATH} is missing (Debian package fonts-dejavu-core)")
    for name, theme, glyph, crossed in ICONS:
        write(TOP / "resources" / "icons" / f"{name}.ico", make_icon(theme, glyph, crossed))
    write(TOP / "resources" / "menu" / "help.png", png_bytes(help_image()))
    write(TOP / "resources" / "menu" / "settings.png", png_bytes(settings_image()))
    write(TOP / "resources" / "menu" / "quit.png", png_bytes(quit_image()))
    write(TOP / "lang" / "English.png", png_bytes(union_flag()))
    write(TOP / "lang" / "Deutsch.png", png_bytes(german_flag()))


if __name__ == "__main__":
    main()
