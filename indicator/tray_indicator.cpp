// Placeholder until this module lands.
#include "indicator/tray_indicator.h"
HICON iconNumOn = nullptr;
HICON iconNumOff = nullptr;
HICON iconCapsOn = nullptr;
HICON iconCapsOff = nullptr;
void LoadThemeIcons() {}
void ShowNumLockIcon() {}
void ShowCapsLockIcon() {}
int RefreshNumLockIcon() { return 0; }
int RefreshCapsLockIcon() { return 0; }
void ApplyIconSettings() {}
