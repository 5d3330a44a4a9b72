// The two lock-key tray icons: theme icons, showing a key's state, and the
// callbacks of the key-change events.
#pragma once
#include <windows.h>

extern HICON iconNumOn;
extern HICON iconNumOff;
extern HICON iconCapsOn;
extern HICON iconCapsOff;

void LoadThemeIcons();
void ShowNumLockIcon();
void ShowCapsLockIcon();
int RefreshNumLockIcon();
int RefreshCapsLockIcon();
void ApplyIconSettings();
