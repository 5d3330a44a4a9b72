"""The end-to-end test bed: Vantrel under Wine on a virtual X display.

Each test gets a world of its own: an Xvfb display with a system tray
(``Display``), a Wine prefix cloned from a template (``Prefix``) with the
package installed (``Installation``), the helper program that acts inside
the prefix (``Helper``), and, when asked for, local HTTP(S) servers
(``HttpServer``). tests/e2e/conftest.py hands these out as fixtures.
"""

from .display import Display, TrayIcon, count_pixels
from .helper import Helper, HelperError, HelperProcess
from .http_server import HttpServer, stalled_port, unused_port
from .keys import VK
from .records import Record
from .relay import RelayCall, parse_relay_log
from .waiting import WaitTimeout, wait_until
from .wine import Installation, Prefix, WineProcess

__all__ = [
    "Display", "TrayIcon", "count_pixels",
    "Helper", "HelperError", "HelperProcess",
    "HttpServer", "stalled_port", "unused_port",
    "VK", "Record", "RelayCall", "parse_relay_log",
    "WaitTimeout", "wait_until",
    "Installation", "Prefix", "WineProcess",
]
