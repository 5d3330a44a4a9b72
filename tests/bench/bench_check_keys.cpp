// How long key events of the desktop wait for Vantrel's keyboard hook while
// the version check runs on the hook's thread. SendInput returns only after
// every low-level hook has answered, so the time of each SendInput call is
// the wait of its key event.
//
// In this process: the platform start, then the program's own hook
// procedure installed on the main thread as the program installs it (not
// through StartKeyMonitoring, which also adds the tray icons and their
// timer, and needs the settings window). A second thread sends F24 (down,
// then up, each its own SendInput) every 10 ms and times every call. The
// main thread waits in a GetMessageW loop, as the program's event loop does,
// runs the version check against HOME, waits again, runs LATER more checks
// with waits between them; then, for comparison, the system's connectivity
// test alone (InternetGetConnectedState, the check's first step) as often,
// and waits once more while the keys stop.
//
//   bench_check_keys HOME [LATER]   HOME a folder URL with vantrel.vsn;
//                                   LATER checks after the first (default 4)
//
// Prints, for the first check, the later checks, the connectivity tests and
// the time between them: their median time, the key events that overlapped
// them, the longest and median SendInput time of those (ms); then the
// libraries that the checks loaded.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "indicator/keyboard_hook.h"
#include "platform/platform.h"
#include "update/version_check.h"
#include "tests/bench/modules.h"

namespace {

constexpr DWORD KeyPeriod = 10;  // ms from one press to the next
constexpr DWORD Pause = 300;     // ms of waiting before, between and after the checks
constexpr LONG MaxEvents = 20000;

LARGE_INTEGER frequency;

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Ms(LONGLONG ticks) { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart); }

struct Span {
    LONGLONG start = 0, end = 0;
};

// Written by the key thread only, read after it has ended.
Span keyEvents[MaxEvents];
LONG keyEventCount = 0;
LONG failedSends = 0;
volatile LONG stopKeys = 0;

bool Send(bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_F24;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_F24, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return SendInput(1, &input, sizeof(input)) == 1;
}

DWORD WINAPI SendKeys(void*) {
    // Untimed: a process's first SendInput is slow once (20-40 ms seen under
    // Wine), check or no check.
    Send(false);
    Send(true);
    const LONGLONG period = frequency.QuadPart * KeyPeriod / 1000;
    LONGLONG next = Now();
    while (!stopKeys && keyEventCount + 2 <= MaxEvents) {
        for (bool up : {false, true}) {
            Span& event = keyEvents[keyEventCount];
            event.start = Now();
            if (!Send(up)) ++failedSends;
            event.end = Now();
            ++keyEventCount;
        }
        // On a fixed beat: a press that waited long is followed at once.
        next += period;
        LONGLONG now = Now();
        if (next > now)
            Sleep(static_cast<DWORD>(Ms(next - now) + 0.5));
        else
            next = now;
    }
    return 0;
}

// The main thread between checks: a message loop that a thread timer ends.
void WaitInMessageLoop(DWORD milliseconds) {
    UINT_PTR timer = SetTimer(nullptr, 0, milliseconds, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!message.hwnd && message.message == WM_TIMER && message.wParam == timer) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
}

// Until the thread ends, serving the hook and the windows as above: a key
// event in flight would otherwise wait for the hook until Windows gives up.
void WaitInMessageLoopFor(HANDLE thread) {
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

bool Overlaps(const Span& a, const Span& b) { return a.start < b.end && a.end > b.start; }

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool OverlapsAny(const Span& key, const std::vector<Span>& spans) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& span) { return Overlaps(key, span); });
}

// One line: the spans' median time and the key events that overlapped any
// of them (or, with no spans, those that overlapped none of `all`).
void Report(const char* label, const std::vector<Span>& spans, const std::vector<Span>& all) {
    std::vector<double> waits;
    for (LONG i = 0; i < keyEventCount; ++i)
        if (spans.empty() ? !OverlapsAny(keyEvents[i], all) : OverlapsAny(keyEvents[i], spans))
            waits.push_back(Ms(keyEvents[i].end - keyEvents[i].start));
    std::vector<double> times;
    for (const Span& span : spans) times.push_back(Ms(span.end - span.start));
    std::printf("%s spans=%zu span_ms=%.1f keys=%zu max_ms=%.2f median_ms=%.2f\n", label, spans.size(),
                Median(times), waits.size(), waits.empty() ? 0.0 : *std::max_element(waits.begin(), waits.end()),
                Median(waits));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int later = argc > 2 ? _wtoi(argv[2]) : 4;
    if (argc < 2 || later < 1) {
        std::printf("usage: bench_check_keys HOME [LATER]   (LATER at least 1)\n");
        return 2;
    }
    const std::wstring home = argv[1];
    QueryPerformanceFrequency(&frequency);

    PlatformStart(GetModuleHandleW(nullptr));
    hookHandle = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleW(nullptr), 0);
    if (!hookHandle) {
        std::printf("no hook: error %lu\n", GetLastError());
        return 1;
    }
    std::set<std::wstring> before = Modules();

    HANDLE keys = CreateThread(nullptr, 0, SendKeys, nullptr, 0, nullptr);
    if (!keys) {
        std::printf("no key thread: error %lu\n", GetLastError());
        return 1;
    }
    std::vector<Span> checks;
    std::string results;
    WaitInMessageLoop(Pause);
    for (int i = 0; i <= later; ++i) {
        Span check;
        check.start = Now();
        int result = CheckForNewVersion(home);
        check.end = Now();
        checks.push_back(check);
        results += std::to_string(result);
        WaitInMessageLoop(Pause);
    }
    std::vector<Span> connectivity;
    for (int i = 0; i < later; ++i) {
        Span test;
        test.start = Now();
        InternetGetConnectedState(nullptr, 0);
        test.end = Now();
        connectivity.push_back(test);
        WaitInMessageLoop(Pause);
    }
    stopKeys = 1;
    WaitInMessageLoopFor(keys);
    CloseHandle(keys);

    // Results: 3 is "not newer", the answer to a file that holds 1.02.
    std::printf("results=%s failed_sends=%ld\n", results.c_str(), failedSends);
    std::vector<Span> all = checks;
    all.insert(all.end(), connectivity.begin(), connectivity.end());
    Report("first", {checks.front()}, all);
    Report("later", std::vector<Span>(checks.begin() + 1, checks.end()), all);
    Report("connectivity", connectivity, all);
    Report("between", {}, all);
    std::string loaded;
    for (const std::wstring& module : Modules())
        if (!before.count(module)) {
            if (!loaded.empty()) loaded += ' ';
            for (wchar_t c : module) loaded += static_cast<char>(c);
        }
    std::printf("loaded=%s\n", loaded.c_str());
    std::fflush(stdout);
    RemoveKeyboardHook();
    PlatformEnd();
    return 0;
}
