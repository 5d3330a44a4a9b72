// Numbered controls in the program's windows. Numbers are unique in the
// whole program; positions and sizes are 96-DPI units. Changes that the
// program makes raise no events.
#pragma once
#include <windows.h>
#include <string>

// A number that no fixed control uses (from 1000 up).
int AllocateControlNumber();

// Each creates the control in the current window; false when it failed.
bool CreateTextControl(int number, int x, int y, int w, int h, const std::wstring& text);
bool CreateCheckBox(int number, int x, int y, int w, int h, const std::wstring& text);
bool CreateButton(int number, int x, int y, int w, int h, const std::wstring& text, bool isDefault);
// A drop-down list (ComboBoxEx32, not sortable, no typing) with item images.
bool CreateImageCombo(int number, int x, int y, int w, int h);
bool CreateImageControl(int number, int x, int y, int w, int h, HICON icon);
// A control of a class that platform/ registers itself (the link control).
bool CreateCustomControl(int number, const wchar_t* className, DWORD style, int x, int y, int w, int h,
                         const std::wstring& text);

bool ControlExists(int number);
HWND ControlHandle(int number);
int ControlNumber(HWND control);   // -1 for an unknown handle
int ControlWindow(int number);     // the window number, -1 when none
void RemoveWindowControls(int window);

void SetControlText(int number, const std::wstring& text);
std::wstring ControlText(int number);
void ResizeControl(int number, int x, int y, int w, int h);
void FocusControl(int number);
void SetControlFont(int number, HFONT font);
// Width in pixels of the control's text in its font (DrawTextW with
// DT_CALCRECT | DT_NOPREFIX; the widest line).
int ControlTextWidth(int number);

int CheckState(int number);
void SetCheckState(int number, int state);

// Item images are drawn at the small-icon size; pass a bitmap or an icon.
void ComboAddItem(int number, const std::wstring& text, HBITMAP bitmap = nullptr, HICON icon = nullptr);
void ComboSetItemImage(int number, int index, HBITMAP bitmap, HICON icon);
void ComboSetItemText(int number, int index, const std::wstring& text);  // keeps image and selection
int ComboCount(int number);
std::wstring ComboItemText(int number, int index);
void ComboSelect(int number, int index);
int ComboSelected(int number);                 // -1 when none
std::wstring ComboSelectedText(int number);    // empty when none
// Empty text clears the selection; otherwise selects the first item equal
// ignoring case, and keeps the old selection when none is.
void ComboSelectText(int number, const std::wstring& text);

// A font by face, points at the display's DPI, weight and quality; null on
// failure. Fonts live until the platform ends.
HFONT MakeFont(const std::wstring& face, int points, int weight, int quality);
HFONT DefaultFont();

void ControlsStart();
void ControlsEnd();
