// The networking and TLS libraries serve the version check alone: a start
// of the real program with the check off must not load any of them.
#include <windows.h>
#include <tlhelp32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "indicator/program.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

const wchar_t* const NetworkingLibraries[] = {L"wininet.dll", L"ws2_32.dll", L"crypt32.dll", L"bcrypt.dll",
                                              L"secur32.dll", L"iphlpapi.dll", L"normaliz.dll", L"wldap32.dll"};

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The modules loaded in another process, in lower case.
std::vector<std::wstring> LoadedModules(DWORD processId) {
    std::vector<std::wstring> names;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE) return names;
    MODULEENTRY32W module = {sizeof(module)};
    for (BOOL more = Module32FirstW(snapshot, &module); more; more = Module32NextW(snapshot, &module))
        names.push_back(Lower(module.szModule));
    CloseHandle(snapshot);
    return names;
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (owner != search->processId || wcscmp(title, ProgramTitle) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

bool Has(const std::vector<std::wstring>& modules, const wchar_t* name) {
    return std::find(modules.begin(), modules.end(), name) != modules.end();
}

// Starts a copy of Vantrel.exe in `folder` (which holds its settings and
// language files), waits until it sits in its event loop (and, given
// `awaited`, until that library has loaded too: the version check loads its
// own off the main thread), and returns the modules it has loaded by then;
// the program is ended afterwards.
std::vector<std::wstring> ModulesOfAStartedProgram(const std::wstring& folder, const wchar_t* awaited) {
    std::wstring program = folder + L"Vantrel.exe";
    EXPECT_TRUE(CopyFileW((ProgramFolder() + L"Vantrel.exe").c_str(), program.c_str(), FALSE));
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process)) {
        ADD_FAILURE() << "Vantrel.exe did not start";
        return {};
    }
    // The settings window exists from the middle of the start-up on; the
    // first wait for input comes with the event loop.
    WindowSearch search = {process.dwProcessId, nullptr};
    for (int tries = 0; !search.found && tries < 300; ++tries) {
        Sleep(100);
        EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
    }
    EXPECT_TRUE(search.found) << "no settings window";
    EXPECT_EQ(WaitForInputIdle(process.hProcess, 30000), 0u) << "the program did not reach its event loop";
    std::vector<std::wstring> modules = LoadedModules(process.dwProcessId);
    for (int tries = 0; awaited && !Has(modules, awaited) && tries < 100; ++tries) {
        Sleep(100);
        modules = LoadedModules(process.dwProcessId);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return modules;
}

}  // namespace

TEST(StartupLibraries, NoNetworkingLibraryLoadsWhenTheCheckIsOff) {
    struct Case {
        const char* name;
        std::string settings;
        bool checks;
    } cases[] = {
        // The defaults: no settings file, no check.
        {"NoSettingsFile", "", false},
        {"CheckOff", "[General]\r\nHome=http://127.0.0.1:9/\r\n[Settings]\r\nCheckForUpdate=False\r\n", false},
        // The other side: a check at start-up does load them, so the test
        // can see a loaded library at all.
        {"CheckOn", "[General]\r\nHome=http://127.0.0.1:9/\r\n[Settings]\r\nCheckForUpdate=True\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder(L"startup-libraries");
        ASSERT_TRUE(CreateDirectoryW((folder.path + L"lang").c_str(), nullptr));
        // Language files with nothing but their version, so that no start
        // stops at a message about a missing one.
        for (const wchar_t* language : {L"English", L"Deutsch"})
            WriteBytes(folder.path + L"lang\\" + language + L".lng", "[Version check]\r\nProgram version=1.02\r\n");
        if (!c.settings.empty()) WriteBytes(folder.path + L"Vantrel.ini", c.settings);

        std::vector<std::wstring> modules = ModulesOfAStartedProgram(folder.path, c.checks ? L"wininet.dll" : nullptr);
        ASSERT_TRUE(Has(modules, L"comctl32.dll")) << "the module list was not read";
        if (c.checks) {
            EXPECT_TRUE(Has(modules, L"wininet.dll"));
        } else {
            for (const wchar_t* library : NetworkingLibraries) EXPECT_FALSE(Has(modules, library)) << Lower(library);
        }
    }
}
