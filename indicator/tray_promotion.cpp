// Placeholder until this module lands.
#include "indicator/tray_promotion.h"
std::wstring notifyIconKeyPath;
std::wstring FindNotifyIconKey(const std::wstring&) { return L""; }
void PromoteTrayIcons() {}
