// Numbered pop-up menus. A chosen item reaches the owner window's queue as
// MenuEvent(window, item).
#pragma once
#include <windows.h>
#include <string>

bool CreateNumberedPopupMenu(int menu);
HMENU MenuHandle(int menu);
void MenuAppendItem(int menu, int item, const std::wstring& text);
void MenuAppendSeparator(int menu);
// Sets the text of the item found by its number; keeps its bitmaps.
void MenuSetItemText(int menu, int item, const std::wstring& text);
std::wstring MenuItemText(int menu, int item);
void MenusEnd();
