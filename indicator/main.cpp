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
    // 1-4: the platform services, with the user's locale for everything but
    // numbers.
    HINSTANCE platformModule = GetModuleHandleW(nullptr);
    objectHeap = HeapCreate(0, 4096, 0);
    setlocale(LC_ALL, "");
    setlocale(LC_NUMERIC, "C");
    PlatformStart(platformModule);

    // 5: the program links to comctl32 itself, so the address stays valid
    // after this reference is released.
    if (HMODULE comctl = LoadLibraryW(L"Comctl32.dll")) {
        loadIconWithScaleDown =
            reinterpret_cast<LoadIconWithScaleDownFunction>(GetProcAddress(comctl, "LoadIconWithScaleDown"));
        FreeLibrary(comctl);
    }

    // 6-8: libpng is linked in, so the image service decodes PNG from here on.
    CreateLanguageTable();
    openSettingsAtStart = 0;
    menuAllowed = 1;

    // 9-10: the read error comes after the language, so it speaks it.
    int settingsUnreadable = ReadSettings();
    helpFileName = LoadLanguage(currentSettings.language);
    if (settingsUnreadable == 1) ShowSettingsReadError();

    // 11-12.
    moduleInstance = GetModuleHandleW(nullptr);
    if (!moduleInstance) {
        ShowMessageBox(ProgramTitle, LangString(L"ErrHandle", L"General"), MB_ICONERROR);
        ProgramEnd();
    }
    HandleCommandLine();

    // 13-16.
    MakeMenuImages();
    LoadThemeIcons();
    if (!OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden | WindowCentred | WindowSystemMenu)) {
        ShowMessageBox(ProgramTitle, L"Fatal error!\nCan't create main window.", MB_ICONERROR);
        ProgramEnd();
    }
    SetWindowExtendedStyle(SettingsWindow, WS_EX_DLGMODALFRAME);
    CreateSettingsWindow();
    FillSettingsWindow();

    // 17-19.
    PromoteTrayIcons();
    CreateTrayMenu();
    if (openSettingsAtStart == 1) ShowSettingsWindow();

    // 20-23.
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
