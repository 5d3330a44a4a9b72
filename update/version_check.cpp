/*
 * Checks the home page for a newer version: a small version file is downloaded, decoded and
 * compared with the program's own version, and each flow turns the result into opening the About
 * window with a matching message, adding a retry timer, or nothing. The downloaded text stays in
 * remoteVersion, which UpdateCheckMessage reads, so a message must follow its check.
 */
#include "update/version_check.h"

#include <windows.h>

#include "indicator/event_loop.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/connectivity.h"
#include "platform/http_client.h"
#include "platform/windows.h"
#include "update/about_window.h"

std::wstring remoteVersion;

constexpr int ConnectTimeout = 5000;

std::wstring VersionFileUrl(const std::wstring& home) {
    std::wstring url = home;
    // Example: home "x" gives "x/vantrel.vsn", and so does "x/".
    if (url.empty() || (url.back() != L'/' && url.back() != L'\\')) url += L'/';
    return url + L"vantrel" + L".vsn";
}

std::wstring VersionFromBody(const unsigned char* bytes, size_t size) {
    if (!bytes || size > VersionBodyLimit) return {};
    size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    // An empty body, or one that starts with a zero byte, gives empty text, which the check counts
    // as an unusable answer (1).
    if (length == 0) return {};
    // No flags: invalid sequences become U+FFFD, a leading signature stays.
    const char* text = reinterpret_cast<const char*>(bytes);
    // The first call only measures the UTF-16 length; the second fills a buffer of that size.
    int n = MultiByteToWideChar(65001, 0, text, static_cast<int>(length), nullptr, 0);
    if (n <= 0) return {};
    std::wstring version(static_cast<size_t>(n), L'\0');
    n = MultiByteToWideChar(65001, 0, text, static_cast<int>(length), version.data(), n);
    version.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return version;
}

int CompareWithOwnVersion(const std::wstring& version) {
    if (version.empty()) return 1;
    const std::wstring own = ProgramVersion;
    for (size_t i = 0; i < version.size() && i < own.size(); ++i) {
        auto mine = static_cast<unsigned short>(own[i]), theirs = static_cast<unsigned short>(version[i]);
        // Example: own "1.2" against "1.3" gives 2 at the third unit; against "1.2.1" all shared
        // units match and the longer text gives 2; equal texts give 3.
        if (theirs != mine) return theirs > mine ? 2 : 3;
    }
    return version.size() > own.size() ? 2 : 3;
}

int CheckForNewVersion(const std::wstring& home) {
    if (home.empty()) return -1;
    if (!InternetConnected()) return 0;
    std::wstring url = VersionFileUrl(home);
    HttpSetConnectTimeout(ConnectTimeout);
    HttpMemory* body = HttpDownloadToMemory(url);
    // A failed download sets remoteVersion to empty, so no earlier version text reaches the
    // message.
    remoteVersion = body ? VersionFromBody(HttpMemoryData(body), HttpMemorySize(body)) : std::wstring();
    HttpFreeMemory(body);
    return CompareWithOwnVersion(remoteVersion);
}

std::wstring UpdateCheckMessage(int result) {
    switch (result) {
    case 0: return LangString(L"ErrInternet", L"Update");
    case 1: return LangString(L"ErrUpdate", L"Update");
    case 2: return LangString(L"NewVersion", L"Update") + remoteVersion + L".";
    case 3: return LangString(L"Current", L"Update");
    // -1 (no home page) gets no message, so the About window's message line stays empty.
    default: return {};
    }
}

UpdateFlowAction UpdateFlowActionFor(UpdateFlow flow, int result) {
    switch (flow) {
    case StartupFlow:
        // At start-up no connection schedules a retry, an unusable answer or a newer version opens
        // About, and no home page or an up-to-date version stays silent; the retry opens About for
        // everything but up to date, and the menu always opens it.
        if (result == 0) return FlowAddsRetryTimer;
        return result == 1 || result == 2 ? FlowOpensAboutWindow : FlowDoesNothing;
    case RetryFlow: return result == 3 ? FlowDoesNothing : FlowOpensAboutWindow;
    case MenuFlow: return FlowOpensAboutWindow;
    }
    return FlowDoesNothing;
}

static void ShowAboutWithResult(int result) {
    std::wstring message = UpdateCheckMessage(result);
    aboutLinkNumber = OpenAboutWindow(LangString(L"About", L"MenuSysTray"), LangString(L"Description", L"General"),
                                      LangString(L"Freeware", L"General"), currentSettings.home, message);
    // Only a window that opened keeps the tray menu closed. A failed open
    // has also closed the window that showed before, as its OK would have:
    // after the error box the menu is usable again.
    menuAllowed = WindowExists(AboutWindow) ? 0 : 1;
}

static void RunFlow(UpdateFlow flow) {
    int result = CheckForNewVersion(currentSettings.home);
    switch (UpdateFlowActionFor(flow, result)) {
    case FlowOpensAboutWindow: ShowAboutWithResult(result); break;
    case FlowAddsRetryTimer: AddTimer(SettingsWindow, UpdateRetryTimer, UpdateRetryInterval); break;
    case FlowDoesNothing: break;
    }
}

void StartupUpdateCheck() {
    if (currentSettings.update != 1) return;
    RunFlow(StartupFlow);
}

void RetryUpdateCheck() {
    // Also drops a further firing that is already queued: the repeat runs once.
    RemoveTimer(SettingsWindow, UpdateRetryTimer);
    RunFlow(RetryFlow);
}

void AboutWithUpdateCheck() { RunFlow(MenuFlow); }
