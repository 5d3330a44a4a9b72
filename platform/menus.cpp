/*
 * Keeps pop-up menus in a map from menu number to handle; each call that takes a number looks the
 * handle up and does nothing, or returns empty, when the number has no menu. Items are found by
 * their command number, the item number given to MenuAppendItem.
 */
#include "platform/menus.h"

#include <map>

static std::map<int, HMENU> menus;

bool CreateNumberedPopupMenu(int menu) {
    // Re-creating a number destroys its old menu first; if the new one cannot be made, the stale
    // entry is removed so the number has no menu.
    if (menus.count(menu)) DestroyMenu(menus[menu]);
    HMENU handle = CreatePopupMenu();
    if (!handle) {
        menus.erase(menu);
        return false;
    }
    menus[menu] = handle;
    return true;
}

HMENU MenuHandle(int menu) {
    auto it = menus.find(menu);
    return it == menus.end() ? nullptr : it->second;
}

void MenuAppendItem(int menu, int item, const std::wstring& text) {
    if (HMENU handle = MenuHandle(menu)) AppendMenuW(handle, MF_STRING, static_cast<UINT_PTR>(item), text.c_str());
}

void MenuAppendSeparator(int menu) {
    if (HMENU handle = MenuHandle(menu)) AppendMenuW(handle, MF_SEPARATOR, 0, nullptr);
}

void MenuSetItemText(int menu, int item, const std::wstring& text) {
    HMENU handle = MenuHandle(menu);
    if (!handle) return;
    // Only the string: the item keeps its check-mark bitmaps.
    MENUITEMINFOW info = {sizeof(info)};
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    // FALSE: item is a command number, not a position.
    SetMenuItemInfoW(handle, static_cast<UINT>(item), FALSE, &info);
}

std::wstring MenuItemText(int menu, int item) {
    HMENU handle = MenuHandle(menu);
    if (!handle) return {};
    // Longer texts come back cut to 511 characters; a missing item gives the empty text.
    wchar_t buffer[512] = {};
    int n = GetMenuStringW(handle, static_cast<UINT>(item), buffer, 512, MF_BYCOMMAND);
    return std::wstring(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

void MenusEnd() {
    for (auto& [number, handle] : menus) DestroyMenu(handle);
    menus.clear();
}
