// The version check: the version file's URL, reading its body, the
// comparison with "1.02", the messages, and the three flows with what each
// does for every result, against a loopback server.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <string>
#include <vector>

#include "indicator/event_loop.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/connectivity.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/hyperlink.h"
#include "platform/menus.h"
#include "platform/system_libraries.h"
#include "platform/windows.h"
#include "update/about_window.h"
#include "update/version_check.h"
#include "test_support.h"

namespace {

// Tests the version check from its pure pieces up to the three flows. Requests go to loopback HTTP
// servers that Serve starts and TearDown stops, and the connectivity test is replaced by hooks
// that count their calls. The fixture restores remoteVersion, the About window, aboutLinkNumber,
// menuAllowed and the language table after each test. The results seen are -1 for no home page, 0
// for no connection and 1 for an unusable answer. A result of 2 means the remote text sorts after
// the own version by character codes, and 3 means it does not. Two last tests rerun the program as
// a child process to see where its networking libraries load.
int connectivityTests = 0;
// Each hook counts its call and then returns 1 or 0 through the comma operator, so tests can tell
// whether the connectivity test ran and how often.
int Connected() { return ++connectivityTests, 1; }
int NotConnected() { return ++connectivityTests, 0; }

// Passes the bytes and their length, so embedded zero bytes reach VersionFromBody.
std::wstring Body(const std::string& bytes) {
    return VersionFromBody(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

class VersionCheck : public testing::Test {
protected:
    void SetUp() override {
        // remoteVersion is global; saving it keeps the values the cases set from reaching other
        // tests.
        savedRemoteVersion = remoteVersion;
        LoadBuiltInTexts();
        connectivityTests = 0;
        // Every test starts connected unless it installs NotConnected itself.
        SetConnectivityTestHook(Connected);
        DrainEvents();
    }
    void TearDown() override {
        // Stops every server Serve started during the test.
        for (int port : ports) StopLoopbackServer(port);
        SetConnectivityTestHook(nullptr);
        CloseWindow(AboutWindow);
        CloseWindow(SettingsWindow);
        remoteVersion = savedRemoteVersion;
        // Cleared together with menuAllowed, which the About flow sets to 0 while its window
        // shows.
        aboutLinkNumber = 0;
        menuAllowed = 1;
        ClearLanguageTable();
        DrainEvents();
    }
    // A server that answers every request with `reply`; its home page URL.
    std::wstring Serve(const std::string& reply, const std::string& home = "/") {
        return Serve(Reply(reply), home);
    }
    std::wstring Serve(LoopbackAnswer answer, const std::string& home = "/") {
        // The port is kept for LastPort and for TearDown.
        int port = StartLoopbackServer(std::move(answer));
        ports.push_back(port);
        return LoopbackUrl(port, home);
    }
    int LastPort() const { return ports.back(); }
    // A stand-in settings window: it owns the retry timer.
    void OpenSettingsStandIn() { ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden)); }
    // The message line: created right after the link.
    std::wstring MessageLine() const { return ControlText(aboutLinkNumber + 1); }

    // A member, so it lives from before SetUp until after TearDown while tests change
    // currentSettings freely.
    SettingsKeeper keptSettings;
    std::wstring savedRemoteVersion;
    std::vector<int> ports;
};

}  // namespace

TEST(VersionFile, UrlAddsASlashUnlessTheHomePageEndsInOne) {
    struct Case {
        const wchar_t* home;
        const wchar_t* url;
    } cases[] = {
        {L"https://example.org/vantrel/", L"https://example.org/vantrel/vantrel.vsn"},
        {L"https://example.org/vantrel", L"https://example.org/vantrel/vantrel.vsn"},
        {L"https://example.org", L"https://example.org/vantrel.vsn"},
        {L"http://example.org/files\\", L"http://example.org/files\\vantrel.vsn"},
        {L"http://example.org/a b?x=1", L"http://example.org/a b?x=1/vantrel.vsn"},
        {L"http://b\u00FCro.test/", L"http://b\u00FCro.test/vantrel.vsn"},
    };
    // The file name follows one slash, added only when the home page does not already end in '/'.
    // A trailing backslash also counts as an ending, and nothing else in the URL is treated
    // specially.
    for (const Case& c : cases) EXPECT_EQ(VersionFileUrl(c.home), c.url) << c.home;
}

TEST(VersionFile, BodyIsReadAsUtf8UpToItsFirstZeroByteWhenSixteenBytesOrLess) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring version;
    } cases[] = {
        {"empty", "", L""},
        {"one byte", "2", L"2"},
        {"16 bytes", "1.02.03.04.05.06", L"1.02.03.04.05.06"},
        {"17 bytes", "1.02.03.04.05.067", L""},
        {"zero byte inside", std::string("1.03\0garbage....", 16), L"1.03"},
        {"zero byte inside 17 bytes", std::string("1.03\0garbage.....", 17), L""},
        {"zero byte first", std::string("\0" "1.03", 5), L""},
        {"UTF-8 signature kept", "\xEF\xBB\xBF" "1.01", L"\uFEFF1.01"},
        {"trailing line feed kept", "1.02\n", L"1.02\n"},
        {"CR LF and blanks kept", " 1.02 \r\n", L" 1.02 \r\n"},
        {"non-ASCII", "1.02-\xC3\xA4", L"1.02-\u00E4"},
        {"invalid UTF-8", "1.0\xFF", L"1.0\uFFFD"},
    };
    // A body over 16 bytes is rejected whole, even when a zero byte falls within its first 16.
    // Otherwise the text up to the first zero is decoded as UTF-8, keeping the signature, blanks
    // and line ends; invalid bytes become U+FFFD.
    for (const Case& c : cases) EXPECT_EQ(Body(c.bytes), c.version) << c.name;
    // A null pointer with length zero is accepted and gives empty text.
    EXPECT_EQ(VersionFromBody(nullptr, 0), L"");
}

TEST(VersionFile, ComparisonWithTheOwnVersionGoesByCharacterCodes) {
    struct Case {
        const wchar_t* version;
        int result;
    } cases[] = {
        {L"1.03", 2},  {L"1.1", 2},   {L"1.10", 2},  {L"2.0", 2},  {L"10", 2},    {L"1.02a", 2},
        {L"1.02\n", 2}, {L"\uFEFF1.0", 2}, {L"\uFFFD", 2}, {L"1.02", 3}, {L"1.0", 3}, {L"1.01", 3},
        {L"0.99", 3},  {L"01.05", 3}, {L" 1.05", 3}, {L"1", 3},    {L"", 1},
    };
    // The comparison uses character codes, not numbers. So 1.03, 1.1, 2.0, 10 and any text
    // continuing 1.02 give 2, as does U+FEFF before 1.0, whose code exceeds '1'. The text 1.02
    // itself, 0.99, 01.05, a leading blank and the prefix 1 give 3. Empty text gives 1.
    for (const Case& c : cases) EXPECT_EQ(CompareWithOwnVersion(c.version), c.result) << c.version;
}

TEST_F(VersionCheck, MessagesComeFromTheLanguageTableWithAFixedFullStop) {
    // The trailing line feed shows that the remote text is inserted as it is, before the fixed
    // full stop.
    remoteVersion = L"1.02\n";
    struct Case {
        int result;
        std::wstring message;
    } cases[] = {
        {-1, L""},
        {0, L"No internet connection."},
        {1, L"Error reading version information."},
        {2, L"There is the new version 1.02\n."},
        {3, L"This is the latest version of the program."},
        {4, L""},
        {-2, L""},
    };
    // Results outside 0 to 3 give empty text.
    for (const Case& c : cases) EXPECT_EQ(UpdateCheckMessage(c.result), c.message) << c.result;

    // In group Update, the NewVersion text is followed directly by the version and the full stop,
    // while Current replaces the whole message. A message with no entry in the group yields
    // StringNotFound.
    AddLanguageGroup(L"Update");
    StoreLangString(L"NewVersion", L"Neue Version:");
    StoreLangString(L"Current", L"Aktuell");
    remoteVersion = L"2.0";
    EXPECT_EQ(UpdateCheckMessage(2), L"Neue Version:2.0.");
    EXPECT_EQ(UpdateCheckMessage(3), L"Aktuell");
    EXPECT_EQ(UpdateCheckMessage(0), StringNotFound);
}

TEST(UpdateFlows, EachFlowDecidesFromTheResult) {
    const UpdateFlowAction N = FlowDoesNothing, A = FlowOpensAboutWindow, T = FlowAddsRetryTimer;
    struct Row {
        UpdateFlow flow;
        UpdateFlowAction actions[5];  // results -1, 0, 1, 2, 3
    } rows[] = {
        {StartupFlow, {N, T, A, A, N}},
        {RetryFlow, {A, A, A, A, N}},
        {MenuFlow, {A, A, A, A, A}},
    };
    // result + 1 maps results -1 to 3 onto columns 0 to 4. Only the start-up flow adds the retry
    // timer, and only for no connection. The retry flow is silent for 3 alone, and the menu flow
    // always opens the About window.
    for (const Row& row : rows)
        for (int result = -1; result <= 3; ++result)
            EXPECT_EQ(UpdateFlowActionFor(row.flow, result), row.actions[result + 1])
                << "flow " << row.flow << ", result " << result;
}

TEST_F(VersionCheck, NoHomePageMeansNoCheckAtAll) {
    remoteVersion = L"kept";
    // An empty home page gives -1 before any connectivity test and leaves remoteVersion as it was.
    EXPECT_EQ(CheckForNewVersion(L""), -1);
    EXPECT_EQ(connectivityTests, 0);
    EXPECT_EQ(remoteVersion, L"kept");
}

TEST_F(VersionCheck, NoConnectionMeansNoRequest) {
    std::wstring home = Serve(HttpReply("200 OK", "1.03", ""));
    SetConnectivityTestHook(NotConnected);
    remoteVersion = L"kept";
    EXPECT_EQ(CheckForNewVersion(home), 0);
    EXPECT_EQ(connectivityTests, 1);
    // The server was never reached: without a connection the check stops after its one
    // connectivity test.
    EXPECT_EQ(LoopbackConnections(LastPort()), 0);
    EXPECT_EQ(remoteVersion, L"kept");
}

TEST_F(VersionCheck, AnswersOfTheServerGiveTheirResults) {
    // A gzip stream is at least 18 bytes, so this case passes only if the 16-byte limit applies to
    // the decoded body.
    const std::string gzipped = Gzip("1.03");
    struct Case {
        const char* name;
        std::string reply;
        int result;
        std::wstring version;
    } cases[] = {
        {"the current version", HttpReply("200 OK", "1.02", ""), 3, L"1.02"},
        {"a newer version", HttpReply("200 OK", "1.03", ""), 2, L"1.03"},
        {"an older version", HttpReply("200 OK", "1.01", ""), 3, L"1.01"},
        {"gzip", HttpReply("200 OK", gzipped, "Content-Encoding: gzip\r\n"), 2, L"1.03"},
        {"16 bytes with a zero byte", HttpReply("200 OK", std::string("1.03\0abcdefghijk", 16), ""), 2, L"1.03"},
        {"17 bytes", HttpReply("200 OK", "1.02" + std::string(13, ' '), ""), 1, L""},
        {"empty", HttpReply("200 OK", "", ""), 1, L""},
        {"zero byte first", HttpReply("200 OK", std::string("\0" "1.03", 5), ""), 1, L""},
        {"signature", HttpReply("200 OK", "\xEF\xBB\xBF" "1.02", ""), 2, L"\uFEFF1.02"},
        {"line feed", HttpReply("200 OK", "1.02\n", ""), 2, L"1.02\n"},
        {"no answer", "", 1, L""},
    };
    for (const Case& c : cases) {
        std::wstring home = Serve(c.reply);
        // Set stale first, so each case shows remoteVersion is overwritten, with the decoded text
        // or with empty text for an unusable answer.
        remoteVersion = L"stale";
        EXPECT_EQ(CheckForNewVersion(home), c.result) << c.name;
        EXPECT_EQ(remoteVersion, c.version) << c.name;
    }
}

TEST_F(VersionCheck, AnAnswerThatIsNoSuccessIsAFailedDownload) {
    // A home page without the version file answers 404 with a short page of
    // its own; that text is no version.
    auto redirectTo = [](std::string final) {
        // The first request gets a redirect to /moved/vantrel.vsn; any other request, the
        // redirected one, gets final.
        return [final](SOCKET client, const std::string& request) {
            if (request.rfind("GET /vantrel.vsn ", 0) == 0)
                SendAll(client, HttpReply("302 Found", "", "Location: /moved/vantrel.vsn\r\n"));
            else
                SendAll(client, final);
        };
    };
    struct Case {
        const char* name;
        LoopbackAnswer answer;
        int result;
        std::wstring version;
    } cases[] = {
        {"404 whose body is a version", Reply(HttpReply("404 Not Found", "1.10", "")), 1, L""},
        {"404 page", Reply(HttpReply("404 Not Found", "Not Found", "")), 1, L""},
        {"500", Reply(HttpReply("500 Internal Server Error", "1.03", "")), 1, L""},
        {"a redirect to a 404", redirectTo(HttpReply("404 Not Found", "1.10", "")), 1, L""},
        {"a 200 after a redirect", redirectTo(HttpReply("200 OK", "1.10", "")), 2, L"1.10"},
    };
    for (const Case& c : cases) {
        std::wstring home = Serve(c.answer);
        remoteVersion = L"stale";
        EXPECT_EQ(CheckForNewVersion(home), c.result) << c.name;
        EXPECT_EQ(remoteVersion, c.version) << c.name;
    }
}

TEST_F(VersionCheck, RedirectsEndlessAndSlowAnswers) {
    // The check must follow the redirect to the moved file and read its body there.
    std::wstring redirecting = Serve([](SOCKET client, const std::string& request) {
        if (request.rfind("GET /vantrel.vsn ", 0) == 0)
            SendAll(client, HttpReply("302 Found", "", "Location: /moved/vantrel.vsn\r\n"));
        else
            SendAll(client, HttpReply("200 OK", "1.05", ""));
    });
    EXPECT_EQ(CheckForNewVersion(redirecting), 2);
    EXPECT_EQ(remoteVersion, L"1.05");

    // Captured by reference because the port is known only after Serve returns; the answer polls
    // LoopbackStopping with it.
    int endlessPort = 0;
    std::wstring endless = Serve([&endlessPort](SOCKET client, const std::string&) {
        SendAll(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Up to 30000 chunks of 9 bytes on the wire, each carrying four body bytes. The loop ends
        // early when the server is stopping or the client has closed.
        for (int i = 0; i < 30000 && !LoopbackStopping(endlessPort); ++i)
            if (send(client, "4\r\n1.03\r\n", 9, 0) <= 0) break;
    });
    endlessPort = LastPort();
    auto start = std::chrono::steady_clock::now();
    // The check must give up with 1 within five seconds rather than read the whole stream.
    EXPECT_EQ(CheckForNewVersion(endless), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    StopLoopbackServer(endlessPort);  // its answer refers to this test's locals

    std::wstring slow = Serve([](SOCKET client, const std::string&) {
        // An answer delayed by 1.5 seconds must still be waited for and read.
        Sleep(1500);
        SendAll(client, HttpReply("200 OK", "1.04", ""));
    });
    EXPECT_EQ(CheckForNewVersion(slow), 2);
    EXPECT_EQ(remoteVersion, L"1.04");

    // A server started and stopped at once leaves a port that refuses connections; the failure
    // gives 1 and empties remoteVersion.
    int refusedPort = StartLoopbackServer(Reply(""));
    StopLoopbackServer(refusedPort);
    remoteVersion = L"stale";
    EXPECT_EQ(CheckForNewVersion(LoopbackUrl(refusedPort, "/")), 1);
    EXPECT_EQ(remoteVersion, L"");
}

TEST_F(VersionCheck, RequestsTheVersionFileBesideTheHomePage) {
    struct Case {
        const char* home;
        const char* requestLine;
    } cases[] = {
        {"", "GET /vantrel.vsn HTTP/1.1"},
        {"/", "GET /vantrel.vsn HTTP/1.1"},
        {"/download", "GET /download/vantrel.vsn HTTP/1.1"},
        {"/download/", "GET /download/vantrel.vsn HTTP/1.1"},
    };
    for (const Case& c : cases) {
        std::wstring home = Serve(HttpReply("200 OK", "1.02", ""), c.home);
        // Both an empty path and / ask for /vantrel.vsn; a path without a trailing slash gets one
        // before the file name.
        EXPECT_EQ(CheckForNewVersion(home), 3) << c.home;
        // The last request must begin with exactly this request line and its CRLF.
        EXPECT_EQ(LoopbackLastRequest(LastPort()).rfind(std::string(c.requestLine) + "\r\n", 0), 0u)
            << c.home << ": " << LoopbackLastRequest(LastPort());
    }
}

TEST_F(VersionCheck, AboutFromTheMenuAlwaysOpensTheWindowWithTheMessage) {
    struct Case {
        const char* name;
        std::string reply;
        bool connected;
        std::wstring message;
    } cases[] = {
        {"newer", HttpReply("200 OK", "1.03", ""), true, L"\u23F5There is the new version 1.03."},
        {"current", HttpReply("200 OK", "1.02", ""), true, L"\u23F5This is the latest version of the program."},
        {"unusable", HttpReply("200 OK", "", ""), true, L"\u23F5Error reading version information."},
        {"no connection", HttpReply("200 OK", "1.03", ""), false, L"\u23F5No internet connection."},
    };
    for (const Case& c : cases) {
        // A fresh server, menuAllowed and aboutLinkNumber per case, so the values checked come
        // from this call alone.
        currentSettings.home = Serve(c.reply);
        SetConnectivityTestHook(c.connected ? Connected : NotConnected);
        menuAllowed = 1;
        aboutLinkNumber = 0;
        AboutWithUpdateCheck();
        ASSERT_TRUE(WindowVisible(AboutWindow)) << c.name;
        // menuAllowed drops to 0 while the About window shows.
        EXPECT_EQ(menuAllowed, 0) << c.name;
        ASSERT_NE(aboutLinkNumber, 0) << c.name;
        EXPECT_EQ(ControlWindow(aboutLinkNumber), AboutWindow) << c.name;
        EXPECT_EQ(ControlText(aboutLinkNumber), currentSettings.home) << c.name;
        // The message line is the control after the link and begins with U+23F5.
        EXPECT_EQ(MessageLine(), c.message) << c.name;
        wchar_t caption[64] = {};
        GetWindowTextW(WindowHandle(AboutWindow), caption, 64);
        EXPECT_STREQ(caption, L"About ...");
    }
}

TEST_F(VersionCheck, AboutWithoutAHomePageOpensAtOnceWithAnEmptyMessage) {
    currentSettings.home = L"";
    AboutWithUpdateCheck();
    ASSERT_TRUE(WindowVisible(AboutWindow));
    // Without a home page the window opens with no connectivity test, and both the message and the
    // link text are empty.
    EXPECT_EQ(connectivityTests, 0);
    EXPECT_EQ(MessageLine(), L"");
    EXPECT_EQ(ControlText(aboutLinkNumber), L"");
}

TEST_F(VersionCheck, AnAboutWindowThatCannotOpenLeavesTheTrayMenuUsable) {
    MessageBoxRecorder recorder;
    currentSettings.home = Serve(HttpReply("200 OK", "1.03", ""));
    struct Case {
        const char* name;
        bool aboutShowsBefore;
    } cases[] = {{"no About window before", false}, {"replacing the one that shows", true}};
    for (const Case& c : cases) {
        // Each case starts with no About window, then opens one when the case needs a window to
        // replace.
        CloseAboutWindow();
        if (c.aboutShowsBefore) {
            AboutWithUpdateCheck();
            ASSERT_TRUE(WindowExists(AboutWindow)) << c.name;
            ASSERT_EQ(menuAllowed, 0) << c.name;
        }
        recordedBoxes.clear();
        {
            // While the blocker lives, creating the window fails. The failed open must show
            // exactly one error box, clear aboutLinkNumber and give the tray menu back, also when
            // it replaced a window that showed.
            WindowCreationBlocker blocker(L"VantrelWindow");
            AboutWithUpdateCheck();
        }
        EXPECT_FALSE(WindowExists(AboutWindow)) << c.name;
        EXPECT_EQ(recordedBoxes.size(), 1u) << c.name << ": the error box";
        EXPECT_EQ(aboutLinkNumber, 0) << c.name;
        EXPECT_EQ(menuAllowed, 1) << c.name;
    }
}

TEST_F(VersionCheck, AnotherCheckReplacesTheOpenAboutWindow) {
    currentSettings.home = Serve(HttpReply("200 OK", "1.03", ""));
    AboutWithUpdateCheck();
    HWND first = WindowHandle(AboutWindow);
    int firstLink = aboutLinkNumber;
    // The second call destroys the first window and its link control and creates new ones with
    // another number.
    AboutWithUpdateCheck();
    EXPECT_FALSE(IsWindow(first));
    EXPECT_TRUE(WindowVisible(AboutWindow));
    EXPECT_NE(aboutLinkNumber, firstLink);
    EXPECT_FALSE(ControlExists(firstLink));
    EXPECT_EQ(ControlWindow(aboutLinkNumber), AboutWindow);
}

TEST_F(VersionCheck, StartupCheckSpeaksOnlyWhenThereIsSomethingToReport) {
    OpenSettingsStandIn();
    struct Case {
        const char* name;
        int update;
        std::string reply;
        bool opens;
        int requests;
    } cases[] = {
        {"newer", 1, HttpReply("200 OK", "1.03", ""), true, 1},
        {"unusable", 1, HttpReply("200 OK", "not a version file", ""), true, 1},
        {"current", 1, HttpReply("200 OK", "1.02", ""), false, 1},
        {"older", 1, HttpReply("200 OK", "1.00", ""), false, 1},
        {"check at start-up off", 0, HttpReply("200 OK", "1.03", ""), false, 0},
    };
    for (const Case& c : cases) {
        CloseWindow(AboutWindow);
        menuAllowed = 1;
        currentSettings.home = Serve(c.reply);
        // update switches the start-up check; 0 makes no request at all.
        currentSettings.update = static_cast<int8_t>(c.update);
        StartupUpdateCheck();
        // Only results 1 and 2 open the About window and take the menu; 3 keeps both silent.
        EXPECT_EQ(WindowExists(AboutWindow), c.opens) << c.name;
        EXPECT_EQ(menuAllowed, c.opens ? 0 : 1) << c.name;
        EXPECT_EQ(LoopbackConnections(LastPort()), c.requests) << c.name;
    }
}

TEST_F(VersionCheck, RetryRemovesItsTimerFirstAndStaysSilentOnlyForNoLaterVersion) {
    OpenSettingsStandIn();
    struct Case {
        const char* name;
        std::string reply;
        bool connected;
        std::wstring message;  // empty: no window
    } cases[] = {
        {"current", HttpReply("200 OK", "1.02", ""), true, L""},
        {"newer", HttpReply("200 OK", "1.03", ""), true, L"\u23F5There is the new version 1.03."},
        {"still no connection", "", false, L"\u23F5No internet connection."},
    };
    for (const Case& c : cases) {
        CloseWindow(AboutWindow);
        currentSettings.home = Serve(c.reply);
        currentSettings.update = 1;
        SetConnectivityTestHook(c.connected ? Connected : NotConnected);
        // A running timer and a firing already queued both go.
        DrainEvents();
        // Sleeping 30 ms lets the 1 ms timer come due, and RaiseEvent queues one more firing. A
        // retry that left either would leave a timer event in the poll below.
        AddTimer(SettingsWindow, UpdateRetryTimer, 1);
        Sleep(30);
        RaiseEvent(TimerEvent, SettingsWindow, UpdateRetryTimer, 0);
        RetryUpdateCheck();
        EXPECT_EQ(WindowExists(AboutWindow), !c.message.empty()) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(MessageLine(), c.message) << c.name;
        }
        // Polling drains every remaining event; none of them may be the retry timer.
        int retryEvents = 0;
        for (int kind; (kind = PollEvent()) != 0;)
            if (kind == TimerEvent && EventObject() == UpdateRetryTimer) ++retryEvents;
        EXPECT_EQ(retryEvents, 0) << c.name;
    }
}

TEST_F(VersionCheck, StartupWithoutAConnectionRetriesOnceTenSecondsLater) {
    OpenSettingsStandIn();
    // No request goes to this address, as the hook reports no connection.
    currentSettings.home = L"http://127.0.0.1:9/";
    currentSettings.update = 1;
    SetConnectivityTestHook(NotConnected);
    auto start = std::chrono::steady_clock::now();
    StartupUpdateCheck();
    EXPECT_FALSE(WindowExists(AboutWindow));
    EXPECT_EQ(connectivityTests, 1);

    // The event loop's dispatch, until the retry has run or time is up.
    UINT_PTR guard = SetTimer(nullptr, 0, 15000, nullptr);
    int retries = 0;
    double firedAfter = 0;
    while (!WindowExists(AboutWindow) && std::chrono::steady_clock::now() - start < std::chrono::seconds(14)) {
        int kind = WaitEvent();
        // Counts firings of the retry timer and keeps the time of the last one.
        if (kind == TimerEvent && EventWindow() == SettingsWindow && EventObject() == UpdateRetryTimer) {
            ++retries;
            firedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // Dispatching runs the retry, whose About window ends the loop.
        if (kind > 0) DispatchEvent(kind);
    }
    KillTimer(nullptr, guard);
    EXPECT_EQ(retries, 1);
    // The one retry must come about ten seconds after the start, between 9.5 and 12 seconds.
    EXPECT_GT(firedAfter, 9.5);
    EXPECT_LT(firedAfter, 12.0);
    // Two connectivity tests: the start-up check and its single retry.
    EXPECT_EQ(connectivityTests, 2);
    ASSERT_TRUE(WindowExists(AboutWindow));
    EXPECT_EQ(MessageLine(), L"\u23F5No internet connection.");
    EXPECT_EQ(menuAllowed, 0);
}

TEST_F(VersionCheck, AMissingSystemLibraryIsAFailedCheckAndTheTrayMenuStillOpens) {
    currentSettings.home = Serve(HttpReply("200 OK", "1.03", ""));
    OpenSettingsStandIn();
    // Created so that each case can check that a right-click still opens the menu.
    CreateTrayMenu();
    // Without the connectivity test's library there is no answer to whether
    // a connection exists; without the others, no download.
    struct Case {
        const char* library;
        const wchar_t* loaded;
        const wchar_t* message;
    } cases[] = {
        {"wininet.dll", L"vantrel-no-such-library.dll", L"No internet connection."},
        {"wininet.dll", L"kernel32.dll", L"No internet connection."},  // an entry point missing
        {"ws2_32.dll", L"vantrel-no-such-library.dll", L"Error reading version information."},
        {"crypt32.dll", L"vantrel-no-such-library.dll", L"Error reading version information."},
        {"bcrypt.dll", L"kernel32.dll", L"Error reading version information."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // The library is replaced by a file that does not exist, or by kernel32.dll, which lacks
        // the entry points needed. The replacement is removed right after the call.
        SetSystemLibraryReplacement(c.library, c.loaded);
        AboutWithUpdateCheck();
        SetSystemLibraryReplacement(c.library, nullptr);
        ASSERT_TRUE(WindowVisible(AboutWindow));
        EXPECT_EQ(MessageLine(), std::wstring(L"\u23F5") + c.message);
        EXPECT_EQ(LoopbackConnections(LastPort()), 0) << "no request without its libraries";
        // Pressing OK closes the window; after that, the menu must open again.
        Dispatch(ControlEvent, AboutWindow, AboutOkButton);
        EXPECT_TRUE(RightClickOpensTheMenu());
    }
    // Nothing of the failures stays: with its libraries the check works.
    AboutWithUpdateCheck();
    EXPECT_EQ(MessageLine(), L"\u23F5There is the new version 1.03.");
    MenusEnd();
}

namespace {

// What the loader tells of each library it loads (LdrRegisterDllNotification,
// which the SDK headers do not declare).
struct DllNotification {
    // The notification data as the loader passes it; only fullName is read below.
    ULONG flags;
    const UNICODE_STRING* fullName;
    const UNICODE_STRING* baseName;
    void* base;
    ULONG size;
};
using DllNotificationFunction = void(CALLBACK*)(ULONG reason, const DllNotification* data, void* context);
using RegisterDllNotification = LONG(NTAPI*)(ULONG flags, DllNotificationFunction function, void* context,
                                             void** cookie);

// One noted load: the full path, cut to MAX_PATH - 1 characters, and the id of the thread that
// loaded it.
struct LoadedLibrary {
    wchar_t name[MAX_PATH];
    DWORD thread;
};
// Filled from the loader callback; loads beyond 128 are counted but not stored.
LoadedLibrary loadedLibraries[128];
LONG loadedCount = 0;

void CALLBACK NoteLoadedLibrary(ULONG reason, const DllNotification* data, void*) {
    if (reason != 1) return;  // loaded
    // Claims a slot atomically, since libraries may load on several threads at once.
    LONG at = InterlockedIncrement(&loadedCount) - 1;
    if (at >= LONG(std::size(loadedLibraries))) return;
    // UNICODE_STRING lengths are in bytes. This one is halved to characters and capped so that the
    // added zero fits.
    size_t length = std::min<size_t>(data->fullName->Length / sizeof(wchar_t), MAX_PATH - 1);
    wmemcpy(loadedLibraries[at].name, data->fullName->Buffer, length);
    loadedLibraries[at].name[length] = L'\0';
    // The notification runs on the loading thread, so this id tells where the load happened.
    loadedLibraries[at].thread = GetCurrentThreadId();
}

// One line per library loaded since the last call: its path, lower case,
// and whether it loaded on this thread.
void ReportLoadedLibraries() {
    // Takes and resets the count in one step, capped at the table size so that loads beyond it are
    // not read.
    LONG count = std::min<LONG>(InterlockedExchange(&loadedCount, 0), LONG(std::size(loadedLibraries)));
    for (LONG i = 0; i < count; ++i) {
        std::wstring name = loadedLibraries[i].name;
        // Lower-cased so the parent can compare each path with the system folder regardless of
        // case.
        for (wchar_t& c : name) c = towlower(c);
        ChildReport(name + (loadedLibraries[i].thread == GetCurrentThreadId() ? L" here" : L" elsewhere"));
    }
}

}  // namespace

TEST(VersionCheckInAChild, ReportsWhereItsLibrariesLoad) {
    // Does its work only when RunTestInAChild started this process.
    if (!RunningAsAChild()) GTEST_SKIP() << "runs when the next test starts this program again";
    // The home page is the last parameter; this process has loaded none of
    // the networking libraries yet.
    std::wstring line = GetCommandLineW();
    // Everything after the last space is taken as the home page, so the URL must contain no
    // spaces.
    std::wstring home = line.substr(line.find_last_of(L' ') + 1);
    auto registerNotification = reinterpret_cast<RegisterDllNotification>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrRegisterDllNotification"));
    ASSERT_NE(registerNotification, nullptr);
    void* cookie = nullptr;
    // Registered before the first check, so every library that check loads is noted.
    ASSERT_EQ(registerNotification(0, NoteLoadedLibrary, nullptr, &cookie), 0);
    // Two checks, each followed by the libraries it loaded, so the parent can tell first-check
    // loads from later ones.
    for (const wchar_t* check : {L"first", L"later"}) {
        ChildReport(std::wstring(check) + L" check: " + std::to_wstring(CheckForNewVersion(home)));
        ReportLoadedLibraries();
    }
}

// The keyboard hook is served by the thread that checks: what takes long in
// a first check (loading wininet, Winsock and the TLS libraries, libcurl's
// global start) must happen on another thread, from the system folder.
TEST_F(VersionCheck, LoadsItsLibrariesOffTheCheckingThreadFromTheSystemFolder) {
    std::wstring home = Serve(HttpReply("200 OK", "1.02", ""));
    // The home page goes to the child as the last command-line parameter, after a space.
    std::vector<std::wstring> report = RunTestInAChild("VersionCheckInAChild.ReportsWhereItsLibrariesLoad",
                                                       L" " + home);
    ASSERT_FALSE(report.empty());
    // The first report line is the first check's result, 3 for the current version.
    EXPECT_EQ(report.front(), L"first check: 3");
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    std::wstring system = folder;
    for (wchar_t& c : system) c = towlower(c);
    std::vector<std::wstring> elsewhere;
    bool later = false;
    for (const std::wstring& entry : report) {
        SCOPED_TRACE(entry);
        // Result lines divide the report; after the later check's line, any library line is an
        // error.
        if (entry.find(L" check: ") != std::wstring::npos) {
            later = entry.rfind(L"later", 0) == 0;
            if (later) {
                EXPECT_EQ(entry, L"later check: 3");
            }
            continue;
        }
        EXPECT_FALSE(later) << "a later check loads nothing";
        // 10 is the length of " elsewhere", the suffix each library line must end with.
        EXPECT_EQ(entry.substr(entry.size() - 10), L" elsewhere");
        // Each path must begin with the lower-cased system folder and a backslash.
        EXPECT_EQ(entry.rfind(system + L"\\", 0), 0u) << "from the system folder";
        // Keeps the file name and the thread word, such as "ws2_32.dll elsewhere", for the lookup
        // below.
        elsewhere.push_back(entry.substr(entry.find_last_of(L'\\') + 1));
    }
    // The connectivity test's library, the delay-loaded ones, and one that
    // libcurl's global start loads itself.
    for (const wchar_t* library : {L"wininet.dll elsewhere", L"ws2_32.dll elsewhere", L"crypt32.dll elsewhere",
                                   L"bcrypt.dll elsewhere", L"secur32.dll elsewhere"})
        EXPECT_TRUE(std::find(elsewhere.begin(), elsewhere.end(), library) != elsewhere.end()) << library;
}
