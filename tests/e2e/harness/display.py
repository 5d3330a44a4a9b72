"""A virtual X display with a system tray, and what a user does on it.

Xvfb picks a free display number itself (-displayfd), trayer docks the tray
icons at the bottom right. Mouse actions go through xdotool, screenshots
through PIL (or ImageMagick's import), text recognition through tesseract.
"""

import os
import re
import select
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass

from PIL import Image, ImageOps

from .pictures import icon_shown
from .waiting import wait_until

WIDTH, HEIGHT = 1024, 768
TRAY_WIDTH, TRAY_HEIGHT = 200, 24

# One line of `xwininfo -root -tree`:
#   0x200026 "name": ("res_name" "res_class")  20x22+179+1  +1003+745
_TREE_LINE = re.compile(
    r'^(?P<indent>\s*)(?P<id>0x[0-9a-f]+) (?:"(?P<name>.*)"|\(has no name\)): '
    r'\((?:"(?P<res_name>[^"]*)" "(?P<res_class>[^"]*)")?\)\s+'
    r'(?P<w>\d+)x(?P<h>\d+)[+-]-?\d+[+-]-?\d+\s+\+(?P<x>-?\d+)\+(?P<y>-?\d+)')


@dataclass
class XWindow:
    """An X window from the window tree; x and y are screen positions."""
    id: int
    name: str
    res_name: str
    res_class: str
    x: int
    y: int
    width: int
    height: int
    depth: int
    parent: "XWindow | None"


@dataclass
class TrayIcon:
    """A tray icon docked in the tray: its X window and screen rectangle."""
    window: int
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    @property
    def box(self):
        """(left, top, right, bottom) for Display.screenshot/ocr."""
        return (self.x, self.y, self.x + self.width, self.y + self.height)


def count_pixels(image, colour, tolerance=8):
    """How many pixels of a PIL image are within ``tolerance`` of an RGB colour."""
    r0, g0, b0 = colour
    return sum(1 for r, g, b in image.convert("RGB").getdata()
               if abs(r - r0) <= tolerance and abs(g - g0) <= tolerance and abs(b - b0) <= tolerance)


class Display:
    """Xvfb (1024x768x24) with trayer's tray (200x24, bottom right).

    ``name`` is the DISPLAY value. Everything it starts is ended by stop().
    """

    def __init__(self, log_dir):
        self.log_dir = os.fspath(log_dir)
        self.name = None
        self._xvfb = None
        self._trayer = None

    # -- life cycle -------------------------------------------------------

    def start(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.log_dir, "xvfb.log"), "wb")
        try:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        finally:
            os.close(write_end)
            log.close()
        try:
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    raise RuntimeError("Xvfb did not start; see xvfb.log")
                number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()
        self._start_tray()
        return self

    def _start_tray(self):
        log = open(os.path.join(self.log_dir, "trayer.log"), "ab")
        try:
            self._trayer = subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                 "--width", str(TRAY_WIDTH), "--heighttype", "pixel", "--height", str(TRAY_HEIGHT)],
                env=self.env(), stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        finally:
            log.close()
        wait_until(self._panel, timeout=15, message="trayer's panel")

    def restart_tray(self):
        """End the tray and start a new one, as when the taskbar restarts.

        The docked icons go with the old tray; Wine docks the icons that are
        still there into the new one."""
        if self._trayer and self._trayer.poll() is None:
            self._trayer.kill()
            self._trayer.wait(timeout=10)
        wait_until(lambda: self._panel() is None, timeout=10, message="the old tray to go")
        self._start_tray()

    def stop(self):
        # SIGTERM first: Xvfb then removes its lock file and socket.
        for process in (self._trayer, self._xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        self._trayer = self._xvfb = None

    def env(self, extra=None):
        """os.environ with DISPLAY set to this display (for X tools)."""
        env = dict(os.environ, DISPLAY=self.name)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra or {})
        return env

    def _x(self, *command, timeout=20):
        return subprocess.run(command, env=self.env(), check=True, capture_output=True, text=True,
                              timeout=timeout).stdout

    # -- windows and tray icons ------------------------------------------

    def window_tree(self):
        """Every X window (mapped or not) from `xwininfo -root -tree`."""
        for attempt in range(5):
            try:
                text = self._x("xwininfo", "-root", "-tree")
                break
            except subprocess.CalledProcessError:
                # A window went away while xwininfo walked the tree.
                if attempt == 4:
                    raise
                time.sleep(0.1)
        windows, stack = [], []
        for line in text.splitlines():
            match = _TREE_LINE.match(line)
            if not match:
                continue
            depth = len(match["indent"])
            while stack and stack[-1].depth >= depth:
                stack.pop()
            window = XWindow(int(match["id"], 16), match["name"] or "", match["res_name"] or "",
                             match["res_class"] or "", int(match["x"]), int(match["y"]),
                             int(match["w"]), int(match["h"]), depth, stack[-1] if stack else None)
            windows.append(window)
            stack.append(window)
        return windows

    def _panel(self):
        for window in self.window_tree():
            if window.name == "panel" and window.res_class == "trayer":
                return window
        return None

    @property
    def tray_box(self):
        """(left, top, right, bottom) of the tray panel."""
        panel = self._panel()
        return (panel.x, panel.y, panel.x + panel.width, panel.y + panel.height)

    def tray_icons(self):
        """The icons docked in the tray now, left to right.

        Wine docks each icon as a window of a Windows program (res_name ending
        in ".exe") inside a socket window of the panel; only mapped ones count.
        """
        tree = self.window_tree()
        panel = next((w for w in tree if w.name == "panel" and w.res_class == "trayer"), None)
        icons = []
        for window in tree:
            if not window.res_name.lower().endswith(".exe") or window.width <= 1 or window.height <= 1:
                continue
            ancestor = window.parent
            while ancestor and ancestor is not panel:
                ancestor = ancestor.parent
            if ancestor is panel and panel is not None and self._viewable(window.id):
                icons.append(TrayIcon(window.id, window.x, window.y, window.width, window.height))
        return sorted(icons, key=lambda icon: icon.x)

    def wait_tray_icons(self, count, timeout=15):
        """Wait until exactly ``count`` icons are docked; return them."""
        def docked():
            icons = self.tray_icons()
            return icons if len(icons) == count else None
        if count == 0:
            wait_until(lambda: not self.tray_icons(), timeout=timeout, interval=0.2, message="an empty tray")
            return []
        return wait_until(docked, timeout=timeout, interval=0.2, message=f"{count} tray icon(s)")

    def icon_shown(self, icon):
        """The name of the program's icon picture that a docked icon shows
        ("Dark_Caps_on", ...; see harness.pictures), or None."""
        return icon_shown(self.screenshot(icon.box))

    def settled_icons(self, count, timeout=15):
        """[(TrayIcon, picture name)] left to right, once ``count`` icons are
        docked, each shows one of the program's pictures, and a second look
        a moment later sees the same: the tray has painted them."""
        def looks():
            icons = self.tray_icons()
            return [(icon, self.icon_shown(icon)) for icon in icons] if len(icons) == count else None

        def settled():
            first = looks()
            if not first or None in [name for _, name in first]:
                return None
            time.sleep(0.3)
            second = looks()
            return second if second == first else None
        return wait_until(settled, timeout=timeout, interval=0.2, message=f"{count} painted tray icon(s)")

    def _viewable(self, window_id):
        try:
            return "IsViewable" in self._x("xwininfo", "-id", hex(window_id))
        except subprocess.CalledProcessError:
            return False  # gone in the meantime

    # -- mouse -------------------------------------------------------------

    def move(self, x, y):
        self._x("xdotool", "mousemove", str(x), str(y))

    def click(self, x, y, button=1):
        """Move the pointer to (x, y) and click: 1 left, 2 middle, 3 right."""
        self.move(x, y)
        time.sleep(0.1)
        self._x("xdotool", "click", str(button))

    def right_click(self, x, y):
        self.click(x, y, button=3)

    def double_click(self, x, y):
        self.move(x, y)
        time.sleep(0.1)
        self._x("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def hover(self, x, y):
        """Bring the pointer to (x, y) from elsewhere, so that a tooltip opens there."""
        self.move(max(0, x - 150), max(0, y - 150))
        time.sleep(0.1)
        self.move(x - 1, y)
        time.sleep(0.1)
        self.move(x, y)

    # -- pixels and text ---------------------------------------------------

    def screenshot(self, box=None):
        """The screen (or the (left, top, right, bottom) box of it) as an RGB PIL image."""
        try:
            from PIL import ImageGrab
            image = ImageGrab.grab(xdisplay=self.name)
        except (ImportError, OSError):
            with tempfile.NamedTemporaryFile(suffix=".png") as file:
                self._x("import", "-window", "root", file.name)
                image = Image.open(file.name)
                image.load()
        image = image.convert("RGB")
        return image.crop(box) if box else image

    def save_screenshot(self, path, box=None):
        self.screenshot(box).save(path)
        return path

    def ocr(self, box, lang="eng", single_line=False, inset=2, scale=4):
        """Text in a screen box read by tesseract.

        The box is shrunk by ``inset`` pixels on each side (a window frame at
        the edge hides the text from tesseract), scaled up ``scale`` times
        and padded with white. ``lang`` is "eng", "deu" or "eng+deu".
        """
        left, top, right, bottom = box
        image = self.screenshot((left + inset, top + inset, right - inset, bottom - inset)).convert("L")
        image = image.resize((image.width * scale, image.height * scale), Image.LANCZOS)
        image = ImageOps.expand(image, border=20, fill=255)
        with tempfile.NamedTemporaryFile(suffix=".png") as file:
            image.save(file.name)
            # One thread: faster on a small image, and fair to the programs under test.
            result = subprocess.run(
                ["tesseract", file.name, "stdout", "-l", lang, "--psm", "7" if single_line else "6"],
                capture_output=True, text=True, timeout=60, env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        return result.stdout.strip()


def tools_missing():
    """Names of the host programs the display needs that are not installed."""
    return [tool for tool in ("Xvfb", "trayer", "xwininfo", "xdotool", "tesseract") if not shutil.which(tool)]
