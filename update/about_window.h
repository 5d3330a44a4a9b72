// The About window (window 1).
#pragma once
#include <string>

extern int aboutLinkNumber;

// The link control's number, 0 when the window cannot be opened.
int OpenAboutWindow(const std::wstring& caption, const std::wstring& description, const std::wstring& freeware,
                    const std::wstring& home, const std::wstring& message);
void CloseAboutWindow();
