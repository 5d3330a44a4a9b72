"""The command line and the single instance: a second start tells the user
that the program runs (a balloon at a tray icon of its own, for about three
seconds) or hands "/settings" over to the running instance, and ends, also
when that instance does not answer; a first start with "/settings" shows
the settings window; any other command line shows how to call the
program. Every such end has exit code 0. At each start that goes on, the
program's entry in the shell's tray-icon settings gets "IsPromoted" = 1.
"""

import re
import time

import pytest

from harness import wait_until
from steps import OWNER_LINE, TITLE, RunningVantrel, settings_file_text, wait_loop_turn, wait_settings_window

NOTIFY_ICON_SETTINGS = r"HKCU\Control Panel\NotifyIconSettings"
NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETVERSION = 0, 1, 2, 4
WM_UPDATEUISTATE = 0x128
MB_ICONINFORMATION = 0x40
SMTO_BLOCK, SMTO_ABORTIFHUNG = 0x1, 0x2

SETTINGS = settings_file_text(home="http://127.0.0.1:9/")
TRACED = ["shell32.Shell_NotifyIconW", "user32.FindWindowW", "user32.SendMessageW", "user32.SendMessageTimeoutW",
          "user32.ShowWindow", "user32.SetForegroundWindow", "user32.IsWindowVisible", "user32.MessageBoxW",
          "kernel32.Sleep", "kernel32.ExitProcess"]
# What a second start may do to the running instance's window.
HAND_OVER = ("SendMessageW", "SendMessageTimeoutW", "ShowWindow", "SetForegroundWindow", "IsWindowVisible")


def words(text):
    return re.sub(r"\s+", " ", text).strip().lower()


@pytest.fixture
def running(vantrel, display, helper):
    """A first instance with its two tray icons and its hidden settings window."""
    vantrel.write_settings(SETTINGS)
    process = vantrel.start(name="first")
    display.wait_tray_icons(2, timeout=30)
    window = wait_settings_window(helper)
    assert not window.visible
    return process, window


def balloons(helper):
    """The shell's balloon notices that show now."""
    return helper.windows(cls="tooltips_class32", exe="explorer.exe", visible=True)


def read_notice(display, helper):
    """The words of the instance notice, read once it is painted (it shows
    for about three seconds)."""
    def notice():
        shown = balloons(helper)
        return shown and (seen := words(display.ocr(tuple(shown[0].rect)))) and "running" in seen and seen
    return wait_until(notice, timeout=20, interval=0.2, message="the notice read off the screen")


def add_entry(prefix, name, executable_path):
    key = NOTIFY_ICON_SETTINGS + "\\" + name
    prefix.reg_set(key, "ExecutablePath", executable_path)
    return key


@pytest.fixture
def entry_before_start(prefix, vantrel):
    """The shell's entry of the program, there before the first start: that
    start promotes it and, having found it, never searches again."""
    return add_entry(prefix, "vantrel-entry", vantrel.exe.upper())


def test_second_plain_start_shows_the_notice_and_leaves_the_first_alone(entry_before_start, running, vantrel,
                                                                        display, helper, prefix, tmp_path):
    first, window = running
    entry = entry_before_start
    promoted = prefix.reg_get(entry, "IsPromoted")
    assert (promoted.type, promoted.value) == ("REG_DWORD", 1), "the first start promoted its entry"
    # A second start must not look.
    prefix.reg_set(entry, "IsPromoted", 0, type="REG_DWORD")

    started = time.monotonic()
    second = vantrel.start(relay=TRACED, name="second")
    # The notice and its carrier last about three seconds: one look at the
    # windows finds both, and the picture is taken right after it.
    def notice_shows():
        shown = helper.windows()
        notices = [w for w in shown if w.cls == "tooltips_class32" and w.exe.lower() == "explorer.exe" and w.visible]
        return notices and (notices[0], shown)

    balloon, shown = wait_until(notice_shows, timeout=10, message="a balloon notice")
    text = words(display.ocr(balloon.rect))
    carriers = [w for w in shown if w.exe.lower() == "vantrel.exe" and w.pid != window.pid and w.cls == window.cls]
    assert second.wait(20) == 0
    elapsed = time.monotonic() - started

    assert "already running" in text, text
    assert 3.0 <= elapsed < 12, elapsed
    (carrier,) = carriers
    assert carrier.text == "" and not carrier.visible
    calls = second.relay_calls()
    (find,) = [c for c in calls if c.function == "FindWindowW"]
    assert find.args[:2] == [window.cls, TITLE] and find.retval == window.hwnd
    tray = [c for c in calls if c.function == "Shell_NotifyIconW"]
    assert [c.args[0] for c in tray] == [NIM_ADD, NIM_SETVERSION, NIM_MODIFY, NIM_DELETE]
    assert all(c.retval == 1 for c in tray[:3])
    (sleep,) = [c for c in calls if c.function == "Sleep" and c.args[0] == 3000]
    assert tray[2].time <= sleep.time < tray[3].time
    # The shell saw the notice for identifier 1 of the carrier, NIF_INFO alone.
    daemons = (tmp_path / "wine-daemons.log").read_text(errors="replace")
    assert re.search(rf"modify_icon id=0x1 hwnd=0*{carrier.hwnd:X} flags=10\b", daemons, re.I), \
        "no NIF_INFO modify of the carrier in the shell's trace"
    assert not [c for c in calls if c.function in HAND_OVER and c.args and c.args[0] == window.hwnd]
    assert not [c for c in calls if c.function == "MessageBoxW"]

    assert first.running()
    assert not helper.window(window.hwnd).visible
    wait_until(lambda: not balloons(helper), timeout=10, message="the notice to go with its icon")
    assert len(display.wait_tray_icons(2, timeout=10)) == 2
    promoted = prefix.reg_get(entry, "IsPromoted")
    assert (promoted.type, promoted.value) == ("REG_DWORD", 0)


def test_second_start_with_settings_brings_the_first_window_to_the_front(running, vantrel, display, helper):
    first, window = running
    second = vantrel.start("/SeTTings", relay=TRACED, name="second")
    assert second.wait(20) == 0

    shown = helper.window(window.hwnd)
    assert shown.visible
    wait_until(lambda: helper.focus_info().foreground == window.hwnd, timeout=10,
               message="the settings window in the foreground")
    calls = [c for c in second.relay_calls() if c.function != "Sleep"]
    # The message alone: SendMessageTimeoutW's flags, time-out and answer
    # pointer are left out.
    handover = [(c.function, c.args[:4]) for c in calls if c.function in HAND_OVER]
    assert handover == [("SendMessageTimeoutW", [window.hwnd, WM_UPDATEUISTATE, 0x30002, 0]),
                        ("ShowWindow", [window.hwnd, 1]),
                        ("SetForegroundWindow", [window.hwnd]),
                        ("IsWindowVisible", [window.hwnd])]
    assert [c for c in calls if c.function == "SendMessageTimeoutW"][0].retval != 0, "the instance answered"
    assert [c for c in calls if c.function == "IsWindowVisible"][0].retval != 0
    assert not [c for c in calls if c.function in ("Shell_NotifyIconW", "MessageBoxW")]
    assert first.running()
    assert len(display.tray_icons()) == 2


def test_a_second_start_passes_over_the_quit_question_of_the_first(vantrel, display, helper):
    # Message boxes bear the program's title too, and the open one stands
    # above the hidden settings window.
    first = RunningVantrel.start(vantrel, display, helper, SETTINGS, relay=["kernel32.Beep"])
    first.open_menu()
    helper.tap("up", "return")
    box = helper.wait_message_box(TITLE, timeout=10)
    assert box.text == "Quit program?"

    second = vantrel.start("/settings", relay=TRACED, name="second")
    assert second.wait(20) == 0

    wait_until(lambda: helper.window(first.hwnd).visible, timeout=10, message="the settings window")
    calls = [c for c in second.relay_calls() if c.function != "Sleep"]
    (find,) = [c for c in calls if c.function == "FindWindowW"]
    assert find.retval == first.hwnd
    handed = [c for c in calls if c.function in HAND_OVER]
    assert [(c.function, c.args[0]) for c in handed] == [
        (name, first.hwnd) for name in ("SendMessageTimeoutW", "ShowWindow", "SetForegroundWindow", "IsWindowVisible")]
    assert not [c for c in calls if c.function in ("Shell_NotifyIconW", "MessageBoxW")], "no notice"
    # The question still waits for its answer, and No keeps the program.
    assert helper.window(box.hwnd).text == TITLE
    helper.press_button(box.hwnd, "No")
    wait_until(lambda: not [b for b in helper.message_boxes() if b.hwnd == box.hwnd], timeout=10,
               message="the question to go")
    # Once the event loop turns again, the answer has been handled.
    wait_loop_turn(first.process)
    assert first.process.running()


def test_a_hand_over_after_which_the_window_stays_hidden_gives_the_notice_with_the_hint(vantrel, display, helper):
    # A running instance's window that does not come up when asked.
    vantrel.write_settings(SETTINGS)
    stand_in = helper.hidden_window(TITLE)
    second = vantrel.start("/settings", relay=["user32.IsWindowVisible"], name="second")
    text = read_notice(display, helper)
    assert second.wait(20) == 0

    assert stand_in.events(), "the program tried to show the window"
    visible = [c for c in second.relay_calls("IsWindowVisible") if c.args == [stand_in.hwnd]]
    assert visible and visible[-1].retval == 0
    assert "already running" in text, text
    assert "right click" in text, text


def test_a_second_start_does_not_wait_for_an_instance_that_does_not_answer(vantrel, display, helper):
    # A running instance whose thread hangs: what is sent to its window
    # waits for an answer that never comes.
    vantrel.write_settings(SETTINGS)
    stand_in = helper.hidden_window(TITLE, hung=True)
    second = vantrel.start("/settings", relay=TRACED, name="second")
    text = read_notice(display, helper)
    assert second.wait(30) == 0

    assert "already running" in text, text
    assert "right click" in text, text
    # One try to reach the window, given up; then it is left alone.
    touched = [c for c in second.relay_calls() if c.function in HAND_OVER and c.args[0] == stand_in.hwnd]
    assert [c.function for c in touched] == ["SendMessageTimeoutW"], touched
    (send,) = touched
    assert send.args[1:4] == [WM_UPDATEUISTATE, 0x30002, 0]
    assert send.args[4] & SMTO_ABORTIFHUNG and not send.args[4] & SMTO_BLOCK, send.args
    assert send.retval == 0
    assert stand_in.running()


def test_settings_as_the_first_start_shows_the_settings_window(vantrel, display, helper):
    vantrel.write_settings(SETTINGS)
    process = vantrel.start("/settings")
    window = wait_until(lambda: [w for w in vantrel.windows(title=TITLE) if w.visible], timeout=30,
                        message="the settings window")[0]
    display.wait_tray_icons(2, timeout=30)
    assert process.running()
    assert helper.window(window.hwnd).visible


@pytest.mark.parametrize("arguments", [["/help"], ["settings"], ["/settings", "/settings"], ["/settingsx"],
                                       ["-settings"], [""]],
                         ids=["help", "no-slash", "twice", "further-character", "hyphen", "empty"])
def test_other_command_lines_show_the_usage_and_end(vantrel, display, helper, arguments):
    vantrel.write_settings(SETTINGS)
    process = vantrel.start(*arguments, relay=["user32.MessageBoxW", "shell32.Shell_NotifyIconW"])
    box = helper.wait_message_box(TITLE, timeout=30)
    assert box.text == f"{OWNER_LINE}\n\nUsage: Vantrel [/settings]"
    (call,) = process.relay_calls("MessageBoxW")
    assert call.args[2:] == [TITLE, MB_ICONINFORMATION]
    assert [w for w in vantrel.windows() if w.cls not in ("#32770", "IME")] == [], "no window but the message box"
    helper.press_button(box.hwnd, "OK")
    assert process.wait(20) == 0
    assert process.relay_calls("Shell_NotifyIconW") == []
    assert display.tray_icons() == []


def test_usage_speaks_the_loaded_language(vantrel, helper):
    vantrel.write_settings(SETTINGS.replace("Language = English", "Language = Deutsch"))
    process = vantrel.start("/hilfe")
    box = helper.wait_message_box(TITLE, timeout=30)
    assert box.text == f"{OWNER_LINE}\n\nAufruf: Vantrel [/settings]"
    helper.press_button(box.hwnd, "OK")
    assert process.wait(20) == 0


@pytest.mark.parametrize("flag", [None, 0], ids=["missing", "zero"])
def test_start_promotes_the_entry_whose_path_matches_in_another_case(vantrel, display, prefix, flag):
    vantrel.write_settings(SETTINGS)
    other = add_entry(prefix, "another-program", r"C:\Tools\Other.exe")
    entry = add_entry(prefix, "vantrel-entry", vantrel.exe.swapcase())
    if flag is not None:
        prefix.reg_set(entry, "IsPromoted", flag, type="REG_DWORD")
    process = vantrel.start()
    display.wait_tray_icons(2, timeout=30)
    assert process.running()
    promoted = wait_until(lambda: (value := prefix.reg_get(entry, "IsPromoted")).exists and value, timeout=10,
                          message="IsPromoted")
    assert (promoted.type, promoted.value) == ("REG_DWORD", 1)
    assert not prefix.reg_get(other, "IsPromoted").exists


PROGRAM_FILES_X64 = "{6D809377-6AF0-444B-8957-A3773F02200E}"
PROGRAM_FILES_X86 = "{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}"


def is_promoted(prefix, entry):
    value = prefix.reg_get(entry, "IsPromoted")
    return value.exists and (value.type, value.value) == ("REG_DWORD", 1)


@pytest.mark.install_dir("C:\\Program Files\\Vantrel\\")
def test_start_promotes_both_entries_written_with_the_program_files_guid(vantrel, display, prefix):
    # As Windows 11 writes them: one entry per icon, the known folder as its GUID.
    assert vantrel.exe.lower() == r"c:\program files\vantrel\vantrel.exe"
    vantrel.write_settings(SETTINGS)
    num = add_entry(prefix, "1111", PROGRAM_FILES_X64 + r"\Vantrel\Vantrel.exe")
    others = [add_entry(prefix, "2222", PROGRAM_FILES_X64 + r"\Vantrel\Vantrel.exe.old"),
              add_entry(prefix, "3333", PROGRAM_FILES_X86 + r"\Vantrel\Vantrel.exe"),
              add_entry(prefix, "4444", r"{01234567-89AB-CDEF-0123-456789ABCDEF}\Vantrel\Vantrel.exe")]
    caps = add_entry(prefix, "5555", PROGRAM_FILES_X64.lower() + r"\VANTREL\vantrel.EXE")
    process = vantrel.start()
    display.wait_tray_icons(2, timeout=30)
    wait_until(lambda: is_promoted(prefix, num) and is_promoted(prefix, caps), timeout=10,
               message="IsPromoted of both entries")
    assert process.running()
    for entry in others:
        assert not prefix.reg_get(entry, "IsPromoted").exists, entry


def key_polls(process):
    """Beep(20, 1) comes once right before the event loop, then at every key poll."""
    return len([c for c in process.relay_calls("Beep") if c.dll == "kernel32" and tuple(c.args) == (20, 1)]) - 1


def test_entries_the_shell_makes_after_the_first_start_are_promoted_once(vantrel, display, prefix):
    # Wine's shell keeps no such entries: they are made here as Windows 11
    # makes them on a fresh installation, once the icons have been added.
    vantrel.write_settings(SETTINGS)
    process = vantrel.start(relay=["kernel32.Beep"])
    display.wait_tray_icons(2, timeout=30)
    num = add_entry(prefix, "1111", vantrel.exe)
    caps = add_entry(prefix, "2222", vantrel.exe.upper())
    assert key_polls(process) < 1, "the entries came only after the first key poll"
    wait_until(lambda: is_promoted(prefix, num) and is_promoted(prefix, caps), timeout=15,
               message="IsPromoted of the entries made after the start")

    # No search after that one: an entry that comes later stays as it is.
    late = add_entry(prefix, "3333", vantrel.exe)
    polls = key_polls(process)
    wait_until(lambda: key_polls(process) >= polls + 2, timeout=20, message="two more key polls")
    assert not prefix.reg_get(late, "IsPromoted").exists
    assert process.running()
