// The benchmark's own minimal tray program, the yardstick for Vantrel.
//
//   bench_stand_in bare-hook   a low-level keyboard hook that only calls
//                              CallNextHookEx, and a message loop
//   bench_stand_in tray        the calls Vantrel makes and no more: two tray
//                              icons with tooltips; a hook that flips a copy
//                              of Num Lock / Caps Lock on a counted press and
//                              posts; on the post NIM_MODIFY of image and
//                              tooltip and a 300 ms beep on a worker thread;
//                              every 5 s GetKeyState of both keys and a
//                              Beep(20, 1) on the worker
//
// Its hidden window is titled "Vantrel bench stand-in" so that the driver
// can wait for it.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

constexpr UINT CallbackMessage = WM_APP + 1;
constexpr UINT ChangedMessage = WM_APP + 2;
constexpr UINT_PTR PollTimer = 1;

HWND window = nullptr;
HHOOK hook = nullptr;
bool trayMode = false;
int state[2] = {}, held[2] = {};
HICON onIcon = nullptr, offIcon = nullptr;

// One pending beep is enough for a yardstick: the worker only has to keep
// Beep off the hook's thread.
HANDLE beepWanted = nullptr;
volatile LONG beepFrequency = 0, beepDuration = 0;

DWORD WINAPI BeepWorker(LPVOID) {
    for (;;) {
        WaitForSingleObject(beepWanted, INFINITE);
        Beep(static_cast<DWORD>(beepFrequency), static_cast<DWORD>(beepDuration));
    }
}

void RequestBeep(LONG frequency, LONG duration) {
    InterlockedExchange(&beepFrequency, frequency);
    InterlockedExchange(&beepDuration, duration);
    SetEvent(beepWanted);
}

NOTIFYICONDATAW Data(UINT id) {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = id;
    return data;
}

void Show(int key) {
    NOTIFYICONDATAW data = Data(key + 1);
    data.uFlags = NIF_ICON;
    data.hIcon = state[key] ? onIcon : offIcon;
    Shell_NotifyIconW(NIM_MODIFY, &data);
    data.uFlags = NIF_TIP;
    lstrcpynW(data.szTip, key == 0 ? (state[key] ? L"Num Lock: on" : L"Num Lock: off")
                                   : (state[key] ? L"Caps Lock: on" : L"Caps Lock: off"),
              ARRAYSIZE(data.szTip));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

LRESULT CALLBACK BareHook(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

LRESULT CALLBACK TrayHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        int index = key->vkCode == VK_NUMLOCK ? 0 : key->vkCode == VK_CAPITAL ? 1 : -1;
        if (index >= 0) {
            if (key->flags & LLKHF_UP) {
                held[index] = 0;
            } else if (!held[index]) {
                state[index] ^= 1;
                held[index] = 1;
                PostMessageW(window, ChangedMessage, index, 0);
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case ChangedMessage:
        Show(static_cast<int>(wParam));
        RequestBeep(state[wParam] ? 2000 : 1500, 300);
        return 0;
    case WM_TIMER:
        RequestBeep(20, 1);
        for (int key = 0; key < 2; ++key) {
            int now = GetKeyState(key == 0 ? VK_NUMLOCK : VK_CAPITAL) & 1;
            if (now != state[key]) {
                state[key] = now;
                Show(key);
            }
        }
        return 0;
    case CallbackMessage:
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode != L"bare-hook" && mode != L"tray") return 2;
    trayMode = mode == L"tray";

    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = L"VantrelBenchStandIn";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                             nullptr, module, nullptr);

    if (trayMode) {
        onIcon = LoadIconW(nullptr, IDI_INFORMATION);
        offIcon = LoadIconW(nullptr, IDI_WARNING);
        beepWanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CreateThread(nullptr, 0, BeepWorker, nullptr, 0, nullptr);
        for (int key = 0; key < 2; ++key) {
            state[key] = GetKeyState(key == 0 ? VK_NUMLOCK : VK_CAPITAL) & 1;
            NOTIFYICONDATAW data = Data(key + 1);
            data.uFlags = NIF_MESSAGE | NIF_ICON;
            data.uCallbackMessage = CallbackMessage;
            data.hIcon = state[key] ? onIcon : offIcon;
            Shell_NotifyIconW(NIM_ADD, &data);
            Show(key);
        }
        hook = SetWindowsHookExW(WH_KEYBOARD_LL, TrayHook, module, 0);
        SetTimer(window, PollTimer, 5000, nullptr);
    } else {
        hook = SetWindowsHookExW(WH_KEYBOARD_LL, BareHook, module, 0);
    }
    // The title tells the driver that everything is in place.
    SetWindowTextW(window, L"Vantrel bench stand-in");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
