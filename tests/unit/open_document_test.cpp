/*
 * Checks the two results OpenDocument gives: 1 after starting a program from the system folder,
 * and 0 for a path that does not exist.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/open_document.h"

TEST(OpenDocument, StartsAProgramAndReturnsOne) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The path comes from GetSystemDirectoryW, so it holds on whatever drive Windows is installed
    // on.
    EXPECT_EQ(OpenDocument(std::wstring(system) + L"\\hostname.exe"), 1);
}

TEST(OpenDocument, AMissingFileReturnsZeroWithoutADialog) {
    EXPECT_EQ(OpenDocument(L"C:\\no such folder\\doc\\Vantrel_en.htm"), 0);
}
