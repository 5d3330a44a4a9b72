/*
 * Waits for each event and routes it by kind to the control, menu, tray, activation, timer and
 * close handlers, which call into the settings window, the About window, key polling and the
 * update retry. The Return and Escape shortcuts are posted again as control events, so they reach
 * ControlDispatch on a later turn, just as a click would. menuAllowed is shared with the settings
 * window: it is 0 while that window shows, and the tray menu opens only when it is 1.
 * MakeMenuImages must run before CreateTrayMenu, because the menu takes its bitmaps from those
 * images.
 */
#include "indicator/event_loop.h"

#include <windows.h>

#include "indicator/keyboard_hook.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/settings_window.h"
#include "indicator/tray_promotion.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/images.h"
#include "platform/menus.h"
#include "platform/message_box.h"
#include "platform/open_document.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "resources/menu_images.h"
#include "update/about_window.h"
#include "update/version_check.h"

// 1 lets a tray event of type 1 open the menu; showing or activating the settings window sets it
// to 0, and hiding or applying that window sets it back to 1.
int menuAllowed = 1;

constexpr WPARAM ShowFocusCues = MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL);  // 0x30002

static void ControlDispatch(int control) {
    // Allocated numbers start at 1000, so an About window without a link
    // (number 0) never takes the OK button's events.
    if (aboutLinkNumber != 0 && control == aboutLinkNumber) {
        OpenDocument(currentSettings.home);
        return;
    }
    switch (control) {
    case AboutOkButton: CloseAboutWindow(); break;
    case NumLockCheckBox: KeepOneKeyMonitored(NumLockCheckBox); break;
    case CapsLockCheckBox: KeepOneKeyMonitored(CapsLockCheckBox); break;
    case OkButton: ApplySettingsWindow(); break;
    case CancelButton: HideSettingsWindow(); break;
    default: break;
    }
}

static void MenuDispatch(int item) {
    switch (item) {
    // Return in the About window becomes an OK-button event, so it closes through the same path as
    // a click.
    case ShortcutAboutReturn: PostEvent(ControlEvent, AboutWindow, AboutOkButton); break;
    case MenuAbout: AboutWithUpdateCheck(); break;
    case MenuHelp: HelpItem(); break;
    case MenuSettings:
        FillSettingsWindow();
        ShowSettingsWindow();
        break;
    case MenuQuit: QuitItem(); break;
    case ShortcutSettingsReturn:
        // Return presses Cancel when Cancel has the focus and OK otherwise; while the window is
        // hidden, the shortcut does nothing.
        if (WindowVisible(SettingsWindow))
            PostEvent(ControlEvent, SettingsWindow,
                      FocusedControl(SettingsWindow) == CancelButton ? CancelButton : OkButton);
        break;
    case ShortcutSettingsEscape:
        if (WindowVisible(SettingsWindow)) PostEvent(ControlEvent, SettingsWindow, CancelButton);
        break;
    default: break;
    }
}

static void TrayDispatch(int type) {
    // Type 0 brings the About window forward if it exists, else the settings window if it shows;
    // types other than 0 and 1 are ignored.
    if (type == 0) {
        if (WindowExists(AboutWindow))
            SetForegroundWindow(WindowHandle(AboutWindow));
        else if (WindowVisible(SettingsWindow))
            SetForegroundWindow(WindowHandle(SettingsWindow));
    } else if (type == 1 && menuAllowed == 1) {
        ShowTrayMenu();
    }
}

static void ActivationDispatch() {
    // The About window comes first; only the settings-window case clears menuAllowed.
    if (WindowExists(AboutWindow)) {
        SendMessageW(WindowHandle(AboutWindow), WM_UPDATEUISTATE, ShowFocusCues, 0);
    } else if (WindowVisible(SettingsWindow)) {
        SendMessageW(WindowHandle(SettingsWindow), WM_UPDATEUISTATE, ShowFocusCues, 0);
        menuAllowed = 0;
    }
}

void DispatchEvent(int kind) {
    switch (kind) {
    case ControlEvent: ControlDispatch(EventObject()); break;
    case MenuEvent: MenuDispatch(EventObject()); break;
    case TrayEvent: TrayDispatch(EventType()); break;
    case WindowActivatedEvent: ActivationDispatch(); break;
    case TimerEvent:
        // Every tick of the key-poll timer also retries the tray promotion.
        if (EventObject() == KeyPollTimer) {
            PollKeyStates();
            RetryTrayPromotion();
        } else if (EventObject() == UpdateRetryTimer)
            RetryUpdateCheck();
        break;
    case WindowCloseEvent:
        // Closing the settings window only hides it, since it owns the tray icons and timers for
        // the program's whole life.
        if (EventWindow() == AboutWindow)
            CloseAboutWindow();
        else if (EventWindow() == SettingsWindow)
            HideSettingsWindow();
        break;
    default: break;  // key changes ran their callbacks already
    }
}

void RunEventLoop() {
    for (;;) DispatchEvent(WaitEvent());
}

void MakeMenuImages() {
    ImageFromPngMemory(HelpImage, HelpImageData, HelpImageDataSize);
    ImageFromPngMemory(SettingsImage, SettingsImageData, SettingsImageDataSize);
    ImageFromPngMemory(QuitImage, QuitImageData, QuitImageDataSize);
}

void CreateTrayMenu() {
    // SetMenuItemBitmaps counts positions from 0, with the separator included: About 0, Help 1,
    // Settings 2, separator 3, Quit 4. An item inserted earlier in the list shifts these numbers.
    if (!CreateNumberedPopupMenu(0)) return;
    HMENU menu = MenuHandle(0);
    MenuAppendItem(0, MenuAbout, LangString(L"About", L"MenuSysTray"));
    MenuAppendItem(0, MenuHelp, LangString(L"Help", L"MenuSysTray"));
    SetMenuItemBitmaps(menu, 1, MF_BYPOSITION, ImageBitmap(HelpImage), ImageBitmap(HelpImage));
    MenuAppendItem(0, MenuSettings, LangString(L"Settings", L"MenuSysTray"));
    SetMenuItemBitmaps(menu, 2, MF_BYPOSITION, ImageBitmap(SettingsImage), ImageBitmap(SettingsImage));
    MenuAppendSeparator(0);
    MenuAppendItem(0, MenuQuit, LangString(L"Quit", L"MenuSysTray"));
    SetMenuItemBitmaps(menu, 4, MF_BYPOSITION, ImageBitmap(QuitImage), ImageBitmap(QuitImage));
}

void ShowTrayMenu() {
    POINT cursor = {};
    GetCursorPos(&cursor);
    HWND owner = WindowHandle(SettingsWindow);
    // Without the foreground the menu would not close when the user clicks
    // elsewhere; this holds while the window is hidden too.
    SetForegroundWindow(owner);
    TrackPopupMenu(MenuHandle(0), TPM_RIGHTBUTTON, cursor.x - 1, cursor.y - 1, 0, owner, nullptr);
    // Lets the menu's own loop finish its switch back properly.
    PostMessageW(owner, WM_NULL, 0, 0);
}

// helpFileName is what LoadLanguage returned for the current language, so the help follows a
// change of language.
void HelpItem() { OpenDocument(ProgramFolder() + L"doc\\" + helpFileName); }

void QuitItem() {
    // After Yes, ProgramEnd never returns, so the loop below runs only after No.
    if (ShowMessageBox(ProgramTitle, LangString(L"AskQuit", L"General"), MB_ICONQUESTION | MB_YESNO) == IDYES) {
        RemoveKeyboardHook();
        ProgramEnd();
    }
    // Whatever came in while the question showed is dropped; key changes
    // still reach their callbacks as the poll takes them off.
    while (PollEvent() != 0) {
    }
}
