"""Polling with a time limit: the one way tests wait for something."""

import time


class WaitTimeout(AssertionError):
    """A condition did not come true in time (reported as a test failure)."""


def wait_until(condition, timeout=10.0, interval=0.1, message=None):
    """Call ``condition()`` until it returns something true; return that.

    Raises WaitTimeout after ``timeout`` seconds, naming ``message`` (or the
    condition) and the last value seen. Exceptions from the condition are
    not caught.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            what = message or getattr(condition, "__name__", repr(condition))
            raise WaitTimeout(f"timed out after {timeout} s waiting for {what}; last value: {value!r}")
        time.sleep(interval)
