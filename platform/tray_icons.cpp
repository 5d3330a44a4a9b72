// Placeholder until this module lands.
#include "platform/tray_icons.h"
void TrayStart() {}
void TrayEnd() {}
int TrayAddIcon(int, HWND, HICON) { return 0; }
void TraySetIcon(int, HICON) {}
void TraySetToolTip(int, const std::wstring&) {}
void TrayRemoveIcon(int) {}
int TrayHasIcon(int) { return 0; }
