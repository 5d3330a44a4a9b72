#include "platform/tray_icons.h"

#include <algorithm>
#include <map>

#include "platform/events.h"
#include "platform/windows.h"

// The shell reads the structure's version from cbSize; the full size is
// the one whose every field this service may set.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW of the full x64 size");

namespace {

std::map<int, TrayIconRecord> icons;
// Kept after an icon is removed, so that its next add brings the same icon
// back.
std::map<int, UINT> identifiers;
UINT nextIdentifier = 1;
UINT taskbarCreatedMessage = 0;
TrayShellFunction shellFunction = nullptr;

BOOL CallShell(DWORD message, NOTIFYICONDATAW& data) {
    return shellFunction ? shellFunction(message, &data) : Shell_NotifyIconW(message, &data);
}

NOTIFYICONDATAW DataFor(HWND owner, UINT identifier) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = owner;
    data.uID = identifier;
    return data;
}

void CopyToolTip(NOTIFYICONDATAW& data, const std::wstring& text) {
    size_t length = std::min(text.size(), TrayToolTipLength);
    text.copy(data.szTip, length);
    data.szTip[length] = L'\0';
}

TrayIconRecord* Find(int number) {
    auto it = icons.find(number);
    return it == icons.end() ? nullptr : &it->second;
}

// Everything the record holds, as the shell needs it to show the icon.
NOTIFYICONDATAW FullData(const TrayIconRecord& record) {
    NOTIFYICONDATAW data = DataFor(record.owner, record.identifier);
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = TrayCallbackMessage;
    data.hIcon = record.icon;
    if (!record.toolTip.empty()) {
        data.uFlags |= NIF_TIP;
        CopyToolTip(data, record.toolTip);
    }
    return data;
}

// A refused add may still have reached the shell (Shell_NotifyIconW also
// fails on a time-out): modify first so that the icon is not added twice.
void TryAgain(TrayIconRecord& record) {
    NOTIFYICONDATAW data = FullData(record);
    record.added = CallShell(NIM_MODIFY, data) || CallShell(NIM_ADD, data);
}

// A restarted shell has lost every icon and brings none back by itself.
void AddAgain(HWND owner) {
    for (auto& [number, record] : icons) {
        if (record.owner != owner) continue;
        if (!record.added) {
            TryAgain(record);
            continue;
        }
        NOTIFYICONDATAW data = FullData(record);
        record.added = CallShell(NIM_ADD, data) != FALSE;
    }
}

int MouseType(UINT mouseMessage) {
    switch (mouseMessage) {
    case WM_LBUTTONUP: return 0;
    case WM_RBUTTONUP: return 1;
    case WM_LBUTTONDBLCLK: return 2;
    case WM_RBUTTONDBLCLK: return 3;
    default: return -1;
    }
}

bool WatchTrayMessages(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == TrayCallbackMessage) {
        // Without NIM_SETVERSION the shell puts the identifier in wParam and
        // the mouse message in lParam.
        int type = MouseType(static_cast<UINT>(lParam));
        for (auto& [number, record] : icons) {
            if (record.owner == hwnd && record.identifier == static_cast<UINT>(wParam)) {
                if (type >= 0) RaiseEvent(TrayEvent, WindowNumber(hwnd), number, type);
                break;
            }
        }
        result = 0;
        return true;
    }
    if (taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) AddAgain(hwnd);
    return false;
}

}  // namespace

void TrayStart() {
    taskbarCreatedMessage = RegisterWindowMessageW(L"TaskbarCreated");
    AddMessageWatcher(WatchTrayMessages);
}

void TrayEnd() {
    while (!icons.empty()) TrayRemoveIcon(icons.begin()->first);
}

int TrayAddIcon(int number, HWND owner, HICON icon) {
    if (!owner || !icon) return 0;
    // The program asks TrayHasIcon first; an icon left under the number
    // would otherwise stay in the tray with nobody to remove it.
    TrayRemoveIcon(number);
    auto kept = identifiers.find(number);
    UINT identifier = kept != identifiers.end() ? kept->second : nextIdentifier++;
    identifiers[number] = identifier;
    // Windows keeps "TaskbarCreated" from a program that runs as
    // administrator unless its window lets it through; without it such an
    // instance would lose its icons for good when the shell restarts.
    if (taskbarCreatedMessage != 0) ChangeWindowMessageFilterEx(owner, taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
    TrayIconRecord record = {owner, identifier, icon, std::wstring(), false};
    NOTIFYICONDATAW data = FullData(record);
    record.added = CallShell(NIM_ADD, data) != FALSE;
    icons[number] = record;
    return record.added ? 1 : 0;
}

void TraySetIcon(int number, HICON icon) {
    TrayIconRecord* record = Find(number);
    if (!record || !icon) return;
    record->icon = icon;
    // An icon still to be added takes the new image with it.
    if (!record->added) return;
    NOTIFYICONDATAW data = DataFor(record->owner, record->identifier);
    data.uFlags = NIF_ICON;
    data.hIcon = icon;
    CallShell(NIM_MODIFY, data);
}

void TraySetToolTip(int number, const std::wstring& text) {
    TrayIconRecord* record = Find(number);
    if (!record) return;
    record->toolTip = text.substr(0, TrayToolTipLength);
    if (!record->added) return;
    NOTIFYICONDATAW data = DataFor(record->owner, record->identifier);
    data.uFlags = NIF_TIP;
    CopyToolTip(data, record->toolTip);
    CallShell(NIM_MODIFY, data);
}

void TrayRemoveIcon(int number) {
    TrayIconRecord* record = Find(number);
    if (!record) return;
    // Also for an add that failed: the shell may have taken it after all.
    NOTIFYICONDATAW data = DataFor(record->owner, record->identifier);
    icons.erase(number);
    CallShell(NIM_DELETE, data);
}

int TrayHasIcon(int number) { return Find(number) ? 1 : 0; }

void TrayRetryIcons() {
    for (auto& [number, record] : icons)
        if (!record.added) TryAgain(record);
}

bool TrayIconInfo(int number, TrayIconRecord& record) {
    TrayIconRecord* found = Find(number);
    if (found) record = *found;
    return found != nullptr;
}

UINT TrayNextIdentifier() { return nextIdentifier; }

void SetTrayShellFunction(TrayShellFunction function) { shellFunction = function; }
