// Placeholder until this module lands.
#include "update/about_window.h"
int aboutLinkNumber = 0;
int OpenAboutWindow(const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&, const std::wstring&) { return 0; }
void CloseAboutWindow() {}
