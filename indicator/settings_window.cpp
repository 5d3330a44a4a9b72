// Placeholder until this module lands.
#include "indicator/settings_window.h"
void CreateSettingsWindow() {}
void FillSettingsWindow() {}
void ShowSettingsWindow() {}
void HideSettingsWindow() {}
void KeepOneKeyMonitored(int) {}
void ApplySettingsWindow() {}
void RelabelTexts() {}
