// The About window (window 1): program, version, owner, the home page as a
// link, and the message of the version check that ran just before.
#pragma once
#include <string>

// The link control's number in the About window opened last (0 at start).
extern int aboutLinkNumber;

inline constexpr const wchar_t* AboutOpenError = L"Error:\nCan't open \"About\" window.";
// Put before a non-empty message.
inline constexpr wchar_t MessageMark = L'\u23F5';
inline constexpr unsigned LinkColour = 0xFF0000;  // COLORREF of blue

// The link control's number, 0 when the window cannot be opened. An open
// About window is replaced.
int OpenAboutWindow(const std::wstring& caption, const std::wstring& description, const std::wstring& freeware,
                    const std::wstring& home, const std::wstring& message);
void CloseAboutWindow();

// The description's width in units: its text's width in pixels plus 2,
// converted at `dpi` and rounded, halves up.
int AboutDescriptionUnits(int pixels, int dpi);
