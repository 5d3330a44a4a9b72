// The version check against the home page and its three flows.
#pragma once
#include <string>

extern std::wstring remoteVersion;

// -1 no home page, 0 no connection, 1 unusable answer, 2 newer, 3 not newer.
int CheckForNewVersion(const std::wstring& home);
std::wstring UpdateCheckMessage(int result);
void StartupUpdateCheck();
void RetryUpdateCheck();
void AboutWithUpdateCheck();
