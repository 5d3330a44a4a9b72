/*
 * Keeps a map from window numbers to each top-level window's handle and shortcuts, and one window
 * procedure that turns its messages into the program's numbered events. The number travels into
 * the window as the creation parameter plus one and is kept in GWLP_USERDATA, so the procedure
 * knows it before the map holds the handle. Every message goes first through the registered
 * watchers, which may take it over. WindowsStart must register the class before OpenWindow, and
 * TranslateWindowKeys must see key messages before they are dispatched.
 */
#include "platform/windows.h"

#include <map>
#include <utility>
#include <vector>

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace {

// Shortcut pairs are searched in the order they were added, and the first pair with the key wins,
// so adding a key again leaves its later item unreachable.
struct WindowRecord {
    HWND handle = nullptr;
    std::vector<std::pair<int, int>> shortcuts;  // virtual key, item
};

std::map<int, WindowRecord> windows;
std::vector<MessageWatcher> watchers;
int currentWindow = -1;
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Timer ids are offset by one: a timer numbered 0 must not be id 0.
constexpr UINT_PTR TimerIdBase = 1;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // Messages arrive before CreateWindowExW returns and before the map holds the handle, so
        // the number, passed as number + 1, is stored on the window itself.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Watchers run in the order they were added; one that returns true ends the message with its
    // result, and neither the cases below nor DefWindowProcW see it.
    for (MessageWatcher watcher : watchers) {
        LRESULT result = 0;
        if (watcher(hwnd, message, wParam, lParam, result)) return result;
    }
    // Undoes the offset: window 0 is stored as 1, and a message before WM_NCCREATE reads 0 and
    // gives -1.
    int number = static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) - 1;
    switch (message) {
    case WM_COMMAND:
        if (lParam) {
            int control = ControlNumber(reinterpret_cast<HWND>(lParam));
            int code = HIWORD(wParam);
            // Only what the user does: a click, or a pick in a list.
            if (control >= 0 && (code == BN_CLICKED || code == CBN_SELCHANGE))
                RaiseEvent(ControlEvent, number, control, code);
        } else if (HIWORD(wParam) == 0) {
            RaiseEvent(MenuEvent, number, LOWORD(wParam), 0);
        }
        return 0;
    case WM_ACTIVATE:
        // Breaks rather than returns, so DefWindowProcW still moves the focus on activation.
        RaiseEvent(LOWORD(wParam) == WA_INACTIVE ? WindowDeactivatedEvent : WindowActivatedEvent, number, 0, 0);
        break;
    case WM_CLOSE:
        // The program decides; the window stays.
        RaiseEvent(WindowCloseEvent, number, 0, 0);
        // Not passed on, since DefWindowProcW would destroy the window.
        return 0;
    case WM_TIMER:
        // Timer id 1 is reported as timer 0.
        RaiseEvent(TimerEvent, number, static_cast<int>(wParam - TimerIdBase), 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

WindowRecord* Find(int number) {
    auto it = windows.find(number);
    return it == windows.end() ? nullptr : &it->second;
}

SIZE OuterSize(HWND hwnd, int innerWidth, int innerHeight) {
    RECT r = {0, 0, ScaleX(innerWidth), ScaleY(innerHeight)};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

void WindowsStart() {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = PlatformModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // System colour brushes are given as the colour index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = WindowClass;
    wc.hIcon = LoadIconW(wc.hInstance, L"ADark_Num_on");
    wc.hIconSm = static_cast<HICON>(LoadImageW(wc.hInstance, L"ADark_Num_on", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    RegisterClassExW(&wc);
}

void WindowsEnd() {
    while (!windows.empty()) CloseWindow(windows.begin()->first);
}

bool OpenWindow(int number, const std::wstring& title, int innerWidth, int innerHeight, unsigned flags) {
    if (Find(number)) CloseWindow(number);
    HWND hwnd = CreateWindowExW(0, WindowClass, title.c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                ScaleX(innerWidth), ScaleY(innerHeight), nullptr, nullptr, PlatformModule(),
                                reinterpret_cast<void*>(static_cast<INT_PTR>(number + 1)));
    if (!hwnd) return false;
    windows[number].handle = hwnd;
    currentWindow = number;
    // CreateWindowExW took the inner size as the outer one; this grows it by the frame, and must
    // come before CentreWindow, which centres the outer rectangle.
    SetWindowInnerSize(number, innerWidth, innerHeight);
    if (flags & WindowCentred) CentreWindow(number);
    if (!(flags & WindowHidden)) ShowWindow(hwnd, SW_SHOWNORMAL);
    return true;
}

void CloseWindow(int number) {
    WindowRecord* record = Find(number);
    if (!record) return;
    HWND hwnd = record->handle;
    RemoveWindowControls(number);
    windows.erase(number);
    if (currentWindow == number) currentWindow = -1;
    // DropWindowEvents runs after DestroyWindow, so it also sees whatever events the destruction
    // raises through WindowProc.
    DestroyWindow(hwnd);
    DropWindowEvents(number);
}

bool WindowExists(int number) { return Find(number) != nullptr; }

HWND WindowHandle(int number) {
    WindowRecord* record = Find(number);
    return record ? record->handle : nullptr;
}

int WindowNumber(HWND window) {
    // A linear search; handles of controls or of other programs' windows give -1.
    for (auto& [number, record] : windows)
        if (record.handle == window) return number;
    return -1;
}

int CurrentWindow() { return currentWindow; }

void ShowWindowNormal(int number) {
    if (HWND hwnd = WindowHandle(number)) ShowWindow(hwnd, SW_SHOWNORMAL);
}

void HideWindow(int number) {
    if (HWND hwnd = WindowHandle(number)) ShowWindow(hwnd, SW_HIDE);
}

bool WindowVisible(int number) {
    HWND hwnd = WindowHandle(number);
    return hwnd && IsWindowVisible(hwnd);
}

void SetWindowExtendedStyle(int number, LONG_PTR style) {
    HWND hwnd = WindowHandle(number);
    if (!hwnd) return;
    SetWindowLongPtrW(hwnd, GWL_EXSTYLE, style);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetWindowInnerSize(int number, int innerWidth, int innerHeight) {
    HWND hwnd = WindowHandle(number);
    if (!hwnd) return;
    SIZE outer = OuterSize(hwnd, innerWidth, innerHeight);
    SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CentreWindow(int number) {
    HWND hwnd = WindowHandle(number);
    if (!hwnd) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // Clamped so that a window larger than the screen starts at its edge, not off-screen; e.g. a
    // 1920-wide screen and an 800-wide window give x = 560.
    int w = std::min<int>(r.right - r.left, screenW), h = std::min<int>(r.bottom - r.top, screenH);
    SetWindowPos(hwnd, nullptr, (screenW - w) / 2, (screenH - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int FocusedControl(int window) {
    int control = ControlNumber(GetFocus());
    // A focused control of another window counts as none.
    return control >= 0 && ControlWindow(control) == window ? control : -1;
}

void AddShortcut(int window, int virtualKey, int item) {
    if (WindowRecord* record = Find(window)) record->shortcuts.emplace_back(virtualKey, item);
}

bool TranslateWindowKeys(MSG& message) {
    if (message.message != WM_KEYDOWN || !message.hwnd) return false;
    // Keys go to the focused control, so the program window is its top-level ancestor.
    HWND root = GetAncestor(message.hwnd, GA_ROOT);
    int number = WindowNumber(root);
    if (number < 0) return false;
    int key = static_cast<int>(message.wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;

    if (key == VK_TAB && !ctrl && !alt) {
        HWND next = GetNextDlgTabItem(root, GetFocus(), shift ? TRUE : FALSE);
        if (next) SetFocus(next);
        // Tells the window to draw focus rectangles and access keys from now on, as keyboard use
        // shows them.
        SendMessageW(root, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
        return true;
    }
    // Shortcuts take only plain keys, so Ctrl, Alt or Shift with a shortcut's key passes on.
    if (shift || ctrl || alt) return false;
    // An open drop-down list takes Return and Escape itself.
    int focused = ControlNumber(GetFocus());
    if (focused >= 0 && SendMessageW(ControlHandle(focused), CB_GETDROPPEDSTATE, 0, 0)) return false;
    // The number was found in the map above, so indexing adds no record.
    for (auto& [virtualKey, item] : windows[number].shortcuts) {
        if (virtualKey == key) {
            RaiseEvent(MenuEvent, number, item, 0);
            SendMessageW(root, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
            return true;
        }
    }
    return false;
}

void AddTimer(int window, int timer, int milliseconds) {
    if (HWND hwnd = WindowHandle(window)) SetTimer(hwnd, timer + TimerIdBase, static_cast<UINT>(milliseconds), nullptr);
}

void RemoveTimer(int window, int timer) {
    if (HWND hwnd = WindowHandle(window)) KillTimer(hwnd, timer + TimerIdBase);
    // Pending timer events are dropped even when the window no longer exists.
    DropTimerEvents(window, timer);
}

void AddMessageWatcher(MessageWatcher watcher) {
    // Adding the same watcher twice keeps one entry, so it still runs once per message.
    for (MessageWatcher w : watchers)
        if (w == watcher) return;
    watchers.push_back(watcher);
}
