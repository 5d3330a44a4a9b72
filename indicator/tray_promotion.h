// "IsPromoted" of the program's entries in the shell's tray-icon settings.
#pragma once
#include <string>
#include <vector>

// The key under HKEY_CURRENT_USER that holds one sub-key per tray icon.
inline constexpr const wchar_t* NotifyIconSettingsKey = L"Control Panel\\NotifyIconSettings";

// The path of the program's first sub-key below HKEY_CURRENT_USER, found at
// start-up or by the one search after it; empty when there is none.
extern std::wstring notifyIconKeyPath;

// The sub-keys of NotifyIconSettingsKey whose REG_SZ "ExecutablePath"
// equals `executablePath` ignoring case, in the registry's order, as paths
// below HKEY_CURRENT_USER. A leading known-folder GUID in braces is
// resolved first; one that names no folder matches nothing.
std::vector<std::wstring> FindNotifyIconKeys(const std::wstring& executablePath);
// The first of them; empty when there is none.
std::wstring FindNotifyIconKey(const std::wstring& executablePath);
// Finds the program's own sub-keys and sets "IsPromoted" of each to the
// DWORD 1 unless it holds a non-zero DWORD already.
void PromoteTrayIcons();
// Once, on the first key poll: when start-up found no sub-key of the
// program, searches and promotes again, now that its icons are in the tray.
void RetryTrayPromotion();
