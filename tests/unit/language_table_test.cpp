// The language table: lookup with its fallback, filling it group by group,
// the built-in English texts and the backslash escapes.
#include <gtest/gtest.h>

#include <string>

#include "language/language_table.h"

namespace {

// The process starts with an empty table; every test leaves it so.
class LanguageTable : public testing::Test {
protected:
    // The table is shared by the whole process, so both ends of each test reset it.
    void SetUp() override { CreateLanguageTable(); }
    void TearDown() override { CreateLanguageTable(); }
};

}  // namespace

TEST_F(LanguageTable, BuiltInTextsAreTheEnglishTable) {
    // The rows are the whole built-in table: 32 texts in five groups.
    struct Case {
        const wchar_t *group, *key, *text;
    } cases[] = {
        {L"General", L"AlreadyRunning", L"An instance of the program is already running."},
        {L"General", L"RightClick", L"(Right click at the program icon for settings)"},
        {L"General", L"Freeware", L"Freeware"},
        {L"General", L"Description", L"Shows the status of Num Lock and Caps Lock."},
        {L"General", L"Usage", L"Usage"},
        {L"General", L"AskQuit", L"Quit program?"},
        {L"General", L"ErrHandle", L"Can't get handle to the current process."},
        {L"General", L"ErrRead", L"Can't read file"},
        {L"General", L"ErrWrite", L"Can't write file"},
        {L"ToolTips", L"NumLockOff", L"Num Lock: off"},
        {L"ToolTips", L"NumLockOn", L"Num Lock: on"},
        {L"ToolTips", L"CapsLockOff", L"Caps Lock: off"},
        {L"ToolTips", L"CapsLockOn", L"Caps Lock: on"},
        {L"MenuSysTray", L"About", L"About ..."},
        {L"MenuSysTray", L"Help", L"Help"},
        {L"MenuSysTray", L"Settings", L"Settings"},
        {L"MenuSysTray", L"Quit", L"Quit"},
        {L"Update", L"ErrInternet", L"No internet connection."},
        {L"Update", L"ErrUpdate", L"Error reading version information."},
        {L"Update", L"Current", L"This is the latest version of the program."},
        {L"Update", L"NewVersion", L"There is the new version "},
        {L"Settings", L"Language", L"Language:"},
        {L"Settings", L"Icons", L"Icons:"},
        {L"Settings", L"Dark", L"dark"},
        {L"Settings", L"Light", L"light"},
        {L"Settings", L"NumLock", L"Monitor Num Lock"},
        {L"Settings", L"CapsLock", L"Monitor Caps Lock"},
        {L"Settings", L"ShowStatus", L"Show status only when on"},
        {L"Settings", L"Beep", L"Beep when status changes"},
        {L"Settings", L"CheckUpdate", L"Check for update on program startup"},
        {L"Settings", L"OK", L"OK"},
        {L"Settings", L"Cancel", L"Cancel"},
    };
    LoadBuiltInTexts();
    for (const Case& c : cases) EXPECT_EQ(LangString(c.key, c.group), c.text) << c.group << L"/" << c.key;
    // Same-named keys of two groups stay apart.
    EXPECT_EQ(LangString(L"Settings", L"MenuSysTray"), L"Settings");
    EXPECT_EQ(LangString(L"Beep", L"MenuSysTray"), StringNotFound);
}

// Everything stored before is gone after the load, including a group the built-in texts never
// name; only the built-in texts remain.
TEST_F(LanguageTable, LoadingTheBuiltInTextsReplacesWhatWasThere) {
    AddLanguageGroup(L"General");
    StoreLangString(L"AskQuit", L"Other");
    StoreLangString(L"Extra", L"gone afterwards");
    AddLanguageGroup(L"Private");
    StoreLangString(L"Key", L"gone too");
    LoadBuiltInTexts();
    EXPECT_EQ(LangString(L"AskQuit", L"General"), L"Quit program?");
    EXPECT_EQ(LangString(L"Extra", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Key", L"Private"), StringNotFound);
}

// Both the key and the group are matched without regard to letter case.
TEST_F(LanguageTable, NamesMatchInAnyLetterCase) {
    LoadBuiltInTexts();
    for (auto [key, group] : {std::pair{L"ASKQUIT", L"GENERAL"}, std::pair{L"askquit", L"general"},
                              std::pair{L"aSkQuIt", L"GeNeRaL"}})
        EXPECT_EQ(LangString(key, group), L"Quit program?") << key << L" " << group;
    // The system's case mapping covers letters beyond A to Z.
    AddLanguageGroup(L"\u00DCbung");
    StoreLangString(L"sch\u00F6n", L"ja");
    // Both names are found with the case of every letter flipped, including the ones outside A to
    // Z.
    EXPECT_EQ(LangString(L"SCH\u00D6N", L"\u00FCBUNG"), L"ja");
    // Anything but the letter case keeps names apart.
    EXPECT_EQ(LangString(L"AskQuit ", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"AskQuit", L" General"), StringNotFound);
}

// A table with no groups, an empty stored text, a missing key and a missing group all return the
// same fallback string, whose exact text is pinned at the end.
TEST_F(LanguageTable, MissingGroupsKeysAndEmptyTextsGiveTheFallback) {
    EXPECT_EQ(LangString(L"AskQuit", L"General"), StringNotFound) << "before the first filling";
    AddLanguageGroup(L"General");
    StoreLangString(L"Empty", L"");
    // The text is stored but empty, so it reads as absent.
    EXPECT_EQ(LangString(L"Empty", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Missing", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Empty", L"NoSuchGroup"), StringNotFound);
    EXPECT_EQ(std::wstring(StringNotFound), L"##### String not found! #####");
}

// Lookups create neither groups nor keys and leave the current group as it was. So the later store
// still lands in General, and Other starts empty when added.
TEST_F(LanguageTable, ALookupNeverChangesTheTable) {
    AddLanguageGroup(L"General");
    EXPECT_EQ(LangString(L"Later", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Later", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Later", L"NoGroup"), StringNotFound);
    StoreLangString(L"Later", L"now");
    EXPECT_EQ(LangString(L"Later", L"General"), L"now");
    AddLanguageGroup(L"Other");
    StoreLangString(L"Key", L"in other");
    EXPECT_EQ(LangString(L"Key", L"Other"), L"in other") << "the looked-up group was not created";
}

// LangString hands back its own string, so writing into the result leaves the stored text as it
// was.
TEST_F(LanguageTable, ALookupReturnsACopy) {
    AddLanguageGroup(L"G");
    StoreLangString(L"K", L"text");
    std::wstring copy = LangString(L"K", L"G");
    copy[0] = L'X';
    EXPECT_EQ(LangString(L"K", L"G"), L"text");
}

// Adding a group whose name matches an existing one in any letter case empties that group and
// makes it current; other groups keep their keys.
TEST_F(LanguageTable, AddingAnExistingGroupEmptiesIt) {
    AddLanguageGroup(L"General");
    StoreLangString(L"First", L"1");
    AddLanguageGroup(L"Other");
    StoreLangString(L"Kept", L"k");
    AddLanguageGroup(L"GENERAL");
    StoreLangString(L"Second", L"2");
    EXPECT_EQ(LangString(L"First", L"General"), StringNotFound);
    EXPECT_EQ(LangString(L"Second", L"General"), L"2");
    EXPECT_EQ(LangString(L"Kept", L"Other"), L"k");
}

// A key stored again in another letter case replaces the text instead of adding a second key.
TEST_F(LanguageTable, StoringAKeyAgainKeepsTheLaterText) {
    AddLanguageGroup(L"G");
    StoreLangString(L"Key", L"first");
    StoreLangString(L"KEY", L"second");
    EXPECT_EQ(LangString(L"key", L"g"), L"second");
}

// After clearing, there is no current group, so a store made before the next AddLanguageGroup goes
// nowhere.
TEST_F(LanguageTable, ClearingLeavesNoGroupAndNoCurrentGroup) {
    LoadBuiltInTexts();
    ClearLanguageTable();
    EXPECT_EQ(LangString(L"AskQuit", L"General"), StringNotFound);
    StoreLangString(L"Stray", L"nowhere");
    AddLanguageGroup(L"G");
    EXPECT_EQ(LangString(L"Stray", L"G"), StringNotFound);
}

TEST(DecodeBackslashEscapes, EscapesAndWhatStays) {
    struct Case {
        const wchar_t *given, *expected;
    } cases[] = {
        {L"", L""},
        {L"plain text", L"plain text"},
        {L"a\\nb", L"a\nb"},
        {L"\\\"quoted\\\"", L"\"quoted\""},
        {L"\\\\", L"\\"},
        {L"\\\\n", L"\\n"},  // the decoded backslash does not start another escape
        {L"\\a\\b\\f\\n\\r\\t\\v", L"\a\b\f\n\r\t\v"},
        {L"\\N", L"\\N"},  // upper-case letters are no escapes
        {L"\\x41", L"\\x41"},
        {L"end\\", L"end\\"},
        {L"\\", L"\\"},
        {L"\\\\\\", L"\\\\"},
        {L"\\q\\n", L"\\q\n"},  // the character after an unknown escape is read normally
        {L"\\\\\\n", L"\\\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBackslashEscapes(c.given), c.expected) << c.given;
}
