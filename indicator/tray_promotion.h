// "IsPromoted" of the program's entry in the shell's tray-icon settings.
#pragma once
#include <string>

// The key under HKEY_CURRENT_USER that holds one sub-key per tray program.
inline constexpr const wchar_t* NotifyIconSettingsKey = L"Control Panel\\NotifyIconSettings";

// The path of the program's sub-key below HKEY_CURRENT_USER, found at
// start-up; empty when there is none.
extern std::wstring notifyIconKeyPath;

// The first sub-key of NotifyIconSettingsKey whose REG_SZ "ExecutablePath"
// equals `executablePath` ignoring case, as a path below HKEY_CURRENT_USER;
// empty when there is none.
std::wstring FindNotifyIconKey(const std::wstring& executablePath);
// Finds the program's own sub-key and sets its "IsPromoted" to the DWORD 1
// unless it holds a non-zero DWORD already.
void PromoteTrayIcons();
