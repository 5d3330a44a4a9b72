// Commands that stay running: a tray icon of our own, a file held open
// without sharing, a message box, a small window with controls and a window
// that never shows (optionally of a thread that hangs). They
// let the tests check the test bed itself and set up situations that the
// program under test must meet. Each prints a first line once it is ready
// and one line per event it sees.
#include "helper.h"

#include <commctrl.h>
#include <shellapi.h>

namespace {

// Message that the shell sends to the tray window for mouse events over the icon. It sits above
// WM_APP, so it cannot clash with system messages.
constexpr UINT TrayCallback = WM_APP + 1;
// The shell tells icons apart by this id together with the window handle, so one window with one
// icon needs only a constant.
constexpr UINT TrayIconId = 1;

// A square icon of one colour, opaque all over, so that a screenshot finds
// it by its pixels.
HICON SolidIcon(COLORREF colour, int size) {
    // Paints the colour into a screen-compatible bitmap. The bitmap is then deselected from the
    // memory DC, because a bitmap still selected into a DC cannot be used as an icon's colour
    // image.
    HDC screen = GetDC(nullptr);
    HBITMAP image = CreateCompatibleBitmap(screen, size, size);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, image);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rect{0, 0, size, size};
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    // The AND mask is all zeros, so every pixel shows the colour bitmap. Monochrome rows are
    // padded to whole words, and the extra 64 bytes keep the buffer large enough after that
    // padding: for size 16 the mask needs 16 rows of 2 bytes, which is 32 bytes.
    std::vector<BYTE> zeros(size * size / 8 + 64, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, zeros.data());
    // TRUE makes this an icon rather than a cursor, so the two hotspot fields are ignored.
    ICONINFO info{TRUE, 0, 0, mask, image};
    HICON icon = CreateIconIndirect(&info);
    // The icon holds its own copies of the bitmaps, so both are deleted here; the caller owns only
    // the returned HICON.
    DeleteObject(mask);
    DeleteObject(image);
    return icon;
}

// Accepts exactly six hex digits, which it prefixes with 0x so that ParseNumber reads them in base
// 16. On failure `colour` is left untouched.
bool ParseColour(const std::wstring& text, COLORREF& colour) {
    long long rgb = 0;
    if (text.size() != 6 || !ParseNumber(L"0x" + text, rgb)) return false;
    // COLORREF stores red in the low byte, so the bytes are reordered: "FF8000" becomes 0xFF8000
    // and then RGB(255, 128, 0).
    colour = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    return true;
}

// Gives readable names for the mouse messages the tray callback carries; any other message gets an
// empty name, and its number is still printed.
const wchar_t* MouseMessageName(UINT message) {
    switch (message) {
    case WM_MOUSEMOVE: return L"WM_MOUSEMOVE";
    case WM_LBUTTONDOWN: return L"WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return L"WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return L"WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return L"WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return L"WM_RBUTTONUP";
    case WM_RBUTTONDBLCLK: return L"WM_RBUTTONDBLCLK";
    case WM_MBUTTONDOWN: return L"WM_MBUTTONDOWN";
    case WM_MBUTTONUP: return L"WM_MBUTTONUP";
    case WM_CONTEXTMENU: return L"WM_CONTEXTMENU";
    default: return L"";
    }
}

// Shared state: TrayIconCommand fills it before NIM_ADD, and TrayWindowProc passes the same
// structure to NIM_DELETE, since the shell finds the icon by hWnd and uID.
NOTIFYICONDATAW trayIcon{};

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TrayCallback) {
        // The low word of lparam holds the mouse message, for example 0x0201 for WM_LBUTTONDOWN,
        // whichever callback version the shell uses.
        UINT mouse = LOWORD(lparam);
        PrintLine(JsonObject({{"callback", JsonNumber(mouse)}, {"name", JsonText(MouseMessageName(mouse))}}));
        return 0;
    }
    if (message == WM_CLOSE) {
        // The icon is removed before the window is destroyed, so the tray does not keep an icon
        // whose window is gone.
        Shell_NotifyIconW(NIM_DELETE, &trayIcon);
        PrintLine(JsonObject({{"closed", JsonBool(true)}}));
        DestroyWindow(window);
        // Ends RunMessageLoop, which makes TrayIconCommand return 0.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Always adds WS_CHILD | WS_VISIBLE. The id travels in the HMENU slot, which is where child
// windows take their control id, and GetDlgCtrlID returns it later.
HWND DemoControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, int x, int y, int w, int h) {
    return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK DemoWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND) {
        // The low word is the control id and the high word the notification code. A click on the
        // button with id 4 prints command 4 and code 0 (BN_CLICKED), and a new pick in a combo box
        // prints code 1 (CBN_SELCHANGE).
        PrintLine(JsonObject({{"command", JsonNumber(LOWORD(wparam))}, {"code", JsonNumber(HIWORD(wparam))}}));
        return 0;
    }
    if (message == WM_CLOSE) {
        PrintLine(JsonObject({{"closed", JsonBool(true)}}));
        DestroyWindow(window);
        // Ends RunMessageLoop, so DemoWindowCommand returns.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Lays out controls with ids 1 to 5: static text, a check box, a ComboBoxEx with images, a plain
// combo box and a default push button. It returns the check box, which DemoWindowCommand gives the
// focus.
HWND CreateDemoControls(HWND window) {
    DemoControl(window, L"Static", L"Demo text", SS_LEFT, 1, 10, 10, 200, 20);
    HWND check = DemoControl(window, L"Button", L"Check me", BS_AUTOCHECKBOX | WS_TABSTOP, 2, 10, 35, 200, 20);
    // For a drop-down list the height of 200 includes the opened list, not only the closed box.
    HWND extended = DemoControl(window, WC_COMBOBOXEXW, L"", CBS_DROPDOWNLIST | WS_TABSTOP, 3, 10, 60, 150, 200);
    // The list starts with room for 2 images and does not grow (the last argument is 0). Red
    // becomes image 0 and blue image 1.
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    ImageList_AddIcon(images, SolidIcon(RGB(255, 0, 0), 16));
    ImageList_AddIcon(images, SolidIcon(RGB(0, 0, 255), 16));
    SendMessageW(extended, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    const wchar_t* names[] = {L"First", L"Second"};
    for (int i = 0; i < 2; ++i) {
        COMBOBOXEXITEMW item{};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(names[i]);
        // Item i shows image i both in the list and when selected, so "First" is red and "Second"
        // is blue.
        item.iImage = item.iSelectedImage = i;
        SendMessageW(extended, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // Selects index 1, "Second". The plain combo box below gets no selection, so it starts empty
    // and CB_GETCURSEL reports -1.
    SendMessageW(extended, CB_SETCURSEL, 1, 0);
    HWND plain = DemoControl(window, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_TABSTOP, 5, 170, 60, 100, 200);
    SendMessageW(plain, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Alpha"));
    SendMessageW(plain, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Beta"));
    // The ampersand makes P the mnemonic. BS_DEFPUSHBUTTON lets Enter press the button through
    // IsDialogMessageW.
    DemoControl(window, L"Button", L"&Press", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 10, 100, 80, 25);
    return check;
}

void RunMessageLoop(HWND dialogLike) {
    MSG message;
    // The loop stops on WM_QUIT, where GetMessageW returns 0, and also on an error, where it
    // returns -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab and Space work in the window as in a dialog.
        if (dialogLike && IsDialogMessageW(dialogLike, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int TrayIconCommand(const Args& args) {
    COLORREF colour;
    // args[0] is the colour and the optional args[1] the tooltip.
    if (args.empty() || !ParseColour(args[0], colour)) return Fail(L"expected a colour RRGGBB and an optional tooltip");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TrayWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantrelTestTrayIcon";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Vantrel test tray icon", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return Fail(L"cannot create the tray icon's window");
    trayIcon.cbSize = sizeof trayIcon;
    trayIcon.hWnd = window;
    trayIcon.uID = TrayIconId;
    trayIcon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
    trayIcon.uCallbackMessage = TrayCallback;
    trayIcon.hIcon = SolidIcon(colour, 16);
    // The tooltip is cut to fit szTip, terminator included, by lstrcpynW.
    std::wstring tip = args.size() > 1 ? args[1] : L"Vantrel test icon";
    lstrcpynW(trayIcon.szTip, tip.c_str(), ARRAYSIZE(trayIcon.szTip));
    bool added = Shell_NotifyIconW(NIM_ADD, &trayIcon);
    // This is the ready line. It is printed even when NIM_ADD failed, so the test can read
    // "added": false before the exit code 1.
    PrintLine(JsonObject({{"hwnd", JsonHandle(window)}, {"id", JsonNumber(TrayIconId)}, {"added", JsonBool(added)}}));
    if (!added) return 1;
    RunMessageLoop(nullptr);
    return 0;
}

int HoldFileCommand(const Args& args) {
    if (args.size() != 1) return Fail(L"expected a path");
    // Share mode 0 makes every other open of the file fail with a sharing violation while this
    // process lives. OPEN_EXISTING never creates the file.
    HANDLE file = CreateFileW(args[0].c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(L"cannot open " + args[0]);
    PrintLine(JsonObject({{"held", JsonText(args[0])}}));
    // The handle is never closed; it is released only when the process is killed.
    Sleep(INFINITE);
    return 0;
}

int MessageBoxCommand(const Args& args) {
    long long flags = MB_OK;
    if (args.size() < 2 || (args.size() > 2 && !ParseNumber(args[2], flags))) return Fail(L"expected TITLE TEXT [FLAGS]");
    // MessageBoxW takes the text before the caption, so the arguments are swapped here. FLAGS goes
    // through ParseNumber, so "0x24" gives MB_YESNO | MB_ICONQUESTION, and a Yes click then prints
    // result 6 (IDYES).
    int result = MessageBoxW(nullptr, args[1].c_str(), args[0].c_str(), UINT(flags));
    PrintLine(JsonObject({{"result", JsonNumber(result)}}));
    return 0;
}

int DemoWindowCommand(const Args& args) {
    if (args.size() != 1) return Fail(L"expected a title");
    // Registers the ComboBoxEx32 class used by CreateDemoControls; without it that control cannot
    // be created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DemoWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // COLOR_BTNFACE + 1 is the system-colour form that a window class takes for its background
    // brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"VantrelTestDemoWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, args[0].c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                  100, 100, 300, 180, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return Fail(L"cannot create the window");
    HWND first = CreateDemoControls(window);
    // The window is shown, brought forward and focused before the handle is printed, so a test
    // that reads the line finds the check box already focused.
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetFocus(first);
    PrintLine(JsonObject({{"hwnd", JsonHandle(window)}}));
    RunMessageLoop(window);
    return 0;
}

namespace {

// Takes the "show" out of every attempt to show it, so the window stays hidden
// whatever another program does with ShowWindow.
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // It falls through to DefWindowProcW with the edited flags, so moves and resizes still happen
    // and only the showing is dropped. One "refused" line is printed per blocked attempt.
    if (message == WM_WINDOWPOSCHANGING) {
        auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
        if (position->flags & SWP_SHOWWINDOW) {
            position->flags &= ~SWP_SHOWWINDOW;
            PrintLine(JsonObject({{"refused", JsonBool(true)}}));
        }
    }
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int HiddenWindowCommand(const Args& args) {
    // "hung" counts only as the second of exactly two arguments; any other second argument fails
    // the check below.
    bool hung = args.size() == 2 && args[1] == L"hung";
    if (args.size() != 1 && !hung) return Fail(L"expected a title and an optional \"hung\"");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HiddenWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The class and title of the program's main window, by which a second
    // start finds a running instance.
    windowClass.lpszClassName = L"VantrelWindow";
    RegisterClassW(&windowClass);
    // ShowWindow is never called, and WS_VISIBLE is not among the styles, so the window starts
    // hidden.
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, args[0].c_str(), WS_OVERLAPPED | WS_CAPTION,
                                  100, 100, 300, 180, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return Fail(L"cannot create the window");
    PrintLine(JsonObject({{"hwnd", JsonHandle(window)}}));
    // A program that hangs: its window stays, its thread takes no message
    // again, so whoever sends to the window waits.
    if (hung) Sleep(INFINITE);
    // Passing the window gives it dialog key handling, as in DemoWindowCommand.
    RunMessageLoop(window);
    return 0;
}
