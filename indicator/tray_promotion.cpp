// The shell keeps one sub-key per tray program under
// HKCU\Control Panel\NotifyIconSettings, naming the program in
// "ExecutablePath"; we set "IsPromoted" in ours once per start.
#include "indicator/tray_promotion.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/text.h"

std::wstring notifyIconKeyPath;

namespace {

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

}  // namespace

std::wstring FindNotifyIconKey(const std::wstring& executablePath) {
    std::wstring result;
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
        if (LowerCase(value) == wanted) {
            result = path;
            break;
        }
    }
    return result;
}

void PromoteTrayIcons() {
    notifyIconKeyPath = FindNotifyIconKey(ProgramPath());
    if (notifyIconKeyPath.empty()) return;

    DWORD promoted = 0;
    bool promotedRead = false;
    if (HKEY key = OpenKey(TrimChar(notifyIconKeyPath, L'\\'))) {
        DWORD type = 0;
        DWORD size = sizeof(promoted);
        promotedRead = RegQueryValueExW(key, L"IsPromoted", nullptr, &type, reinterpret_cast<BYTE*>(&promoted),
                                        &size) == ERROR_SUCCESS &&
                       type == REG_DWORD;
        RegCloseKey(key);
    }
    // Any non-zero DWORD is the shell's or the user's choice: keep it.
    if (promotedRead && promoted != 0) return;

    if (HKEY key = OpenKey(TrimChar(notifyIconKeyPath, L' '))) {
        DWORD one = 1;
        RegSetValueExW(key, L"IsPromoted", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
        RegCloseKey(key);
    }
}
