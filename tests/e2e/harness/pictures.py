"""Which of the program's icon pictures a docked tray icon shows.

A person looking at the tray sees "the dark Caps Lock icon with a capital
A", not a set of pixels: the tray is free to pick an icon size and scale
it, to place the 16x16 result anywhere in its window, and it redraws a
newly docked icon's frame a little differently from later ones. So a
screenshot of an icon is matched against the program's own icon files
(resources/icons, from which Vantrel.exe is built), each as its 16x16
entry and as its 32x32 entry scaled down (the size LoadIconW gives, which
the tray shrinks), at every placement inside the docked window; the nearest
picture names what the icon shows, if it is near enough and clearly nearer
than any other.
"""

from functools import lru_cache
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

ICON_DIR = Path(__file__).resolve().parents[3] / "resources" / "icons"
SIZE = 16
# Mean difference per pixel and colour channel (0..255). Seen under Wine:
# the picture shown scores 5 to 18, the other state of the same key 20 to
# 40 (Num Lock on and off differ only by the thin red bar).
MATCH_LIMIT = 25
MARGIN = 8


@lru_cache(maxsize=1)
def icon_pictures():
    """{name: [16x16 RGB pictures]}, named as the resources without the
    leading "A" that puts the program's own icon first: "Dark_Num_on",
    "Dark_Caps_off", "Light_Caps_on", ..."""
    pictures = {}
    for path in sorted(ICON_DIR.glob("*.ico")):
        name = path.stem[1:] if path.stem.startswith("ADark") else path.stem
        pictures[name] = [_entry(path, SIZE), _entry(path, 2 * SIZE).resize((SIZE, SIZE), Image.BOX)]
    if len(pictures) != 8:
        raise RuntimeError(f"expected the eight icon files in {ICON_DIR}, found {sorted(pictures)}")
    return pictures


def _entry(path, size):
    image = Image.open(path)
    image.size = (size, size)  # the ICO entry of that size
    image.load()
    return image.convert("RGB")


def _difference(shot, picture):
    """The least mean channel difference of ``picture`` placed anywhere in ``shot``."""
    best = None
    for top in range(shot.height - SIZE + 1):
        for left in range(shot.width - SIZE + 1):
            patch = shot.crop((left, top, left + SIZE, top + SIZE))
            mean = sum(ImageStat.Stat(ImageChops.difference(patch, picture)).mean) / 3
            if best is None or mean < best:
                best = mean
    return best


def icon_shown(shot):
    """The name of the icon picture that a screenshot of a docked icon shows
    (see icon_pictures), or None when it shows none of them (not painted
    yet, or something else)."""
    shot = shot.convert("RGB")
    if shot.width < SIZE or shot.height < SIZE:
        return None
    scores = {name: min(_difference(shot, picture) for picture in variants)
              for name, variants in icon_pictures().items()}
    best, second = sorted(scores.values())[:2]
    if best > MATCH_LIMIT or second - best < MARGIN:
        return None
    return min(scores, key=scores.get)


def theme_of(name):
    """"Dark" or "Light" for an icon name."""
    return name.split("_")[0] if name else None


def key_of(name):
    """"Num" or "Caps" for an icon name."""
    return name.split("_")[1] if name else None
