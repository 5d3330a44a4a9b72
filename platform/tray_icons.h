// Numbered tray icons in the notification area.
//
// The service keeps, for each icon number in use, the owner window, the
// shell identifier, the current image and the current tooltip. Shell
// identifiers come from one counter per process that starts at 1 and moves
// on after every successful add. Mouse actions raise TrayEvent(window number
// of the owner, icon number, type): 0 left button released, 1 right button
// released, 2 left double click, 3 right double click. When an owner window
// receives "TaskbarCreated" (a new taskbar, e.g. after the shell restarted),
// its icons are added again with their identifiers, images and tooltips.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>

// The callback message through which the shell reports mouse actions.
inline constexpr UINT TrayCallbackMessage = WM_APP + 0x200;
// Tooltips are cut to this many UTF-16 code units.
inline constexpr size_t TrayToolTipLength = 127;

// Registers "TaskbarCreated" and watches the program's windows.
void TrayStart();
// Removes every icon still in use.
void TrayEnd();

// Non-zero on success; fails for a null owner or icon, or when the shell
// refuses the icon (the number is then not in use).
int TrayAddIcon(int number, HWND owner, HICON icon);
void TraySetIcon(int number, HICON icon);
void TraySetToolTip(int number, const std::wstring& text);
void TrayRemoveIcon(int number);
// Non-zero while the number is in use, from the service's own records.
int TrayHasIcon(int number);

// The record of an icon number; false when the number is not in use.
struct TrayIconRecord {
    HWND owner;
    UINT identifier;
    HICON icon;
    std::wstring toolTip;
};
bool TrayIconInfo(int number, TrayIconRecord& record);
// The identifier the next successful add will receive.
UINT TrayNextIdentifier();

// Test seam: the function that every shell call goes through; nullptr
// restores Shell_NotifyIconW.
using TrayShellFunction = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
void SetTrayShellFunction(TrayShellFunction function);
