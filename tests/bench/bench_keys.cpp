// The benchmark's driver: sends keys with SendInput, times them and waits
// for windows. Prints one line per command.
//
//   bench_keys events N VK          N presses (down + up) of VK, back to back;
//                                   prints the mean time per key event
//   bench_keys presses N VK PAUSE   N presses of VK, PAUSE ms apart, down and
//                                   up in separate SendInput calls (for traces)
//   bench_keys wait-window TITLE MS waits until a top-level window has TITLE
//   bench_keys launch PROGRAM ARGS  starts PROGRAM and returns at once; prints
//                                   the tick count (ms, the clock of Wine's
//                                   trace time stamps) just before the start
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

void Send(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(input));
}

double Seconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

int Events(int presses, WORD vk) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < presses; ++i) {
        Send(vk, false);
        Send(vk, true);
    }
    QueryPerformanceCounter(&end);
    double perEvent = Seconds(end.QuadPart - start.QuadPart) / (2.0 * presses);
    std::printf("events=%d us_per_event=%.2f\n", 2 * presses, perEvent * 1e6);
    return 0;
}

int Presses(int presses, WORD vk, DWORD pause) {
    for (int i = 0; i < presses; ++i) {
        Send(vk, false);
        Send(vk, true);
        Sleep(pause);
    }
    std::printf("presses=%d\n", presses);
    return 0;
}

int WaitWindow(const wchar_t* title, DWORD milliseconds) {
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (GetTickCount64() < deadline) {
        if (HWND window = FindWindowW(nullptr, title)) {
            std::printf("hwnd=%llu\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
            return 0;
        }
        Sleep(100);
    }
    std::printf("no window\n");
    return 1;
}

int Launch(int argc, wchar_t** argv) {
    std::wstring commandLine;
    for (int i = 0; i < argc; ++i) {
        if (i) commandLine += L' ';
        commandLine += L'"' + std::wstring(argv[i]) + L'"';
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ULONGLONG tick = GetTickCount64();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("not started\n");
        return 1;
    }
    std::printf("tick=%llu pid=%lu\n", tick, process.dwProcessId);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

WORD Key(const wchar_t* text) { return static_cast<WORD>(std::wcstoul(text, nullptr, 0)); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"events" && argc == 4) return Events(_wtoi(argv[2]), Key(argv[3]));
    if (command == L"presses" && argc == 5) return Presses(_wtoi(argv[2]), Key(argv[3]), _wtoi(argv[4]));
    if (command == L"wait-window" && argc == 4) return WaitWindow(argv[2], _wtoi(argv[3]));
    if (command == L"launch" && argc >= 3) return Launch(argc - 2, argv + 2);
    std::printf("usage: bench_keys events N VK | presses N VK PAUSE | wait-window TITLE MS | launch PROGRAM ARGS\n");
    return 2;
}
