// Numbered tray icons in the notification area.
//
// The service keeps, for each icon number in use, the owner window, the
// shell identifier, the current image and the current tooltip. Shell
// identifiers come from one counter per process that starts at 1; a number
// keeps the identifier of its first add for the whole process, since
// Windows knows an icon by executable and identifier and files a new
// identifier as a new icon in the hidden overflow. Mouse actions raise
// TrayEvent(window number of the owner, icon number, type): 0 left button
// released, 1 right button released, 2 left double click, 3 right double
// click. When an owner window receives "TaskbarCreated" (a new taskbar, e.g.
// after the shell restarted), its icons are added again with their
// identifiers, images and tooltips.
//
// An add that the shell refuses (not ready at logon, or a time-out although
// it took the icon) keeps its record: images and tooltips set meanwhile go
// into the record only, and TrayRetryIcons and "TaskbarCreated" try it again
// until the shell accepts it.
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

// Non-zero on success; fails for a null owner or icon (the number is then
// not in use), or when the shell refuses the icon (the number stays in use
// and the add is tried again).
int TrayAddIcon(int number, HWND owner, HICON icon);
void TraySetIcon(int number, HICON icon);
void TraySetToolTip(int number, const std::wstring& text);
void TrayRemoveIcon(int number);
// Non-zero while the number is in use, from the service's own records,
// also while its add waits to be tried again.
int TrayHasIcon(int number);
// Tries every icon whose add failed again: NIM_MODIFY first, since the
// shell may hold it after all, then NIM_ADD.
void TrayRetryIcons();

// The record of an icon number; false when the number is not in use.
struct TrayIconRecord {
    HWND owner;
    UINT identifier;
    HICON icon;
    std::wstring toolTip;
    bool added;  // false while the shell has not accepted the icon
};
bool TrayIconInfo(int number, TrayIconRecord& record);
// The identifier the next add of a number never added before will receive.
UINT TrayNextIdentifier();

// Test seam: the function that every shell call goes through; nullptr
// restores Shell_NotifyIconW.
using TrayShellFunction = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
void SetTrayShellFunction(TrayShellFunction function);
