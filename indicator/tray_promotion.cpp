// The shell keeps one sub-key per tray icon under
// HKCU\Control Panel\NotifyIconSettings, naming the program in
// "ExecutablePath"; we set "IsPromoted" in each of ours once per start.
#include "indicator/tray_promotion.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"

std::wstring notifyIconKeyPath;

namespace {

// Set when the start-up search found no entry of the program.
bool searchAgain = false;

// Registry key names are at most 255 characters; with the zero, 256.
constexpr DWORD NameBufferLength = 256;
// An index that fails is passed over, but a key deleted while we read it
// fails for every index and never reports the end: give up after this many
// failures in a row.
constexpr int MaxFailuresInRow = 64;

HKEY OpenKey(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

// Windows 11 writes a known folder as its GUID in braces ahead of the rest
// of the path: "{6D809377-6AF0-444B-8957-A3773F02200E}\Vantrel\Vantrel.exe".
// False when the GUID names no folder here: such an entry matches nothing.
bool ResolveKnownFolder(std::wstring& path) {
    if (path.empty() || path.front() != L'{') return true;
    size_t close = path.find(L"}\\");
    if (close == std::wstring::npos) return true;
    std::wstring folder = KnownFolder(path.substr(0, close + 1));
    if (folder.empty()) return false;
    path = folder + path.substr(close + 1);
    return true;
}

// Sets "IsPromoted" of the entry to the DWORD 1 unless it holds a non-zero
// DWORD already.
void PromoteEntry(const std::wstring& path) {
    DWORD promoted = 0;
    bool promotedRead = false;
    if (HKEY key = OpenKey(TrimChar(path, L'\\'))) {
        DWORD type = 0;
        DWORD size = sizeof(promoted);
        promotedRead = RegQueryValueExW(key, L"IsPromoted", nullptr, &type, reinterpret_cast<BYTE*>(&promoted),
                                        &size) == ERROR_SUCCESS &&
                       type == REG_DWORD;
        RegCloseKey(key);
    }
    // Any non-zero DWORD is the shell's or the user's choice: keep it.
    if (promotedRead && promoted != 0) return;

    if (HKEY key = OpenKey(TrimChar(path, L' '))) {
        DWORD one = 1;
        RegSetValueExW(key, L"IsPromoted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        RegCloseKey(key);
    }
}

// Promotes every entry of the program and keeps the first one's path.
void PromoteEntries() {
    std::vector<std::wstring> entries = FindNotifyIconKeys(ProgramPath());
    notifyIconKeyPath = entries.empty() ? std::wstring() : entries.front();
    for (const std::wstring& entry : entries) PromoteEntry(entry);
}

}  // namespace

std::vector<std::wstring> FindNotifyIconKeys(const std::wstring& executablePath) {
    std::vector<std::wstring> result;
    HKEY root = OpenKey(NotifyIconSettingsKey);
    if (!root) return result;

    wchar_t buffer[NameBufferLength] = {};
    std::vector<std::wstring> names;
    int failuresInRow = 0;
    for (DWORD index = 0; failuresInRow < MaxFailuresInRow; ++index) {
        DWORD length = NameBufferLength;
        LONG status = RegEnumKeyExW(root, index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            ++failuresInRow;
            continue;
        }
        failuresInRow = 0;
        names.emplace_back(buffer, std::min(length, NameBufferLength));
    }
    RegCloseKey(root);

    std::wstring wanted = LowerCase(executablePath);
    for (const std::wstring& name : names) {
        std::wstring path = std::wstring(NotifyIconSettingsKey) + L"\\" + name;
        HKEY key = OpenKey(path);
        if (!key) continue;
        DWORD type = 0;
        DWORD size = sizeof(buffer);
        LONG status = RegQueryValueExW(key, L"ExecutablePath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        // Only the characters this value delivered: the buffer still holds
        // the end of a longer earlier text when the value has no zero.
        std::wstring value(buffer, std::min<DWORD>(size / sizeof(wchar_t), NameBufferLength));
        value = value.substr(0, value.find(L'\0'));
        if (ResolveKnownFolder(value) && LowerCase(value) == wanted) result.push_back(path);
    }
    return result;
}

std::wstring FindNotifyIconKey(const std::wstring& executablePath) {
    std::vector<std::wstring> entries = FindNotifyIconKeys(executablePath);
    return entries.empty() ? std::wstring() : entries.front();
}

void PromoteTrayIcons() {
    PromoteEntries();
    // On a first start the shell has no entry yet: it makes them when the
    // icons are first added, which comes after this.
    searchAgain = notifyIconKeyPath.empty();
}

void RetryTrayPromotion() {
    if (!searchAgain) return;
    searchAgain = false;
    PromoteEntries();
}
