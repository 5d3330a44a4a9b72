"""Fixtures of the end-to-end tests; see tests/e2e/README.md.

    display       Xvfb with trayer's tray, the test's own         (harness.Display)
    prefix        a fresh Wine prefix on that display, settled     (harness.Prefix)
    helper        the helper program in that prefix                (harness.Helper)
    vantrel       the package installed in that prefix             (harness.Installation)
    http_server   an HTTP server on 127.0.0.1                      (harness.HttpServer)
    https_server  the same with a self-signed certificate          (harness.HttpServer)

Markers:
    @pytest.mark.install_dir(r"C:\\Program Files\\Vantrel")  where `vantrel` installs
    @pytest.mark.time_limit(seconds)                        for the setup and again for the test body

Environment (tools/run-e2e-tests.sh sets the first three):
    VANTREL_DIST            the package folder (dist/Vantrel)
    VANTREL_HELPER          vantrel_testhelper.exe
    VANTREL_E2E_WORK        template prefix and test prefixes (in the build folder)
    VANTREL_E2E_TIME_LIMIT  the default of time_limit (180 s)
    VANTREL_E2E_KEEP=1      keep each test's prefix folder
"""

import os
import re
import signal
import uuid
from pathlib import Path

import pytest

from harness import Display, HttpServer
from harness.http_server import make_certificate
from harness.wine import Prefix, clone_template, ensure_template

REPO = Path(__file__).resolve().parents[2]
DEFAULT_INSTALL_DIR = "C:\\vantrel\\"
DEFAULT_TIME_LIMIT = 180
# The first test also makes the template prefix.
TEMPLATE_TIME = 240


def _setting(name, default):
    return Path(os.environ.get(name) or default)


DIST = _setting("VANTREL_DIST", REPO / "dist" / "Vantrel")
HELPER = _setting("VANTREL_HELPER", REPO / "build" / "vantrel_testhelper.exe")
WORK = _setting("VANTREL_E2E_WORK", REPO / "build" / "e2e")


def _on_terminate(signum, frame):
    signal.alarm(0)  # the teardown that follows must not be cut short
    raise KeyboardInterrupt("terminated")


def pytest_configure(config):
    # A run that is terminated still ends its displays and wineservers.
    signal.signal(signal.SIGTERM, _on_terminate)
    config.addinivalue_line("markers", "install_dir(path): Windows folder the vantrel fixture installs into")
    config.addinivalue_line("markers", "time_limit(seconds): limit for the setup and again for the test body")
    config.addinivalue_line("markers", "serial: measures time; runs alone, after the tests that run side by side")


# -- time limit: SIGALRM fails the test; fixtures still tear down ------------

_template_ready = False


def _on_alarm(signum, frame):
    pytest.fail("time limit of the test reached", pytrace=True)


def _arm(seconds):
    signal.signal(signal.SIGALRM, _on_alarm)
    signal.alarm(int(seconds))


def _limit(item):
    marker = item.get_closest_marker("time_limit")
    return marker.args[0] if marker else int(os.environ.get("VANTREL_E2E_TIME_LIMIT", DEFAULT_TIME_LIMIT))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_setup(item):
    _arm(_limit(item) + (0 if _template_ready else TEMPLATE_TIME))
    yield


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    _arm(_limit(item))
    yield


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_teardown(item):
    _arm(90)
    yield
    signal.alarm(0)


# -- the worlds ---------------------------------------------------------------

@pytest.fixture(scope="session")
def e2e_template():
    """The template prefix (made once per build folder)."""
    global _template_ready
    if not HELPER.exists():
        pytest.fail(f"no helper program at {HELPER}; build first (tools/build.sh)")
    WORK.mkdir(parents=True, exist_ok=True)
    template = ensure_template(WORK)
    _template_ready = True
    return template


@pytest.fixture
def display(tmp_path):
    """An Xvfb display with a system tray, ended after the test."""
    screen = Display(tmp_path).start()
    yield screen
    screen.stop()


@pytest.fixture
def prefix(e2e_template, display, tmp_path, request):
    """A Wine prefix of the test's own, settled, on the test's display."""
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.name)[:60]
    path = clone_template(e2e_template, WORK / "prefixes" / f"{name}-{uuid.uuid4().hex[:8]}")
    world = Prefix(path, display, HELPER, tmp_path, locale_cache=WORK / "locales")
    try:
        world.settle()
        yield world
    finally:
        world.shutdown(keep=os.environ.get("VANTREL_E2E_KEEP") == "1")


@pytest.fixture
def helper(prefix):
    return prefix.helper


@pytest.fixture
def vantrel(prefix, request):
    """The package from dist/Vantrel installed in the prefix, not started.

    The folder is C:\\vantrel\\ unless the test has @pytest.mark.install_dir(...).
    """
    if not (DIST / "Vantrel.exe").exists():
        pytest.fail(f"no package at {DIST}; run make dist first")
    marker = request.node.get_closest_marker("install_dir")
    return prefix.install(DIST, marker.args[0] if marker else DEFAULT_INSTALL_DIR)


@pytest.fixture
def http_server():
    server = HttpServer().start()
    yield server
    server.stop()


@pytest.fixture(scope="session")
def _certificate(tmp_path_factory):
    return make_certificate(tmp_path_factory.mktemp("certificate"))


@pytest.fixture
def https_server(_certificate):
    """An HTTPS server whose self-signed certificate Windows does not trust."""
    server = HttpServer(tls=True, certificate=_certificate).start()
    yield server
    server.stop()
