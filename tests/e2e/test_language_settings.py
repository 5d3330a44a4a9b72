"""Language files and the settings file at start-up, as a user meets them:
a language file that is missing or of another version gives a warning with
its full path and the program goes on in English; a settings file that
exists but cannot be read gives the read error after the language has been
loaded, in that language.
"""

import pytest

from harness import wait_until
from steps import CONTROL_ID_BASE, TITLE, settings_file_text, wait_settings_window

MB_ICONERROR, MB_ICONWARNING = 16, 48
NUM_LOCK_BOX = CONTROL_ID_BASE + 6  # the settings window's "Monitor Num Lock"


def settings_text(language):
    return settings_file_text(language=language, beep=False)


def start(prefix, vantrel, locale="en_US.UTF-8"):
    return prefix.start(vantrel.exe, locale=locale, relay=["user32.MessageBoxW"])


def answer_box(helper, process, expected_text, expected_flags, count):
    """The message box now showing: its text, and the flags of the call that
    showed it (the `count`-th MessageBoxW of the program); then OK."""
    # A box can show before its text is in place.
    box = wait_until(lambda: next((b for b in helper.message_boxes(TITLE) if b.visible and b.text), None),
                     timeout=30, interval=0.2, message="a message box with its text")
    assert box.text == expected_text
    assert len(helper.message_boxes(TITLE)) == 1, "one box at a time"
    call = process.wait_relay_calls("MessageBoxW", count=count)[count - 1]
    assert call.args[1:] == [expected_text, TITLE, expected_flags]
    helper.press_button(box.hwnd, "OK")
    wait_until(lambda: all((b.hwnd, b.text) != (box.hwnd, box.text) for b in helper.message_boxes(TITLE)),
               timeout=10, interval=0.2, message="the box to close")


def settings_window_text(helper, control_id):
    return helper.control(wait_settings_window(helper, timeout=30).hwnd, control_id).text


def start_with_an_unusable_language(prefix, helper, vantrel, display, language, opening):
    """Starts with `language` in the settings file, whose warning begins
    with `opening` and names the file's full path; answered, the program
    goes on in English. Returns the process."""
    vantrel.write_settings(settings_text(language))
    process = start(prefix, vantrel)
    path = vantrel.windows_dir + f"lang\\{language}.lng"
    answer_box(helper, process, f"{opening} '{path}'.", MB_ICONWARNING, 1)
    display.wait_tray_icons(2, timeout=30)
    assert settings_window_text(helper, NUM_LOCK_BOX) == "Monitor Num Lock"
    return process


def test_a_missing_language_file_warns_with_its_path_and_english_follows(prefix, helper, vantrel, display):
    process = start_with_an_unusable_language(prefix, helper, vantrel, display, "Klingon",
                                              "Can't open language file")
    assert process.running()
    assert len(process.relay_calls("MessageBoxW")) == 1


def test_a_language_file_of_another_version_is_invalid(prefix, helper, vantrel, display):
    (vantrel.lang_dir / "Altdeutsch.lng").write_bytes(
        "\ufeff[Version check]\r\nProgram version = 1.01\r\n\r\n[Settings]\r\nNumLock = \"Num-Taste\"\r\n"
        .encode("utf-8"))
    start_with_an_unusable_language(prefix, helper, vantrel, display, "Altdeutsch", "Invalid language file")


def test_an_unreadable_settings_file_is_reported_in_the_loaded_language(prefix, helper, vantrel, display):
    # Locked, the file gives the defaults: a German user locale picks Deutsch.
    vantrel.write_settings(settings_text("English"))
    helper.hold_file(vantrel.settings_file)
    process = start(prefix, vantrel, locale="de_DE.UTF-8")
    answer_box(helper, process, "Datei kann nicht gelesen werden\n" + vantrel.settings_file, MB_ICONERROR, 1)
    display.wait_tray_icons(2, timeout=30)
    assert settings_window_text(helper, NUM_LOCK_BOX) == "Num-Taste anzeigen"
    assert len(process.relay_calls("MessageBoxW")) == 1


@pytest.mark.install_dir(r"C:\Program Files\Vantrel")
def test_the_read_error_follows_the_language_warning(prefix, helper, vantrel, display):
    # Without English.lng the default language warns first; the read error
    # then speaks the built-in English.
    (vantrel.lang_dir / "English.lng").unlink()
    vantrel.write_settings(settings_text("Deutsch"))
    assert vantrel.settings_file.lower().startswith(prefix.appdata.lower())
    helper.hold_file(vantrel.settings_file)
    process = start(prefix, vantrel, locale="en_US.UTF-8")
    warning = f"Can't open language file '{vantrel.windows_dir}lang\\English.lng'."
    answer_box(helper, process, warning, MB_ICONWARNING, 1)
    answer_box(helper, process, "Can't read file\n" + vantrel.settings_file, MB_ICONERROR, 2)
    display.wait_tray_icons(2, timeout=30)
    assert settings_window_text(helper, NUM_LOCK_BOX) == "Monitor Num Lock"
