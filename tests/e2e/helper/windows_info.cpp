// Looking at other programs' windows and acting on them as a user would:
// window and control lists, message boxes, button clicks, messages, the
// foreground; also the process list, the locale and the shell folders.
#include "helper.h"

#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>

namespace {

// A program that is busy (a blocking download, say) must not hang the
// helper: every message to another window waits at most this long.
constexpr UINT MessageTimeout = 2000;

// Returns false when the call times out after MessageTimeout ms, when SMTO_ABORTIFHUNG finds the
// target already hung (then it returns at once), or when the send fails. `result` holds the answer
// only when it returns true.
bool SendWithTimeout(HWND window, UINT message, WPARAM wparam, LPARAM lparam, DWORD_PTR& result) {
    return SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG, MessageTimeout, &result) != 0;
}

// Up to 255 characters; the buffer stays empty when the call fails.
std::wstring ClassName(HWND window) {
    wchar_t name[256] = L"";
    GetClassNameW(window, name, 256);
    return name;
}

// A top-level caption is read from the window manager's copy; a control's
// text needs WM_GETTEXT (edit fields keep theirs to themselves).
std::wstring WindowText(HWND window, bool control) {
    // Asks for the length, then for the text, with one extra character of room for the terminator.
    // If either message fails or times out, it falls back to the caption copy below, which holds
    // up to 1023 characters.
    if (control) {
        DWORD_PTR length = 0;
        if (SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, length)) {
            std::wstring text(length + 1, L'\0');
            DWORD_PTR copied = 0;
            if (SendWithTimeout(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), copied)) {
                // Trims the buffer to the number of characters actually copied, which drops the
                // terminator.
                text.resize(copied);
                return text;
            }
        }
    }
    wchar_t text[1024] = L"";
    InternalGetWindowText(window, text, 1024);
    return text;
}

std::string Rectangle(const RECT& rect) {
    // The order is [left, top, right, bottom].
    return JsonArray({JsonNumber(rect.left), JsonNumber(rect.top), JsonNumber(rect.right), JsonNumber(rect.bottom)});
}

std::string ClientRectangle(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    // A RECT is laid out as two POINTs, so both corners map to screen coordinates in one call. A
    // 280x150 client area whose origin is on screen at (108, 131) gives [108, 131, 388, 281].
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return Rectangle(rect);
}

// Returns only the file name after the last slash or backslash, or an empty name when the process
// cannot be opened or its path cannot be read.
std::wstring ProcessName(DWORD pid) {
    std::wstring name;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return name;
    wchar_t path[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name = path;
        size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name = name.substr(slash + 1);
    }
    CloseHandle(process);
    return name;
}

// A combo box that draws its items itself and keeps no strings, like the
// list inside ComboBoxEx32, holds item data where the text would be.
bool KeepsNoStrings(HWND window, const std::wstring& className) {
    // Callers use this to report an empty text for such a combo box and to skip its items, since
    // both would be item data rather than text.
    LONG style = GetWindowLongW(window, GWL_STYLE);
    return SameTextIgnoringCase(className, L"ComboBox") && !(style & CBS_HASSTRINGS) &&
           (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE));
}

// The items of a drop-down list. A plain combo box answers CB_GETLBTEXT
// across processes; ComboBoxEx32 keeps item structures that only the owning
// process can read, so the question and its answer go through memory lent
// inside that process.
std::vector<std::wstring> ComboItems(HWND combo, bool extended, DWORD pid) {
    std::vector<std::wstring> items;
    DWORD_PTR count = 0;
    // CB_GETCOUNT returns CB_ERR (-1) on error, which is negative as a signed value, so an error
    // and an empty list both give no items.
    if (!SendWithTimeout(combo, CB_GETCOUNT, 0, 0, count) || LONG_PTR(count) <= 0) return items;
    if (!extended) {
        for (DWORD_PTR i = 0; i < count; ++i) {
            DWORD_PTR length = 0;
            SendWithTimeout(combo, CB_GETLBTEXTLEN, i, 0, length);
            // CB_ERR from the length query is counted as 0, so the item is still listed, with an
            // empty text.
            if (LONG_PTR(length) < 0) length = 0;
            std::wstring text(length + 1, L'\0');
            DWORD_PTR copied = 0;
            SendWithTimeout(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()), copied);
            text.resize(LONG_PTR(copied) < 0 ? 0 : copied);
            items.push_back(text);
        }
        return items;
    }
    // The memory calls below need exactly these three access rights. If the process cannot be
    // opened, or the block cannot be allocated, the list stays empty.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return items;
    constexpr int textMax = 512;
    // One block in the target process holds the COMBOBOXEXITEMW followed by room for 512
    // characters, so the pointer in the item is valid in the target's address space.
    SIZE_T size = sizeof(COMBOBOXEXITEMW) + textMax * sizeof(wchar_t);
    auto* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    if (remote) {
        auto* remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(COMBOBOXEXITEMW));
        for (DWORD_PTR i = 0; i < count; ++i) {
            wchar_t text[textMax] = L"";
            COMBOBOXEXITEMW item{};
            item.mask = CBEIF_TEXT;
            item.iItem = INT_PTR(i);
            item.pszText = remoteText;
            item.cchTextMax = textMax;
            // The remote text buffer is cleared before each item, so an item whose text is not
            // filled in reads back as empty rather than as the previous text.
            WriteProcessMemory(process, remoteText, text, sizeof text, nullptr);
            WriteProcessMemory(process, remote, &item, sizeof item, nullptr);
            DWORD_PTR ok = 0;
            SendWithTimeout(combo, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote), ok);
            ReadProcessMemory(process, remoteText, text, sizeof text, nullptr);
            // Forces a terminator even if the item's text filled all 512 characters.
            text[textMax - 1] = L'\0';
            items.push_back(text);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return items;
}

std::string ButtonKind(LONG style) {
    // Only the type bits count. BS_PUSHBUTTON and any type not listed are reported as "button".
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX: case BS_AUTOCHECKBOX: case BS_3STATE: case BS_AUTO3STATE: return "checkbox";
    case BS_RADIOBUTTON: case BS_AUTORADIOBUTTON: return "radio";
    case BS_DEFPUSHBUTTON: return "default-button";
    case BS_GROUPBOX: return "groupbox";
    default: return "button";
    }
}

// Every window gets the common fields. A control also gets its id, parent and focus and, for
// buttons and combo boxes, their state; a top-level window gets iconic, owner and exe instead.
// `focus` is the window that has the keyboard focus in the owning thread, and it matters only for
// controls.
std::string WindowInfo(HWND window, bool control, HWND focus) {
    DWORD pid = 0;
    DWORD tid = GetWindowThreadProcessId(window, &pid);
    std::wstring className = ClassName(window);
    RECT rect{};
    GetWindowRect(window, &rect);
    LONG style = GetWindowLongW(window, GWL_STYLE);
    // The styles are cast to unsigned so that a high bit such as WS_POPUP prints as a positive
    // number.
    JsonFields fields = {
        {"hwnd", JsonHandle(window)},
        {"pid", JsonNumber(pid)},
        {"tid", JsonNumber(tid)},
        {"class", JsonText(className)},
        {"text", JsonText(KeepsNoStrings(window, className) ? L"" : WindowText(window, control))},
        {"visible", JsonBool(IsWindowVisible(window))},
        {"enabled", JsonBool(IsWindowEnabled(window))},
        {"rect", Rectangle(rect)},
        {"client", ClientRectangle(window)},
        {"style", JsonNumber(static_cast<unsigned long>(style))},
        {"exstyle", JsonNumber(static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)))},
    };
    if (control) {
        fields.push_back({"id", JsonNumber(GetDlgCtrlID(window))});
        fields.push_back({"parent", JsonHandle(GetParent(window))});
        fields.push_back({"focused", JsonBool(window == focus)});
        if (SameTextIgnoringCase(className, L"Button")) {
            std::string kind = ButtonKind(style);
            fields.push_back({"kind", "\"" + kind + "\""});
            if (kind == "checkbox" || kind == "radio") {
                DWORD_PTR check = 0;
                SendWithTimeout(window, BM_GETCHECK, 0, 0, check);
                // Only BST_CHECKED counts, so the indeterminate state of a three-state box is
                // reported as false.
                fields.push_back({"checked", JsonBool(check == BST_CHECKED)});
            }
        }
        bool extended = SameTextIgnoringCase(className, WC_COMBOBOXEXW);
        if (extended || (SameTextIgnoringCase(className, L"ComboBox") && !KeepsNoStrings(window, className))) {
            DWORD_PTR selected = 0;
            SendWithTimeout(window, CB_GETCURSEL, 0, 0, selected);
            std::vector<std::string> items;
            for (const auto& item : ComboItems(window, extended, pid)) items.push_back(JsonText(item));
            // CB_ERR when nothing is selected, so the cast to signed prints -1.
            fields.push_back({"selected", JsonNumber(static_cast<LONG_PTR>(selected))});
            fields.push_back({"items", JsonArray(items)});
        }
    } else {
        fields.push_back({"iconic", JsonBool(IsIconic(window))});
        fields.push_back({"owner", JsonHandle(GetWindow(window, GW_OWNER))});
        fields.push_back({"exe", JsonText(ProcessName(pid))});
    }
    return JsonObject(fields);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    // `list` carries the vector that the caller passed to the enumeration. Returning TRUE keeps
    // the enumeration going through every window.
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> windows;
    // EnumWindows also lists hidden top-level windows.
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> windows;
    // EnumChildWindows also visits descendants at every depth, not only direct children, so the
    // controls inside a ComboBoxEx are listed too.
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND FocusOfWindowThread(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Returns nullptr when the thread has no GUI information.
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// Drops each ampersand that has a following character and keeps that character, so "&Press"
// becomes "Press" and "A&&B" becomes "A&B". A trailing ampersand stays.
std::wstring WithoutAmpersands(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// `count` is the least number of arguments the command needs. The first argument must parse and
// name a live window.
bool ParseWindowArg(const Args& args, size_t count, HWND& window) {
    if (args.size() < count) return false;
    window = ParseWindow(args[0]);
    return window && IsWindow(window);
}

// BM_CLICK runs the button's own click (press, release, BN_CLICKED), so the
// owner reacts as to a mouse click. The owner may open a modal window from
// its handler; then the call times out while the click is still handled.
int ClickButton(HWND button) {
    // The text is read before the click, because the handler may close or change the button.
    std::wstring text = WindowText(button, true);
    DWORD_PTR ignored = 0;
    bool returned = SendWithTimeout(button, BM_CLICK, 0, 0, ignored);
    PrintLine(JsonObject({{"clicked", JsonHandle(button)},
                          {"text", JsonText(text)},
                          {"returned", JsonBool(returned)}}));
    // Returns 0 even when the click timed out; the JSON "returned" field tells the two cases
    // apart.
    return 0;
}

}  // namespace

int SettleCommand(const Args& args) {
    // Asking for the desktop starts the prefix's explorer, which also runs
    // the notification area that docks into the X tray.
    HWND desktop = GetDesktopWindow();
    HWND tray = nullptr;
    // Polls up to 100 times with 50 ms pauses, which is about 5 seconds. If the tray never
    // appears, "tray" prints as 0.
    for (int i = 0; i < 100 && !tray; ++i) {
        tray = FindWindowW(L"Shell_TrayWnd", nullptr);
        if (!tray) Sleep(50);
    }
    PrintLine(JsonObject({{"desktop", JsonHandle(desktop)}, {"tray", JsonHandle(tray)}}));
    if (args.size() == 1 && args[0] == L"stay") {
        // Wine closes the desktop, and its explorer with it, about a second
        // after the last program on it has gone; a later program starts a
        // new explorer with its own environment and output. Windows keeps
        // its shell, so this stays on the desktop until killed.
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }
    return 0;
}

int WindowsCommand(const Args&) {
    std::vector<std::string> list;
    // Every top-level window is reported in its top-level form.
    for (HWND window : TopLevelWindows()) list.push_back(WindowInfo(window, false, nullptr));
    PrintLine(JsonArray(list));
    return 0;
}

int WindowCommand(const Args& args) {
    HWND window = nullptr;
    if (!ParseWindowArg(args, 1, window)) return Fail(L"expected a window handle");
    // WS_CHILD decides between the control form and the top-level form. The focus is looked up
    // only for a control.
    bool control = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
    PrintLine(WindowInfo(window, control, control ? FocusOfWindowThread(window) : nullptr));
    return 0;
}

int ChildrenCommand(const Args& args) {
    HWND window = nullptr;
    if (!ParseWindowArg(args, 1, window)) return Fail(L"expected a window handle");
    // One lookup is enough, since all the children are compared against the same focus window.
    HWND focus = FocusOfWindowThread(window);
    std::vector<std::string> list;
    for (HWND child : ChildWindows(window)) list.push_back(WindowInfo(child, true, focus));
    PrintLine(JsonArray(list));
    return 0;
}

int MessageBoxesCommand(const Args&) {
    std::vector<std::string> boxes;
    for (HWND window : TopLevelWindows()) {
        // #32770 is the dialog class, so any dialog of that class is listed, not only message
        // boxes.
        if (ClassName(window) != L"#32770") continue;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        std::wstring text;
        std::vector<std::string> buttons;
        bool icon = false;
        for (HWND child : ChildWindows(window)) {
            std::wstring className = ClassName(child);
            LONG style = GetWindowLongW(child, GWL_STYLE);
            // The message text sits in the static control with id 0xFFFF. With several such
            // controls, the last one wins.
            if (GetDlgCtrlID(child) == 0xFFFF) text = WindowText(child, true);
            // Buttons are listed in enumeration order, which is the order of child creation.
            if (SameTextIgnoringCase(className, L"Button")) buttons.push_back(JsonText(WindowText(child, true)));
            // The icon control exists in every box; it holds an icon only when the caller asked for one.
            DWORD_PTR image = 0;
            if (SameTextIgnoringCase(className, L"Static") && (style & SS_TYPEMASK) == SS_ICON &&
                SendWithTimeout(child, STM_GETICON, 0, 0, image) && image) {
                icon = true;
            }
        }
        boxes.push_back(JsonObject({{"hwnd", JsonHandle(window)},
                                    {"pid", JsonNumber(pid)},
                                    {"exe", JsonText(ProcessName(pid))},
                                    {"title", JsonText(WindowText(window, false))},
                                    {"text", JsonText(text)},
                                    {"buttons", JsonArray(buttons)},
                                    {"icon", JsonBool(icon)},
                                    {"visible", JsonBool(IsWindowVisible(window))}}));
    }
    PrintLine(JsonArray(boxes));
    return 0;
}

int PressButtonCommand(const Args& args) {
    HWND window = nullptr;
    if (!ParseWindowArg(args, 2, window)) return Fail(L"expected a window handle and a button text");
    for (HWND child : ChildWindows(window)) {
        if (!SameTextIgnoringCase(ClassName(child), L"Button")) continue;
        std::wstring text = WindowText(child, true);
        // An exact match wins first; otherwise case and mnemonic ampersands are ignored, so "yes"
        // matches "&Yes". The first matching button in enumeration order is clicked.
        if (text == args[1] || SameTextIgnoringCase(WithoutAmpersands(text), WithoutAmpersands(args[1]))) {
            return ClickButton(child);
        }
    }
    return Fail(L"no button with the text " + args[1]);
}

int ClickControlCommand(const Args& args) {
    HWND window = nullptr;
    long long id = 0;
    if (!ParseWindowArg(args, 2, window) || !ParseNumber(args[1], id)) return Fail(L"expected a window handle and a control id");
    for (HWND child : ChildWindows(window)) {
        // Any child with the id is clicked, whatever its class.
        if (GetDlgCtrlID(child) == id) return ClickButton(child);
    }
    return Fail(L"no control with the id " + args[1]);
}

int SelectItemCommand(const Args& args) {
    HWND window = nullptr;
    long long id = 0, index = 0;
    if (!ParseWindowArg(args, 3, window) || !ParseNumber(args[1], id) || !ParseNumber(args[2], index)) {
        return Fail(L"expected a window handle, a control id and an item index");
    }
    for (HWND child : ChildWindows(window)) {
        if (GetDlgCtrlID(child) != id) continue;
        // CB_SETCURSEL alone is silent; a user's pick also tells the owner.
        DWORD_PTR result = 0;
        // The result is the new index, or CB_ERR (-1) when the index is out of range. The
        // notification below is sent in both cases.
        SendWithTimeout(child, CB_SETCURSEL, WPARAM(index), 0, result);
        DWORD_PTR ignored = 0;
        // Shaped like the notification the combo box itself sends: the id in the low word,
        // CBN_SELCHANGE in the high word and the control's handle in lparam.
        SendWithTimeout(GetParent(child), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(child), ignored);
        PrintLine(JsonObject({{"selected", JsonNumber(static_cast<LONG_PTR>(result))}}));
        return 0;
    }
    return Fail(L"no control with the id " + args[1]);
}

int CloseCommand(const Args& args) {
    HWND window = nullptr;
    if (!ParseWindowArg(args, 1, window)) return Fail(L"expected a window handle");
    // Posting does not wait, so the target may still be running after "posted" prints true.
    PrintLine(JsonObject({{"posted", JsonBool(PostMessageW(window, WM_CLOSE, 0, 0))}}));
    return 0;
}

int ForegroundCommand(const Args& args) {
    HWND window = nullptr;
    if (!ParseWindowArg(args, 1, window)) return Fail(L"expected a window handle");
    bool ok = SetForegroundWindow(window);
    // Gives the switch time to take effect before the foreground window is read back.
    Sleep(100);
    PrintLine(JsonObject({{"ok", JsonBool(ok)}, {"foreground", JsonHandle(GetForegroundWindow())}}));
    return 0;
}

int FocusInfoCommand(const Args&) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Thread 0 stands for the thread of the current foreground window.
    GetGUIThreadInfo(0, &info);
    PrintLine(JsonObject({{"foreground", JsonHandle(GetForegroundWindow())},
                          {"active", JsonHandle(info.hwndActive)},
                          {"focus", JsonHandle(info.hwndFocus)},
                          {"capture", JsonHandle(info.hwndCapture)},
                          {"menu_owner", JsonHandle(info.hwndMenuOwner)},
                          {"in_menu", JsonBool(info.flags & GUI_INMENUMODE)},
                          {"popup_menu", JsonBool(info.flags & GUI_POPUPMENUMODE)}}));
    return 0;
}

namespace {

bool ParseMessageArgs(const Args& args, HWND& window, UINT& message, WPARAM& wparam, LPARAM& lparam) {
    long long values[3] = {0, 0, 0};
    // Two to four arguments. The values are parsed with ParseNumber, so hex works, and a missing
    // WPARAM or LPARAM stays 0.
    if (args.size() < 2 || args.size() > 4) return false;
    window = ParseWindow(args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        if (!ParseNumber(args[i], values[i - 1])) return false;
    }
    message = UINT(values[0]);
    wparam = WPARAM(values[1]);
    lparam = LPARAM(values[2]);
    // The handle is only checked for being non-null, not with IsWindow, so a number such as 0xFFFF
    // (HWND_BROADCAST) is accepted.
    return window != nullptr;
}

}  // namespace

int PostCommand(const Args& args) {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    if (!ParseMessageArgs(args, window, message, wparam, lparam)) return Fail(L"expected HWND MSG [WPARAM [LPARAM]]");
    PrintLine(JsonObject({{"posted", JsonBool(PostMessageW(window, message, wparam, lparam))}}));
    return 0;
}

int SendCommand(const Args& args) {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    if (!ParseMessageArgs(args, window, message, wparam, lparam)) return Fail(L"expected HWND MSG [WPARAM [LPARAM]]");
    DWORD_PTR result = 0;
    // On a timeout or a hung target "returned" is false, and "result" shows 0.
    bool returned = SendWithTimeout(window, message, wparam, lparam, result);
    PrintLine(JsonObject({{"returned", JsonBool(returned)}, {"result", JsonNumber(static_cast<LONG_PTR>(result))}}));
    return 0;
}

int RegisterMessageCommand(const Args& args) {
    if (args.size() != 1) return Fail(L"expected a message name");
    // Every process in the session gets the same number for the same name, in the range 0xC000 to
    // 0xFFFF.
    PrintLine(JsonObject({{"message", JsonNumber(RegisterWindowMessageW(args[0].c_str()))}}));
    return 0;
}

int ProcessesCommand(const Args&) {
    std::vector<std::string> list;
    // The list shows the processes as they were at the moment of the snapshot.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return Fail(L"CreateToolhelp32Snapshot failed");
    PROCESSENTRY32W entry{};
    // dwSize must be set before Process32FirstW, which checks it.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        list.push_back(JsonObject({{"pid", JsonNumber(entry.th32ProcessID)},
                                   {"parent", JsonNumber(entry.th32ParentProcessID)},
                                   {"exe", JsonText(entry.szExeFile)}}));
    }
    CloseHandle(snapshot);
    PrintLine(JsonArray(list));
    return 0;
}

int LocaleCommand(const Args&) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = L"";
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    PrintLine(JsonObject({{"locale", JsonText(name)},
                          {"langid", JsonNumber(GetUserDefaultLangID())},
                          {"ui_language", JsonNumber(GetUserDefaultUILanguage())},
                          {"acp", JsonNumber(GetACP())}}));
    return 0;
}

int FoldersCommand(const Args&) {
    auto folder = [](int id) {
        wchar_t path[MAX_PATH] = L"";
        // SHGFP_TYPE_CURRENT asks for the folder's current path, not its default one.
        SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path);
        return JsonText(path);
    };
    PrintLine(JsonObject({{"appdata", folder(CSIDL_APPDATA)},
                          {"local_appdata", folder(CSIDL_LOCAL_APPDATA)},
                          {"program_files", folder(CSIDL_PROGRAM_FILES)},
                          {"program_files_x86", folder(CSIDL_PROGRAM_FILESX86)},
                          {"profile", folder(CSIDL_PROFILE)},
                          {"windows", folder(CSIDL_WINDOWS)}}));
    return 0;
}

int ShortPathCommand(const Args& args) {
    if (args.size() != 1) return Fail(L"expected a path");
    wchar_t path[MAX_PATH] = L"";
    DWORD n = GetShortPathNameW(args[0].c_str(), path, MAX_PATH);
    // On success n is the length without the terminator. A result of MAX_PATH or more means the
    // short form did not fit, and 0 means the call failed, for example because the path does not
    // exist.
    if (n == 0 || n >= MAX_PATH) return Fail(L"no short form of " + args[0]);
    PrintLine(JsonObject({{"path", JsonText(path)}}));
    return 0;
}
