"""The settings window as a user meets it: opened from the tray menu, it
shows the current settings; OK applies and saves what changed (theme,
language), and nothing when nothing changed; one lock key always stays
monitored; Return, Escape and the close box act as OK or Cancel; while it
shows, the tray menu stays shut.
"""

import functools
import re
import time
from difflib import SequenceMatcher

import pytest

from harness import wait_until
from harness.pictures import theme_of
from steps import CONTROL_ID_BASE, TITLE, RunningVantrel, language_texts, settings_file_text, wait_loop_turn

HOME = "http://127.0.0.1:9/"

TITLE_TEXT, LANGUAGE_TEXT, LANGUAGE_COMBO, ICONS_TEXT, ICONS_COMBO = 1, 2, 3, 4, 5
NUM_LOCK_BOX, CAPS_LOCK_BOX, SHOW_STATUS_BOX, BEEP_BOX, CHECK_UPDATE_BOX = 6, 7, 8, 9, 10
OK_BUTTON, CANCEL_BUTTON = 11, 12

LABELS = [  # control, key in group "Settings" (the title's is in "MenuSysTray")
    (LANGUAGE_TEXT, "Language"), (ICONS_TEXT, "Icons"), (NUM_LOCK_BOX, "NumLock"),
    (CAPS_LOCK_BOX, "CapsLock"), (SHOW_STATUS_BOX, "ShowStatus"), (BEEP_BOX, "Beep"),
    (CHECK_UPDATE_BOX, "CheckUpdate"), (OK_BUTTON, "OK"), (CANCEL_BUTTON, "Cancel"),
]


# A settings file with every key, its home page HOME unless given.
settings_text = functools.partial(settings_file_text, home=HOME)


class Session(RunningVantrel):
    """A running Vantrel with its tray icons and its (hidden) settings window."""

    # -- the window -----------------------------------------------------

    def window(self):
        return self.helper.window(self.hwnd)

    def visible(self):
        return self.window().visible

    def control(self, number):
        return self.helper.control(self.hwnd, number + CONTROL_ID_BASE)

    def controls(self):
        """{control number: control} of the window's own controls."""
        return {c.id - CONTROL_ID_BASE: c for c in self.helper.children(self.hwnd)
                if c.parent == self.hwnd and c.id >= CONTROL_ID_BASE}

    def click(self, number):
        self.helper.click_control(self.hwnd, number + CONTROL_ID_BASE)

    def select(self, number, index):
        self.helper.select_item(self.hwnd, number + CONTROL_ID_BASE, index)

    def focused_control(self):
        """The number of the control that has the keyboard focus (a list's
        inner parts count as the list)."""
        children = self.helper.children(self.hwnd)
        by_hwnd = {c.hwnd: c for c in children}
        for child in children:
            if child.focused:
                while child.parent != self.hwnd and child.parent in by_hwnd:
                    child = by_hwnd[child.parent]
                return child.id - CONTROL_ID_BASE
        return None

    def tab_to(self, number, limit=12):
        """Tab through the window until control ``number`` has the focus."""
        for _ in range(limit):
            if self.focused_control() == number:
                return
            self.helper.tap("tab")
        assert self.focused_control() == number

    def wait_hidden(self):
        wait_until(lambda: not self.visible(), timeout=10, message="the settings window to hide")

    def open_settings(self):
        """Settings from the tray menu; the window shows in the foreground."""
        self.choose_from_menu("Settings")
        wait_until(self.visible, timeout=10, message="the settings window")
        wait_until(lambda: self.helper.focus_info().foreground == self.hwnd, timeout=10,
                   message="the settings window in the foreground")

    # -- pictures -------------------------------------------------------

    def icon_themes(self):
        """The theme that each docked tray icon shows, sorted ("Dark", "Light" or None)."""
        return sorted(map(str, (theme_of(self.display.icon_shown(icon)) for icon in self.display.tray_icons())))


@pytest.fixture
def start(vantrel, display, helper):
    """start(settings=None, relay=None, icons=2): Vantrel started, optionally
    with a settings file written first, once its tray icons show; returns the
    Session."""
    return functools.partial(Session.start, vantrel, display, helper)


def test_settings_from_the_tray_menu_show_the_current_settings(start, vantrel, http_server):
    english = language_texts(vantrel, "English")
    # The start-up version check finds the current version and shows nothing.
    http_server.route("/vantrel.vsn", body=b"1.02")
    session = start(settings_text(icons="Light", caps_lock=False, beep=False, update=True,
                                  home=http_server.url("/")), icons=1)
    http_server.wait_requests(1)
    assert not session.visible()

    session.open_settings()

    window = session.window()
    assert window.text == TITLE
    controls = session.controls()
    assert controls[TITLE_TEXT].text == english[("MenuSysTray", "Settings")]
    for number, key in LABELS:
        assert controls[number].text == english[("Settings", key)], key
    assert controls[LANGUAGE_COMBO].items[controls[LANGUAGE_COMBO].selected] == "English"
    assert sorted(controls[LANGUAGE_COMBO].items) == sorted(f.stem for f in vantrel.lang_dir.glob("*.lng"))
    assert controls[ICONS_COMBO].items == [english[("Settings", "Dark")], english[("Settings", "Light")]]
    assert controls[ICONS_COMBO].selected == 1
    assert [controls[n].checked for n in (NUM_LOCK_BOX, CAPS_LOCK_BOX, SHOW_STATUS_BOX, BEEP_BOX,
                                          CHECK_UPDATE_BOX)] == [True, False, False, False, True]
    assert controls[OK_BUTTON].kind == "default-button"
    assert session.focused_control() == LANGUAGE_COMBO


def test_without_a_home_page_there_is_no_update_box(start):
    session = start(settings_text(home=""))
    session.open_settings()
    assert CHECK_UPDATE_BOX not in session.controls()


def test_light_theme_and_ok_change_both_icons_and_write_the_settings_file(start, vantrel):
    session = start(settings_text())
    assert sorted(name for _, name in session.display.settled_icons(2)) == ["Dark_Caps_off", "Dark_Num_off"]

    session.open_settings()
    session.select(ICONS_COMBO, 1)
    session.click(OK_BUTTON)
    session.wait_hidden()

    wait_until(lambda: session.icon_themes() == ["Light", "Light"], timeout=10,
               message="both tray icons in the light theme")
    assert sorted(name for _, name in session.display.settled_icons(2)) == ["Light_Caps_off", "Light_Num_off"]
    raw = vantrel.settings_path.read_bytes()
    lines = (raw[3:] if raw.startswith(b"\xef\xbb\xbf") else raw).decode("utf-8").split("\r\n")
    assert lines[-1] == "", "every line ends in CR LF"
    assert lines[:-1] == [
        "[General]", f"Home = {HOME}", "", "[Settings]", "Language = English", "Icons = Light",
        "MonitorNumLock = True", "MonitorCapsLock = True", "ShowStatusOnlyWhenOn = False", "Beep = True",
        "CheckForUpdate = False"]


def test_deutsch_and_ok_relabel_the_menu_the_window_and_the_tooltips(start, vantrel, display, helper):
    german = language_texts(vantrel, "Deutsch")
    session = start(settings_text())
    session.open_settings()
    items = session.control(LANGUAGE_COMBO).items
    session.select(LANGUAGE_COMBO, items.index("Deutsch"))
    session.click(OK_BUTTON)
    session.wait_hidden()

    controls = session.controls()
    assert controls[TITLE_TEXT].text == german[("MenuSysTray", "Settings")]
    for number, key in LABELS:
        assert controls[number].text == german[("Settings", key)], key
    assert controls[ICONS_COMBO].items == [german[("Settings", "Dark")], german[("Settings", "Light")]]
    assert controls[ICONS_COMBO].selected == 0
    assert session.window().text == TITLE
    assert "Language = Deutsch" in vantrel.read_settings()

    # The tooltip of a tray icon, read off the screen: the icon's key in its state.
    keys = helper.key_state()
    expected = {german[("ToolTips", "NumLockOn" if keys.numlock.on else "NumLockOff")],
                german[("ToolTips", "CapsLockOn" if keys.capslock.on else "CapsLockOff")]}
    icon = display.tray_icons()[0]

    def tooltip():
        display.hover(*icon.centre)
        time.sleep(1)
        tips = helper.windows(cls="tooltips_class32", visible=True)
        return tips and re.sub(r"\s+", " ", display.ocr(tuple(tips[0].rect), lang="deu", single_line=True))
    # OCR may drop a letter of a long word: near enough counts.
    wait_until(lambda: (seen := tooltip()) and max(SequenceMatcher(None, seen, e).ratio() for e in expected) > 0.9,
               timeout=30, interval=0.5, message=f"a tooltip of {expected}")

    # The tray menu, read off the screen.
    menu = session.open_menu()
    text = display.ocr(tuple(menu.rect), lang="deu")
    helper.tap("escape")
    for key in ("Help", "Settings", "Quit"):
        assert german[("MenuSysTray", key)] in text, text
    assert "ber ..." in text, text  # "Über ...": OCR may miss the umlaut


def test_ok_with_nothing_changed_writes_no_file(start, vantrel):
    session = start(relay=["kernel32.Beep"])
    session.open_settings()
    session.click(OK_BUTTON)
    session.wait_hidden()
    wait_loop_turn(session.process)
    assert vantrel.read_settings() is None
    assert not list(vantrel.unix_dir.glob("*.ini"))


def test_unchecking_both_lock_keys_checks_the_clicked_one_again_with_a_beep(start):
    session = start(settings_text(), relay=["kernel32.Beep"])
    session.open_settings()

    session.click(CAPS_LOCK_BOX)  # Num Lock still monitored: accepted
    assert not session.control(CAPS_LOCK_BOX).checked
    wait_loop_turn(session.process)
    assert not [c for c in session.process.relay_calls("Beep") if c.args[:2] == [2000, 300]]

    session.click(NUM_LOCK_BOX)
    session.process.wait_relay_calls("Beep", where=lambda c: c.args[:2] == [2000, 300])
    assert session.control(NUM_LOCK_BOX).checked
    assert not session.control(CAPS_LOCK_BOX).checked
    assert session.visible()


@pytest.mark.parametrize("how", ["return on cancel", "escape", "close box"])
def test_cancelling_keeps_the_settings(start, vantrel, helper, how):
    before = settings_text(beep=True)
    session = start(before, relay=["kernel32.Beep"])
    session.open_settings()
    session.click(BEEP_BOX)
    assert not session.control(BEEP_BOX).checked

    if how == "return on cancel":
        session.tab_to(CANCEL_BUTTON)
        helper.tap("return")
    elif how == "escape":
        helper.tap("escape")
    else:
        helper.close(session.hwnd)
    session.wait_hidden()
    wait_loop_turn(session.process)
    assert vantrel.read_settings().replace("\r\n", "\n") == before

    # Shown again, the window holds the settings, not the cancelled change.
    session.open_settings()
    assert session.control(BEEP_BOX).checked


def test_return_elsewhere_applies(start, vantrel, helper):
    session = start(settings_text(beep=True))
    session.open_settings()
    session.click(BEEP_BOX)  # the box takes the focus, as under a mouse click
    assert session.focused_control() == BEEP_BOX
    helper.tap("return")
    session.wait_hidden()
    wait_until(lambda: "Beep = False" in (vantrel.read_settings() or ""), timeout=10,
               message="the settings file with Beep = False")


def test_while_the_window_shows_a_right_click_opens_no_menu(start, helper):
    session = start()
    session.open_settings()
    session.right_click_icon()
    time.sleep(6)  # long enough for a menu that would open
    assert session.menus() == []
    session.click(CANCEL_BUTTON)
    session.wait_hidden()
    session.open_menu()  # allowed again once the window is hidden
    helper.tap("escape")


@pytest.mark.parametrize("short_path", [
    pytest.param(False, marks=pytest.mark.install_dir(r"C:\Program Files (x86)\Vantrel"), id="x86"),
    pytest.param(True, marks=pytest.mark.install_dir(r"C:\Program Files (x86)\Vantrel"), id="x86-short-path"),
    pytest.param(True, marks=pytest.mark.install_dir(r"C:\Program Files\Vantrel"), id="short-path"),
])
def test_under_either_program_files_folder_ok_saves_in_the_roaming_folder(vantrel, display, helper, prefix,
                                                                          short_path):
    # A standard user cannot write under Program Files (Wine's root can, so
    # a file beside the program would go unnoticed but for this test).
    exe = helper.short_path(vantrel.exe) if short_path else vantrel.exe
    assert ("~" in exe) == short_path, exe
    process = prefix.start(exe, cwd=vantrel.unix_dir, name="Vantrel")
    session = Session(vantrel, display, helper, process)
    session.open_settings()
    session.select(ICONS_COMBO, 1)
    session.click(OK_BUTTON)
    session.wait_hidden()

    saved = prefix.appdata_unix / "Vantrel" / "Vantrel.ini"
    wait_until(saved.exists, timeout=10, message=f"the settings file in {prefix.appdata}\\Vantrel")
    assert "Icons = Light\r\n" in saved.read_bytes().decode("utf-8-sig")
    assert not list(vantrel.unix_dir.glob("*.ini")), "nothing beside the program"
    assert not vantrel.windows(cls="#32770"), "no write error"


def test_help_opens_the_page_of_the_current_language_from_the_program_folder(start, vantrel, prefix):
    # Windows ties .htm files to the browser; this Wine prefix has the
    # browser's class but not the tie.
    prefix.reg_set(r"HKLM\Software\Classes\.htm", "", "htmlfile")
    session = start(settings_text())
    doc = vantrel.windows_dir.rstrip("\\").replace("\\", "/").lower() + "/doc/"

    def opened(count):
        return wait_until(lambda: len(prefix.opened_documents()) >= count and prefix.opened_documents(),
                          timeout=20, message=f"{count} help page(s) opened")

    session.choose_from_menu("Help")
    assert opened(1)[-1].lower().endswith(doc + "vantrel_en.htm")

    session.open_settings()
    items = session.control(LANGUAGE_COMBO).items
    session.select(LANGUAGE_COMBO, items.index("Deutsch"))
    session.click(OK_BUTTON)
    session.wait_hidden()
    session.choose_from_menu("Help")
    documents = opened(2)
    assert len(documents) == 2, documents
    assert documents[-1].lower().endswith(doc + "vantrel_de.htm"), documents
