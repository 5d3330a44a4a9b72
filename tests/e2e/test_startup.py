"""A plain start: the program reaches its event loop quietly and stays idle."""

import time
from pathlib import Path

import pytest

from steps import wait_loop_turn, wait_settings_window


def cpu_ticks(pid):
    """User plus system time of a Unix process, in clock ticks."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def test_a_plain_start_waits_in_its_event_loop_with_the_hidden_settings_window(vantrel, helper):
    program = vantrel.start(relay=["kernel32.Beep"])
    window = wait_settings_window(helper, timeout=30)
    assert not window.visible
    # The start-up's last step before the loop is the 20 Hz request.
    program.wait_relay_calls("Beep", where=lambda call: call.args[:2] == [0x14, 1], timeout=20)
    # The first tick of the key check: the loop runs and has ended nothing.
    wait_loop_turn(program)
    assert program.running()
    assert helper.message_boxes() == []


@pytest.mark.serial  # it measures processor time
def test_an_idle_program_uses_next_to_no_processor_time(vantrel, helper):
    program = vantrel.start()
    wait_settings_window(helper, timeout=30)
    time.sleep(3)
    before = cpu_ticks(program.pid)
    time.sleep(12)
    used = cpu_ticks(program.pid) - before
    assert program.running()
    # Two ticks of the 5-second check in 12 s cost a few milliseconds; a
    # busy loop would use all 12 s (1200 ticks).
    assert used < 60, f"{used} ticks of processor time while idle"
