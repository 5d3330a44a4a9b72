// The settings window (window 0).
#pragma once

void CreateSettingsWindow();
void FillSettingsWindow();
void ShowSettingsWindow();
void HideSettingsWindow();
void KeepOneKeyMonitored(int clickedBox);
void ApplySettingsWindow();
void RelabelTexts();
