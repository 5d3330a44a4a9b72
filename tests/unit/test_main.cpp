// The unit tests run inside a started platform, as the program does.
#include <gtest/gtest.h>
#include <windows.h>

#include "language/language_table.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // A first line before anything else, on stderr so that test discovery
    // (which reads stdout) never sees it: output at all tells that Wine
    // started the program (tools/wine-desk.sh).
    const char started[] = "vantrel_tests started\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), started, DWORD(sizeof started - 1), &written, nullptr);
    testing::InitGoogleTest(&argc, argv);
    PlatformStart(GetModuleHandleW(nullptr));
    CreateLanguageTable();
    int result = RUN_ALL_TESTS();
    PlatformEnd();
    return result;
}
