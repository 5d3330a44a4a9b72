// Language files: the path beside the program, the version entry, the
// whole-table replacement, the value rules, repeated groups and keys, the
// two warnings and the help page's name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "indicator/program.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

// Language files live in "lang\" beside the test program; each test writes
// its own under a name no other test uses and removes it again.
class LanguageFile : public testing::Test {
protected:
    // Lives for the whole test; the checks below read recordedBoxes, which they expect to be empty
    // after a usable load and to hold one box after a failed one.
    MessageBoxRecorder recorder;
    std::wstring name, path;

    void SetUp() override {
        // Counts fixtures across all tests in this process, and the process id keeps names apart
        // between test programs running at once; e.g. the third test in process 4120 writes
        // UnitFixture4120_3.lng.
        static int serial = 0;
        name = L"UnitFixture" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++serial);
        // Others may use the folder at the same time, so it is left in place.
        CreateDirectoryW((ProgramFolder() + L"lang").c_str(), nullptr);
        // The same path the loader builds from name, as the missing-file warning shows.
        path = ProgramFolder() + L"lang\\" + name + L".lng";
        // Empties the shared table, so a text left by an earlier test cannot make a lookup pass.
        CreateLanguageTable();
    }
    void TearDown() override {
        // Its result is ignored, so tests that never wrote the file tear down the same way.
        DeleteFileW(path.c_str());
        CreateLanguageTable();
    }
    void Write(const std::string& bytes) { WriteBytes(path, bytes); }
    // A usable file: the version entry, then the given lines.
    void WriteUsable(const std::string& lines) {
        // The loader accepts the file only when the entry reads exactly 1.02.
        Write("[Version check]\r\nProgram version = 1.02\r\n" + lines);
    }
    void ExpectWarning(const std::wstring& opening, const std::wstring& fullPath) {
        // Asserted first so that index 0 below is never read from an empty list; a failed load
        // shows exactly one box.
        ASSERT_EQ(recordedBoxes.size(), 1u);
        EXPECT_EQ(recordedBoxes[0].title, ProgramTitle);
        // The path is followed by a quote and a full stop, so the opening passed in must end with
        // the opening quote.
        EXPECT_EQ(recordedBoxes[0].text, opening + fullPath + L"'.");
        EXPECT_EQ(recordedBoxes[0].flags, 48u);
        // After either warning, the table holds the built-in English texts, not what the file or
        // an earlier filling put there.
        EXPECT_EQ(LangString(L"AskQuit", L"General"), L"Quit program?") << "the built-in English texts";
    }
};

}  // namespace

TEST_F(LanguageFile, AUsableFileReplacesTheWholeTable) {
    WriteUsable("[General]\r\nAskQuit = \"Programm beenden?\"\r\n");
    // Filled first so that the two lookups coming back empty below prove that the file's table
    // replaced this one instead of being merged into it.
    LoadBuiltInTexts();
    // Any name but Deutsch gives the English help page, whether or not the file loads.
    EXPECT_EQ(LoadLanguage(name), L"Vantrel_en.htm");
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(LangString(L"AskQuit", L"General"), L"Programm beenden?");
    // Nothing is taken from the built-in texts.
    EXPECT_EQ(LangString(L"Freeware", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"NumLockOn", L"ToolTips"), StringNotFound);
}

TEST_F(LanguageFile, TheVersionEntryMustReadExactlyThisVersion) {
    // The rows show the following. Blanks and tabs around the value are dropped, names match in
    // any letter case, and the three leading bytes are allowed. The value is compared literally,
    // so quotes or an extra digit fail. A key standing before its group does not count.
    struct Case {
        const char* bytes;
        bool usable;
    } cases[] = {
        {"[Version check]\r\nProgram version = 1.02\r\n", true},
        {"[Version check]\r\nProgram version =  \t1.02 \t\r\n", true},
        {"[version CHECK]\r\nPROGRAM VERSION = 1.02\r\n", true},
        {"\xEF\xBB\xBF[Version check]\r\nProgram version = 1.02\r\n", true},
        {"[Version check]\r\nProgram version = \"1.02\"\r\n", false},
        {"[Version check]\r\nProgram version = 1.01\r\n", false},
        {"[Version check]\r\nProgram version = 1.020\r\n", false},
        {"[Version check]\r\nProgram version =\r\n", false},
        {"[Version check]\r\nVersion = 1.02\r\n", false},
        {"[Other]\r\nProgram version = 1.02\r\n", false},
        {"Program version = 1.02\r\n[Version check]\r\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The group after the head lets the usable cases prove that the rest of the file was read.
        Write(std::string(c.bytes) + "[General]\r\nAskQuit = \"Loaded\"\r\n");
        // Cleared and reset each round, so ExpectWarning's count of one and the Loaded check see
        // only this case.
        recordedBoxes.clear();
        CreateLanguageTable();
        LoadLanguage(name);
        if (c.usable) {
            EXPECT_TRUE(recordedBoxes.empty()) << c.bytes;
            EXPECT_EQ(LangString(L"AskQuit", L"General"), L"Loaded") << c.bytes;
        } else {
            ExpectWarning(L"Invalid language file '", path);
        }
    }
}

TEST_F(LanguageFile, AMissingFileWarnsWithTheFullPath) {
    // This filling must not survive the failed load; ExpectWarning checks that AskQuit is back to
    // the built-in text.
    AddLanguageGroup(L"General");
    StoreLangString(L"AskQuit", L"from before");
    EXPECT_EQ(LoadLanguage(name), L"Vantrel_en.htm");
    ExpectWarning(L"Can't open language file '", ProgramFolder() + L"lang\\" + name + L".lng");
}

TEST_F(LanguageFile, TheEmptyNameNamesNoFile) {
    // The empty name still yields a path, with nothing before the extension, and the usual
    // warning.
    LoadLanguage(L"");
    ExpectWarning(L"Can't open language file '", ProgramFolder() + L"lang\\.lng");
}

// Only the exact spelling Deutsch selects the German page; unlike table names, this match is
// case-sensitive.
TEST_F(LanguageFile, TheHelpPageFollowsTheNameExactly) {
    struct Case {
        const wchar_t *name, *help;
    } cases[] = {{L"Deutsch", L"Vantrel_de.htm"}, {L"deutsch", L"Vantrel_en.htm"}, {L"DEUTSCH", L"Vantrel_en.htm"},
                 {L"English", L"Vantrel_en.htm"}, {L"", L"Vantrel_en.htm"}};
    // Whether or not the file can be used.
    for (const Case& c : cases) EXPECT_EQ(LoadLanguage(c.name), c.help) << c.name;
}

TEST_F(LanguageFile, ValueRules) {
    // Every value loses its first and last character and then has its escapes decoded. So Quit
    // gives ui, and anything two characters long or shorter comes out empty, which reads as
    // absent. In every ampersand row, an ampersand stays exactly when the two characters after it
    // are ASCII letters. In "&a&b", each ampersand is followed by a letter and then a non-letter
    // or the end, so both go.
    struct Case {
        const char* value;
        const wchar_t* text;
    } cases[] = {
        {"\"Quit program?\"", L"Quit program?"},
        {"Quit", L"ui"},  // no quotes: its own first and last characters go
        {"'x'", L"x"},
        {"\"\"", StringNotFound},  // empty texts count as absent
        {"\"", StringNotFound},
        {"ab", StringNotFound},
        {"\"a\"", L"a"},
        {"\"a=b; c\"", L"a=b; c"},
        {"\"He said \\\"hi\\\"\"", L"He said \"hi\""},
        {"\"Line\\nbreak\"", L"Line\nbreak"},
        {"\"end\\\"", L"end\\"},  // a backslash before the closing quote stays
        {"\"&File\"", L"&File"},
        {"\"&file\"", L"&file"},
        {"\"Save &as\"", L"Save &as"},
        {"\"&1 first\"", L"1 first"},
        {"\"& x\"", L" x"},
        {"\"&\xC3\xA4nder\"", L"\u00E4nder"},  // upper case lies outside A to Z
        {"\"end&\"", L"end"},
        {"\"&&x\"", L"x"},
        {"\"&a&b\"", L"ab"},
        {"\"R&&D &a\"", L"RD a"},
    };
    // Each case gets its own key K0, K1 and so on, in case order, so row i is checked by looking
    // up Ki.
    std::string lines = "[Values]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        lines += 'K';
        lines += std::to_string(i);
        lines += " = ";
        lines += cases[i].value;
        lines += "\r\n";
    }
    Write("\xEF\xBB\xBF[Version check]\r\nProgram version = 1.02\r\n" + lines);
    LoadLanguage(name);
    // A warning would mean the built-in table, and every row below would then fail for that one
    // reason.
    ASSERT_TRUE(recordedBoxes.empty());
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(LangString(L"K" + std::to_wstring(i), L"Values"), cases[i].text) << cases[i].value;
}

TEST_F(LanguageFile, RepeatedGroupsAndKeysKeepTheLaterOnes) {
    // [GENERAL] matches General in any letter case and empties it, so OnlyFirst is lost while Both
    // takes the second text; within ToolTips, the later NumLockOn wins.
    WriteUsable("[General]\r\nOnlyFirst = \"1\"\r\nBoth = \"first\"\r\n"
                "[ToolTips]\r\nNumLockOn = \"Num: on\"\r\nNumLockOn = \"Num: ON\"\r\n"
                "[GENERAL]\r\nBoth = \"second\"\r\n");
    LoadLanguage(name);
    EXPECT_EQ(LangString(L"OnlyFirst", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Both", L"General"), L"second");
    EXPECT_EQ(LangString(L"NumLockOn", L"ToolTips"), L"Num: ON");
}

TEST_F(LanguageFile, KeysBeforeTheFirstGroupAreNotLoaded) {
    // The version group need not be first. The key before any group is found under no group, not
    // even the empty name.
    Write("Orphan = \"lost\"\r\n[Version check]\r\nProgram version = 1.02\r\n[First]\r\nKey = \"kept\"\r\n");
    LoadLanguage(name);
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(LangString(L"Orphan", L"First"), StringNotFound);
    EXPECT_EQ(LangString(L"Orphan", L"Version check"), StringNotFound);
    EXPECT_EQ(LangString(L"Orphan", L""), StringNotFound);
    EXPECT_EQ(LangString(L"Key", L"First"), L"kept");
    // The version entry is loaded like any other value: 1.02 loses its ends.
    EXPECT_EQ(LangString(L"Program version", L"Version check"), L".0");
}

TEST_F(LanguageFile, AnsiFilesAreReadInTheAnsiCodePage) {
    WriteUsable("[General]\r\nAskQuit = \"Gr\xFC\xDF" "e\"\r\n");
    LoadLanguage(name);
    // The expected text comes from the same system conversion, so the check holds for whatever
    // ANSI code page the machine uses; the length of 5 stops before the terminator, which the
    // zeroed buffer supplies.
    wchar_t expected[8] = {};
    MultiByteToWideChar(CP_ACP, 0, "Gr\xFC\xDF" "e", 5, expected, 8);
    EXPECT_EQ(LangString(L"AskQuit", L"General"), expected);
}

TEST_F(LanguageFile, ShippedLanguageFilesAreUsableAndComplete) {
    // The build folder lies in the repository, whose lang\ holds the shipped
    // files; the name reaches them from lang\ beside the test program.
    std::wstring shipped = ProgramFolder() + L"..\\lang\\";
    // Skips rather than fails when the test program runs outside the repository's build folder.
    if (GetFileAttributesW((shipped + L"English.lng").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no shipped language files in " << testing::PrintToString(shipped);
    struct Entry {
        std::wstring group, key, english;
    };
    std::vector<Entry> entries;
    std::wstring group;
    // BuiltInTexts is walked as pairs of zero-terminated strings. A _GROUP_ key names the group
    // for the pairs after it, and _END_ stops the walk after its value has been stepped over. E.g.
    // _GROUP_, General, AskQuit, Quit program? gives the entry {General, AskQuit, Quit program?}.
    for (const wchar_t* p = BuiltInTexts;;) {
        std::wstring key = p;
        p += key.size() + 1;
        std::wstring value = p;
        p += value.size() + 1;
        if (key == L"_END_") break;
        if (key == L"_GROUP_")
            group = value;
        else
            entries.push_back({group, key, value});
    }
    // Matches the 32 rows checked in the table tests.
    ASSERT_EQ(entries.size(), 32u);
    for (const wchar_t* language : {L"English", L"Deutsch"}) {
        recordedBoxes.clear();
        LoadLanguage(std::wstring(L"..\\..\\lang\\") + language);
        ASSERT_TRUE(recordedBoxes.empty())
            << language << L": " << (recordedBoxes.empty() ? L"" : recordedBoxes[0].text);
        for (const Entry& e : entries) {
            std::wstring text = LangString(e.key, e.group);
            // English must repeat every built-in text exactly; Deutsch need only give each key a
            // non-empty text.
            if (std::wstring(language) == L"English")
                EXPECT_EQ(text, e.english) << e.group << L"/" << e.key;
            else
                EXPECT_NE(text, StringNotFound) << language << L" " << e.group << L"/" << e.key;
        }
    }
}
