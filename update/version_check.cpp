// Placeholder until this module lands.
#include "update/version_check.h"
std::wstring remoteVersion;
int CheckForNewVersion(const std::wstring& home) { return home.empty() ? -1 : 1; }
std::wstring UpdateCheckMessage(int) { return L""; }
void StartupUpdateCheck() {}
void RetryUpdateCheck() {}
void AboutWithUpdateCheck() {}
