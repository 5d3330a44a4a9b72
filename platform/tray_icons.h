// Numbered tray icons in the notification area.
#pragma once
#include <windows.h>
#include <string>

void TrayStart();
void TrayEnd();
int TrayAddIcon(int number, HWND owner, HICON icon);
void TraySetIcon(int number, HICON icon);
void TraySetToolTip(int number, const std::wstring& text);
void TrayRemoveIcon(int number);
int TrayHasIcon(int number);
