// The settings window (window 0): its controls, the language and theme
// lists, filling them from the settings, showing, hiding and the OK step.
#pragma once
#include <string>

void CreateSettingsWindow();
void FillSettingsWindow();
void ShowSettingsWindow();
void HideSettingsWindow();
void KeepOneKeyMonitored(int clickedBox);
void ApplySettingsWindow();
void RelabelTexts();

// The language name that a file name in "lang\" stands for: the name cut
// before its last dot, or whole when there is nothing to cut.
std::wstring LanguageNameOfFile(const std::wstring& fileName);
// Appends an item to LanguageCombo for each "*.lng" entry of `folder` (a
// path ending in a backslash), in listing order, with its flag image
// "<name>.png" from the same folder when that loads.
void FillLanguageList(const std::wstring& folder);
