"""Steps that several end-to-end tests take alike: the program's title and
control numbering, the texts of a shipped language file, a settings file's
text, the settings window, and a started Vantrel with its tray menu.
"""

from harness import wait_until

TITLE = "Vantrel 1.02 (x64)"
# The owner line of the About window and the usage message.
OWNER_LINE = "\u00a9 2026 Vantrel team"
# The toolkit gives control number n the child-window id n + 100.
CONTROL_ID_BASE = 100
# The tray menu's items from the top (Quit, after a separator, is last):
# Down from no selection reaches the first.
TRAY_MENU = ("About", "Help", "Settings")


def language_texts(installation, name):
    """{(group, key): text} of a shipped language file, quotes dropped."""
    texts, group = {}, None
    for line in (installation.lang_dir / f"{name}.lng").read_text(encoding="utf-8-sig").splitlines():
        line = line.strip()
        if line.startswith("["):
            group = line.strip("[]")
        elif "=" in line and not line.startswith(";"):
            key, value = (part.strip() for part in line.split("=", 1))
            texts[(group, key)] = value[1:-1] if value.startswith('"') else value
    return texts


def settings_file_text(*, language="English", icons="Dark", num_lock=True, caps_lock=True, show_status=False,
                       beep=True, update=False, home=""):
    """A settings file with every key, as the program writes it (line feeds
    for line ends); without a home page there is no Home line."""
    words = {True: "True", False: "False"}
    return ("[General]\n" + (f"Home = {home}\n" if home else "") + "\n[Settings]\n"
            f"Language = {language}\nIcons = {icons}\nMonitorNumLock = {words[num_lock]}\n"
            f"MonitorCapsLock = {words[caps_lock]}\nShowStatusOnlyWhenOn = {words[show_status]}\n"
            f"Beep = {words[beep]}\nCheckForUpdate = {words[update]}\n")


def wait_loop_turn(process, timeout=20):
    """Waits for a Beep(20, 1) that the program asks for after now (relay
    "kernel32.Beep"): the start-up's last step before its event loop, then
    the 5-second key check. Posted events come off the queue before a timer
    tick, so once it shows, every action taken before the call has been
    handled."""
    def short_beeps():
        return [c for c in process.relay_calls("Beep") if c.dll == "kernel32" and c.args[:2] == [0x14, 1]]
    seen = len(short_beeps())
    return wait_until(lambda: len(short_beeps()) > seen, timeout=timeout, interval=0.2,
                      message="a turn of the event loop (Beep(20, 1))")


def wait_settings_window(helper, timeout=20):
    """The program's settings window (hidden until it is shown) once it
    exists; it carries the program's title, as its message boxes do."""
    return helper.wait_window(title=TITLE, exe="Vantrel.exe", cls="VantrelWindow", timeout=timeout)


class RunningVantrel:
    """A started Vantrel once its tray icons are docked and its settings
    window exists."""

    def __init__(self, vantrel, display, helper, process, icons=2):
        self.vantrel, self.display, self.helper, self.process = vantrel, display, helper, process
        self.icons = display.wait_tray_icons(icons, timeout=30)
        self.hwnd = wait_settings_window(helper).hwnd

    @classmethod
    def start(cls, vantrel, display, helper, settings=None, relay=None, **options):
        """Writes the settings file first unless `settings` is None, starts
        the program and waits for it; `options` go to the constructor."""
        if settings is not None:
            vantrel.write_settings(settings)
        return cls(vantrel, display, helper, vantrel.start(relay=relay), **options)

    # -- the tray menu ---------------------------------------------------

    def menus(self):
        return self.helper.windows(cls="#32768", visible=True)

    def right_click_icon(self, index=0):
        self.display.right_click(*self.display.tray_icons()[index].centre)

    def open_menu(self):
        self.right_click_icon()
        return wait_until(lambda: (menus := self.menus()) and menus[0], timeout=10, message="the tray menu")

    def choose_from_menu(self, item):
        """Opens the tray menu and chooses one of TRAY_MENU: Down to it, then Return."""
        self.open_menu()
        self.helper.tap(*["down"] * (TRAY_MENU.index(item) + 1), "return")
