"""Wine prefixes for the tests: one template per build, one clone per test.

The template is made once with wineboot and kept in the build folder; a
test's prefix is a hard-link copy of it (cp -al) with real copies of the
files Wine rewrites in place. The first Windows process in a prefix starts
its daemons (wineserver, services, explorer), which keep that process's
standard handles: settle() starts them with output to a log file, before
anything is captured, and keeps the desktop in use so that this explorer
stays.
"""

import fcntl
import ntpath
import os
import re
import shutil
import signal
import subprocess
from pathlib import Path

from .helper import Helper
from .records import Record
from .relay import parse_relay_log
from .waiting import WaitTimeout, wait_until

DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"
# Relay traces: the calls, each with its process id and a time stamp.
RELAY_DEBUG = "-all,+relay,+pid,+timestamp"
# Files that Wine or a program rewrites in place; a hard link would carry
# the change into the template.
_COPIED_FILES = ("system.reg", "user.reg", "userdef.reg", "drive_c/windows/win.ini",
                 "drive_c/windows/system.ini")
_TEMPLATE_MARK = ".vantrel-e2e-template"
# Part of the template's mark: a change to how the template is made makes
# the next run build it anew.
_TEMPLATE_RECIPE = "recipe 1"
_SYSTRAY = re.compile(r"trace:systray:(?P<action>add_icon|modify_icon|show_icon|hide_icon) "
                      r"id=0x(?P<id>[0-9a-f]+),? hwnd=(?P<hwnd>[0-9a-fA-F]+)(?: flags=(?P<flags>[0-9a-f]+))?")


def wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True, timeout=60).stdout.strip()


def base_env(prefix_dir, display_name, locale="C.UTF-8", debug="-all", locale_cache=None):
    """The environment of a Windows process in a prefix: quiet Wine, the
    test's display, LC_ALL as the Windows user locale."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("WINE", "LC_")) and k not in ("LANG", "LANGUAGE", "LOCPATH", "DISPLAY",
                                                              "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=os.fspath(prefix_dir), WINEARCH="win64", WINEDEBUG=debug,
               WINEDLLOVERRIDES=DLL_OVERRIDES)
    env.update(locale_env(locale, locale_cache))
    if display_name:
        env["DISPLAY"] = display_name
    return env


_locale_dirs = {}


def locale_env(locale, cache_dir):
    """LC_ALL=locale, and LOCPATH when glibc has no such locale installed.

    Wine names the Windows user locale after LC_ALL either way, but takes
    the Unix character set from glibc: without the locale, file names and
    arguments outside ASCII would be mangled. A missing locale is compiled
    once with localedef into ``cache_dir``.
    """
    env = {"LC_ALL": locale}
    if locale in _locale_dirs:
        if _locale_dirs[locale]:
            env["LOCPATH"] = _locale_dirs[locale]
        return env
    _locale_dirs[locale] = None
    if _charmap({}, locale) == "UTF-8" or not cache_dir or "_" not in locale or "@" in locale:
        return env
    name, _, charmap = locale.partition(".")
    cache_dir = Path(cache_dir)
    cache_dir.mkdir(parents=True, exist_ok=True)
    with open(cache_dir / "locales.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if _charmap({"LOCPATH": os.fspath(cache_dir)}, locale) != "UTF-8":
            subprocess.run(["localedef", "-i", name, "-f", charmap or "UTF-8", os.fspath(cache_dir / locale)],
                           capture_output=True, timeout=120, check=False)
    if _charmap({"LOCPATH": os.fspath(cache_dir)}, locale) == "UTF-8":
        _locale_dirs[locale] = os.fspath(cache_dir)
        env["LOCPATH"] = _locale_dirs[locale]
    return env


def _charmap(extra, locale):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k not in ("LANG", "LOCPATH")}
    env.update(extra, LC_ALL=locale)
    result = subprocess.run(["locale", "charmap"], env=env, capture_output=True, text=True, timeout=30)
    return result.stdout.strip()


def _run_quietly(command, env, timeout):
    subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout, check=False)


def ensure_template(work_dir):
    """The template prefix of this build, made on first use (about 15 s).

    Besides wineboot's defaults it has: no crash dialog (a crash ends the
    process at once), user folders that are plain folders rather than
    links to the Unix home, and a "browser" that only records what the
    shell was asked to open (Prefix.opened_documents).
    """
    work_dir = Path(work_dir)
    work_dir.mkdir(parents=True, exist_ok=True)
    template = work_dir / "template"
    stamp = f"{wine_version()} {_TEMPLATE_RECIPE}"
    with open(work_dir / "template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        mark = template / _TEMPLATE_MARK
        if mark.exists() and mark.read_text() == stamp:
            return template
        fresh = work_dir / "template.new"
        shutil.rmtree(fresh, ignore_errors=True)
        shutil.rmtree(template, ignore_errors=True)
        fresh.mkdir()
        env = base_env(fresh, None)
        _run_quietly(["wineboot", "-i"], env, 300)
        recorder = work_dir / "record-opened.sh"
        recorder.write_text('#!/bin/sh\n# Stands in for a browser: notes what Wine was asked to open.\n'
                            'printf \'%s\\n\' "$1" >> "$WINEPREFIX/opened-documents.txt"\n')
        recorder.chmod(0o755)
        for key, name, kind, value in (
                (r"HKCU\Software\Wine\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"),
                (r"HKCU\Software\Wine\WineBrowser", "Browsers", "REG_SZ", str(recorder)),
                (r"HKCU\Software\Wine\WineBrowser", "Mailers", "REG_SZ", str(recorder))):
            _run_quietly(["wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f"], env, 120)
        try:
            subprocess.run(["wineserver", "-w"], env=env, timeout=120, check=False)
        except subprocess.TimeoutExpired:
            subprocess.run(["wineserver", "-k"], env=env, timeout=60, check=False)
        for user in (fresh / "drive_c" / "users").iterdir():
            for entry in user.iterdir():
                if entry.is_symlink():
                    entry.unlink()
                    entry.mkdir()
        if not (fresh / "system.reg").exists():
            raise RuntimeError(f"wineboot did not make a prefix in {fresh}")
        (fresh / _TEMPLATE_MARK).write_text(stamp)
        fresh.rename(template)
        return template


def processes_of(prefix_dir):
    """Unix process ids of everything running on a prefix (wineserver included)."""
    marker = b"WINEPREFIX=" + os.fsencode(prefix_dir) + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as file:
                environment = file.read() + b"\0"
        except OSError:
            continue
        if b"\0" + marker in b"\0" + environment:
            found.append(int(entry))
    return found


def _command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read()
    except OSError:
        return b""


def _debug_channels(pid):
    """The WINEDEBUG value a process started with (b"" when gone)."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as file:
            variables = file.read().split(b"\0")
    except OSError:
        return b""
    return next((v.partition(b"=")[2] for v in variables if v.startswith(b"WINEDEBUG=")), b"")


def end_processes(prefix_dir, timeout=15):
    """Kill whatever still runs on a prefix and wait until it is gone."""
    for pid in processes_of(prefix_dir):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    try:
        wait_until(lambda: not processes_of(prefix_dir), timeout=timeout, interval=0.1,
                   message=f"the processes of {prefix_dir} to end")
    except WaitTimeout:
        pass


def clone_template(template, destination):
    destination = Path(destination)
    shutil.rmtree(destination, ignore_errors=True)
    destination.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run(["cp", "-al", os.fspath(template), os.fspath(destination)], check=True, timeout=120)
    for name in _COPIED_FILES:
        target = destination / name
        if target.exists():
            target.unlink()
            shutil.copy2(Path(template) / name, target)
    return destination


class WineProcess:
    """A Windows program started in a prefix; stdout and stderr go to files.

    ``exit_code`` after wait(); ``relay_calls()`` when started with relay.
    """

    def __init__(self, popen, name, stdout_path, stderr_path, relay):
        self.popen = popen
        self.name = name
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.relay = relay

    @property
    def pid(self):
        """The Unix process id (Windows process ids differ; see Helper.processes)."""
        return self.popen.pid

    @property
    def exit_code(self):
        return self.popen.poll()

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout=30):
        """Wait for the end; return the exit code (WaitTimeout when still running)."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout(f"{self.name} still running after {timeout} s") from None

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait(timeout=10)

    def stdout(self):
        return Path(self.stdout_path).read_text(encoding="utf-8", errors="replace")

    def stderr(self):
        """Wine's messages, and the relay trace when there is one."""
        return Path(self.stderr_path).read_text(encoding="utf-8", errors="replace")

    def relay_calls(self, *functions):
        """Calls logged so far, e.g. relay_calls("Beep"); all relayed ones without names."""
        return parse_relay_log(self.stderr(), functions or None)

    def wait_relay_calls(self, function, count=1, timeout=10, where=lambda call: True):
        """Wait until ``count`` calls of ``function`` (matching ``where``) are logged."""
        def logged():
            calls = [c for c in self.relay_calls(function) if where(c)]
            return calls if len(calls) >= count else None
        return wait_until(logged, timeout=timeout, interval=0.2, message=f"{count} call(s) of {function} by {self.name}")


class Prefix:
    """A test's own Wine prefix on the test's display.

    ``helper`` acts inside it. Every Windows process started through it is
    killed at the end, then the prefix's wineserver (wineserver -k), then
    the folder is removed.
    """

    def __init__(self, path, display, helper_exe, log_dir, locale_cache=None):
        self.path = Path(path)
        self.display = display
        self.log_dir = Path(log_dir)
        self.locale_cache = locale_cache
        self._started = []
        self._relay_include = None
        self.helper = Helper(helper_exe, self.env(), self.log_dir, self._started.append)
        self._folders = None
        self._explorer = None

    # -- environment and processes ----------------------------------------

    def env(self, locale="C.UTF-8", debug="-all", extra=None):
        env = base_env(self.path, self.display.name if self.display else None, locale, debug, self.locale_cache)
        env.update(extra or {})
        return env

    def settle(self):
        """Start the prefix's daemons with a helper run whose output goes to
        wine-daemons.log (explorer logs +systray there) and which stays on
        the desktop until the end, then the key keeper (see Helper.key_state).

        Wine ends a desktop's explorer about a second after the desktop's
        last program; the next program would start an explorer with its own
        environment and output, without the trace.
        """
        self.helper.spawn("settle", "stay", env=self.env(debug="-all,+systray"),
                          output_path=self.log_dir / "wine-daemons.log", ready_timeout=120)
        traced = [pid for pid in processes_of(self.path)
                  if b"explorer.exe" in _command_line(pid) and b"+systray" in _debug_channels(pid)]
        if not traced:
            raise RuntimeError(f"no explorer with the systray trace runs on {self.path}")
        self._explorer = traced[0]
        self.helper.key_keeper()
        return self

    def start(self, program, *args, locale="C.UTF-8", env=None, relay=None, debug=None, cwd=None,
              name=None):
        """Start a Windows program (a Windows or Unix path) with arguments.

        locale: LC_ALL, which Wine takes as the Windows user locale: "C.UTF-8"
            gives "en-US", "de_AT.UTF-8" "de-AT" (compiled for the tests when the
            system lacks it, so that non-ASCII names and arguments pass).
        env: more environment variables.
        relay: function names to trace, e.g. ["kernel32.Beep", "shell32.Shell_NotifyIconW"];
            a kernel32 name also traces its kernelbase twin. Sets RelayInclude
            and WINEDEBUG=-all,+relay,+pid,+timestamp (see WineProcess.relay_calls).
        debug: another WINEDEBUG (replaces the one relay sets).
        cwd: a Unix folder to start in (default: the program's folder).
        """
        if relay:
            names = []
            for function in relay:
                names.append(function)
                dll, _, bare = function.partition(".")
                if dll.lower() == "kernel32" and bare:
                    names.append("kernelbase." + bare)
            include = ";".join(dict.fromkeys(names))
            if include != self._relay_include:
                self.helper.reg_set(r"HKCU\Software\Wine\Debug", "RelayInclude", include)
                self._relay_include = include
        program = os.fspath(program)
        unix_program = Path(program) if program.startswith("/") else self.unix_path(program)
        label = name or Path(unix_program).stem
        index = len(self._started) + 1
        stdout_path = self.log_dir / f"{index:02d}-{label}.out"
        stderr_path = self.log_dir / f"{index:02d}-{label}.err"
        run_env = self.env(locale=locale, debug=debug or (RELAY_DEBUG if relay else "-all"), extra=env)
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            popen = subprocess.Popen(["wine", program, *[str(a) for a in args]], env=run_env,
                                     cwd=os.fspath(cwd or unix_program.parent), stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=err)
        process = WineProcess(popen, label, stdout_path, stderr_path, bool(relay))
        self._started.append(process)
        return process

    def run(self, program, *args, timeout=60, **options):
        """start() and wait for the end; return the WineProcess (exit_code set)."""
        process = self.start(program, *args, **options)
        process.wait(timeout)
        return process

    def shutdown(self, keep=False):
        """Kill what was started, end the prefix's wineserver and every process
        still on it, remove the folder."""
        for process in reversed(self._started):
            try:
                process.kill()
            except Exception:
                pass
        env = self.env()
        try:
            subprocess.run(["wineserver", "-k"], env=env, timeout=30, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=env, timeout=30, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass
        # Wine finds a prefix's server by the folder's inode: a server that
        # outlived its removed folder would take in the next prefix that gets
        # the same inode, with that test's programs and none of its logs.
        end_processes(self.path)
        if not keep:
            shutil.rmtree(self.path, ignore_errors=True)

    # -- paths ---------------------------------------------------------------

    def unix_path(self, windows_path):
        """The Unix path of a C:\\ or Z:\\ path; existing folders are matched
        ignoring case, as Windows does."""
        drive, rest = ntpath.splitdrive(windows_path)
        drive = drive.lower()
        if drive == "z:":
            root = Path("/")
        elif drive == "c:":
            root = self.path / "drive_c"
        else:
            raise ValueError(f"only C: and Z: paths: {windows_path!r}")
        path = root
        for part in [p for p in rest.replace("/", "\\").split("\\") if p]:
            match = None
            if path.is_dir():
                match = next((e for e in os.listdir(path) if e.lower() == part.lower()), None)
            path = path / (match or part)
        return path

    def windows_path(self, unix_path):
        """The Windows path of a Unix path (C:\\ inside the prefix, Z:\\ elsewhere)."""
        unix_path = Path(unix_path).absolute()
        try:
            rest = unix_path.relative_to(self.path / "drive_c")
            return "C:\\" + "\\".join(rest.parts)
        except ValueError:
            return "Z:" + "\\".join(("",) + unix_path.parts[1:])

    @property
    def folders(self):
        """Windows paths of appdata (roaming), local_appdata, program_files, profile, windows."""
        if self._folders is None:
            self._folders = self.helper.folders()
        return self._folders

    @property
    def appdata(self):
        """The roaming application-data folder (Windows path)."""
        return self.folders.appdata

    @property
    def appdata_unix(self):
        return self.unix_path(self.appdata)

    # -- registry (through Windows: Wine writes user.reg only now and then) -

    def reg_get(self, key, name):
        return self.helper.reg_get(key, name)

    def reg_set(self, key, name, value, type="REG_SZ"):
        return self.helper.reg_set(key, name, value, type)

    def reg_key(self, key):
        return self.helper.reg_key(key)

    def reg_delete_value(self, key, name):
        return self.helper.reg_delete_value(key, name)

    def reg_delete_key(self, key):
        return self.helper.reg_delete_key(key)

    # -- what the prefix's daemons saw -------------------------------------

    def _systray_text(self):
        # Only the explorer that settle() started logs the trace: once it is
        # gone, whatever came after it is missing from the log.
        if self._explorer is None or b"explorer.exe" not in _command_line(self._explorer):
            raise RuntimeError(f"the prefix's traced explorer (pid {self._explorer}) has ended: "
                               "the systray trace is incomplete")
        path = self.log_dir / "wine-daemons.log"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def systray_log(self):
        """Explorer's +systray trace lines as logged (see systray_events)."""
        return [line for line in self._systray_text().splitlines() if "systray" in line]

    def systray_events(self):
        """Explorer's +systray trace as Records(action, id, hwnd), in order.

        action is "add_icon", "modify_icon" (with flags, the NIF_ bits),
        "show_icon" or "hide_icon" (also logged when an icon is deleted).
        """
        events = []
        for match in _SYSTRAY.finditer(self._systray_text()):
            event = Record(action=match["action"], id=int(match["id"], 16), hwnd=int(match["hwnd"], 16))
            if match["flags"]:
                event["flags"] = int(match["flags"], 16)
            events.append(event)
        return events

    def opened_documents(self):
        """What the shell was asked to open in a browser, in order: URLs as
        given, files as file:// URLs of their Unix path (through the
        prefix's dosdevices, e.g. ".../dosdevices/c:/vantrel/doc/Vantrel_en.htm")."""
        path = self.path / "opened-documents.txt"
        return path.read_text(encoding="utf-8", errors="replace").splitlines() if path.exists() else []

    # -- the package -------------------------------------------------------------

    def install(self, package_dir, windows_dir=r"C:\vantrel"):
        """Copy the package (Vantrel.exe, lang\\, doc\\) into a Windows folder."""
        target = self.unix_path(windows_dir)
        shutil.copytree(package_dir, target, dirs_exist_ok=True)
        return Installation(self, windows_dir)


class Installation:
    """The package installed in a prefix.

    Paths: ``windows_dir`` / ``unix_dir`` (the folder), ``exe`` (Windows path of
    Vantrel.exe), ``settings_file`` / ``settings_path`` (Windows / Unix path of
    Vantrel.ini: in the folder, or in %APPDATA%\\Vantrel\\ when the folder lies
    under either Program Files folder), ``lang_dir`` and ``doc_dir`` (Unix).
    """

    def __init__(self, prefix, windows_dir):
        self.prefix = prefix
        self.windows_dir = windows_dir.rstrip("\\") + "\\"
        self.unix_dir = prefix.unix_path(self.windows_dir)
        self.exe = self.windows_dir + "Vantrel.exe"
        self.lang_dir = self.unix_dir / "lang"
        self.doc_dir = self.unix_dir / "doc"

    @property
    def under_program_files(self):
        """Under either Program Files folder (of 64-bit or of 32-bit programs)."""
        folders = self.prefix.folders
        return any(self.windows_dir.lower().startswith(folder.rstrip("\\").lower() + "\\")
                   for folder in (folders.program_files, folders.program_files_x86))

    @property
    def settings_dir(self):
        """Windows path of the folder of the settings file, with a final backslash."""
        if self.under_program_files:
            return self.prefix.appdata.rstrip("\\") + "\\Vantrel\\"
        return self.windows_dir

    @property
    def settings_file(self):
        return self.settings_dir + "Vantrel.ini"

    @property
    def settings_path(self):
        return self.prefix.unix_path(self.settings_file)

    def write_settings(self, text, bom=True, newline="\r\n"):
        """Write Vantrel.ini as UTF-8 (with the signature unless bom=False),
        lines ended by CR LF; the folder is created."""
        path = self.settings_path
        path.parent.mkdir(parents=True, exist_ok=True)
        data = text.replace("\r\n", "\n").replace("\n", newline).encode("utf-8")
        path.write_bytes((b"\xef\xbb\xbf" if bom else b"") + data)
        return path

    def read_settings(self):
        """The settings file's text (signature dropped), or None when missing."""
        path = self.settings_path
        if not path.exists():
            return None
        data = path.read_bytes()
        return data[3:].decode("utf-8") if data.startswith(b"\xef\xbb\xbf") else data.decode("cp1252")

    def start(self, *args, **options):
        """Start Vantrel.exe with arguments; options as Prefix.start."""
        return self.prefix.start(self.exe, *args, name=options.pop("name", "Vantrel"), **options)

    def windows(self, **filters):
        """Top-level windows of Vantrel.exe processes (Helper.windows filters)."""
        return self.prefix.helper.windows(exe="Vantrel.exe", **filters)
