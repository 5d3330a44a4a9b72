// The version check against the home page, its messages and the three flows
// that run it (at start-up, once more after no connection, from the menu).
#pragma once
#include <cstddef>
#include <string>

// The version text that the last check downloaded (empty when nothing usable
// came); set by every check that reached the download.
extern std::wstring remoteVersion;

// -1 no home page, 0 no connection, 1 unusable answer, 2 newer, 3 not newer.
int CheckForNewVersion(const std::wstring& home);
std::wstring UpdateCheckMessage(int result);
void StartupUpdateCheck();
void RetryUpdateCheck();
void AboutWithUpdateCheck();

// The steps of the check that need no network. The version file's URL:
// home, "/" unless home ends in "/" or "\", then "vantrel.vsn".
std::wstring VersionFileUrl(const std::wstring& home);
// The version text of a body: empty for more than VersionBodyLimit bytes,
// else its bytes up to the first zero byte, decoded as UTF-8.
std::wstring VersionFromBody(const unsigned char* bytes, size_t size);
// 2 when `version` sorts after the program's own version, comparing UTF-16
// code units; else 3; 1 for the empty text.
int CompareWithOwnVersion(const std::wstring& version);
inline constexpr size_t VersionBodyLimit = 16;

// What a flow does after its check.
enum UpdateFlow { StartupFlow, RetryFlow, MenuFlow };
enum UpdateFlowAction { FlowDoesNothing, FlowOpensAboutWindow, FlowAddsRetryTimer };
UpdateFlowAction UpdateFlowActionFor(UpdateFlow flow, int result);
