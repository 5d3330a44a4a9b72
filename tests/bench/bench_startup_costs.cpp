// Where Vantrel's start-up time goes: runs the program's start-up pieces
// one after the other in this process, in the program's order, and prints
// for each the time it took and the libraries it loaded. After them, what
// the program no longer does at start: the networking and TLS libraries
// with libcurl's global start. Last, what mimalloc has reserved and
// committed. (Memory is measured from outside, per start: under Wine a
// Windows program cannot read its own /proc entry, and Wine reports no
// private bytes.)
//
//   bench_startup_costs FOLDER   FOLDER holds lang\ (and no settings file)
#include <winsock2.h>
#include <windows.h>

#include <curl/curl.h>
#include <mimalloc.h>
#include <ole2.h>

#include <cstdio>
#include <set>
#include <string>

#include "indicator/event_loop.h"
#include "indicator/keyboard_hook.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/settings_window.h"
#include "indicator/tray_indicator.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "tests/bench/modules.h"

namespace {

LARGE_INTEGER frequency;

template <typename Step>
void Measure(const char* name, Step step) {
    std::set<std::wstring> before = Modules();
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    step();
    QueryPerformanceCounter(&end);
    double ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::string loaded;
    for (const std::wstring& module : Modules())
        if (!before.count(module)) {
            if (!loaded.empty()) loaded += ' ';
            for (wchar_t c : module) loaded += static_cast<char>(c);
        }
    std::printf("   %-44s %7.1f ms  %s\n", name, ms, loaded.c_str());
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    QueryPerformanceFrequency(&frequency);
    std::printf("   %-44s %10s  %s\n", "piece", "time", "libraries loaded");
    // COM and OLE first, so that their share of the platform start shows.
    Measure("COM and OLE (CoInitialize, OleInitialize)", [] {
        CoInitialize(nullptr);
        OleInitialize(nullptr);
    });
    Measure("the other platform services", [] { PlatformStart(GetModuleHandleW(nullptr)); });
    Measure("LoadIconWithScaleDown from Comctl32.dll", [] {
        if (HMODULE comctl = LoadLibraryW(L"Comctl32.dll")) {
            loadIconWithScaleDown =
                reinterpret_cast<LoadIconWithScaleDownFunction>(GetProcAddress(comctl, "LoadIconWithScaleDown"));
            FreeLibrary(comctl);
        }
    });
    Measure("language table, settings, language file", [&] {
        CreateLanguageTable();
        ReadSettingsIn(argc > 1 ? argv[1] : L".\\");
        helpFileName = LoadLanguage(currentSettings.language);
        moduleInstance = GetModuleHandleW(nullptr);
    });
    Measure("menu images, theme icons", [] {
        MakeMenuImages();
        LoadThemeIcons();
    });
    Measure("hidden settings window, filled", [] {
        OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden | WindowCentred | WindowSystemMenu);
        SetWindowExtendedStyle(SettingsWindow, WS_EX_DLGMODALFRAME);
        CreateSettingsWindow();
        FillSettingsWindow();
    });
    Measure("tray menu", [] { CreateTrayMenu(); });
    Measure("tray icons, keyboard hook, timer", [] { StartKeyMonitoring(); });
    std::printf("   not at start any more:\n");
    Measure("wininet.dll (InternetGetConnectedState)", [] { LoadLibraryW(L"wininet.dll"); });
    Measure("libcurl's global start (Winsock, SSPI)", [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Measure("crypt32.dll, bcrypt.dll (Schannel's checks)", [] {
        LoadLibraryW(L"crypt32.dll");
        LoadLibraryW(L"bcrypt.dll");
    });
    // mimalloc's own account of what it asked the system for.
    std::printf("   mimalloc (peak, total, freed, current):\n");
    mi_stats_print_out(
        [](const char* text, void*) {
            std::string line = text;
            if (line.find("reserved") != std::string::npos || line.find("committed") != std::string::npos)
                std::printf("   %s", text);
        },
        nullptr);
    RemoveKeyboardHook();
    PlatformEnd();
    return 0;
}
