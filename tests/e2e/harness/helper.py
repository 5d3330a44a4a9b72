"""The helper program (tests/e2e/helper) as Python calls.

The helper is a console Windows program run with wine in the test's prefix.
It prints a line on stderr at once when it starts, then one JSON line per
command on stdout; the long-running commands (tray icon,
held file, message box, demo window, key keeper) print a first line when
ready and one more line per event. Output goes to files, never pipes: a
Windows process may hand its standard handles to a daemon it starts, and a
pipe would then stay open after the process ended.
"""

import json
import os
import subprocess
import sys
import tempfile

from .keys import key_code
from .records import to_records
from .waiting import WaitTimeout, wait_until


class HelperError(RuntimeError):
    """The helper reported an error, gave no JSON, or did not end in time."""


def _parse_lines(text):
    values = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith(("{", "[")):
            try:
                values.append(to_records(json.loads(line)))
            except ValueError:
                pass  # a line still being written
    return values


class HelperProcess:
    """A running helper command that stays until closed or killed.

    ``first`` is its first JSON line (e.g. {"hwnd": ...}); ``events()`` all
    lines after it so far.
    """

    def __init__(self, popen, output_path, description):
        self.popen = popen
        self.output_path = output_path
        self.description = description
        self.first = None

    def lines(self):
        try:
            with open(self.output_path, encoding="utf-8", errors="replace") as file:
                return _parse_lines(file.read())
        except FileNotFoundError:
            return []

    def events(self):
        return self.lines()[1:]

    def wait_event(self, predicate=lambda event: True, timeout=10):
        """Wait for a later line for which predicate(line) is true; return it."""
        return wait_until(lambda: next((e for e in self.events() if predicate(e)), None),
                          timeout=timeout, message=f"an event of {self.description}")

    def _wait_first(self, timeout):
        def first():
            lines = self.lines()
            if lines:
                return lines[0]
            if self.popen.poll() is not None:
                raise HelperError(f"{self.description} ended with {self.popen.returncode} before it was ready")
            return None
        self.first = wait_until(first, timeout=timeout, message=f"{self.description} to be ready")
        if "error" in self.first:
            raise HelperError(f"{self.description}: {self.first['error']}")
        return self

    @property
    def hwnd(self):
        return self.first.get("hwnd")

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=10):
        """Wait for the end; return the exit code."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.description} still running after {timeout} s") from None

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait(timeout=10)


class Helper:
    """Runs helper commands in one prefix.

    Window handles are plain ints. Windows and controls come back as Records
    (dicts with attribute access) with the keys: hwnd, pid, tid, class (also
    .cls), text, visible, enabled, rect and client ([left, top, right,
    bottom] on the screen), style, exstyle; top-level windows also iconic,
    owner, exe; controls also id, parent, focused, and by kind: kind
    ("checkbox", "radio", "button", "default-button", "groupbox") and
    checked for buttons, selected and items for combo boxes (ComboBoxEx32
    included).
    """

    def __init__(self, exe, env, log_dir, track):
        self.exe = os.fspath(exe)
        self.env = env
        self.log_dir = os.fspath(log_dir)
        self._track = track
        self._count = 0

    # -- running -----------------------------------------------------------

    def _command(self, args):
        return ["wine", self.exe] + [str(a) for a in args]

    def _run_once(self, args, timeout):
        """Run the helper; return its exit code and its output (stdout and stderr)."""
        with tempfile.TemporaryFile(dir=self.log_dir) as out:
            process = subprocess.Popen(self._command(args), env=self.env, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=subprocess.STDOUT)
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                raise HelperError(f"helper {' '.join(map(str, args))} did not end in {timeout} s") from None
            out.seek(0)
            return process.returncode, out.read().decode("utf-8", errors="replace")

    def _say(self, line):
        """A line in the test's captured stderr and in the log folder."""
        print(line, file=sys.stderr, flush=True)
        with open(os.path.join(self.log_dir, "helper-relaunches.log"), "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def run(self, *args, timeout=30):
        """Run one command; return its JSON result (raises HelperError on error)."""
        code, text = self._run_once(args, timeout)
        # Now and then Wine fails to start a process under load: it ends at
        # once with exit code 1 and not a byte of output. The helper's first
        # act is a line on stderr, so that silence is the helper never run,
        # not a command that failed: run it once more, and say so.
        if code == 1 and not text:
            self._say(f"helper {' '.join(map(str, args))} printed nothing and exited with 1; run again")
            code, text = self._run_once(args, timeout)
        values = _parse_lines(text)
        if not values:
            raise HelperError(f"helper {' '.join(map(str, args))} gave no result (exit code "
                              f"{code:#x}): {text!r}")
        value = values[0]
        if isinstance(value, dict) and "error" in value:
            raise HelperError(f"helper {args[0]}: {value['error']}")
        return value

    def spawn(self, *args, ready_timeout=20, env=None, output_path=None):
        """Start a long-running command; return its HelperProcess once ready.

        env replaces the helper's environment, output_path its output file
        (default helper-N-COMMAND.out in the log folder)."""
        self._count += 1
        path = os.fspath(output_path or os.path.join(self.log_dir, f"helper-{self._count}-{args[0]}.out"))
        out = open(path, "wb")
        try:
            popen = subprocess.Popen(self._command(args), env=env or self.env, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=subprocess.STDOUT)
        finally:
            out.close()
        process = HelperProcess(popen, path, f"helper {args[0]}")
        self._track(process)
        return process._wait_first(ready_timeout)

    # -- keys ----------------------------------------------------------------

    def tap(self, *keys):
        """Press and release each key in turn with SendInput (codes or VK names)."""
        return self.run("tap", *[key_code(k) for k in keys])

    def key_down(self, *keys):
        return self.run("key-down", *[key_code(k) for k in keys])

    def key_up(self, *keys):
        return self.run("key-up", *[key_code(k) for k in keys])

    def key_state(self, *extra_keys):
        """GetKeyState as seen since the prefix started.

        Returns Record(numlock=Record(on, down), capslock=..., scrolllock=...,
        and "vk<code>" for each extra key). Wine starts every new thread with
        all keys off and only follows later changes, so the helper asks its
        key keeper (started with the prefix) rather than its own thread.
        """
        return self.run("keystate", *[key_code(k) for k in extra_keys])

    # -- windows -------------------------------------------------------------

    def windows(self, title=None, cls=None, exe=None, visible=None):
        """Top-level windows (hidden ones too), filtered by exact title, class,
        process name (case ignored) and visibility."""
        result = []
        for window in self.run("windows"):
            if title is not None and window.text != title:
                continue
            if cls is not None and window.cls != cls:
                continue
            if exe is not None and window.exe.lower() != exe.lower():
                continue
            if visible is not None and window.visible != visible:
                continue
            result.append(window)
        return result

    def wait_window(self, timeout=10, **filters):
        """Wait until a window matching windows(**filters) exists; return the first."""
        return wait_until(lambda: (found := self.windows(**filters)) and found[0], timeout=timeout,
                          interval=0.2, message=f"a window {filters}")

    def wait_no_window(self, timeout=10, **filters):
        wait_until(lambda: not self.windows(**filters), timeout=timeout, interval=0.2,
                   message=f"no window {filters}")

    def window(self, hwnd):
        return self.run("window", hwnd)

    def children(self, hwnd):
        """Every control inside a window, descendants included."""
        return self.run("children", hwnd)

    def control(self, hwnd, control_id):
        """The first control of a window with this control id."""
        for child in self.children(hwnd):
            if child.id == control_id:
                return child
        raise HelperError(f"no control {control_id} in window {hwnd}")

    def message_boxes(self, title=None):
        """Open message boxes (#32770): hwnd, pid, exe, title, text, buttons, icon, visible."""
        return [box for box in self.run("message-boxes") if title is None or box.title == title]

    def wait_message_box(self, title=None, timeout=10):
        """Wait for a visible message box (of this title); return it once two
        looks 0.2 s apart agree, so that a box still being filled in is not
        read half done."""
        previous = {}

        def settled():
            boxes = [b for b in self.message_boxes(title) if b.visible]
            if not boxes:
                return None
            if previous.get("box") == boxes[0]:
                return boxes[0]
            previous["box"] = boxes[0]
            return None
        return wait_until(settled, timeout=timeout, interval=0.2, message=f"a message box titled {title!r}")

    def press_button(self, hwnd, text):
        """Click (BM_CLICK) the button whose text matches, "&" and case ignored."""
        return self.run("press-button", hwnd, text)

    def click_control(self, hwnd, control_id):
        return self.run("click-control", hwnd, control_id)

    def select_item(self, hwnd, control_id, index):
        """Select item ``index`` of a combo box and tell its owner (CBN_SELCHANGE)."""
        return self.run("select-item", hwnd, control_id, index)

    def close(self, hwnd):
        """Post WM_CLOSE, as the close box does."""
        return self.run("close", hwnd)

    def set_foreground(self, hwnd):
        return self.run("foreground", hwnd)

    def focus_info(self):
        """foreground, active, focus, capture, menu_owner, in_menu, popup_menu."""
        return self.run("focus-info")

    def post(self, hwnd, message, wparam=0, lparam=0):
        return self.run("post", hwnd, message, wparam, lparam)

    def send(self, hwnd, message, wparam=0, lparam=0):
        """SendMessage with a 2 s limit: Record(returned, result)."""
        return self.run("send", hwnd, message, wparam, lparam)

    def register_message(self, name):
        """The number of a registered window message, e.g. "TaskbarCreated"."""
        return self.run("register-message", name).message

    def processes(self):
        """Windows processes of the prefix: pid, parent, exe."""
        return self.run("processes")

    def locale(self):
        """locale (GetUserDefaultLocaleName), langid, ui_language, acp — of the helper's
        own environment, which uses LC_ALL=C.UTF-8 unless run with another."""
        return self.run("locale")

    def folders(self):
        """appdata, local_appdata, program_files, program_files_x86, profile, windows
        (Windows paths)."""
        return self.run("folders")

    def short_path(self, path):
        """The 8.3 form of an existing Windows path (GetShortPathNameW)."""
        return self.run("short-path", path).path

    # -- registry --------------------------------------------------------------

    def reg_get(self, key, name):
        """One value: Record(exists, key_exists, and when it exists type ("REG_SZ",
        "REG_DWORD", ...), type_code, value, size). Binary values are hex text.
        ``name`` "" is the default value."""
        return self.run("reg-get", key, name)

    def reg_key(self, key):
        """Record(exists, subkeys=[names], values={name: value record})."""
        return self.run("reg-key", key)

    def reg_set(self, key, name, value, type="REG_SZ"):
        """Write a value (the key is created). REG_DWORD/REG_QWORD take an int,
        REG_MULTI_SZ a list of strings, REG_BINARY/REG_NONE bytes."""
        if type == "REG_MULTI_SZ":
            values = list(value)
        elif type in ("REG_BINARY", "REG_NONE"):
            values = [bytes(value).hex()]
        else:
            values = [value]
        return self.run("reg-set", key, name, type, *values)

    def reg_delete_value(self, key, name):
        return self.run("reg-delete-value", key, name).deleted

    def reg_delete_key(self, key):
        """Delete a key with everything below it."""
        return self.run("reg-delete-key", key).deleted

    # -- stand-ins that stay -------------------------------------------------

    def tray_icon(self, colour="ff0000", tip="Vantrel test icon"):
        """A tray icon of one colour (RRGGBB) with its own hidden window.

        Its events() are {"callback": mouse message, "name": "WM_RBUTTONUP", ...};
        close() with its hwnd removes the icon and ends it.
        """
        return self.spawn("tray-icon", colour, tip)

    def hold_file(self, windows_path):
        """Open an existing file without sharing until the process is killed."""
        return self.spawn("hold-file", windows_path)

    def message_box(self, title, text, flags=0):
        """Show a MessageBoxW and return at once; find the box with
        wait_message_box(title). lines() holds {"result": button id} once a
        button was pressed."""
        self._count += 1
        path = os.path.join(self.log_dir, f"helper-{self._count}-message-box.out")
        out = open(path, "wb")
        try:
            popen = subprocess.Popen(self._command(["message-box", title, text, flags]), env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        finally:
            out.close()
        process = HelperProcess(popen, path, "helper message-box")
        self._track(process)
        return process

    def demo_window(self, title):
        """A window with a text (1), a check box (2), a ComboBoxEx32 (3, "First",
        "Second"), a push button (4, "&Press") and a combo box (5, "Alpha",
        "Beta"); events() get {"command": id, "code": notification}."""
        return self.spawn("demo-window", title)

    def hidden_window(self, title, hung=False):
        """A top-level window with this title that refuses every attempt to
        show it; events() get {"refused": true} for each. hung: its thread
        stops taking messages once the window is there, as a hung program's."""
        return self.spawn("hidden-window", title, *(["hung"] if hung else []))

    def key_keeper(self):
        return self.spawn("key-keeper")
