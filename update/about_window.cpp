/*
 * Builds and removes the About window: OpenAboutWindow lays out an icon, text lines, a home-page
 * link, the given message and an OK button, sizes the window from the measured description width,
 * and returns the link's control number. The icon handle is kept at file level and swapped by
 * FreeAboutIcon, so each open destroys the previous window's icon and CloseAboutWindow destroys
 * the current one.
 */
#include "update/about_window.h"

#include <windows.h>

#include <cmath>

#include "indicator/event_loop.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "platform/controls.h"
#include "platform/hyperlink.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/windows.h"

int aboutLinkNumber = 0;

// LoadIconWithScaleDown hands out an icon of our own: it is freed when the
// window that shows it has gone.
static HICON aboutIcon = nullptr;

// Destroys the held icon unless it is the one to keep, then holds keep; passing the held icon
// again changes nothing.
static void FreeAboutIcon(HICON keep) {
    if (aboutIcon && aboutIcon != keep) DestroyIcon(aboutIcon);
    aboutIcon = keep;
}

int AboutDescriptionUnits(int pixels, int dpi) {
    // Example: 100 pixels at 120 dpi give 102 * 96 / 120 = 81.6, and 81.6 + 0.5 floored is 82.
    return static_cast<int>(std::floor((pixels + 2) * 96.0 / dpi + 0.5));
}

int OpenAboutWindow(const std::wstring& caption, const std::wstring& description, const std::wstring& freeware,
                    const std::wstring& home, const std::wstring& message) {
    // Reusing number 1 closes an About window that still shows.
    if (!OpenWindow(AboutWindow, caption, 0, 210, WindowHidden | WindowSystemMenu)) {
        // The failed open may already have closed the earlier window, so its icon is released too.
        FreeAboutIcon(nullptr);
        ShowMessageBox(ProgramTitle, AboutOpenError, MB_ICONERROR);
        return 0;
    }
    SetWindowExtendedStyle(AboutWindow, WS_EX_DLGMODALFRAME);

    HICON icon = nullptr;
    if (loadIconWithScaleDown &&
        loadIconWithScaleDown(nullptr, MAKEINTRESOURCEW(32516), ScaleX(32), ScaleY(32), &icon) == S_OK) {
        // The icon is requested at 32 scaled to the DPI; when no control shows it, it is destroyed
        // here.
        if (!CreateImageControl(AllocateControlNumber(), 20, 20, 32, 32, icon)) {
            DestroyIcon(icon);
            icon = nullptr;
        }
    } else {
        icon = nullptr;
    }
    FreeAboutIcon(icon);

    CreateTextControl(AllocateControlNumber(), 70, 20, 140, 20, ProgramTitle);

    int descriptionNumber = AllocateControlNumber();
    // Created with zero width so its text can be measured, then resized to a, which also sets the
    // message width, the window width and the button position.
    CreateTextControl(descriptionNumber, 70, 40, 0, 20, description);
    int a = AboutDescriptionUnits(ControlTextWidth(descriptionNumber), DpiX());
    ResizeControl(descriptionNumber, 70, 40, a, 20);

    CreateTextControl(AllocateControlNumber(), 70, 70, 130, 20, OwnerLine);
    CreateTextControl(AllocateControlNumber(), 70, 90, 60, 20, freeware);

    int linkNumber = AllocateControlNumber();
    // A failed link returns 0, so the caller gets 0 even though the window opened.
    if (CreateHyperlinkControl(linkNumber, 70, 110, 130, 20, home, LinkColour, true))
        SetHyperlinkColour(linkNumber, LinkColour);
    else
        linkNumber = 0;

    CreateTextControl(AllocateControlNumber(), 67, 133, a, 20,
                      message.empty() ? std::wstring() : MessageMark + message);

    SetWindowInnerSize(AboutWindow, a + 90, 210);
    // The button spans a - 10 to a + 70, ending 20 units inside the right edge at a + 90.
    CreateButton(AboutOkButton, a - 10, 170, 80, 25, L"OK", true);

    CentreWindow(AboutWindow);
    ShowWindowNormal(AboutWindow);
    // Focus rectangles and access-key underlines show from the start, also
    // when the window was opened with the mouse.
    SendMessageW(WindowHandle(AboutWindow), WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL),
                 0);
    FocusControl(AboutOkButton);
    AddShortcut(AboutWindow, VK_RETURN, ShortcutAboutReturn);
    return linkNumber;
}

void CloseAboutWindow() {
    CloseWindow(AboutWindow);
    // The window closes before its icon is destroyed, then the tray menu is allowed again.
    FreeAboutIcon(nullptr);
    menuAllowed = 1;
}
