// What several unit tests need alike; see test_support.h.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "indicator/event_loop.h"
#include "indicator/program.h"
#include "platform/beeper.h"
#include "platform/events.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "test_support.h"

// --- Message boxes -----------------------------------------------------------

std::vector<RecordedBox> recordedBoxes;

namespace {

// The hook that MessageBoxRecorder sets. Each box is appended to recordedBoxes and answered with
// IDOK, so code that waits for a choice goes on as if OK had been pressed.
int RecordBox(const std::wstring& title, const std::wstring& text, unsigned flags) {
    recordedBoxes.push_back({title, text, flags});
    return IDOK;
}

}  // namespace

// Clearing before hooking means the list holds only the boxes shown while this recorder lives.
MessageBoxRecorder::MessageBoxRecorder() {
    recordedBoxes.clear();
    SetMessageBoxHook(RecordBox);
}

// Unhooks first and only then empties the list, so the next recorder also starts from an empty
// list.
MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHook(nullptr);
    recordedBoxes.clear();
}

// --- Windows that cannot be created ------------------------------------------

namespace {

// The class the CBT hook refuses; null lets every creation through. A hook procedure gets no
// pointer of its own, so the class lives here, and a second blocker replaces the first one's
// class.
const wchar_t* blockedClass = nullptr;

// Returning nonzero for HCBT_CREATEWND makes CreateWindowEx fail. A class given as an atom
// (IS_INTRESOURCE) cannot be compared as text, so it is always let through. The comparison ignores
// case, as class names do.
LRESULT CALLBACK BlockCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && blockedClass) {
        auto* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
        LPCWSTR name = create->lpcs->lpszClass;
        if (!IS_INTRESOURCE(name) && lstrcmpiW(name, blockedClass) == 0) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// The class is set before the hook exists, so the very first creation already sees it. The hook
// has no module and this thread's id, so windows made on other threads are never blocked.
WindowCreationBlocker::WindowCreationBlocker(const wchar_t* className) {
    blockedClass = className;
    hook = SetWindowsHookExW(WH_CBT, BlockCreation, nullptr, GetCurrentThreadId());
    EXPECT_NE(hook, nullptr);
}

// After unhooking, the class is reset to null, so a hook still running elsewhere would pass
// everything through.
WindowCreationBlocker::~WindowCreationBlocker() {
    if (hook) UnhookWindowsHookEx(hook);
    blockedClass = nullptr;
}

// --- This test program started again -----------------------------------------

namespace {

// Carries the report file's path from parent to child. Its presence alone is what makes a process
// count as a child.
constexpr const wchar_t* ChildReportVariable = L"VANTREL_TEST_CHILD_REPORT";

// GetEnvironmentVariableW returns 0 when the variable is unset. When the value does not fit, it
// returns the size it needs, terminator included. A 260-character path needs 261, which is more
// than MAX_PATH, so it yields an empty string, the same as "not a child".
std::wstring ChildReportPath() {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableW(ChildReportVariable, path, MAX_PATH);
    return n > 0 && n <= MAX_PATH ? std::wstring(path, n) : std::wstring();
}

}  // namespace

// The report file sits in a TemporaryFolder that is removed on return, so its lines are read into
// memory before that happens.
std::vector<std::wstring> RunTestInAChild(const char* test, const std::wstring& arguments) {
    TemporaryFolder folder(L"child");
    const std::wstring report = folder.path + L"report.txt";
    wchar_t exe[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // `arguments` follow the closing quote directly, so a caller's arguments begin with their own
    // space.
    std::wstring commandLine = L"\"" + std::wstring(exe) + L"\"" + arguments;
    // The test is chosen through the environment, so that the command line
    // holds nothing but what the test gave.
    SetEnvironmentVariableW(ChildReportVariable, report.c_str());
    // Google Test takes its filter from GTEST_FILTER when no --gtest_filter flag is on the command
    // line. The child inherits both variables because its environment argument is null.
    SetEnvironmentVariableW(L"GTEST_FILTER", Utf8ToWide(test).c_str());
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    // Both variables are removed right after the start, so later tests and later children of this
    // process do not inherit them.
    SetEnvironmentVariableW(ChildReportVariable, nullptr);
    SetEnvironmentVariableW(L"GTEST_FILTER", nullptr);
    EXPECT_TRUE(started) << "the child did not start";
    if (!started) return {};
    // The child may send to this thread's windows.
    DWORD start = GetTickCount();
    // The unsigned subtraction stays right when GetTickCount wraps. Messages are pumped while
    // waiting: a child that sends to this thread's windows would block until they are served, and
    // without the pumping it would never end.
    while (GetTickCount() - start < 30000) {
        // Wakes when the child ends (WAIT_OBJECT_0), when input arrives, or after 100 ms.
        DWORD woken = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // A zero-timeout wait tells whether the child ended within the 30 s. A child still running is
    // terminated with code 1 so that its handles can be closed. The exit code is judged only when
    // the child ended by itself.
    bool ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(ended) << "the child did not end";
    // A child that passed ends with 0: RUN_ALL_TESTS's success, or the
    // program's own end. A crash after the child's work is a failure too.
    if (ended) {
        // DWORD is unsigned long on Windows, hence %lX. "0x", eight hex digits and the terminator
        // fit in 16 bytes.
        char shown[16];
        snprintf(shown, sizeof(shown), "0x%lX", exitCode);
        EXPECT_EQ(exitCode, 0u) << "the child " << test << " ended with exit code " << shown
                                << " (1: a test failed in it; anything else: it crashed)";
    }

    std::vector<std::wstring> lines;
    // A child that reported nothing leaves no file, and the result is an empty list, not a
    // failure.
    HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    // Splits on '\n'. Each ChildReport line ends in one, so the final newline adds no empty entry;
    // a last piece without a newline is still kept. For example, "a\nb\n" gives "a" and "b".
    for (size_t begin = 0; begin < bytes.size();) {
        size_t end = bytes.find('\n', begin);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(Utf8ToWide(bytes.substr(begin, end - begin)));
        begin = end + 1;
    }
    return lines;
}

bool RunningAsAChild() { return !ChildReportPath().empty(); }

// OPEN_ALWAYS with FILE_APPEND_DATA: the first call creates the file and each write lands at its
// end. The file is closed after each line, so the parent reads complete lines. A file that cannot
// be opened drops the line without a word.
void ChildReport(const std::wstring& line) {
    HANDLE file = CreateFileW(ChildReportPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string bytes = WideToUtf8(line) + "\n";
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// --- Beeps -------------------------------------------------------------------

namespace {

// The beeper's worker records while a test reads.
std::mutex beepLock;
// Written on the beeper's worker thread and read by tests, so every access takes beepLock.
std::vector<Beeped> beeps;

// Signalled unless beeps are held; made once, on first use from any thread.
HANDLE BeepRelease() {
    // The initialization of a function-local static is thread-safe, so the first caller on any
    // thread creates the event. It is manual-reset and starts signalled, so beeps pass until
    // HoldBeeps.
    static HANDLE release = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return release;
}

}  // namespace

BOOL WINAPI RecordBeep(DWORD frequency, DWORD duration) {
    // The wait comes before the lock, so a held beep never blocks BeepsSoFar. After 10 s the beep
    // is recorded even while still held.
    WaitForSingleObject(BeepRelease(), 10000);
    std::lock_guard<std::mutex> guard(beepLock);
    beeps.push_back({frequency, duration, GetCurrentThreadId()});
    return TRUE;
}

// Returns a copy taken under the lock, so the caller can read it while the worker goes on
// recording.
std::vector<Beeped> BeepsSoFar() {
    std::lock_guard<std::mutex> guard(beepLock);
    return beeps;
}

std::vector<Beeped> BeepsPlayed() {
    // Waits up to 5000 ms on BeeperWaitIdle before reading.
    BeeperWaitIdle(5000);
    return BeepsSoFar();
}

std::vector<Beeped> TakeBeeps() {
    BeeperWaitIdle(5000);
    std::lock_guard<std::mutex> guard(beepLock);
    // Reading and clearing happen under one lock, so a beep recorded in between cannot be lost.
    return std::exchange(beeps, {});
}

// The event is manual-reset, so it stays unsignalled, and every beep waits, until ReleaseBeeps.
void HoldBeeps() { ResetEvent(BeepRelease()); }

void ReleaseBeeps() { SetEvent(BeepRelease()); }

// --- Tray shell calls --------------------------------------------------------

std::vector<ShellCall> shellCalls;
// Starts as true: a shell that accepts every call.
bool shellAccepts = true;
std::deque<bool> shellAnswers;

// Copies the fields at the time of the call, because `data` belongs to the caller. A queued answer
// wins over shellAccepts: with shellAnswers {false, true}, the first call gets FALSE, the second
// TRUE, and later ones get shellAccepts.
BOOL WINAPI RecordShell(DWORD message, PNOTIFYICONDATAW data) {
    shellCalls.push_back({message, data->cbSize, data->hWnd, data->uID, data->uFlags, data->uCallbackMessage,
                          data->hIcon, std::wstring(data->szTip)});
    bool accepted = shellAccepts;
    if (!shellAnswers.empty()) {
        accepted = shellAnswers.front();
        shellAnswers.pop_front();
    }
    return accepted ? TRUE : FALSE;
}

std::vector<ShellCall> TakeShellCalls() { return std::exchange(shellCalls, {}); }

// --- Files -------------------------------------------------------------------

namespace {

// Gives "<temp>vantrel-<purpose>-<pid>-<serial>\". The process id keeps a parent's folders apart
// from a child's, and the serial keeps folders within one process apart. The third "child" folder
// of process 4120 is "…vantrel-child-4120-3\".
std::wstring NewFolderName(const std::wstring& purpose) {
    static int serial = 0;
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + L"vantrel-" + purpose + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial) + L"\\";
}

// `folder` ends in a backslash.
void RemoveTree(const std::wstring& folder) {
    // The contents go first, because RemoveDirectoryW removes only an empty folder. Failures along
    // the way are ignored.
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Skipping these keeps the recursion from entering the folder itself or its parent.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + name;
            // A read-only file cannot be deleted.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // The attributes come from the search entry, read before they were reset, so folders
            // are still recognized here.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path + L"\\");
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

}  // namespace

// `path` is const, so it is set in the initializer list. A failure to create the folder is
// recorded but does not stop the test.
TemporaryFolder::TemporaryFolder(const std::wstring& purpose) : path(NewFolderName(purpose)) {
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << testing::PrintToString(path);
}

TemporaryFolder::~TemporaryFolder() { RemoveTree(path); }

void WriteBytes(const std::wstring& path, const std::string& bytes, DWORD attributes) {
    // CREATE_ALWAYS replaces or creates the file and applies `attributes`. An existing read-only
    // file cannot be replaced, and then the assertion below fails.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    // A failed ASSERT returns from this function only; the calling test goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << testing::PrintToString(path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << testing::PrintToString(path);
}

// --- Events ------------------------------------------------------------------

void DrainEvents() {
    // PollEvent returning 0 means the queue is empty.
    while (PollEvent() != 0) {
    }
}

// Draining first makes the next polled event the one raised here. Its kind is asserted before it
// is dispatched as the loop would.
void Dispatch(int kind, int window, int object, int type) {
    DrainEvents();
    RaiseEvent(kind, window, object, type);
    ASSERT_EQ(PollEvent(), kind);
    DispatchEvent(kind);
}

// Set by the timer that runs inside the menu's own message loop.
static bool menuShowed = false;

// Runs inside the menu's own modal message loop. "#32768" is the class of popup menu windows, and
// the thread check keeps another program's menu from counting. EndMenu is called either way, so
// Dispatch returns.
static void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR, DWORD) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu) && GetWindowThreadProcessId(menu, nullptr) == GetCurrentThreadId())
        menuShowed = true;
    EndMenu();
}

bool RightClickOpensTheMenu() {
    menuShowed = false;
    // A thread timer (no window) fires after 300 ms. Once Dispatch returns it is killed, and any
    // WM_TIMER already queued is removed without being dispatched, so a late tick cannot close a
    // later test's menu.
    UINT_PTR timer = SetTimer(nullptr, 0, 300, EndTheMenu);
    Dispatch(TrayEvent, SettingsWindow, NumLockTrayIcon, 1);
    KillTimer(nullptr, timer);
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    return menuShowed;
}

std::vector<TakenEvent> TakeEvents() {
    std::vector<TakenEvent> taken;
    for (int kind; (kind = PollEvent()) != 0;)
        if (kind > 0) taken.push_back({kind, EventWindow(), EventObject(), EventType()});
    return taken;
}

int CountEvents(const std::vector<TakenEvent>& events, int kind, int window, int object) {
    int n = 0;
    for (const TakenEvent& e : events)
        if (e.kind == kind && (window == AnyNumber || e.window == window) &&
            (object == AnyNumber || e.object == object))
            ++n;
    return n;
}

// --- Settings ----------------------------------------------------------------

SettingsKeeper::SettingsKeeper()
    : current(currentSettings),
      before(settingsBefore),
      directory(settingsDirectory),
      filePath(settingsFilePath),
      fileExisted(settingsFileExisted) {}

// Puts back all five values that the constructor copied.
SettingsKeeper::~SettingsKeeper() {
    currentSettings = current;
    settingsBefore = before;
    settingsDirectory = directory;
    settingsFilePath = filePath;
    settingsFileExisted = fileExisted;
}

// --- A loopback HTTP server --------------------------------------------------

static_assert(std::is_same_v<LoopbackSocket, SOCKET>);

namespace {

// `lock` guards lastRequest and connections, which the test thread reads while Serve writes them.
// `stopping` is atomic because Serve polls it.
struct LoopbackServer {
    SOCKET listener = INVALID_SOCKET;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::string lastRequest;
    int connections = 0;
};

// Keyed by port. Each unique_ptr keeps its server at a fixed address while the map changes, and
// Serve holds that address.
std::map<int, std::unique_ptr<LoopbackServer>> loopbackServers;

// select waits at most 50 ms, so `stopping` is checked at least that often. A request is read
// until the first blank line or until the client stops sending; no body is awaited. The connection
// is counted before the answer runs.
void Serve(LoopbackServer* server, LoopbackAnswer answer) {
    while (!server->stopping) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server->listener, &readable);
        timeval wait = {0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(server->listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            int n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> guard(server->lock);
            server->lastRequest = request;
            ++server->connections;
        }
        answer(client, request);
        // SD_SEND tells the client that the reply is complete before the socket is closed.
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

}  // namespace

int StartLoopbackServer(LoopbackAnswer answer) {
    WSADATA wsa;
    // Each start calls WSAStartup once, and StopLoopbackServer calls WSACleanup once; Winsock
    // counts these calls.
    WSAStartup(MAKEWORD(2, 2), &wsa);
    auto server = std::make_unique<LoopbackServer>();
    server->listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    // Port 0 is left in the address, so bind picks a free port, and getsockname reads it back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(server->listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(server->listener);
        WSACleanup();
        return 0;
    }
    int length = sizeof(address);
    getsockname(server->listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(server->listener, 8);
    int port = ntohs(address.sin_port);
    LoopbackServer* raw = server.get();
    // The raw pointer is taken before the unique_ptr moves into the map; the object itself does
    // not move.
    server->thread = std::thread(Serve, raw, std::move(answer));
    loopbackServers[port] = std::move(server);
    return port;
}

void StopLoopbackServer(int port) {
    auto found = loopbackServers.find(port);
    if (found == loopbackServers.end()) return;
    found->second->stopping = true;
    // join waits out the current select (≤50 ms) and any answer still running. Only then is the
    // listener closed and the server destroyed.
    found->second->thread.join();
    closesocket(found->second->listener);
    loopbackServers.erase(found);
    WSACleanup();
}

bool LoopbackStopping(int port) {
    auto found = loopbackServers.find(port);
    // An unknown port counts as stopping, so a long answer ends.
    return found == loopbackServers.end() || found->second->stopping;
}

std::string LoopbackLastRequest(int port) {
    auto found = loopbackServers.find(port);
    if (found == loopbackServers.end()) return {};
    std::lock_guard<std::mutex> guard(found->second->lock);
    return found->second->lastRequest;
}

int LoopbackConnections(int port) {
    auto found = loopbackServers.find(port);
    if (found == loopbackServers.end()) return 0;
    std::lock_guard<std::mutex> guard(found->second->lock);
    return found->second->connections;
}

void SendAll(LoopbackSocket client, const std::string& bytes) {
    size_t sent = 0;
    // send may take fewer bytes than asked, so the loop goes on from where it stopped. An error or
    // a closed connection ends it early.
    while (sent < bytes.size()) {
        int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// HttpReply("200 OK", "hi", "") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection:
// close\r\n\r\nhi".
std::string HttpReply(const std::string& status, const std::string& body, const std::string& headers) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

LoopbackAnswer Reply(const std::string& bytes) {
    // Captures the bytes by value, so the answer outlives the caller's string.
    return [bytes](LoopbackSocket client, const std::string&) { SendAll(client, bytes); };
}

std::wstring LoopbackUrl(int port, const std::string& path) {
    return L"http://127.0.0.1:" + std::to_wstring(port) + Utf8ToWide(path);
}

std::string Gzip(const std::string& text) {
    z_stream stream = {};
    // A windowBits of 15+16 makes zlib write a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(256 + text.size(), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // One deflate with Z_FINISH into a buffer 256 bytes larger than the input. The result is then
    // cut to total_out.
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

size_t CollectBody(char* data, size_t size, size_t count, void* out) {
    // libcurl treats a return smaller than size*count as an error and stops the transfer, so the
    // full count is returned.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}
