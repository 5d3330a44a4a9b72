"""The lock-key indicator as a user meets it: both tray icons in the dark
theme at a start without settings, a press of Caps Lock changes its icon and
beeps (on a thread of its own, so the keyboard is never held up), a held key
counts once, pictures and tooltips name key and state in either theme, the
5-second check asks for its short beep, the icons come back when the tray
host restarts, and the tray menu offers Quit, which asks first.
"""

import re

import pytest

from harness import WaitTimeout, wait_until
from harness.pictures import key_of
from steps import settings_file_text, wait_loop_turn

TITLE = "Vantrel 1.02 (x64)"
RELAY = ["kernel32.Beep", "shell32.Shell_NotifyIconW"]
NIM_ADD, NIM_MODIFY, NIM_DELETE = 0, 1, 2
WHITE = (255, 255, 255)


class Indicator:
    """A running Vantrel with both tray icons docked and painted.

    The icons are told apart by what they show, not by where the tray put
    them: icons() gives (Caps Lock, Num Lock), shows() the picture names.
    """

    def __init__(self, vantrel, display, helper):
        self.display, self.helper = display, helper
        self.process = vantrel.start(relay=RELAY)
        display.wait_tray_icons(2, timeout=30)
        self.hwnd = helper.wait_window(title=TITLE, exe="Vantrel.exe", timeout=20).hwnd
        self.settled()

    def settled(self):
        """{"Caps": (icon, picture name), "Num": (...)} once both are painted."""
        by_key = {key_of(name): (icon, name) for icon, name in self.display.settled_icons(2)}
        assert set(by_key) == {"Caps", "Num"}, by_key
        return by_key

    def icons(self):
        by_key = self.settled()
        return by_key["Caps"][0], by_key["Num"][0]

    def shows(self):
        """(Caps Lock's picture, Num Lock's picture), e.g. ("Dark_Caps_off", "Dark_Num_off")."""
        by_key = self.settled()
        return by_key["Caps"][1], by_key["Num"][1]

    def look(self):
        """What the tray shows at one look: like shows(), or None while the
        two icons are not both docked and painted."""
        icons = self.display.tray_icons()
        names = {key_of(name): name for name in map(self.display.icon_shown, icons) if name}
        return (names["Caps"], names["Num"]) if len(icons) == 2 and set(names) == {"Caps", "Num"} else None

    def wait_shows(self, caps, num, timeout=10):
        looks = []

        def showing():
            looks.append(self.look())
            return looks[-1] == (caps, num)
        try:
            wait_until(showing, timeout=timeout, interval=0.2)
        except WaitTimeout:
            raise WaitTimeout(f"after {timeout} s the icons show {looks[-1]}, not {(caps, num)}") from None

    def beeps(self):
        return [tuple(call.args) for call in self.process.relay_calls("Beep") if call.dll == "kernel32"]

    def change_beeps(self):
        return [beep for beep in self.beeps() if beep != (20, 1)]

    def shell_calls(self):
        return self.process.relay_calls("Shell_NotifyIconW")

    def main_thread(self):
        """The program's thread: the one that talks to the shell."""
        return self.shell_calls()[0].tid

    def wait_change_beeps(self, count, timeout=10):
        def enough():
            beeps = self.change_beeps()
            return beeps if len(beeps) >= count else None
        return wait_until(enough, timeout=timeout, message=f"{count} change beep(s)")

    def tooltip(self, icon):
        # A tooltip shows only after the pointer comes from elsewhere.
        self.display.move(10, 10)
        wait_until(lambda: not self.helper.windows(cls="tooltips_class32", visible=True), timeout=10,
                   message="no tooltip")
        self.display.hover(*icon.centre)
        tip = self.helper.wait_window(cls="tooltips_class32", visible=True, timeout=10)
        return self.display.ocr(tip.rect, single_line=True)

    def menus(self):
        return self.helper.windows(cls="#32768", visible=True)

    def open_menu(self):
        self.display.right_click(*self.icons()[1].centre)
        return wait_until(lambda: (menus := self.menus()) and menus[0], timeout=10, message="the tray menu")

    def choose_quit(self):
        """Quit from the tray menu: Up from no selection lands on the last item."""
        self.open_menu()
        self.helper.tap("up", "return")
        return self.helper.wait_message_box(TITLE, timeout=10)


@pytest.fixture
def indicator(vantrel, display, helper):
    """Vantrel started without a settings file, with Beep and Shell_NotifyIconW traced."""
    assert not vantrel.settings_path.exists()
    return Indicator(vantrel, display, helper)


def test_without_settings_both_icons_show_the_dark_theme_and_num_lock_off_has_its_red_bar(indicator):
    assert not indicator.helper.key_state().numlock.on
    assert not indicator.helper.key_state().capslock.on
    assert indicator.shows() == ("Dark_Caps_off", "Dark_Num_off")
    adds = [c for c in indicator.shell_calls() if c.args[0] == NIM_ADD]
    assert len(adds) == 2
    assert indicator.change_beeps() == [], "no change beep at start"


def test_caps_lock_presses_change_its_icon_and_beep_off_the_main_thread(indicator):
    assert indicator.shows() == ("Dark_Caps_off", "Dark_Num_off")

    indicator.helper.tap("caps_lock")
    assert indicator.wait_change_beeps(1) == [(2000, 300)]
    indicator.wait_shows("Dark_Caps_on", "Dark_Num_off")

    indicator.helper.tap("caps_lock")
    assert indicator.wait_change_beeps(2) == [(2000, 300), (1500, 300)]
    indicator.wait_shows("Dark_Caps_off", "Dark_Num_off")

    main = indicator.main_thread()
    beep_threads = {c.tid for c in indicator.process.relay_calls("Beep") if c.dll == "kernel32"}
    assert beep_threads and main not in beep_threads
    assert indicator.process.running()


def test_holding_caps_lock_changes_its_icon_once(indicator):
    modifies_before = len([c for c in indicator.shell_calls() if c.args[0] == NIM_MODIFY])
    # The keyboard's auto-repeat: key-downs without key-ups between them.
    for _ in range(4):
        indicator.helper.key_down("caps_lock")
    indicator.helper.key_up("caps_lock")
    assert indicator.wait_change_beeps(1) == [(2000, 300)]
    indicator.wait_shows("Dark_Caps_on", "Dark_Num_off")
    wait_loop_turn(indicator.process)
    assert indicator.change_beeps() == [(2000, 300)]
    modifies = [c for c in indicator.shell_calls() if c.args[0] == NIM_MODIFY][modifies_before:]
    assert len(modifies) == 2, "one image and one tooltip"


@pytest.mark.parametrize("theme", ["Dark", "Light"])
def test_pictures_and_tooltips_name_the_key_and_its_state_in_either_theme(vantrel, display, helper, theme):
    # The two themes' Num Lock on-pictures are the closest pair that the
    # picture matcher tells apart: each is looked for in its own theme.
    vantrel.write_settings(settings_file_text(icons=theme))
    indicator = Indicator(vantrel, display, helper)
    assert indicator.shows() == (f"{theme}_Caps_off", f"{theme}_Num_off")
    caps, num = indicator.icons()
    assert indicator.tooltip(num) == "Num Lock: off"
    assert indicator.tooltip(caps) == "Caps Lock: off"
    indicator.helper.tap("caps_lock")
    indicator.wait_change_beeps(1)
    indicator.wait_shows(f"{theme}_Caps_on", f"{theme}_Num_off")
    caps, num = indicator.icons()
    assert indicator.tooltip(caps) == "Caps Lock: on"
    indicator.helper.tap("num_lock")
    indicator.wait_change_beeps(2)
    indicator.wait_shows(f"{theme}_Caps_on", f"{theme}_Num_on")
    caps, num = indicator.icons()
    assert indicator.tooltip(num) == "Num Lock: on"


@pytest.mark.serial  # it measures the gaps between the timer's beeps
@pytest.mark.time_limit(120)
def test_the_key_check_asks_for_a_short_beep_every_five_seconds(indicator):
    def short_beeps():
        return [c for c in indicator.process.relay_calls("Beep") if c.dll == "kernel32" and tuple(c.args) == (20, 1)]
    wait_until(lambda: len(short_beeps()) >= 4, timeout=30, interval=0.5, message="four Beep(20, 1)")
    times = [c.time for c in short_beeps()]
    # The first comes right before the event loop, the others from the timer.
    gaps = [later - earlier for earlier, later in zip(times[1:], times[2:])]
    assert all(4.5 <= gap <= 6.5 for gap in gaps), gaps
    assert times[1] - times[0] <= 6.5
    assert indicator.change_beeps() == []


def test_after_the_tray_host_restarts_the_icons_come_back_with_their_states(indicator, display):
    indicator.helper.tap("caps_lock")
    indicator.wait_change_beeps(1)
    indicator.wait_shows("Dark_Caps_on", "Dark_Num_off")

    display.restart_tray()

    indicator.wait_shows("Dark_Caps_on", "Dark_Num_off", timeout=30)
    caps, num = indicator.icons()
    assert indicator.tooltip(caps) == "Caps Lock: on"
    assert indicator.tooltip(num) == "Num Lock: off"
    assert indicator.process.running()


def test_taskbar_created_adds_the_icons_again_with_their_identifiers(indicator, prefix):
    # Wine's tray re-docks the icons itself when the tray host changes, so
    # the announcement of a new taskbar is sent here as the shell would.
    def added_identifiers():
        identifiers = []
        for line in prefix.systray_log():
            match = re.search(r"add_icon id=0x([0-9a-f]+), hwnd=([0-9a-fA-F]+)", line)
            if match and int(match[2], 16) == indicator.hwnd:
                identifiers.append(int(match[1], 16))
        return identifiers

    assert wait_until(added_identifiers, timeout=10) == [1, 2]
    taskbar_created = indicator.helper.register_message("TaskbarCreated")
    indicator.helper.send(indicator.hwnd, taskbar_created)
    wait_until(lambda: len(added_identifiers()) == 4, timeout=10, message="both icons added again")
    assert added_identifiers() == [1, 2, 1, 2]
    adds = [c for c in indicator.shell_calls() if c.args[0] == NIM_ADD]
    assert len(adds) == 4 and {c.tid for c in adds} == {indicator.main_thread()}
    assert indicator.process.running()
    assert len(indicator.display.tray_icons()) == 2


def test_the_icons_window_lets_taskbar_created_through_for_an_elevated_run(vantrel, display, helper):
    # Windows withholds the broadcast from a program that runs as
    # administrator unless the window allows it; Wine has no such filter,
    # so the call itself is what can be seen.
    process = vantrel.start(relay=["user32.ChangeWindowMessageFilterEx"])
    display.wait_tray_icons(2, timeout=30)
    hwnd = helper.wait_window(title=TITLE, exe="Vantrel.exe", timeout=20).hwnd
    taskbar_created = helper.register_message("TaskbarCreated")
    MSGFLT_ALLOW = 1
    calls = process.relay_calls("ChangeWindowMessageFilterEx")
    assert calls and all(c.args == [hwnd, taskbar_created, MSGFLT_ALLOW, 0] for c in calls), calls


def menu_rows(picture, text_left):
    """The menu picture top to bottom as blocks: "text" for lines with ink
    right of the image column, "separator" for a line of one grey colour
    across; gaps of one pixel row inside a text line are ignored."""
    width, height = picture.size
    kinds = []
    for y in range(2, height - 2):
        row = [picture.getpixel((x, y)) for x in range(text_left, width - 3)]
        common = max(set(row), key=row.count)
        if common != WHITE and row.count(common) >= 0.8 * len(row):
            kinds.append("separator")
        elif any(sum(pixel) < 384 for pixel in row):
            kinds.append("text")
        else:
            kinds.append("")
    for y in range(1, len(kinds) - 1):
        if not kinds[y] and kinds[y - 1] == kinds[y + 1] == "text":
            kinds[y] = "text"
    blocks = []
    for y, kind in enumerate(kinds):
        if kind and (y == 0 or kinds[y - 1] != kind):
            blocks.append(kind)
    return blocks


def test_right_click_opens_the_menu_with_its_five_entries(indicator):
    menu = indicator.open_menu()
    left, top, right, bottom = menu.rect
    # The item images stand left of the texts, where a tick would (columns
    # 3 to 13 here); the texts begin at column 18.
    text_left = 16
    text = indicator.display.ocr((left + text_left, top, right, bottom), inset=0)
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    assert lines == ["About ...", "Help", "Settings", "Quit"], text
    blocks = menu_rows(indicator.display.screenshot(menu.rect), text_left)
    assert blocks == ["text", "text", "text", "separator", "text"]
    indicator.helper.tap("escape")
    wait_until(lambda: not indicator.menus(), timeout=10, message="the menu to close")


def test_quit_asks_and_no_keeps_it_running_yes_ends_it_without_an_icon(indicator, display):
    box = indicator.choose_quit()
    assert box.text == "Quit program?"
    assert box.buttons == ["&Yes", "&No"]
    indicator.helper.press_button(box.hwnd, "No")
    wait_loop_turn(indicator.process)
    assert indicator.process.running()
    assert len(display.tray_icons()) == 2

    box = indicator.choose_quit()
    indicator.helper.press_button(box.hwnd, "Yes")
    assert indicator.process.wait(timeout=15) == 0
    display.wait_tray_icons(0, timeout=10)
    deletes = [c for c in indicator.shell_calls() if c.args[0] == NIM_DELETE]
    assert len(deletes) == 2 and all(c.retval == 1 for c in deletes)

