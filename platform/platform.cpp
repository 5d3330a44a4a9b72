#include "platform/platform.h"

#include <commctrl.h>
#include <ole2.h>

#include "platform/beeper.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/http_client.h"
#include "platform/images.h"
#include "platform/menus.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"

static HINSTANCE platformModule = nullptr;
static int dpiX = 96;
static int dpiY = 96;

void PlatformStart(HINSTANCE module) {
    platformModule = module;

    // The manifest declares system DPI awareness; read the DPI once, before
    // any window is opened.
    HDC screen = GetDC(nullptr);
    if (screen) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }

    // The posted-event wake-up window exists before anything can post.
    EventsStart();
    WindowsStart();
    // "TaskbarCreated" is registered before the first tray icon is added.
    TrayStart();
    BeeperStart();
    HttpStart();

    INITCOMMONCONTROLSEX classes = {sizeof(classes), 0xB48};  // includes ICC_USEREX_CLASSES
    InitCommonControlsEx(&classes);
    ControlsStart();

    // The shell is asked to open documents from this thread.
    CoInitialize(nullptr);
    OleInitialize(nullptr);
}

void PlatformEnd() {
    // Tray icons go while their owner windows still exist.
    TrayEnd();
    WindowsEnd();
    MenusEnd();
    ControlsEnd();
    ImagesEnd();
    EventsEnd();
    BeeperEnd();
    HttpEnd();
    OleUninitialize();
    CoUninitialize();
}

HINSTANCE PlatformModule() { return platformModule ? platformModule : GetModuleHandleW(nullptr); }

int DpiX() { return dpiX; }
int DpiY() { return dpiY; }
int ScaleX(int units) { return MulDiv(units, dpiX, 96); }
int ScaleY(int units) { return MulDiv(units, dpiY, 96); }

std::wstring ProgramPath() {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(PlatformModule(), path, MAX_PATH);
    return std::wstring(path, n);
}

std::wstring ProgramFolder() {
    std::wstring path = ProgramPath();
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}
