// What several unit tests need alike: message boxes, beeps and tray shell
// calls recorded instead of made, temporary folders and files, the event
// queue taken off, the settings globals kept across a test, and a loopback
// HTTP server.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "indicator/settings.h"

// --- Message boxes -----------------------------------------------------------

struct RecordedBox {
    std::wstring title, text;
    unsigned flags;
};

// The boxes shown while a MessageBoxRecorder lives, oldest first.
extern std::vector<RecordedBox> recordedBoxes;

// While one lives, every message box goes to recordedBoxes instead of the
// screen and is answered with OK. It starts and ends with no boxes recorded.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
};

// --- Windows that cannot be created ------------------------------------------

// While one lives, CreateWindowEx on this thread fails for windows of the
// class `className`.
class WindowCreationBlocker {
public:
    explicit WindowCreationBlocker(const wchar_t* className);
    ~WindowCreationBlocker();
    WindowCreationBlocker(const WindowCreationBlocker&) = delete;
    WindowCreationBlocker& operator=(const WindowCreationBlocker&) = delete;

private:
    HHOOK hook;
};

// --- Beeps -------------------------------------------------------------------

struct Beeped {
    DWORD frequency, duration;
    DWORD thread = 0;  // the one that played it; not compared
    bool operator==(const Beeped& other) const {
        return frequency == other.frequency && duration == other.duration;
    }
};

// For SetBeepFunction: records the beep, on whatever thread plays it.
BOOL WINAPI RecordBeep(DWORD frequency, DWORD duration);
// The beeps recorded so far, oldest first, without waiting for the beeper.
std::vector<Beeped> BeepsSoFar();
// The beeps recorded once the beeper's worker has played what is queued.
std::vector<Beeped> BeepsPlayed();
// The same, and forgets them.
std::vector<Beeped> TakeBeeps();
// While held, a recorded beep lasts until ReleaseBeeps (10 s at most), as a
// beep that still sounds.
void HoldBeeps();
void ReleaseBeeps();

// --- Tray shell calls --------------------------------------------------------

struct ShellCall {
    DWORD message;
    DWORD size;
    HWND window;
    UINT identifier;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    std::wstring tip;
};

// The calls RecordShell took, oldest first.
extern std::vector<ShellCall> shellCalls;
// What RecordShell answers: false plays a shell that refuses every call.
extern bool shellAccepts;
// Answers for the next calls, oldest first, each used once before
// shellAccepts answers again: a shell that is not ready yet, or one that
// took an icon but timed out on the call.
extern std::deque<bool> shellAnswers;

// For SetTrayShellFunction; called on the program's thread only.
BOOL WINAPI RecordShell(DWORD message, PNOTIFYICONDATAW data);
std::vector<ShellCall> TakeShellCalls();

// --- Files -------------------------------------------------------------------

// A new folder of its own in the system's temporary folder, removed with
// everything in it (read-only files and sub-folders too) when it ends.
// `purpose` goes into its name, so that a leftover tells whose it is.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::wstring& purpose);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::wstring path;  // ends in a backslash
};

// Replaces the file with these bytes; a failure to write fails the test.
void WriteBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// --- Events ------------------------------------------------------------------

// Takes every pending event off the queue; bound callbacks run as usual.
void DrainEvents();

struct TakenEvent {
    int kind, window, object, type;
};

// Raises an event as the platform would and dispatches it as the loop does.
void Dispatch(int kind, int window, int object, int type = 0);

// A right click on the Num Lock icon as the loop dispatches it; true when
// the tray menu opened. A timer ends a menu that opened, so that the click
// returns either way.
bool RightClickOpensTheMenu();

// Every pending event taken off in order, without the handled messages.
std::vector<TakenEvent> TakeEvents();

// How many of `events` are of this kind, window and object; AnyNumber
// matches every window or object.
inline constexpr int AnyNumber = INT_MIN;
int CountEvents(const std::vector<TakenEvent>& events, int kind, int window = AnyNumber, int object = AnyNumber);

// --- Settings ----------------------------------------------------------------

// Keeps the settings record and the settings file's globals while it lives
// and puts them back as they were when it ends.
class SettingsKeeper {
public:
    SettingsKeeper();
    ~SettingsKeeper();
    SettingsKeeper(const SettingsKeeper&) = delete;
    SettingsKeeper& operator=(const SettingsKeeper&) = delete;

private:
    IniStruc current, before;
    std::wstring directory, filePath;
    int fileExisted;
};

// --- This test program started again -----------------------------------------

// Starts this test program again with the command line `"<its path>"` plus
// `arguments`, exactly as given, running only the test `test` ("Suite.Name");
// serves this thread's messages until it ends (30 s at most) and returns
// the lines that it reported, oldest first. The calling test fails unless
// the child ends in time with exit code 0.
std::vector<std::wstring> RunTestInAChild(const char* test, const std::wstring& arguments);
// In such a child: true; ChildReport adds a line to what the parent gets.
bool RunningAsAChild();
void ChildReport(const std::wstring& line);

// --- A loopback HTTP server --------------------------------------------------

// A server on 127.0.0.1 with a thread of its own. Each connection's request
// (up to the blank line) goes to the answer function, which writes whatever
// reply it likes to the socket; the connection is closed after it.
using LoopbackSocket = std::uintptr_t;  // a SOCKET; this header stays free of winsock2.h
using LoopbackAnswer = std::function<void(LoopbackSocket client, const std::string& request)>;

// The server's port, or 0 when it could not start.
int StartLoopbackServer(LoopbackAnswer answer);
// Waits for the server's thread (and so for an answer still running) to end.
void StopLoopbackServer(int port);
// True once the server is stopping: a long answer should end then.
bool LoopbackStopping(int port);
std::string LoopbackLastRequest(int port);
int LoopbackConnections(int port);

void SendAll(LoopbackSocket client, const std::string& bytes);
// A whole HTTP/1.1 reply with its length; `headers` are further lines, each
// ending in CR LF.
std::string HttpReply(const std::string& status, const std::string& body, const std::string& headers);
// Answers every request with the same bytes.
LoopbackAnswer Reply(const std::string& bytes);
std::wstring LoopbackUrl(int port, const std::string& path);
std::string Gzip(const std::string& text);

// libcurl's write function for a body collected in the std::string at `out`.
size_t CollectBody(char* data, size_t size, size_t count, void* out);
