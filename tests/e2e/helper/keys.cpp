// Key presses through SendInput, as a keyboard would make them, and the key
// states that GetKeyState reports to this process.
#include "helper.h"

namespace {

constexpr const wchar_t* KeyKeeperClass = L"VantrelTestKeyKeeper";
constexpr UINT KeeperQuery = WM_APP + 2;

// Keys that a real keyboard sends with the extended-key flag; low-level
// hooks see it in LLKHF_EXTENDED.
bool IsExtendedKey(WORD key) {
    switch (key) {
    case VK_NUMLOCK: case VK_RCONTROL: case VK_RMENU: case VK_INSERT: case VK_DELETE:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_RIGHT:
    case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_APPS: case VK_LWIN: case VK_RWIN:
        return true;
    default:
        return false;
    }
}

bool SendKey(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = WORD(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(key) ? KEYEVENTF_EXTENDEDKEY : 0);
    return SendInput(1, &input, sizeof input) == 1;
}

bool ParseKeys(const Args& args, std::vector<WORD>& keys) {
    for (const auto& arg : args) {
        long long key = 0;
        if (!ParseNumber(arg, key) || key <= 0 || key > 254) return false;
        keys.push_back(WORD(key));
    }
    return !keys.empty();
}

enum class KeyAction { Press, Release, Tap };

// The short pauses give a hook in another process time to see each event
// on its own.
int SendKeys(const Args& args, KeyAction action) {
    std::vector<WORD> keys;
    if (!ParseKeys(args, keys)) return Fail(L"expected virtual-key codes (1 to 254)");
    std::vector<std::string> sent;
    for (WORD key : keys) {
        bool ok = true;
        if (action != KeyAction::Release) ok = SendKey(key, false) && ok;
        if (action == KeyAction::Tap) Sleep(30);
        if (action != KeyAction::Press) ok = SendKey(key, true) && ok;
        if (!ok) return Fail(L"SendInput failed");
        sent.push_back(JsonNumber(key));
        Sleep(30);
    }
    PrintLine(JsonObject({{"sent", JsonArray(sent)}}));
    return 0;
}

// Wine gives a new thread's input state all keys up and off, and brings it
// up to date only with the changes made after its creation: a lock key
// toggled before this process started would read as off here. The key
// keeper has been running since the test's prefix started, so it is asked.
HWND KeyKeeper() {
    return FindWindowExW(HWND_MESSAGE, nullptr, KeyKeeperClass, nullptr);
}

SHORT KeyStateOf(HWND keeper, int key) {
    DWORD_PTR state = 0;
    if (keeper && SendMessageTimeoutW(keeper, KeeperQuery, key, 0, SMTO_ABORTIFHUNG, 2000, &state)) return SHORT(state);
    return GetKeyState(key);
}

std::string KeyState(HWND keeper, int key) {
    SHORT state = KeyStateOf(keeper, key);
    return JsonObject({{"on", JsonBool(state & 1)}, {"down", JsonBool(state & 0x8000)}});
}

LRESULT CALLBACK KeeperWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == KeeperQuery) return LRESULT(USHORT(GetKeyState(int(wparam))));
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int KeyDownCommand(const Args& args) {
    return SendKeys(args, KeyAction::Press);
}

int KeyUpCommand(const Args& args) {
    return SendKeys(args, KeyAction::Release);
}

int TapCommand(const Args& args) {
    return SendKeys(args, KeyAction::Tap);
}

int KeyStateCommand(const Args& args) {
    std::vector<WORD> keys;
    if (!args.empty() && !ParseKeys(args, keys)) return Fail(L"expected virtual-key codes (1 to 254)");
    HWND keeper = KeyKeeper();
    JsonFields fields = {{"numlock", KeyState(keeper, VK_NUMLOCK)},
                         {"capslock", KeyState(keeper, VK_CAPITAL)},
                         {"scrolllock", KeyState(keeper, VK_SCROLL)},
                         {"from_keeper", JsonBool(keeper != nullptr)}};
    std::vector<std::string> names;
    for (WORD key : keys) names.push_back("vk" + std::to_string(key));
    for (size_t i = 0; i < keys.size(); ++i) fields.push_back({names[i].c_str(), KeyState(keeper, keys[i])});
    PrintLine(JsonObject(fields));
    return 0;
}

int KeyKeeperCommand(const Args&) {
    // A message-only window: found by its class, in no window list, never
    // the foreground, so no key message is ever queued to this thread.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = KeeperWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = KeyKeeperClass;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, KeyKeeperClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    if (!window) return Fail(L"cannot create the key keeper's window");
    PrintLine(JsonObject({{"keeper", JsonHandle(window)}}));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
