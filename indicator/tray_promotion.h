// "IsPromoted" of the program's entry in the shell's tray-icon settings.
#pragma once
#include <string>

extern std::wstring notifyIconKeyPath;

std::wstring FindNotifyIconKey(const std::wstring& executablePath);
void PromoteTrayIcons();
