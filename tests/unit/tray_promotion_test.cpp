// The search for the program's entry in the shell's tray-icon settings and
// the "IsPromoted" value, against the registry of the test's Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "indicator/event_loop.h"
#include "indicator/keyboard_hook.h"
#include "indicator/program.h"
#include "indicator/tray_promotion.h"
#include "platform/beeper.h"
#include "platform/events.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "test_support.h"

namespace {

// Drives FindNotifyIconKey, FindNotifyIconKeys, PromoteTrayIcons and RetryTrayPromotion against
// real sub-keys written under the notify-icon settings key in HKEY_CURRENT_USER. The fixture lets
// only one test at a time work on the keys. It remembers whether the root key existed and deletes
// every sub-key carrying the test prefix before and after each test, so entries not made by the
// tests are left alone. Helpers write an entry's ExecutablePath with a chosen registry type, with
// or without a terminating zero, and read IsPromoted back with its type and raw bytes. The global
// notifyIconKeyPath is cleared around every case because the tests check which entry the promotion
// recorded there.
const std::wstring Root = NotifyIconSettingsKey;
// Every sub-key the tests make begins so; leftovers of a broken run are
// removed first.
const std::wstring TestKeyPrefix = L"VantrelTest ";

// A type no registry value uses: SetValue then only creates the key, and AddEntry writes no
// ExecutablePath at all.
constexpr DWORD NoValue = ~0u;

// Opens for reading only to test presence; any open failure, not just a missing key, counts as
// absent.
bool KeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Names come in the order RegEnumKeyExW gives them, ending at the first non-success status,
// normally ERROR_NO_MORE_ITEMS; a key that does not open gives an empty list.
std::vector<std::wstring> SubKeys(const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // Reset every round, because RegEnumKeyExW replaces it with the name's length without the
        // zero.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

// Creates the key if needed and writes one value unless type is NoValue. A failed ASSERT returns
// from this helper only. The size is passed through unchanged, so callers decide whether a
// terminating zero is stored.
void SetValue(const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (type != NoValue) {
        EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), 0);
    }
    RegCloseKey(key);
}

// Bytes are the characters plus one zero when withZero, times two. For example, the 20-character
// C:\Tools\Vantrel.exe gives 42 bytes, or 40 without its zero. An embedded zero in text is stored
// with the rest.
void SetText(const std::wstring& path, const std::wstring& name, DWORD type, const std::wstring& text,
             bool withZero = true) {
    SetValue(path, name, type, text.c_str(), static_cast<DWORD>((text.size() + (withZero ? 1 : 0)) * sizeof(wchar_t)));
}

// A value as read back; when the key or value is missing, exists stays false, type 0 and data
// empty.
struct Value {
    bool exists = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Queries twice: first for the type and size only, then into a buffer of that size. The second
// resize keeps only the bytes actually returned.
Value ReadValue(const std::wstring& path, const std::wstring& name) {
    Value value;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    DWORD size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.exists = true;
        value.data.resize(size);
        RegQueryValueExW(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        value.data.resize(size);
    }
    RegCloseKey(key);
    return value;
}

// True only for a REG_DWORD of exactly four bytes equal to expected. So an eight-byte REG_DWORD,
// or a REG_BINARY holding the same bytes, never counts.
bool IsDword(const Value& value, DWORD expected) {
    return value.exists && value.type == REG_DWORD && value.data.size() == 4 &&
           *reinterpret_cast<const DWORD*>(value.data.data()) == expected;
}

// Upper-cased paths make a match possible only by comparing without regard to case.
std::wstring Upper(const std::wstring& text) { return UpperCase(text); }

// ctest runs tests in parallel processes of one prefix: one test at a time
// works on these keys.
class TrayPromotion : public testing::Test {
protected:
    // Named mutex, held from the end of SetUp until the end of TearDown.
    HANDLE lock = nullptr;
    // Whether the root key was present before the test touched anything; TearDown restores that
    // state.
    bool rootExisted = false;

    void SetUp() override {
        // The same name in every process, so a test in another process blocks here until this
        // one's TearDown releases it.
        lock = CreateMutexW(nullptr, FALSE, L"VantrelTrayPromotionTests");
        ASSERT_NE(lock, nullptr);
        WaitForSingleObject(lock, INFINITE);
        // Read before any test key is written, so it records the root as the test found it.
        rootExisted = KeyExists(Root);
        // Clears prefixed leftovers, such as those of a run that ended without its TearDown.
        RemoveTestKeys();
        notifyIconKeyPath.clear();
    }

    void TearDown() override {
        RemoveTestKeys();
        // A test may have deleted an existing root; it is recreated, empty if need be, only so
        // that it exists again.
        if (rootExisted) {
            HKEY key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, Root.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) == 0)
                RegCloseKey(key);
        } else {
            // Fails, as it should, while sub-keys of others are in it.
            RegDeleteKeyW(HKEY_CURRENT_USER, Root.c_str());
        }
        notifyIconKeyPath.clear();
        // Released only after the keys are restored, so the next test never sees them half done.
        ReleaseMutex(lock);
        CloseHandle(lock);
    }

    // Deletes, with their whole trees, only the sub-keys whose names begin with TestKeyPrefix,
    // compared case for case; a shorter name never matches.
    static void RemoveTestKeys() {
        for (const std::wstring& name : SubKeys(Root))
            if (name.compare(0, TestKeyPrefix.size(), TestKeyPrefix) == 0)
                RegDeleteTreeW(HKEY_CURRENT_USER, (Root + L"\\" + name).c_str());
    }

    // A sub-key of ours, its path below HKEY_CURRENT_USER.
    static std::wstring Entry(const std::wstring& name) { return Root + L"\\" + TestKeyPrefix + name; }

    // Creates one prefixed entry. With NoValue it makes the key without any ExecutablePath;
    // otherwise it stores the path with the given type and zero choice. Returns the path below
    // HKEY_CURRENT_USER, in the form FindNotifyIconKey returns.
    static std::wstring AddEntry(const std::wstring& name, const std::wstring& executablePath, DWORD type = REG_SZ,
                                 bool withZero = true) {
        std::wstring path = Entry(name);
        if (type == NoValue)
            SetValue(path, L"", NoValue, nullptr, 0);
        else
            SetText(path, L"ExecutablePath", type, executablePath, withZero);
        return path;
    }

    // Whether `first` comes before `second` in the registry's own order.
    static bool EnumeratedBefore(const std::wstring& first, const std::wstring& second) {
        std::vector<std::wstring> names = SubKeys(Root);
        // Both indexes start at the list size, meaning not found. The result is false if either
        // name is missing, so callers that ASSERT on it stop whenever the registry does not list
        // the entries in the order assumed.
        size_t a = names.size(), b = names.size();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == TestKeyPrefix + first) a = i;
            if (names[i] == TestKeyPrefix + second) b = i;
        }
        return a < b && b < names.size();
    }
};

TEST_F(TrayPromotion, NoRootKeyFindsNothingAndWritesNothing) {
    // RegDeleteKeyW cannot delete a key that still has sub-keys, so a root holding entries of its
    // own makes the test impossible.
    if (rootExisted && !SubKeys(Root).empty()) GTEST_SKIP() << "the prefix has entries of its own";
    // Removes the root so that the search meets a missing key; the ASSERT below catches a failed
    // delete.
    RegDeleteKeyW(HKEY_CURRENT_USER, Root.c_str());
    ASSERT_FALSE(KeyExists(Root));
    EXPECT_EQ(FindNotifyIconKey(ProgramPath()), L"");
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, L"");
    // Promotion with nothing found must not create the root key either.
    EXPECT_FALSE(KeyExists(Root));
}

TEST_F(TrayPromotion, RootWithoutSubKeysFindsNothing) {
    if (!SubKeys(Root).empty()) GTEST_SKIP() << "the prefix has entries of its own";
    // Makes the root key with no value and no sub-key.
    SetValue(Root, L"", NoValue, nullptr, 0);
    ASSERT_TRUE(KeyExists(Root));
    EXPECT_EQ(FindNotifyIconKey(L"C:\\Tools\\Vantrel.exe"), L"");
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, L"");
    EXPECT_TRUE(SubKeys(Root).empty());
}

struct FindEntry {
    std::wstring name;
    std::wstring executablePath;
    DWORD type = REG_SZ;  // NoValue: no "ExecutablePath" at all
    bool withZero = true;
};

// A table row: the entries are created in order, query goes to FindNotifyIconKey, and found names
// the expected entry.
struct FindCase {
    const char* label;
    std::vector<FindEntry> entries;
    std::wstring query;
    std::wstring found;  // entry name, empty for none
};

// 3 + 240 + 12 characters give 255 for Path255 and one more for Path256; only the 255-character
// path may match.
const std::wstring Path255 = L"C:\\" + std::wstring(240, L'x') + L"\\Vantrel.exe";
const std::wstring Path256 = L"C:\\" + std::wstring(241, L'x') + L"\\Vantrel.exe";

TEST_F(TrayPromotion, FindsTheEntryWhosePathEqualsIgnoringCase) {
    ASSERT_EQ(Path255.size(), 255u);
    ASSERT_EQ(Path256.size(), 256u);
    // The rows show these rules. Matching is an exact comparison that ignores case, non-ASCII
    // letters included. Only REG_SZ values count, and a 256-character value never matches. Text
    // stops at its first zero, and a value stored without a zero still matches. Of two matches,
    // the first enumerated wins.
    const FindCase cases[] = {
        {"same path", {{L"a", L"C:\\Tools\\Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe", L"a"},
        {"other case", {{L"a", L"c:\\TOOLS\\vantrel.EXE"}}, L"C:\\Tools\\Vantrel.exe", L"a"},
        {"non-ASCII letters in other case", {{L"a", L"C:\\\u00c4RGER\\Vantrel.exe"}}, L"c:\\\u00e4rger\\vantrel.exe",
         L"a"},
        {"no match", {{L"a", L"C:\\Other\\Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"other separator", {{L"a", L"C:/Tools/Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"trailing space", {{L"a", L"C:\\Tools\\Vantrel.exe "}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"unexpanded variable", {{L"a", L"%SystemDrive%\\Tools\\Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"REG_EXPAND_SZ", {{L"a", L"C:\\Tools\\Vantrel.exe", REG_EXPAND_SZ}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"REG_MULTI_SZ", {{L"a", L"C:\\Tools\\Vantrel.exe", REG_MULTI_SZ}}, L"C:\\Tools\\Vantrel.exe", L""},
        {"missing path passed over",
         {{L"a", L"", NoValue}, {L"b", L"C:\\Tools\\Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe", L"b"},
        {"REG_EXPAND_SZ passed over",
         {{L"a", L"C:\\Tools\\Vantrel.exe", REG_EXPAND_SZ}, {L"b", L"C:\\TOOLS\\Vantrel.exe"}},
         L"C:\\Tools\\Vantrel.exe", L"b"},
        {"255 characters", {{L"a", Upper(Path255)}}, Path255, L"a"},
        {"256 characters do not fit", {{L"a", Path256}}, Path256, L""},
        {"long path passed over", {{L"a", Path256}, {L"b", L"C:\\Tools\\Vantrel.exe"}}, L"C:\\Tools\\Vantrel.exe",
         L"b"},
        {"two matches: the first listed",
         {{L"a", L"C:\\Tools\\Vantrel.exe"}, {L"b", L"C:\\TOOLS\\VANTREL.EXE"}}, L"C:\\Tools\\Vantrel.exe", L"a"},
        {"text ends at its first zero", {{L"a", std::wstring(L"C:\\Tools\\Vantrel.exe\0junk", 25)}},
         L"C:\\Tools\\Vantrel.exe", L"a"},
        {"no zero stored", {{L"a", L"C:\\Tools\\Vantrel.exe", REG_SZ, false}}, L"C:\\Tools\\Vantrel.exe", L"a"},
        // The buffer still holds the longer first path when the second,
        // stored without its zero, is read into it.
        {"no zero stored after a longer path",
         {{L"a", L"C:\\Tools\\Vantrel.exe.old"}, {L"b", L"C:\\Tools\\Vantrel.exe", REG_SZ, false}},
         L"C:\\Tools\\Vantrel.exe", L"b"},
        {"empty argument matches no path", {{L"a", L"C:\\Tools\\Vantrel.exe"}}, L"", L""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts with no test keys, so earlier rows leave nothing that could match.
        RemoveTestKeys();
        for (const FindEntry& entry : c.entries) AddEntry(entry.name, entry.executablePath, entry.type, entry.withZero);
        // Rows with two entries depend on the first being listed first; if the registry lists them
        // otherwise, the test stops here rather than expecting a wrong result.
        if (c.entries.size() > 1) {
            ASSERT_TRUE(EnumeratedBefore(c.entries[0].name, c.entries[1].name));
        }
        // The query is passed as a copy and compared afterwards, which checks that the search
        // leaves its argument unchanged.
        std::wstring query = c.query;
        EXPECT_EQ(FindNotifyIconKey(query), c.found.empty() ? L"" : Entry(c.found));
        EXPECT_EQ(query, c.query);
    }
}

TEST_F(TrayPromotion, EntryThatDoesNotOpenIsPassedOver) {
    // Both entries match, but a cannot be opened with full access, so the search must skip it and
    // return b.
    std::wstring locked = AddEntry(L"a", L"C:\\Tools\\Vantrel.exe");
    AddEntry(L"b", L"C:\\Tools\\Vantrel.exe");
    // Reading, deleting and changing the permissions stay allowed, so the
    // test can clean up; KEY_ALL_ACCESS is refused.
    HKEY key;
    // Opened only with the rights needed to read and replace its DACL.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, READ_CONTROL | WRITE_DAC, &key), 0);
    EXPLICIT_ACCESSW access = {};
    // The protected DACL, which has no inherited entries, grants everyone reading, DACL writing
    // and deletion only. A later KEY_ALL_ACCESS open is therefore refused.
    BuildExplicitAccessWithNameW(&access, const_cast<wchar_t*>(L"EVERYONE"), KEY_READ | WRITE_DAC | DELETE,
                                 SET_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
    DWORD status = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, acl, nullptr);
    // The ACL from SetEntriesInAclW is the caller's to free with LocalFree. It is freed before the
    // status check, so a failing ASSERT leaks nothing.
    LocalFree(acl);
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
    HKEY probe;
    // A full-access open that still succeeds means the permissions are not enforced here; the
    // locked key is removed and the test skipped.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        RegDeleteKeyW(HKEY_CURRENT_USER, locked.c_str());
        GTEST_SKIP() << "this registry does not enforce key permissions";
    }
    EXPECT_EQ(FindNotifyIconKey(L"C:\\Tools\\Vantrel.exe"), Entry(L"b"));
    // The DELETE right kept in the DACL lets the key go; it has no sub-keys, so RegDeleteKeyW
    // suffices.
    RegDeleteKeyW(HKEY_CURRENT_USER, locked.c_str());
}

// One starting state of IsPromoted: its type and raw bytes, and whether promotion must replace it
// with DWORD 1.
struct FlagCase {
    const char* label;
    DWORD type;  // NoValue: "IsPromoted" missing
    std::vector<BYTE> data;
    bool becomesOne;  // else left as it was
};

// Copies exactly size raw bytes, such as four for a DWORD or eight for a QWORD, so a case holds
// the value image it stores.
std::vector<BYTE> Bytes(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

TEST_F(TrayPromotion, IsPromotedBecomesDwordOneUnlessANonZeroDword) {
    // 0x80000000 is negative as a signed 32-bit number; it must still count as non-zero and be
    // kept.
    DWORD zero = 0, one = 1, two = 2, high = 0x80000000;
    unsigned long long qword = 1;
    const wchar_t digit[] = L"1";
    // Only a four-byte REG_DWORD that is not zero is kept. A missing value, DWORD 0, and every
    // other type or size are overwritten with DWORD 1, even those whose bytes read as 1.
    const FlagCase cases[] = {
        {"missing", NoValue, {}, true},
        {"DWORD 0", REG_DWORD, Bytes(&zero, 4), true},
        {"DWORD 1", REG_DWORD, Bytes(&one, 4), false},
        {"DWORD 2", REG_DWORD, Bytes(&two, 4), false},
        {"DWORD with the top bit", REG_DWORD, Bytes(&high, 4), false},
        {"REG_SZ \"1\"", REG_SZ, Bytes(digit, sizeof(digit)), true},
        {"REG_QWORD 1", REG_QWORD, Bytes(&qword, 8), true},
        {"REG_BINARY 01 00 00 00", REG_BINARY, Bytes(&one, 4), true},
        {"REG_DWORD of 8 bytes", REG_DWORD, Bytes(&qword, 8), true},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTestKeys();
        notifyIconKeyPath.clear();
        // The entry holds the program's own path upper-cased, so it is found only by a comparison
        // that ignores case.
        std::wstring entry = AddEntry(L"mine", Upper(ProgramPath()));
        if (c.type != NoValue)
            SetValue(entry, L"IsPromoted", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));

        PromoteTrayIcons();

        EXPECT_EQ(notifyIconKeyPath, entry);
        Value value = ReadValue(entry, L"IsPromoted");
        if (c.becomesOne) {
            EXPECT_TRUE(IsDword(value, 1));
        } else {
            // Left as it was means both the type and every byte are unchanged.
            EXPECT_EQ(value.type, c.type);
            EXPECT_EQ(value.data, c.data);
        }
    }
}

TEST_F(TrayPromotion, NoMatchingEntryWritesNothing) {
    // The path with .bak appended shares the program's whole path as its start, so only an exact
    // comparison passes it over.
    std::wstring other = AddEntry(L"other", ProgramPath() + L".bak");
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, L"");
    EXPECT_FALSE(ReadValue(other, L"IsPromoted").exists);
}

// The shell keeps one entry per tray icon: the program's two icons have two.
TEST_F(TrayPromotion, EveryEntryOfTheProgramIsPromoted) {
    // Entries 1, 3 and 5 must become DWORD 1, entry 4 keeps its non-zero 2, and entry 2 belongs to
    // another program.
    DWORD two = 2, zero = 0;
    std::wstring first = AddEntry(L"1", ProgramPath());
    std::wstring other = AddEntry(L"2", ProgramPath() + L".bak");
    std::wstring second = AddEntry(L"3", Upper(ProgramPath()));
    std::wstring kept = AddEntry(L"4", ProgramPath());
    SetValue(kept, L"IsPromoted", REG_DWORD, &two, 4);
    std::wstring third = AddEntry(L"5", ProgramPath());
    SetValue(third, L"IsPromoted", REG_DWORD, &zero, 4);
    // The recorded path is expected to be entry 1, which holds only if 1 is listed before 3.
    ASSERT_TRUE(EnumeratedBefore(L"1", L"3"));

    PromoteTrayIcons();

    // notifyIconKeyPath names only the first match, though every match is promoted.
    EXPECT_EQ(notifyIconKeyPath, first);
    EXPECT_TRUE(IsDword(ReadValue(first, L"IsPromoted"), 1));
    EXPECT_TRUE(IsDword(ReadValue(second, L"IsPromoted"), 1));
    EXPECT_TRUE(IsDword(ReadValue(third, L"IsPromoted"), 1));
    EXPECT_TRUE(IsDword(ReadValue(kept, L"IsPromoted"), 2));
    EXPECT_FALSE(ReadValue(other, L"IsPromoted").exists);
    // FindNotifyIconKeys returns every match in the registry's order, here 1, 3, 4, 5, whether
    // already promoted or not.
    EXPECT_EQ(FindNotifyIconKeys(ProgramPath()), (std::vector<std::wstring>{first, second, kept, third}));
}

// Known-folder GUIDs in the braced form that begins an ExecutablePath. The cases take the first as
// the 64-bit Program Files folder and the second as the 32-bit one, which must not match it. The
// third is taken as the folder LOCALAPPDATA names.
const std::wstring ProgramFilesX64 = L"{6D809377-6AF0-444B-8957-A3773F02200E}";
const std::wstring ProgramFilesX86 = L"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}";
const std::wstring LocalAppData = L"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}";

// Windows 11 writes a known folder as its GUID in braces, then the rest.
TEST_F(TrayPromotion, KnownFolderGuidsAreResolvedBeforeComparing) {
    // The folders as the older query names them, so that the expectation
    // does not come from the call under test.
    const std::wstring programFiles = ProgramFilesFolder();  // ends in a backslash
    wchar_t local[MAX_PATH] = {};
    // LOCALAPPDATA has no trailing backslash; one is added so both folders have the same form.
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    const std::wstring localAppData = std::wstring(local) + L"\\";
    ASSERT_FALSE(programFiles.empty());
    ASSERT_FALSE(localAppData.empty());
    const std::wstring installed = programFiles + L"Vantrel\\Vantrel.exe";
    const std::wstring perUser = localAppData + L"Programs\\Vantrel\\Vantrel.exe";
    // The rows require the GUID at the very start, in braces, followed by a backslash; case does
    // not matter. An unknown or malformed GUID never matches, nor does a GUID alone or one later
    // in the path. The 32-bit folder is not taken for the 64-bit one.
    const FindCase cases[] = {
        {"plain path", {{L"a", installed}}, installed, L"a"},
        {"the 64-bit Program Files", {{L"a", ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe"}}, installed, L"a"},
        {"GUID and path in other case", {{L"a", LowerCase(ProgramFilesX64) + L"\\VANTREL\\vantrel.EXE"}},
         installed, L"a"},
        {"another known folder", {{L"a", LocalAppData + L"\\Programs\\Vantrel\\Vantrel.exe"}}, perUser, L"a"},
        {"the 32-bit Program Files is another folder",
         {{L"a", ProgramFilesX86 + L"\\Vantrel\\Vantrel.exe"}}, installed, L""},
        {"unknown GUID", {{L"a", L"{01234567-89AB-CDEF-0123-456789ABCDEF}\\Vantrel\\Vantrel.exe"}}, installed,
         L""},
        {"unknown GUID passed over",
         {{L"a", L"{01234567-89AB-CDEF-0123-456789ABCDEF}\\Vantrel\\Vantrel.exe"},
          {L"b", ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe"}},
         installed, L"b"},
        {"no GUID in the braces", {{L"a", L"{ProgramFiles}\\Vantrel\\Vantrel.exe"}}, installed, L""},
        {"no backslash after the GUID", {{L"a", ProgramFilesX64 + L"Vantrel\\Vantrel.exe"}}, installed, L""},
        {"GUID alone", {{L"a", ProgramFilesX64}}, programFiles, L""},
        {"another program with a similar path",
         {{L"a", ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe.old"},
          {L"b", ProgramFilesX64 + L"\\Vantrel2\\Vantrel.exe"}},
         installed, L""},
        {"a GUID not at the start", {{L"a", L"C:\\" + ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe"}}, installed,
         L""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTestKeys();
        for (const FindEntry& entry : c.entries) AddEntry(entry.name, entry.executablePath, entry.type, entry.withZero);
        // Each row starts with no test keys and passes the query unchanged.
        EXPECT_EQ(FindNotifyIconKey(c.query), c.found.empty() ? L"" : Entry(c.found));
    }
}

TEST_F(TrayPromotion, TwoEntriesOfTheProgramAmongOthersAreBothFound) {
    const std::wstring installed = ProgramFilesFolder() + L"Vantrel\\Vantrel.exe";
    // Only b and d resolve to the installed path. a is another program, c differs by a suffix, and
    // e names the 32-bit folder.
    AddEntry(L"a other", L"C:\\Windows\\explorer.exe");
    std::wstring num = AddEntry(L"b num", ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe");
    AddEntry(L"c similar", ProgramFilesX64 + L"\\Vantrel\\Vantrel.exe.old");
    std::wstring caps = AddEntry(L"d caps", UpperCase(installed));
    AddEntry(L"e x86", ProgramFilesX86 + L"\\Vantrel\\Vantrel.exe");
    // The expected order b then d depends on the registry listing them so.
    ASSERT_TRUE(EnumeratedBefore(L"b num", L"d caps"));
    EXPECT_EQ(FindNotifyIconKeys(installed), (std::vector<std::wstring>{num, caps}));
}

// On a first start the shell makes the entries only when the icons are
// added, after the start-up search.
TEST_F(TrayPromotion, EntriesThatAppearAfterTheStartArePromotedByTheOneLaterSearch) {
    // With no entries yet, the start-up search records nothing, which leaves the later search to
    // be done.
    PromoteTrayIcons();
    ASSERT_EQ(notifyIconKeyPath, L"");
    std::wstring num = AddEntry(L"1 num", ProgramPath());
    std::wstring caps = AddEntry(L"2 caps", Upper(ProgramPath()));
    std::wstring other = AddEntry(L"other", ProgramPath() + L"x");

    // Searches because the start found nothing. It promotes both matches and records the first.
    RetryTrayPromotion();

    EXPECT_EQ(notifyIconKeyPath, num);
    EXPECT_TRUE(IsDword(ReadValue(num, L"IsPromoted"), 1));
    EXPECT_TRUE(IsDword(ReadValue(caps, L"IsPromoted"), 1));
    EXPECT_FALSE(ReadValue(other, L"IsPromoted").exists);
    // Once only: a later poll reads and writes nothing.
    DWORD zero = 0;
    // Set back to 0 so that any further promotion would show as 1 again.
    SetValue(num, L"IsPromoted", REG_DWORD, &zero, 4);
    RetryTrayPromotion();
    EXPECT_TRUE(IsDword(ReadValue(num, L"IsPromoted"), 0));
}

TEST_F(TrayPromotion, AStartThatFoundItsEntryDoesNotSearchAgain) {
    // Found at the start, so the retry changes neither the recorded path nor an entry added
    // afterwards.
    std::wstring found = AddEntry(L"1", ProgramPath());
    PromoteTrayIcons();
    ASSERT_EQ(notifyIconKeyPath, found);
    std::wstring later = AddEntry(L"2", ProgramPath());
    RetryTrayPromotion();
    EXPECT_EQ(notifyIconKeyPath, found);
    EXPECT_FALSE(ReadValue(later, L"IsPromoted").exists);
}

// The later search comes with the key poll's timer.
TEST_F(TrayPromotion, TheKeyPollRunsTheLaterSearch) {
    PromoteTrayIcons();
    ASSERT_EQ(notifyIconKeyPath, L"");
    std::wstring entry = AddEntry(L"1", ProgramPath());
    // Beeps are recorded rather than sounded while the timer handler runs. They are taken
    // afterwards and the function reset, so none reach later tests.
    SetBeepFunction(RecordBeep);
    // Drains queued events so that the next poll returns exactly the raised timer event.
    DrainEvents();
    // Raises the settings window's key-poll timer as the event loop sees it; dispatching it must
    // run the pending search.
    RaiseEvent(TimerEvent, SettingsWindow, KeyPollTimer, 0);
    ASSERT_EQ(PollEvent(), TimerEvent);
    DispatchEvent(TimerEvent);
    EXPECT_TRUE(IsDword(ReadValue(entry, L"IsPromoted"), 1));
    // The poll may have installed the keyboard hook.
    RemoveKeyboardHook();
    TakeBeeps();
    SetBeepFunction(nullptr);
}

// The flag is read from the entry as named, but written to the path with
// the spaces at its end removed.
TEST_F(TrayPromotion, EntryNameEndingInSpaces) {
    const struct {
        const char* label;
        bool flagSet;       // the spaced entry holds IsPromoted = 1
        bool trimmedExists; // an entry of the name without the spaces
    } cases[] = {
        {"only the spaced entry", false, false},
        {"and one without the spaces", false, true},
        {"already promoted", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTestKeys();
        notifyIconKeyPath.clear();
        std::wstring spaced = AddEntry(L"spaced  ", ProgramPath());
        ASSERT_TRUE(KeyExists(spaced));
        std::wstring trimmed = Entry(L"spaced");
        // The same name without the spaces belongs to another program, so only the writing of the
        // flag, never the search, can reach it.
        if (c.trimmedExists) AddEntry(L"spaced", L"C:\\Someone\\Else.exe");
        DWORD one = 1;
        if (c.flagSet) SetValue(spaced, L"IsPromoted", REG_DWORD, &one, 4);

        PromoteTrayIcons();

        // The recorded path keeps the trailing spaces, as the entry's name is enumerated.
        EXPECT_EQ(notifyIconKeyPath, spaced);
        // No flag is ever created on the spaced key itself; one is there only when the case set
        // it.
        EXPECT_EQ(ReadValue(spaced, L"IsPromoted").exists, c.flagSet);
        // Where the trimmed key exists, it gets DWORD 1 unless the spaced entry was already
        // promoted. Where it does not exist, promotion does not create it.
        if (c.trimmedExists)
            EXPECT_EQ(IsDword(ReadValue(trimmed, L"IsPromoted"), 1), !c.flagSet);
        else
            EXPECT_FALSE(KeyExists(trimmed));
    }
}

}  // namespace
