// The link control: a text that looks and acts like a web link.
#pragma once
#include <windows.h>
#include <string>

// Creates the link in the current window, in the control table like any
// control. Its text is drawn at its top-left corner on the window's own
// background, clipped to the control, in the text colour (the hover colour
// while the mouse is over it), underlined when asked; the mouse cursor over
// it is the hand. It is a Tab stop with a focus rectangle. Releasing the
// left button over it, or Space while it has the focus, raises
// ControlEvent(window, number, 0).
bool CreateHyperlinkControl(int number, int x, int y, int w, int h, const std::wstring& text, COLORREF hoverColour,
                            bool underline);
void SetHyperlinkColour(int number, COLORREF colour);

inline constexpr const wchar_t* HyperlinkClass = L"VantrelHyperlink";
