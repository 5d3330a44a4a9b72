// The HTTP client against servers on 127.0.0.1: what it sends, what it hands
// back, its limits, the certificate check, and the keyboard hook that it keeps
// serving while a transfer waits.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <curl/curl.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_client.h"
#include "platform/text.h"
#include "test_support.h"

namespace {

// The limits of a transfer, written down here so that a change of the
// client's own constants shows.
constexpr int RedirectLimit = 10;
constexpr int TransferLimitMs = 15000;
constexpr size_t KeptBytes = 17;

// The body of a download as bytes, or "(none)" when no block came back.
std::string Download(const std::wstring& url) {
    HttpSetConnectTimeout(5000);
    HttpMemory* memory = HttpDownloadToMemory(url);
    if (!memory) return "(none)";
    std::string bytes(reinterpret_cast<const char*>(HttpMemoryData(memory)), HttpMemorySize(memory));
    HttpFreeMemory(memory);
    return bytes;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(HttpClient, HandsBackTheBodyOfASuccessfulResponse) {
    struct Case {
        const char* name;
        std::string reply;
        std::string body;
    } cases[] = {
        {"200", HttpReply("200 OK", "1.03", ""), "1.03"},
        {"203, another success", HttpReply("203 Non-Authoritative Information", "1.05", ""), "1.05"},
        {"empty body", HttpReply("200 OK", "", ""), ""},
        {"16 bytes", HttpReply("200 OK", "0123456789abcdef", ""), "0123456789abcdef"},
        {"zero bytes are data", HttpReply("200 OK", std::string("1.03\0xy", 7), ""), std::string("1.03\0xy", 7)},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n1.\r\n2\r\n03\r\n0\r\n\r\n", "1.03"},
        {"no length, ends with the connection", "HTTP/1.0 200 OK\r\n\r\n1.05", "1.05"},
        {"gzip", HttpReply("200 OK", Gzip("1.04"), "Content-Encoding: gzip\r\n"), "1.04"},
    };
    for (const Case& c : cases) {
        int port = StartLoopbackServer(Reply(c.reply));
        ASSERT_NE(port, 0);
        EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), c.body) << c.name;
        StopLoopbackServer(port);
    }
}

TEST(HttpClient, AResponseThatIsNoSuccessGivesNoBlock) {
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"404 with a version as its body", HttpReply("404 Not Found", "1.10", "")},
        {"404 page", HttpReply("404 Not Found", "Not Found", "")},
        {"500", HttpReply("500 Internal Server Error", "1.03", "")},
        {"300, just above them", HttpReply("300 Multiple Choices", "1.03", "")},
        {"a redirect without a target", HttpReply("302 Found", "1.03", "")},
        {"a long error page", HttpReply("404 Not Found", std::string(1000, 'x'), "")},
    };
    for (const Case& c : cases) {
        int port = StartLoopbackServer(Reply(c.reply));
        ASSERT_NE(port, 0);
        EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), "(none)") << c.name;
        StopLoopbackServer(port);
    }
}

TEST(HttpClient, SendsAGetWithTheUserAgentAndOffersGzip) {
    int port = StartLoopbackServer(Reply(HttpReply("200 OK", "1.02", "")));
    EXPECT_EQ(Download(LoopbackUrl(port, "/dir/vantrel.vsn")), "1.02");
    std::string request = LoopbackLastRequest(port);
    StopLoopbackServer(port);
    EXPECT_EQ(request.rfind("GET /dir/vantrel.vsn HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent: Mozilla/5.0 Gecko/41.0 Firefox/41.0\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos) << request;
}

TEST(HttpClient, FollowsRedirectsAndTheAnswerAtTheirEndDecides) {
    // The redirects' own 3xx are no failure; the last answer's status is.
    struct Case {
        const char* name;
        std::string last;
        std::string body;
    } cases[] = {
        {"200 at the end", HttpReply("200 OK", "1.07", ""), "1.07"},
        {"404 at the end", HttpReply("404 Not Found", "1.07", ""), "(none)"},
    };
    for (const Case& c : cases) {
        int port = StartLoopbackServer([&c](SOCKET client, const std::string& request) {
            if (request.rfind("GET /old/", 0) == 0)
                SendAll(client, HttpReply("301 Moved Permanently", "moved", "Location: /second/vantrel.vsn\r\n"));
            else if (request.rfind("GET /second/", 0) == 0)
                SendAll(client, HttpReply("302 Found", "", "Location: /new/vantrel.vsn\r\n"));
            else
                SendAll(client, c.last);
        });
        EXPECT_EQ(Download(LoopbackUrl(port, "/old/vantrel.vsn")), c.body) << c.name;
        EXPECT_EQ(LoopbackConnections(port), 3) << c.name;
        StopLoopbackServer(port);
    }
}

TEST(HttpClient, GivesUpOnARedirectLoop) {
    int port = StartLoopbackServer(Reply(HttpReply("302 Found", "", "Location: /vantrel.vsn\r\n")));
    EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), "(none)");
    EXPECT_EQ(LoopbackConnections(port), RedirectLimit + 1);
    StopLoopbackServer(port);
}

TEST(HttpClient, KeepsNoMoreThanSeventeenBytesOfALongOrEndlessBody) {
    std::string megabyte(1 << 20, 'x');
    int port = StartLoopbackServer(Reply(HttpReply("200 OK", megabyte, "")));
    EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), std::string(KeptBytes, 'x'));
    StopLoopbackServer(port);

    // A body that never ends: the transfer stops at once instead of running
    // into the transfer limit.
    int endless = 0;
    endless = StartLoopbackServer([&endless](SOCKET client, const std::string&) {
        SendAll(client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto start = std::chrono::steady_clock::now();
        while (!LoopbackStopping(endless) && SecondsSince(start) < 30) {
            if (send(client, "8\r\n1.021.02\r\n", 13, 0) <= 0) break;
            Sleep(1);
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(LoopbackUrl(endless, "/vantrel.vsn")), "1.021.021.021.021");
    EXPECT_LT(SecondsSince(start), 5.0);
    StopLoopbackServer(endless);
}

TEST(HttpClient, FailedTransfersGiveNoBlock) {
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"closed without an answer", ""},
        {"not HTTP", "hello\r\n"},
        {"body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1.03"},
        {"broken gzip", HttpReply("200 OK", "not gzip at all", "Content-Encoding: gzip\r\n")},
    };
    for (const Case& c : cases) {
        int port = StartLoopbackServer(Reply(c.reply));
        EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), "(none)") << c.name;
        StopLoopbackServer(port);
    }
    // Nobody listens: the port of a server that has just stopped.
    int port = StartLoopbackServer(Reply(""));
    StopLoopbackServer(port);
    EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), "(none)") << "connection refused";
    EXPECT_EQ(Download(L"http://[::1"), "(none)") << "malformed URL";
}

TEST(HttpClient, AStalledTransferEndsAtTheTransferLimit) {
    int port = 0;
    port = StartLoopbackServer([&port](SOCKET client, const std::string&) {
        SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n1.");
        auto start = std::chrono::steady_clock::now();
        while (!LoopbackStopping(port) && SecondsSince(start) < 40) Sleep(20);
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(LoopbackUrl(port, "/vantrel.vsn")), "(none)");
    double seconds = SecondsSince(start);
    EXPECT_GT(seconds, TransferLimitMs / 1000.0 - 1);
    EXPECT_LT(seconds, TransferLimitMs / 1000.0 + 5);
    StopLoopbackServer(port);
}

// ---------------------------------------------------------------------------
// The options each transfer sets. Wine's TLS accepts any certificate, so
// only here does a transfer that stopped checking show.

namespace {

std::vector<HttpOptionSet> optionsSet;

void RecordOption(const HttpOptionSet& set) { optionsSet.push_back(set); }

// The options of one download, in the order they were set.
std::vector<HttpOptionSet> OptionsOfADownload(const std::wstring& url, int connectTimeout) {
    optionsSet.clear();
    SetHttpOptionObserver(RecordOption);
    HttpSetConnectTimeout(connectTimeout);
    HttpFreeMemory(HttpDownloadToMemory(url));
    SetHttpOptionObserver(nullptr);
    return std::exchange(optionsSet, {});
}

}  // namespace

TEST(HttpClient, EveryTransferChecksTheCertificateAndKeepsToItsLimits) {
    int port = StartLoopbackServer(Reply(HttpReply("200 OK", "1.03", "")));
    ASSERT_NE(port, 0);
    struct Expected {
        const char* name;
        CURLoption option;
        long number;
        const char* text;  // nullptr: a number option
    };
    for (int connectTimeout : {5000, 1234}) {
        const Expected expected[] = {
            {"peer verification on", CURLOPT_SSL_VERIFYPEER, 1, nullptr},
            {"host verification on", CURLOPT_SSL_VERIFYHOST, 2, nullptr},
            {"revocation best effort only", CURLOPT_SSL_OPTIONS, CURLSSLOPT_REVOKE_BEST_EFFORT, nullptr},
            {"protocols", CURLOPT_PROTOCOLS_STR, 0, "http,https"},
            {"protocols of redirects", CURLOPT_REDIR_PROTOCOLS_STR, 0, "http,https"},
            {"redirects followed", CURLOPT_FOLLOWLOCATION, 1, nullptr},
            {"redirect limit", CURLOPT_MAXREDIRS, RedirectLimit, nullptr},
            {"transfer limit", CURLOPT_TIMEOUT_MS, TransferLimitMs, nullptr},
            {"connect time-out", CURLOPT_CONNECTTIMEOUT_MS, connectTimeout, nullptr},
        };
        // A second transfer sets everything again: nothing is left over from
        // the first.
        for (int transfer = 1; transfer <= 2; ++transfer) {
            std::vector<HttpOptionSet> set = OptionsOfADownload(LoopbackUrl(port, "/vantrel.vsn"), connectTimeout);
            ASSERT_FALSE(set.empty()) << "transfer " << transfer;
            for (const HttpOptionSet& s : set)
                EXPECT_EQ(s.result, CURLE_OK) << "libcurl refused option " << s.option;
            for (const Expected& e : expected) {
                // The last setting of an option is the one that holds.
                const HttpOptionSet* last = nullptr;
                for (const HttpOptionSet& s : set)
                    if (s.option == e.option) last = &s;
                ASSERT_NE(last, nullptr) << e.name << " is not set";
                if (e.text)
                    EXPECT_EQ(last->text, e.text) << e.name;
                else
                    EXPECT_EQ(last->number, e.number) << e.name;
            }
        }
    }
    StopLoopbackServer(port);
}

// ---------------------------------------------------------------------------
// While the transfer waits, the thread keeps serving its low-level keyboard
// hook (Windows calls it through the thread's sent messages) and leaves the
// posted messages where they are.

namespace {

std::atomic<bool> transferRunning{false};
std::atomic<int> hookCallsDuringTransfer{0};
std::atomic<int> hookCallsAfterTransfer{0};
constexpr WORD TestKey = VK_F24;

LRESULT CALLBACK CountingHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && key->vkCode == TestKey) {
        if (transferRunning)
            ++hookCallsDuringTransfer;
        else
            ++hookCallsAfterTransfer;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void PressTestKey() {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = inputs[1].ki.wVk = TestKey;
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

}  // namespace

TEST(HttpClient, ServesTheKeyboardHookAndKeepsPostedMessagesWhileATransferWaits) {
    int port = StartLoopbackServer([](SOCKET client, const std::string&) {
        Sleep(2500);
        SendAll(client, HttpReply("200 OK", "1.03", ""));
    });
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, CountingHook, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    hookCallsDuringTransfer = hookCallsAfterTransfer = 0;
    constexpr UINT Marker = WM_APP + 77;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), Marker, 1, 2));

    double typingSeconds = 0;
    std::thread typist([&typingSeconds] {
        Sleep(700);
        auto start = std::chrono::steady_clock::now();
        PressTestKey();
        typingSeconds = SecondsSince(start);
    });
    transferRunning = true;
    std::string body = Download(LoopbackUrl(port, "/vantrel.vsn"));
    transferRunning = false;
    typist.join();

    // Whatever is still on its way reaches the hook now.
    MSG message;
    for (int i = 0; i < 20; ++i) {
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        Sleep(10);
    }
    UnhookWindowsHookEx(hook);
    StopLoopbackServer(port);

    EXPECT_EQ(body, "1.03");
    EXPECT_EQ(hookCallsDuringTransfer, 2) << "key-down and key-up while the transfer waited";
    EXPECT_EQ(hookCallsAfterTransfer, 0);
    EXPECT_LT(typingSeconds, 1.0) << "the keystroke waited for the hook";
    ASSERT_TRUE(PeekMessageW(&message, nullptr, Marker, Marker, PM_REMOVE)) << "the posted message was taken";
    EXPECT_EQ(message.wParam, 1u);
}

// ---------------------------------------------------------------------------
// HTTPS against openssl's test server (the host's /usr/bin/openssl, which
// Wine starts as a native program) with a self-signed certificate.

namespace {

// Starts a host program with Wine's help; false when it could not start.
bool RunHostProgram(const std::wstring& commandLine, const std::wstring& folder, bool wait) {
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    std::wstring command = commandLine;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return false;
    if (wait) WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool Accepts(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    closesocket(s);
    return ok;
}

// A plain libcurl GET with the certificate check on or off.
std::string PlainGet(const std::wstring& url, bool verify) {
    std::string body, narrow = WideToUtf8(url);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, narrow.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? body : "(none)";
}

}  // namespace

TEST(HttpClient, RejectsAServerWithAnUntrustedCertificate) {
    // timeout(1) ends the server should the test stop half-way; it runs
    // openssl by its host path.
    const std::wstring timeout = L"Z:\\usr\\bin\\timeout";
    if (GetFileAttributesW(L"Z:\\usr\\bin\\openssl") == INVALID_FILE_ATTRIBUTES ||
        GetFileAttributesW(timeout.c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no openssl on the host";
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    TemporaryFolder temporary(L"https");
    const std::wstring& folder = temporary.path;
    // With -HTTP the file carries its own head; its length ends the body, so
    // that no transfer waits for the end of the connection.
    WriteBytes(folder + L"vantrel.vsn", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n1.03");
    ASSERT_TRUE(RunHostProgram(timeout + L" 30 /usr/bin/openssl req -x509 -newkey ec -pkeyopt"
                                         L" ec_paramgen_curve:prime256v1 -nodes -keyout key.pem -out cert.pem"
                                         L" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1",
                               folder, true));
    for (int i = 0; i < 100 && GetFileAttributesW((folder + L"cert.pem").c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(100);

    int port = StartLoopbackServer(Reply(""));
    StopLoopbackServer(port);
    // Four connections: the probe just below, the plain GET with the check,
    // ours, and the plain GET without the check.
    ASSERT_TRUE(RunHostProgram(timeout + L" 30 /usr/bin/openssl s_server -quiet -naccept 4 -accept 127.0.0.1:" +
                                   std::to_wstring(port) + L" -cert cert.pem -key key.pem -HTTP",
                               folder, false));
    bool up = false;
    for (int i = 0; i < 100 && !(up = Accepts(port)); ++i) Sleep(100);
    ASSERT_TRUE(up) << "openssl s_server did not start";
    std::wstring url = L"https://127.0.0.1:" + std::to_wstring(port) + L"/vantrel.vsn";

    std::string checked = PlainGet(url, true);
    std::string ours = Download(url);
    std::string unchecked = PlainGet(url, false);
    WSACleanup();

    EXPECT_EQ(unchecked, "1.03") << "the test server does not serve the file";
    // Schannel checks the certificate for libcurl. Wine's Schannel checks
    // none, so there only the transfer itself can be seen to work.
    if (checked != "(none)") {
        EXPECT_EQ(ours, "1.03");
        GTEST_SKIP() << "this system's Schannel accepts an untrusted certificate (Wine does)";
    }
    EXPECT_EQ(ours, "(none)");
}
