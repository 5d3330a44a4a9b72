// The unit tests run inside a started platform, as the program does.
#include <gtest/gtest.h>
#include <windows.h>

#include "language/language_table.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    PlatformStart(GetModuleHandleW(nullptr));
    CreateLanguageTable();
    int result = RUN_ALL_TESTS();
    PlatformEnd();
    return result;
}
