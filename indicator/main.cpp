#include "indicator/main.h"

#include <clocale>

#include "indicator/command_line.h"
#include "indicator/event_loop.h"
#include "indicator/keyboard_hook.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/settings_window.h"
#include "indicator/tray_indicator.h"
#include "indicator/tray_promotion.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/beeper.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "update/version_check.h"

HINSTANCE moduleInstance = nullptr;
LoadIconWithScaleDownFunction loadIconWithScaleDown = nullptr;

static HANDLE objectHeap = nullptr;

void Main() {
    // The platform services come before everything else. The standard
    // runtime takes the user's locale for everything but numbers, which keep
    // the "C" form.
    HINSTANCE platformModule = GetModuleHandleW(nullptr);
    objectHeap = HeapCreate(0, 4096, 0);
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    PlatformStart(platformModule);

    // Only the About window's icon needs this function, and Windows before
    // Vista lacks it. The program links to comctl32 itself, so the address
    // stays valid after this reference is released.
    if (HMODULE comctl = LoadLibraryW(L"Comctl32.dll")) {
        loadIconWithScaleDown =
            reinterpret_cast<LoadIconWithScaleDownFunction>(GetProcAddress(comctl, "LoadIconWithScaleDown"));
        FreeLibrary(comctl);
    }

    // The language table exists, empty, before anything asks it for a text.
    CreateLanguageTable();
    openSettingsAtStart = 0;
    menuAllowed = 1;

    // The settings name the language; the read error comes after the
    // language, so it speaks it.
    int settingsUnreadable = ReadSettings();
    helpFileName = LoadLanguage(currentSettings.language);
    if (settingsUnreadable == 1) ShowSettingsReadError();

    // A second start hands over to the running instance, or shows a notice
    // or the usage, and ends in HandleCommandLine. That comes after the
    // language is loaded, so its texts speak it, and before this start opens
    // a window, since the running instance is found by its window's class
    // and title.
    moduleInstance = GetModuleHandleW(nullptr);
    if (!moduleInstance) {
        ShowMessageBox(ProgramTitle, LangString(L"ErrHandle", L"General"), MB_ICONERROR);
        ProgramEnd();
    }
    HandleCommandLine();

    // The menu images and the theme icons are made once, for the tray menu
    // and the tray icons below. The settings window owns the tray icons, the
    // timers and the tray menu, so it comes before them; it stays open,
    // hidden or shown, until the program ends.
    MakeMenuImages();
    LoadThemeIcons();
    if (!OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden | WindowCentred | WindowSystemMenu)) {
        ShowMessageBox(ProgramTitle, L"Fatal error!\nCan't create main window.", MB_ICONERROR);
        ProgramEnd();
    }
    SetWindowExtendedStyle(SettingsWindow, WS_EX_DLGMODALFRAME);
    CreateSettingsWindow();
    FillSettingsWindow();

    // Before the tray icons are added: the shell's "IsPromoted" for them,
    // and the menu that a right click on them opens.
    PromoteTrayIcons();
    CreateTrayMenu();
    if (openSettingsAtStart == 1) ShowSettingsWindow();

    // The key states are shown and the hook installed only now, when the
    // icons' owner window and the menu exist; what the hook posts from here
    // on waits in the queue for the event loop. The version check holds up
    // this thread's events (the hook is still served), so it comes after
    // the icons show.
    StartKeyMonitoring();
    if (currentSettings.update == 1) StartupUpdateCheck();
    PlayBeep(20, 1);
    RunEventLoop();
}

void ProgramEnd() {
    PlatformEnd();
    if (objectHeap) HeapDestroy(objectHeap);
    ExitProcess(0);
}
