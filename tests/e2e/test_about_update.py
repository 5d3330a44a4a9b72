"""The About window and the version check as a user meets them: About from
the tray menu asks the home page for its version file and shows the program,
its owner, the home page as a link and what the check found; the window is
as wide as the description plus 90 units; OK, Return and the close box close
it, and then the tray menu opens again; the link has the shell open the home
page; at start-up a newer version opens the window and the current one
shows nothing; while the check waits for the server, key presses are not
held up and count once the check is done.
"""

import functools
import time

import pytest

from harness import stalled_port, wait_until
from harness.wine import DLL_OVERRIDES
from steps import (CONTROL_ID_BASE, OWNER_LINE, TITLE, RunningVantrel, language_texts, settings_file_text,
                   wait_loop_turn)

# The About window's OK button is control 0, its other controls get numbers
# from 1000.
OK_ID = CONTROL_ID_BASE
USER_AGENT = "Mozilla/5.0 Gecko/41.0 Firefox/41.0"
TRIANGLE = "\u23f5"


def settings_text(home, update=False, beep=False):
    return settings_file_text(home=home, update=update, beep=beep)


class Session(RunningVantrel):
    """A running Vantrel with both tray icons docked."""

    def __init__(self, vantrel, display, helper, process):
        super().__init__(vantrel, display, helper, process)
        self.texts = language_texts(vantrel, "English")
        self.caption = self.texts[("MenuSysTray", "About")]

    def choose_about(self):
        self.choose_from_menu("About")
        return self.wait_about()

    # -- the About window ------------------------------------------------

    def about_windows(self):
        return self.vantrel.windows(title=self.caption, visible=True)

    def wait_about(self, timeout=20):
        hwnd = self.helper.wait_window(title=self.caption, exe="Vantrel.exe", visible=True, timeout=timeout).hwnd
        # Its controls come in before it shows; wait for the OK button's focus.
        wait_until(lambda: any(c.focused and c.id == OK_ID for c in self.helper.children(hwnd)), timeout=10,
                   message="the About window with OK focused")
        return hwnd

    def controls(self, hwnd):
        """The About window's controls in creation order."""
        return [c for c in self.helper.children(hwnd) if c.parent == hwnd]

    def link(self, hwnd):
        return next(c for c in self.controls(hwnd) if c.cls == "VantrelHyperlink")

    def wait_closed(self):
        wait_until(lambda: not self.about_windows(), timeout=10, message="the About window to close")


@pytest.fixture
def start(vantrel, display, helper):
    """start(settings, relay=None): Vantrel started with this settings file;
    returns the Session."""
    return functools.partial(Session.start, vantrel, display, helper)


def test_about_from_the_menu_shows_the_program_the_link_and_the_new_version(start, http_server):
    http_server.route("/vantrel.vsn", body=b"1.03")
    home = http_server.url("/")
    session = start(settings_text(home))
    assert not http_server.requests, "no check at start-up"

    hwnd = session.choose_about()

    request = http_server.wait_requests(1)[0]
    assert (request.method, request.path) == ("GET", "/vantrel.vsn")
    assert request.headers.get("User-Agent") == USER_AGENT
    assert request.headers.get("Accept-Encoding") == "gzip"

    window = session.helper.window(hwnd)
    assert window.text == "About ..."
    controls = session.controls(hwnd)
    texts = [c.text for c in controls if c.cls.lower() != "static" or c.text]
    assert texts == [TITLE, session.texts[("General", "Description")], OWNER_LINE,
                     session.texts[("General", "Freeware")], home,
                     TRIANGLE + "There is the new version 1.03.", "OK"]
    ok = next(c for c in controls if c.id == OK_ID)
    assert ok.kind == "default-button"
    assert ok.focused

    # The window is the description wide plus 90 units (pixels at 96 DPI),
    # and the message line as wide as the description.
    by_text = {c.text: c for c in controls}
    description = by_text[session.texts[("General", "Description")]]
    message = by_text[TRIANGLE + "There is the new version 1.03."]
    width = description.rect[2] - description.rect[0]
    inner = window.client[2] - window.client[0]
    assert inner == width + 90
    assert message.rect[2] - message.rect[0] == width
    assert window.client[2] - ok.rect[2] == 20, "OK ends 20 units inside the right edge"
    # Roughly as wide as its text: about 40 letters of the message font.
    assert 150 < width < 400

    # The window sits in the middle of the screen.
    left, top, right, bottom = window.rect
    assert abs((left + right) / 2 - 512) <= 1 and abs((top + bottom) / 2 - 384) <= 1


def test_the_window_shows_on_the_screen_with_the_blue_link(start, http_server, display):
    http_server.route("/vantrel.vsn", body=b"1.02")
    session = start(settings_text(http_server.url("/")))
    hwnd = session.choose_about()
    link = session.link(hwnd)
    picture = display.screenshot(tuple(link.rect))
    blue = sum(1 for r, g, b in picture.convert("RGB").getdata() if r < 40 and g < 40 and b > 215)
    assert blue > 30, "the link's text and underline are blue"
    assert TRIANGLE + "This is the latest version of the program." in [c.text for c in session.controls(hwnd)]


@pytest.mark.parametrize("how", ["OK", "Return", "close box"])
def test_ok_return_and_the_close_box_close_it_and_the_menu_opens_again(start, http_server, helper, how):
    http_server.route("/vantrel.vsn", body=b"1.02")
    session = start(settings_text(http_server.url("/")))
    hwnd = session.choose_about()

    if how == "OK":
        helper.click_control(hwnd, OK_ID)
    elif how == "Return":
        wait_until(lambda: helper.focus_info().foreground == hwnd, timeout=10,
                   message="the About window in the foreground")
        helper.tap("return")
    else:
        helper.close(hwnd)
    session.wait_closed()

    session.open_menu()
    helper.tap("escape")


def test_return_on_the_link_closes_and_space_on_it_opens_the_home_page(start, http_server, helper, prefix):
    http_server.route("/vantrel.vsn", body=b"1.02")
    home = http_server.url("/")
    session = start(settings_text(home))
    hwnd = session.choose_about()
    wait_until(lambda: helper.focus_info().foreground == hwnd, timeout=10, message="the About window in front")

    helper.tap("tab")
    wait_until(lambda: session.link(hwnd).focused, timeout=5, message="the link to take the focus")
    helper.tap("space")
    wait_until(lambda: prefix.opened_documents() == [home], timeout=20, message="the home page opened")
    assert session.about_windows(), "the link leaves the window open"

    helper.tap("return")
    session.wait_closed()


def test_a_click_on_the_link_has_the_shell_open_the_home_page(start, http_server, display, prefix):
    http_server.route("/vantrel.vsn", body=b"1.03")
    home = http_server.url("/")
    session = start(settings_text(home), relay=["shell32.ShellExecuteExW", "kernel32.CreateProcessW"])
    hwnd = session.choose_about()
    link = session.link(hwnd)
    left, top = link.rect[0], link.rect[1]
    display.click(left + 10, top + 6)

    wait_until(lambda: prefix.opened_documents() == [home], timeout=20, message="the home page opened")
    calls = session.process.relay_calls("ShellExecuteExW", "CreateProcessW")
    assert any(call.function == "ShellExecuteExW" for call in calls), calls
    assert any(call.function == "CreateProcessW" and home in str(call.args) for call in calls), calls
    assert session.about_windows()


def test_an_https_server_with_an_untrusted_certificate_gives_no_version(start, https_server):
    https_server.route("/vantrel.vsn", body=b"1.03")
    session = start(settings_text(https_server.url("/")))
    hwnd = session.choose_about()
    reached = bool(https_server.requests)
    texts = [c.text for c in session.controls(hwnd)]
    if TRIANGLE + "There is the new version 1.03." in texts:
        # Schannel checks the certificate for libcurl; Wine's Schannel checks
        # none, so there the version comes through.
        assert reached
        pytest.skip("this Schannel accepts an untrusted certificate (Wine does)")
    assert TRIANGLE + "Error reading version information." in texts
    assert not reached, "no request gets through the failed handshake"


def test_a_home_page_without_the_version_file_gives_no_version(start, http_server):
    # No route: the server answers 404 with a short page of its own, short
    # enough to pass for a version text.
    session = start(settings_text(http_server.url("/")))
    hwnd = session.choose_about()
    assert [r.path for r in http_server.requests] == ["/vantrel.vsn"]
    texts = [c.text for c in session.controls(hwnd)]
    assert TRIANGLE + "Error reading version information." in texts, texts


@pytest.mark.serial  # it times the connect time-out
@pytest.mark.time_limit(120)
def test_against_a_server_that_takes_no_connection_the_check_gives_up_after_five_seconds(start):
    with stalled_port() as stalled:
        session = start(settings_text(stalled.url("/")))
        session.choose_from_menu("About")
        chosen = time.monotonic()
        hwnd = session.wait_about(timeout=40)
        waited = time.monotonic() - chosen
    assert TRIANGLE + "Error reading version information." in [c.text for c in session.controls(hwnd)]
    # The connect time-out, not the 15-second limit of the whole transfer.
    assert 4 <= waited < 10, waited


def test_a_startup_check_against_a_newer_version_opens_the_window(start, http_server):
    http_server.route("/vantrel.vsn", body=b"1.10")
    session = start(settings_text(http_server.url("/"), update=True))
    hwnd = session.wait_about()
    assert TRIANGLE + "There is the new version 1.10." in [c.text for c in session.controls(hwnd)]
    assert len(http_server.requests) == 1


def test_a_startup_check_against_the_current_version_shows_nothing(start, http_server):
    http_server.route("/vantrel.vsn", body=b"1.02")
    session = start(settings_text(http_server.url("/"), update=True), relay=["kernel32.Beep"])
    http_server.wait_requests(1)
    # The start-up's closing beep request follows the check.
    wait_loop_turn(session.process)
    assert not session.vantrel.windows(title=session.caption), "no About window, not even a hidden one"
    # The tray menu opens: nothing blocks it.
    session.open_menu()
    session.helper.tap("escape")


@pytest.mark.serial  # its checks are timed against a 6-second server delay
def test_while_the_check_waits_a_key_press_is_not_held_up_and_counts_afterwards(start, http_server, helper):
    # The server answers only after 6 s; meanwhile Caps Lock is pressed.
    http_server.route("/vantrel.vsn", body=b"1.03", delay=6)
    session = start(settings_text(http_server.url("/"), update=True, beep=True), relay=["kernel32.Beep"])
    http_server.wait_requests(1)
    before = helper.key_state().capslock.on
    started = time.monotonic()
    helper.tap("caps_lock")
    tapped = time.monotonic()
    assert tapped - started < 2, "the keystroke waited for the program"
    assert helper.key_state().capslock.on != before

    # The change waits in the queue while the check runs, and is handled
    # (with its beep) once the About window with the new version is open.
    tone = 1500 if before else 2000

    def change_beeps():
        return [c for c in session.process.relay_calls("Beep") if c.dll == "kernel32" and c.args[:2] == [tone, 300]]
    time.sleep(1)
    assert time.time() < http_server.requests[0].time + 6, "the test came too late"
    assert not change_beeps()
    hwnd = session.wait_about(timeout=20)
    assert TRIANGLE + "There is the new version 1.03." in [c.text for c in session.controls(hwnd)]
    wait_until(lambda: len(change_beeps()) == 1, timeout=10, message="the change beep")


@pytest.mark.parametrize("disabled, message", [
    # Without wininet there is no answer whether a connection exists: the
    # check is repeated after 10 s, and then the window tells.
    ("wininet", "No internet connection."),
    ("ws2_32", "No internet connection."),  # wininet needs it too
    ("bcrypt", "Error reading version information."),  # crypt32 needs it
])
def test_a_system_library_that_cannot_load_is_a_failed_check_and_the_program_stays(vantrel, display, helper,
                                                                                    http_server, disabled, message):
    http_server.route("/vantrel.vsn", body=b"1.03")
    vantrel.write_settings(settings_text(http_server.url("/"), update=True))
    # Disabled for Vantrel alone, as a damaged or missing system library.
    process = vantrel.start(env={"WINEDLLOVERRIDES": f"{DLL_OVERRIDES};{disabled}=d"})
    session = Session(vantrel, display, helper, process)
    hwnd = session.wait_about(timeout=40)
    assert TRIANGLE + message in [c.text for c in session.controls(hwnd)]
    assert not http_server.requests
    assert process.running()
    assert not helper.windows(title="Program Error"), "no crash dialog"
    helper.press_button(hwnd, "OK")
    session.wait_closed()
    session.open_menu()
    helper.tap("escape")
    assert process.running()
