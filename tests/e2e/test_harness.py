"""The test bed itself: keys, tray, screen, windows, registry, relay traces
and web servers work as the feature tests rely on, and Vantrel.exe starts;
a process that Wine did not start runs once more, and nothing else does."""

import gzip
import json
import os
import select
import signal
import socket
import ssl
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path

import pytest

from PIL import Image, ImageDraw

from harness import Helper, HelperError, count_pixels, stalled_port, unused_port, wait_until
from harness.pictures import icon_pictures, icon_shown
from harness.wine import processes_of

IDNO = 7
REPO = Path(__file__).resolve().parents[2]


@pytest.mark.parametrize("key, state", [("caps_lock", "capslock"), ("num_lock", "numlock")])
def test_send_input_of_a_lock_key_toggles_the_state_another_process_reads(helper, key, state):
    assert not helper.key_state()[state].on
    helper.tap(key)
    assert helper.key_state()[state].on
    other = "numlock" if state == "capslock" else "capslock"
    assert not helper.key_state()[other].on
    helper.tap(key)
    assert not helper.key_state()[state].on


def test_held_key_reads_down_until_released(helper):
    helper.key_down("caps_lock")
    assert helper.key_state().capslock.down
    helper.key_up("caps_lock")
    assert not helper.key_state().capslock.down


def test_test_icon_docks_in_the_tray_and_shows_its_colour(display, prefix, helper):
    icon = helper.tray_icon("ff0000", "Red tip")
    assert icon.first.added
    (docked,) = display.wait_tray_icons(1)
    left, top, right, bottom = display.tray_box
    assert left <= docked.x and docked.x + docked.width <= right and top <= docked.y < bottom
    assert count_pixels(display.screenshot(docked.box), (255, 0, 0)) >= 200  # 16 x 16 = 256
    assert count_pixels(display.screenshot((0, 0, 400, 400)), (255, 0, 0)) == 0

    display.right_click(*docked.centre)
    icon.wait_event(lambda e: e.get("name") == "WM_RBUTTONUP")

    helper.close(icon.hwnd)
    icon.wait(timeout=10)
    display.wait_tray_icons(0)

    # Explorer's trace reaches its log a little after the tray has changed.
    def actions():
        logged = [(e.action, e.id) for e in prefix.systray_events() if e.hwnd == icon.hwnd]
        return logged if logged and logged[-1][0] == "hide_icon" else None
    logged = wait_until(actions, timeout=10, message="the icon's removal in explorer's trace")
    assert logged[0] == ("add_icon", 1) and logged[-1] == ("hide_icon", 1)


def test_the_traced_explorer_stays_when_no_other_program_is_on_the_desktop(display, prefix, helper):
    # Wine closes a desktop, and its explorer, about a second after the
    # last program on it; a later program would start an explorer of its
    # own, without the trace. Only the key keeper is on the desktop here.
    (keeper,) = [pid for pid in processes_of(prefix.path)
                 if b"key-keeper" in Path(f"/proc/{pid}/cmdline").read_bytes()]
    os.kill(keeper, signal.SIGKILL)
    wait_until(lambda: keeper not in processes_of(prefix.path), message="the key keeper to end")
    time.sleep(2)  # past the desktop's close timeout
    icon = helper.tray_icon("ff0000")
    display.wait_tray_icons(1)
    logged = wait_until(lambda: [e.action for e in prefix.systray_events() if e.hwnd == icon.hwnd],
                        message="the icon in explorer's trace")
    assert logged[0] == "add_icon"


TRAY_GREY = (220, 218, 213)


@pytest.mark.parametrize("name", sorted(icon_pictures()))
def test_an_icon_picture_is_told_from_the_others_wherever_the_tray_puts_it(name):
    for picture in icon_pictures()[name]:
        for left, top in ((0, 0), (2, 3), (4, 6)):
            shot = Image.new("RGB", (20, 22), TRAY_GREY)
            shot.paste(picture, (left, top))
            assert icon_shown(shot) == name
            # As the tray draws a newly docked icon: the frame's top edge a pixel off.
            ImageDraw.Draw(shot).line((left, top, left + 15, top), fill=TRAY_GREY)
            assert icon_shown(shot) == name


def test_an_empty_or_foreign_picture_shows_no_icon():
    assert icon_shown(Image.new("RGB", (20, 22), TRAY_GREY)) is None
    red = Image.new("RGB", (20, 22), TRAY_GREY)
    red.paste((255, 0, 0), (2, 3, 18, 19))
    assert icon_shown(red) is None


def test_two_icons_dock_side_by_side(display, helper):
    helper.tray_icon("ff0000")
    display.wait_tray_icons(1)
    helper.tray_icon("0000ff")
    first, second = display.wait_tray_icons(2)
    assert second.x >= first.x + first.width
    # Which goes where is the tray's choice; each shows its own colour.
    colours = {display.screenshot(i.box).getpixel((i.width // 2, i.height // 2)) for i in (first, second)}
    assert colours == {(0, 0, 255), (255, 0, 0)}


def test_icons_dock_again_in_a_restarted_tray(display, helper):
    helper.tray_icon("ff0000")
    display.wait_tray_icons(1)
    display.restart_tray()
    display.wait_tray_icons(1)

    # The new tray docks the icon's window first and paints it a moment later.
    def red_pixels():
        icons = display.tray_icons()
        return len(icons) == 1 and count_pixels(display.screenshot(icons[0].box), (255, 0, 0)) >= 200
    wait_until(red_pixels, timeout=10, message="the red icon painted in the new tray")


def test_tooltip_of_a_tray_icon_reads_by_ocr(display, helper):
    helper.tray_icon("00ff00", "Harness tip")
    (docked,) = display.wait_tray_icons(1)
    display.hover(*docked.centre)
    tip = helper.wait_window(cls="tooltips_class32", visible=True)
    assert display.ocr(tip.rect, single_line=True) == "Harness tip"


@pytest.mark.parametrize("flags, icon", [(36, True), (4, False)])
def test_message_box_is_read_and_answered_by_its_button(helper, flags, icon):
    box_process = helper.message_box("Harness check", "First line\nQuit program?", flags)
    box = helper.wait_message_box("Harness check")
    assert box.text == "First line\nQuit program?"
    assert box.buttons == ["&Yes", "&No"]
    assert box.icon == icon
    helper.press_button(box.hwnd, "No")
    assert box_process.wait(timeout=10) == 0
    assert box_process.lines()[-1].result == IDNO
    assert helper.message_boxes("Harness check") == []


def test_controls_of_a_window_are_read_and_used(helper):
    demo = helper.demo_window("Harness demo")
    window = helper.wait_window(title="Harness demo", visible=True)
    assert window.hwnd == demo.hwnd
    check = helper.control(demo.hwnd, 2)
    assert (check.kind, check.checked, check.focused, check.text) == ("checkbox", False, True, "Check me")
    combo = next(c for c in helper.children(demo.hwnd) if c.cls == "ComboBoxEx32")
    assert (combo.items, combo.selected) == (["First", "Second"], 1)
    assert helper.control(demo.hwnd, 5).items == ["Alpha", "Beta"]
    assert helper.control(demo.hwnd, 4).kind == "default-button"

    helper.click_control(demo.hwnd, 2)
    assert helper.control(demo.hwnd, 2).checked
    demo.wait_event(lambda e: e.get("command") == 2)
    helper.select_item(demo.hwnd, 3, 0)
    assert helper.control(demo.hwnd, 3).selected == 0
    helper.set_foreground(demo.hwnd)
    wait_until(lambda: helper.focus_info().focus == check.hwnd)
    helper.tap("tab")
    focus = wait_until(lambda: (f := helper.focus_info().focus) != check.hwnd and f)
    assert focus in [c.hwnd for c in helper.children(demo.hwnd) if c.id == 3]

    helper.close(demo.hwnd)
    demo.wait_event(lambda e: e.get("closed"))
    helper.wait_no_window(title="Harness demo")


@pytest.mark.parametrize("kind, value", [
    ("REG_SZ", "Grüße ✓ \"quoted\""),
    ("REG_EXPAND_SZ", "%APPDATA%\\Vantrel"),
    ("REG_DWORD", 0),
    ("REG_DWORD", 0xFFFFFFFF),
    ("REG_QWORD", 1 << 40),
    ("REG_BINARY", b"\x00\x01\xfe"),
    ("REG_MULTI_SZ", ["one", "two"]),
])
def test_registry_value_round_trips(prefix, kind, value):
    key = r"HKCU\Control Panel\NotifyIconSettings\1234"
    prefix.reg_set(key, "Value", value, kind)
    got = prefix.reg_get(key, "Value")
    assert got.exists and got.type == kind
    assert got.value == (value.hex() if isinstance(value, bytes) else value)
    assert prefix.reg_key(r"HKCU\Control Panel\NotifyIconSettings").subkeys == ["1234"]


def test_registry_is_shared_with_other_windows_programs_and_deletes(prefix):
    key = r"HKCU\Software\VantrelHarness"
    prefix.reg_set(key, "IsPromoted", 1, "REG_DWORD")
    query = subprocess.run(["wine", "reg", "query", key, "/v", "IsPromoted"], env=prefix.env(),
                           capture_output=True, text=True, timeout=60)
    assert "0x1" in query.stdout
    assert prefix.reg_delete_value(key, "IsPromoted")
    assert prefix.reg_get(key, "IsPromoted").exists is False
    assert prefix.reg_delete_key(key)
    assert prefix.reg_get(key, "IsPromoted").key_exists is False


def test_relay_trace_gives_calls_with_numbers_and_texts(prefix):
    box = prefix.start(prefix.helper.exe, "message-box", "Relay check", "Grüße\n\"zwei\"", 0x40,
                       relay=["user32.MessageBoxW"], locale="C.UTF-8")
    (call,) = box.wait_relay_calls("MessageBoxW")
    assert call.name == "user32.MessageBoxW" and call.pid and call.time
    assert call.args == [0, "Grüße\n\"zwei\"", "Relay check", 0x40]
    shown = prefix.helper.wait_message_box("Relay check")
    prefix.helper.press_button(shown.hwnd, "OK")
    assert box.wait(10) == 0
    assert box.relay_calls("MessageBoxW")[0].retval == 1


@pytest.mark.parametrize("unix_locale, windows_locale", [
    ("C.UTF-8", "en-US"), ("de_AT.UTF-8", "de-AT"), ("de_DE.UTF-8", "de-DE")])
def test_locale_follows_lc_all_and_non_ascii_arguments_pass(prefix, unix_locale, windows_locale):
    shown = prefix.run(prefix.helper.exe, "locale", locale=unix_locale)
    assert json.loads(shown.stdout())["locale"] == windows_locale
    key = r"HKCU\Software\VantrelHarness"
    prefix.run(prefix.helper.exe, "reg-set", key, "Text", "REG_SZ", "Grüße €", locale=unix_locale)
    assert prefix.reg_get(key, "Text").value == "Grüße €"


def test_exit_codes_come_through(prefix):
    assert prefix.run(prefix.helper.exe, "settle").exit_code == 0
    wrong = prefix.run(prefix.helper.exe, "no-such-command")
    assert wrong.exit_code == 1 and "usage" in wrong.stdout()


def test_what_the_shell_opens_in_a_browser_is_recorded(prefix):
    prefix.run("C:\\windows\\system32\\winebrowser.exe", "http://127.0.0.1:9/download/")
    assert prefix.opened_documents() == ["http://127.0.0.1:9/download/"]


def test_file_held_without_sharing_cannot_be_opened_again(prefix, tmp_path):
    target = prefix.unix_path(r"C:\held.txt")
    target.write_text("x")
    holder = prefix.helper.hold_file(r"C:\held.txt")
    with pytest.raises(HelperError):
        prefix.helper.hold_file(r"C:\held.txt")
    holder.kill()
    prefix.helper.hold_file(r"C:\held.txt").kill()


@pytest.mark.parametrize("folder, settings_in_appdata", [
    (None, False),
    pytest.param("C:\\Program Files\\Vantrel\\", True,
                 marks=pytest.mark.install_dir("C:\\Program Files\\Vantrel\\")),
])
def test_package_is_installed_where_asked(vantrel, prefix, folder, settings_in_appdata):
    assert vantrel.windows_dir == (folder or "C:\\vantrel\\")
    assert (vantrel.unix_dir / "Vantrel.exe").is_file()
    assert vantrel.lang_dir.is_dir() and vantrel.doc_dir.is_dir()
    if settings_in_appdata:
        assert vantrel.settings_file == prefix.appdata + "\\Vantrel\\Vantrel.ini"
    else:
        assert vantrel.settings_file == vantrel.windows_dir + "Vantrel.ini"
    assert prefix.windows_path(vantrel.settings_path) == vantrel.settings_file


def test_vantrel_starts_and_keeps_running(vantrel):
    program = vantrel.start()
    time.sleep(4)
    assert program.running(), f"Vantrel.exe ended with {program.exit_code}: {program.stderr()[-2000:]}"
    program.kill()


# -- a process that Wine did not start ---------------------------------------

@pytest.fixture
def stand_in(tmp_path):
    """A stand-in for a Windows program and a "wine" on PATH that runs it.

    stand_in(["exit 1", "echo x"]) gives its path: run n does the nth shell
    snippet, a run beyond the list ends silently with exit code 1 (so that a
    relaunch too many shows). stand_in.runs() counts its runs so far.
    """
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "wine").write_text('#!/bin/sh\nexec /bin/sh "$@"\n')
    (bin_dir / "wine").chmod(0o755)
    program = tmp_path / "stand-in.sh"
    count = tmp_path / "runs"

    def make(snippets):
        for n, snippet in enumerate(snippets, 1):
            (tmp_path / f"run-{n}.sh").write_text(snippet + "\n")
        program.write_text(f"""n=$(( $(cat {count} 2>/dev/null || echo 0) + 1 ))
echo $n > {count}
[ -f {tmp_path}/run-$n.sh ] || exit 1
. {tmp_path}/run-$n.sh
""")
        return program
    make.runs = lambda: int(count.read_text()) if count.exists() else 0
    make.env = {key: value for key, value in os.environ.items() if key != "VANTREL_DESKS_DIR"}
    make.env["PATH"] = f"{bin_dir}:{os.environ['PATH']}"
    return make


STARTED = "echo started >&2; "
ANSWER = '{"ok": true}'

# What the program does run by run, how often it runs in all, and the exit
# code and stdout of its last run.
RELAUNCH_CASES = [
    pytest.param(["exit 1", STARTED + f"echo '{ANSWER}'"], 2, 0, ANSWER + "\n", id="silent-failure-then-a-run"),
    pytest.param(["exit 1"], 2, 1, "", id="silent-failure-twice"),
    pytest.param([STARTED + "exit 1"], 1, 1, "", id="started-then-failed"),
    pytest.param(['echo \'{"error": "no such window"}\'; exit 1'], 1, 1, '{"error": "no such window"}\n',
                 id="failed-with-an-answer"),
    pytest.param(["exit 2"], 1, 2, "", id="silent-with-another-exit-code"),
]


@pytest.mark.parametrize("snippets, runs, exit_code, stdout", RELAUNCH_CASES)
def test_unit_test_runner_relaunches_only_a_program_that_never_started(stand_in, snippets, runs, exit_code,
                                                                        stdout):
    program = stand_in(snippets)
    result = subprocess.run([REPO / "tools" / "wine-desk.sh", program, "--gtest_list_tests"], env=stand_in.env,
                            capture_output=True, text=True, timeout=60)
    assert stand_in.runs() == runs
    assert (result.returncode, result.stdout) == (exit_code, stdout)
    relaunches = [line for line in result.stderr.splitlines() if line.startswith("wine-desk:")]
    assert relaunches == ([f"wine-desk: {program} --gtest_list_tests printed nothing and exited with 1; run again"]
                          if runs == 2 else [])


@pytest.mark.parametrize("snippets, runs, exit_code, stdout", RELAUNCH_CASES)
def test_helper_relaunches_only_a_helper_that_never_started(stand_in, tmp_path, capsys, snippets, runs, exit_code,
                                                             stdout):
    helper = Helper(stand_in(snippets), stand_in.env, tmp_path, track=lambda process: None)
    if exit_code == 0:
        assert helper.run("windows") == {"ok": True}
    else:
        with pytest.raises(HelperError):
            helper.run("windows")
    assert stand_in.runs() == runs
    said = ["helper windows printed nothing and exited with 1; run again"] if runs == 2 else []
    assert capsys.readouterr().err.splitlines() == said
    log = tmp_path / "helper-relaunches.log"
    assert (log.read_text().splitlines() if log.exists() else []) == said


def test_unit_test_output_shows_while_the_program_still_runs(stand_in):
    # What a test printed must reach ctest before its time limit kills it.
    program = stand_in(["echo first line; sleep 60"])
    runner = subprocess.Popen([REPO / "tools" / "wine-desk.sh", program], env=stand_in.env,
                              stdout=subprocess.PIPE, start_new_session=True)
    try:
        assert select.select([runner.stdout], [], [], 20)[0], "nothing came while the program ran"
        assert runner.stdout.readline() == b"first line\n"
        assert runner.poll() is None
    finally:
        os.killpg(runner.pid, signal.SIGKILL)
        runner.wait()
        runner.stdout.close()


# -- web servers (loopback only) ---------------------------------------------

def _fetch(url, context=None, headers=None):
    request = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(request, timeout=10, context=context) as response:
        return response.status, dict(response.headers.items()), response.read()


def test_http_server_serves_routes_and_records_requests(http_server):
    http_server.route("/vantrel.vsn", body="1.03")
    http_server.route("/packed.vsn", body=b"1.04", gzip=True)
    http_server.route("/moved/vantrel.vsn", redirect="/vantrel.vsn")
    http_server.route("/fail.vsn", body=b"1.05", status=500)
    ua = {"User-Agent": "Mozilla/5.0 Gecko/41.0 Firefox/41.0"}
    assert _fetch(http_server.url("/vantrel.vsn"), headers=ua)[::2] == (200, b"1.03")
    status, headers, body = _fetch(http_server.url("/packed.vsn"))
    assert headers["Content-Encoding"] == "gzip" and gzip.decompress(body) == b"1.04"
    assert _fetch(http_server.url("/moved/vantrel.vsn"))[2] == b"1.03"
    with pytest.raises(urllib.error.HTTPError) as failed:
        _fetch(http_server.url("/fail.vsn"))
    assert failed.value.code == 500 and failed.value.read() == b"1.05"
    with pytest.raises(urllib.error.HTTPError) as missing:
        _fetch(http_server.url("/nothing"))
    assert missing.value.code == 404
    assert http_server.requests[0].headers["User-Agent"] == ua["User-Agent"]
    assert [r.path for r in http_server.requests] == [
        "/vantrel.vsn", "/packed.vsn", "/moved/vantrel.vsn", "/vantrel.vsn", "/fail.vsn", "/nothing"]
    assert http_server.url("/").startswith("http://127.0.0.1:")


def test_http_server_slow_and_endless_answers_are_bounded(http_server):
    http_server.route("/slow", body=b"1.03", delay=1.0)
    http_server.route("/endless", endless=True)
    start = time.monotonic()
    assert _fetch(http_server.url("/slow"))[2] == b"1.03"
    assert time.monotonic() - start >= 1.0
    with urllib.request.urlopen(http_server.url("/endless"), timeout=10) as response:
        assert len(response.read(1 << 20)) == 1 << 20
    port = http_server.port
    http_server.stop()
    with pytest.raises(OSError):
        _fetch(f"http://127.0.0.1:{port}/slow")


def test_https_server_has_an_untrusted_certificate(https_server):
    https_server.route("/vantrel.vsn", body=b"1.03")
    with pytest.raises(urllib.error.URLError) as refused:
        _fetch(https_server.url("/vantrel.vsn"))
    assert isinstance(refused.value.reason, ssl.SSLCertVerificationError)
    unchecked = ssl.create_default_context()
    unchecked.check_hostname = False
    unchecked.verify_mode = ssl.CERT_NONE
    assert _fetch(https_server.url("/vantrel.vsn"), context=unchecked)[2] == b"1.03"


def test_unused_port_refuses_and_stalled_port_hangs():
    with pytest.raises(ConnectionRefusedError):
        socket.create_connection(("127.0.0.1", unused_port()), timeout=2).close()
    with stalled_port() as stalled:
        start = time.monotonic()
        with pytest.raises(socket.timeout):
            socket.create_connection(("127.0.0.1", stalled.port), timeout=1.5).close()
        assert time.monotonic() - start >= 1.4
