// Numbered top-level windows, their keyboard shortcuts and their timers.
//
// Windows raise WindowActivatedEvent, WindowCloseEvent (the window stays
// open), TimerEvent, and forward control and menu notifications as
// ControlEvent and MenuEvent.
#pragma once
#include <windows.h>
#include <string>

// The window class of every numbered window.
inline constexpr const wchar_t* WindowClass = L"VantrelWindow";

enum WindowFlags : unsigned {
    WindowHidden = 1,          // created invisible
    WindowCentred = 2,         // centred on the primary screen
    WindowSystemMenu = 4,      // caption, system menu and close box, no sizing, no min/max
};

// Opens window `number` with an inner size in 96-DPI units; an open window
// of that number is closed first. Later controls are created in it.
bool OpenWindow(int number, const std::wstring& title, int innerWidth, int innerHeight, unsigned flags);
void CloseWindow(int number);
bool WindowExists(int number);
HWND WindowHandle(int number);
// The number of a program window, -1 for any other handle.
int WindowNumber(HWND window);
// The window that later controls go into.
int CurrentWindow();

void ShowWindowNormal(int number);   // SW_SHOWNORMAL, activated
void HideWindow(int number);         // SW_HIDE
bool WindowVisible(int number);      // IsWindowVisible
void SetWindowExtendedStyle(int number, LONG_PTR style);
void SetWindowInnerSize(int number, int innerWidth, int innerHeight);
void CentreWindow(int number);

// The control of a window that has the keyboard focus, -1 when none.
int FocusedControl(int window);

// A key without modifiers that raises MenuEvent(window, item) while the
// window is active.
void AddShortcut(int window, int virtualKey, int item);
// Handles a key message for the window's shortcuts and Tab/Shift+Tab;
// true when the message was used up.
bool TranslateWindowKeys(MSG& message);

void AddTimer(int window, int timer, int milliseconds);
void RemoveTimer(int window, int timer);

// Services that watch every message of the program's windows (the tray
// service watches for its callback and for "TaskbarCreated"). A watcher
// returns true when it handled the message.
using MessageWatcher = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT&);
void AddMessageWatcher(MessageWatcher watcher);

void WindowsStart();
void WindowsEnd();
