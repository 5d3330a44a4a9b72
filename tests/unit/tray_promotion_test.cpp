// The search for the program's entry in the shell's tray-icon settings and
// the "IsPromoted" value, against the registry of the test's Wine prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>

#include <string>
#include <vector>

#include "indicator/tray_promotion.h"
#include "platform/platform.h"
#include "platform/text.h"

namespace {

const std::wstring Root = NotifyIconSettingsKey;
// Every sub-key the tests make begins so; leftovers of a broken run are
// removed first.
const std::wstring TestKeyPrefix = L"VantrelTest ";

constexpr DWORD NoValue = ~0u;

bool KeyExists(const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::vector<std::wstring> SubKeys(const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

void SetValue(const std::wstring& path, const std::wstring& name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (type != NoValue) {
        EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), 0);
    }
    RegCloseKey(key);
}

void SetText(const std::wstring& path, const std::wstring& name, DWORD type, const std::wstring& text,
             bool withZero = true) {
    SetValue(path, name, type, text.c_str(), static_cast<DWORD>((text.size() + (withZero ? 1 : 0)) * sizeof(wchar_t)));
}

struct Value {
    bool exists = false;
    DWORD type = 0;
    std::vector<BYTE> data;
};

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

bool IsDword(const Value& value, DWORD expected) {
    return value.exists && value.type == REG_DWORD && value.data.size() == 4 &&
           *reinterpret_cast<const DWORD*>(value.data.data()) == expected;
}

std::wstring Upper(const std::wstring& text) { return UpperCase(text); }

// ctest runs tests in parallel processes of one prefix: one test at a time
// works on these keys.
class TrayPromotion : public testing::Test {
protected:
    HANDLE lock = nullptr;
    bool rootExisted = false;

    void SetUp() override {
        lock = CreateMutexW(nullptr, FALSE, L"VantrelTrayPromotionTests");
        ASSERT_NE(lock, nullptr);
        WaitForSingleObject(lock, INFINITE);
        rootExisted = KeyExists(Root);
        RemoveTestKeys();
        notifyIconKeyPath.clear();
    }

    void TearDown() override {
        RemoveTestKeys();
        if (rootExisted) {
            HKEY key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, Root.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) == 0)
                RegCloseKey(key);
        } else {
            // Fails, as it should, while sub-keys of others are in it.
            RegDeleteKeyW(HKEY_CURRENT_USER, Root.c_str());
        }
        notifyIconKeyPath.clear();
        ReleaseMutex(lock);
        CloseHandle(lock);
    }

    static void RemoveTestKeys() {
        for (const std::wstring& name : SubKeys(Root))
            if (name.compare(0, TestKeyPrefix.size(), TestKeyPrefix) == 0)
                RegDeleteTreeW(HKEY_CURRENT_USER, (Root + L"\\" + name).c_str());
    }

    // A sub-key of ours, its path below HKEY_CURRENT_USER.
    static std::wstring Entry(const std::wstring& name) { return Root + L"\\" + TestKeyPrefix + name; }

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
        size_t a = names.size(), b = names.size();
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == TestKeyPrefix + first) a = i;
            if (names[i] == TestKeyPrefix + second) b = i;
        }
        return a < b && b < names.size();
    }
};

TEST_F(TrayPromotion, NoRootKeyFindsNothingAndWritesNothing) {
    if (rootExisted && !SubKeys(Root).empty()) GTEST_SKIP() << "the prefix has entries of its own";
    RegDeleteKeyW(HKEY_CURRENT_USER, Root.c_str());
    ASSERT_FALSE(KeyExists(Root));
    EXPECT_EQ(FindNotifyIconKey(ProgramPath()), L"");
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, L"");
    EXPECT_FALSE(KeyExists(Root));
}

TEST_F(TrayPromotion, RootWithoutSubKeysFindsNothing) {
    if (!SubKeys(Root).empty()) GTEST_SKIP() << "the prefix has entries of its own";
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

struct FindCase {
    const char* label;
    std::vector<FindEntry> entries;
    std::wstring query;
    std::wstring found;  // entry name, empty for none
};

const std::wstring Path255 = L"C:\\" + std::wstring(240, L'x') + L"\\Vantrel.exe";
const std::wstring Path256 = L"C:\\" + std::wstring(241, L'x') + L"\\Vantrel.exe";

TEST_F(TrayPromotion, FindsTheEntryWhosePathEqualsIgnoringCase) {
    ASSERT_EQ(Path255.size(), 255u);
    ASSERT_EQ(Path256.size(), 256u);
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
        RemoveTestKeys();
        for (const FindEntry& entry : c.entries) AddEntry(entry.name, entry.executablePath, entry.type, entry.withZero);
        if (c.entries.size() > 1) {
            ASSERT_TRUE(EnumeratedBefore(c.entries[0].name, c.entries[1].name));
        }
        std::wstring query = c.query;
        EXPECT_EQ(FindNotifyIconKey(query), c.found.empty() ? L"" : Entry(c.found));
        EXPECT_EQ(query, c.query);
    }
}

TEST_F(TrayPromotion, EntryThatDoesNotOpenIsPassedOver) {
    std::wstring locked = AddEntry(L"a", L"C:\\Tools\\Vantrel.exe");
    AddEntry(L"b", L"C:\\Tools\\Vantrel.exe");
    // Reading, deleting and changing the permissions stay allowed, so the
    // test can clean up; KEY_ALL_ACCESS is refused.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, READ_CONTROL | WRITE_DAC, &key), 0);
    EXPLICIT_ACCESSW access = {};
    BuildExplicitAccessWithNameW(&access, const_cast<wchar_t*>(L"EVERYONE"), KEY_READ | WRITE_DAC | DELETE,
                                 SET_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclW(1, &access, nullptr, &acl), ERROR_SUCCESS);
    DWORD status = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
    HKEY probe;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_ALL_ACCESS, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        RegDeleteKeyW(HKEY_CURRENT_USER, locked.c_str());
        GTEST_SKIP() << "this registry does not enforce key permissions";
    }
    EXPECT_EQ(FindNotifyIconKey(L"C:\\Tools\\Vantrel.exe"), Entry(L"b"));
    RegDeleteKeyW(HKEY_CURRENT_USER, locked.c_str());
}

struct FlagCase {
    const char* label;
    DWORD type;  // NoValue: "IsPromoted" missing
    std::vector<BYTE> data;
    bool becomesOne;  // else left as it was
};

std::vector<BYTE> Bytes(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

TEST_F(TrayPromotion, IsPromotedBecomesDwordOneUnlessANonZeroDword) {
    DWORD zero = 0, one = 1, two = 2, high = 0x80000000;
    unsigned long long qword = 1;
    const wchar_t digit[] = L"1";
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
        std::wstring entry = AddEntry(L"mine", Upper(ProgramPath()));
        if (c.type != NoValue)
            SetValue(entry, L"IsPromoted", c.type, c.data.data(), static_cast<DWORD>(c.data.size()));

        PromoteTrayIcons();

        EXPECT_EQ(notifyIconKeyPath, entry);
        Value value = ReadValue(entry, L"IsPromoted");
        if (c.becomesOne) {
            EXPECT_TRUE(IsDword(value, 1));
        } else {
            EXPECT_EQ(value.type, c.type);
            EXPECT_EQ(value.data, c.data);
        }
    }
}

TEST_F(TrayPromotion, NoMatchingEntryWritesNothing) {
    std::wstring other = AddEntry(L"other", ProgramPath() + L".bak");
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, L"");
    EXPECT_FALSE(ReadValue(other, L"IsPromoted").exists);
}

TEST_F(TrayPromotion, OnlyTheFirstOfTwoMatchesIsPromoted) {
    std::wstring first = AddEntry(L"1", ProgramPath());
    std::wstring second = AddEntry(L"2", Upper(ProgramPath()));
    ASSERT_TRUE(EnumeratedBefore(L"1", L"2"));
    PromoteTrayIcons();
    EXPECT_EQ(notifyIconKeyPath, first);
    EXPECT_TRUE(IsDword(ReadValue(first, L"IsPromoted"), 1));
    EXPECT_FALSE(ReadValue(second, L"IsPromoted").exists);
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
        if (c.trimmedExists) AddEntry(L"spaced", L"C:\\Someone\\Else.exe");
        DWORD one = 1;
        if (c.flagSet) SetValue(spaced, L"IsPromoted", REG_DWORD, &one, 4);

        PromoteTrayIcons();

        EXPECT_EQ(notifyIconKeyPath, spaced);
        EXPECT_EQ(ReadValue(spaced, L"IsPromoted").exists, c.flagSet);
        if (c.trimmedExists)
            EXPECT_EQ(IsDword(ReadValue(trimmed, L"IsPromoted"), 1), !c.flagSet);
        else
            EXPECT_FALSE(KeyExists(trimmed));
    }
}

}  // namespace
