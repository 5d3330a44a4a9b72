// The INI reader: encodings, line ends, comments, headers, keys, name
// matching, repeated names, enumeration and the failed-selection flag.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ini_reader.h"
#include "test_support.h"

namespace {

// A file in a temporary folder, holding the given bytes, removed at the end.
class IniReader : public testing::Test {
protected:
    // Declared before path on purpose: members are initialized in declaration order, and path's
    // initializer reads folder.path.
    TemporaryFolder folder{L"ini"};
    const std::wstring path = folder.path + L"test.ini";

    // The reader keeps one shared state behind free functions, so closing it here keeps the next
    // test from seeing this test's file.
    void TearDown() override { IniClose(); }
    // Writes the bytes, then opens them. A failed ASSERT in this void helper returns only from the
    // helper, not from the test that called it.
    void Open(const std::string& bytes) {
        WriteBytes(path, bytes);
        ASSERT_NE(IniOpen(path), 0);
    }
};

// Every group with its keys, as the enumeration visits them.
using Keys = std::vector<std::pair<std::wstring, std::wstring>>;
using Groups = std::vector<std::pair<std::wstring, Keys>>;

// Steps through every group and, inside each one, through its keys. The group name is read after
// the key loop, so a key cursor that moved the current group would show up as a wrong name. For
// example, "[G]\r\nKey = 1" yields {{G, {{Key, 1}}}}.
Groups Enumerate() {
    Groups groups;
    // Only a nonzero result is required; the exact value is not checked here.
    EXPECT_NE(IniExamineGroups(), 0);
    while (IniNextGroup()) {
        Keys keys;
        // Called after IniNextGroup, so it restarts the key cursor on the group just reached.
        EXPECT_EQ(IniExamineKeys(), 1);
        while (IniNextKey()) keys.emplace_back(IniKeyName(), IniKeyValue());
        groups.emplace_back(IniGroupName(), keys);
    }
    return groups;
}

// Converts through the process's ANSI code page, so the expected text matches whatever page the
// machine uses. If the conversion fails, n is 0 and the result is empty.
std::wstring Ansi(const std::string& bytes) {
    wchar_t wide[64] = {};
    int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide, 64);
    return std::wstring(wide, static_cast<size_t>(n));
}

}  // namespace

// Each case is a one-line group G. Reading with "(default)" tells an absent key from a present but
// empty one. The Home case shows that only the first "=" splits the line: later "=", ";" and
// quotes stay in the value.
TEST_F(IniReader, KeyLinesReadByTheirRules) {
    struct Case {
        const char* line;
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {"Key=", L"Key", L""},                                   // present but empty: not the default
        {"Key =   \t ", L"Key", L""},                            // blanks only
        {"  \tKey \t=\t value \t", L"Key", L"value"},            // blanks and tabs around name and value
        {"Key = a b  c", L"Key", L"a b  c"},                     // blanks inside stay
        {"Home = https://x.test/v?a=b;c=\"d\"", L"Home", L"https://x.test/v?a=b;c=\"d\""},
        {"Key", L"Key", L""},                                    // no "=": the empty value
        {"Key value", L"Key value", L""},                        // no "=": the whole line names it
        {"= value", L"", L"value"},                              // the empty name
        {"Program version = 1.02", L"Program version", L"1.02"}, // blanks inside a name
        {"Other = x", L"Key", L"(default)"},                     // absent key
    };
    for (const Case& c : cases) {
        // Every iteration opens a new file, which replaces the one from the case before.
        Open(std::string("[G]\r\n") + c.line + "\r\n");
        IniSelectGroup(L"G");
        EXPECT_EQ(IniReadString(c.key, L"(default)"), c.expected) << c.line;
    }
}

// The two longer ends hold extra CR, LF, blank and tab characters, so they also test that such
// runs read as empty lines between the real ones.
TEST_F(IniReader, LineEndsOfEveryKindReadAlike) {
    const char* ends[] = {"\r\n", "\n", "\r", "\r\r\n\n", "\n\r\n \t\r"};
    for (const char* end : ends) {
        std::string e = end;
        // The last line needs no line end.
        Open("[G]" + e + "Bare" + e + "Key = 1" + e + e + "; note" + e + "[H]" + e + "Other = 2");
        // The doubled end and the "; note" line add no key; "Bare" has the empty value; "Other =
        // 2" is read without a trailing line end.
        EXPECT_EQ(Enumerate(), (Groups{{L"G", {{L"Bare", L""}, {L"Key", L"1"}}}, {L"H", {{L"Other", L"2"}}}}))
            << testing::PrintToString(e);
    }
}

// A ";" counts as a comment only as the first non-blank character of a line. After a value it is
// ordinary text, and a header may be indented with a tab.
TEST_F(IniReader, CommentsAndIndentedHeaders) {
    Open("  ; Key = commented\r\n\t[G]\r\n\t; Key = also\r\nKey = real ; not a comment\r\n");
    IniSelectGroup(L"G");
    EXPECT_EQ(IniReadString(L"Key", L"-"), L"real ; not a comment");
    // The commented line is not stored as a key named "; Key": reading that name still returns the
    // default.
    EXPECT_EQ(IniReadString(L"; Key", L"-"), L"-");
    EXPECT_EQ(Enumerate(), (Groups{{L"G", {{L"Key", L"real ; not a comment"}}}}));
}

// The group name runs from "[" to the first "]". Text after that is dropped, a missing "]" takes
// the rest of the line, and "[]" makes a group whose name is empty.
TEST_F(IniReader, HeaderVariants) {
    Open("[First] trailing text\r\n"
         "A = 1\r\n"
         "[Open header\r\n"
         "B = 2\r\n"
         "[ Spaced ]\r\n"
         "C = 3\r\n"
         "[]\r\n"
         "D = 4\r\n"
         "[x]y]\r\n"
         "E = 5\r\n");
    EXPECT_EQ(Enumerate(), (Groups{{L"First", {{L"A", L"1"}}},
                                   {L"Open header", {{L"B", L"2"}}},
                                   {L" Spaced ", {{L"C", L"3"}}},
                                   {L"", {{L"D", L"4"}}},
                                   {L"x", {{L"E", L"5"}}}}));
    // Selection compares the whole bracketed text, blanks included; only the case of A to Z is
    // ignored.
    EXPECT_EQ(IniSelectGroup(L"Spaced"), 0) << "blanks inside the brackets are part of the name";
    EXPECT_EQ(IniSelectGroup(L" Spaced "), 1);
    EXPECT_EQ(IniReadString(L"C", L"-"), L"3");
    EXPECT_EQ(IniSelectGroup(L"Open header"), 1);
    EXPECT_EQ(IniReadString(L"B", L"-"), L"2");
}

TEST_F(IniReader, NamesMatchIgnoringTheCaseOfAToZOnly) {
    // The literal is split after \x9F because a hex escape would otherwise swallow the following
    // "e".
    Open("\xEF\xBB\xBF[sETTINGS]\r\nmonitornumlock = yes\r\n[Gr\xC3\xBC\xC3\x9F" "e]\r\nK = 1\r\n");
    EXPECT_EQ(IniSelectGroup(L"Settings"), 1);
    EXPECT_EQ(IniReadString(L"MonitorNumLock", L"-"), L"yes");
    EXPECT_EQ(IniReadString(L"MONITORNUMLOCK", L"-"), L"yes");
    // Trailing blanks in a requested name are compared too, not trimmed.
    EXPECT_EQ(IniReadString(L"MonitorNumLock ", L"-"), L"-") << "a blank is not ignored";
    EXPECT_EQ(IniSelectGroup(L"GR\u00DC\u00DFE"), 0) << "letters beyond A to Z keep their case";
    // This lookup differs from the file's group name only in the case of the final letter, so it
    // matches.
    EXPECT_EQ(IniSelectGroup(L"gr\u00FC\u00DFE"), 1);
}

// Selection stops at the first group whose name matches. Here that is "A", not the later "a", and
// reading returns the first of the two K lines. Enumeration, by contrast, lists every line and
// both groups.
TEST_F(IniReader, RepeatedGroupsAndKeys) {
    Open("[A]\r\nK = first\r\nK = second\r\n[B]\r\nK = b\r\n[a]\r\nK = third\r\nOnlyHere = x\r\n");
    IniSelectGroup(L"A");
    EXPECT_EQ(IniReadString(L"K", L"-"), L"first");
    EXPECT_EQ(IniReadString(L"OnlyHere", L"-"), L"-") << "selection never sees the second group";
    EXPECT_EQ(Enumerate(), (Groups{{L"A", {{L"K", L"first"}, {L"K", L"second"}}},
                                   {L"B", {{L"K", L"b"}}},
                                   {L"a", {{L"K", L"third"}, {L"OnlyHere", L"x"}}}}));
}

// Keys above the first header cannot be reached by selection, by an empty group name or by
// enumeration.
TEST_F(IniReader, KeysAboveTheFirstHeaderBelongToNoGroup) {
    Open("Orphan = 1\r\n[G]\r\nKey = 2\r\n");
    IniSelectGroup(L"G");
    EXPECT_EQ(IniReadString(L"Orphan", L"-"), L"-");
    // Fails even though "[]" in HeaderVariants creates a group with the empty name: a key above
    // any header makes no group.
    EXPECT_EQ(IniSelectGroup(L""), 0);
    // This read returns the default anyway, because the failed selection just before it hides
    // every key.
    EXPECT_EQ(IniReadString(L"Orphan", L"-"), L"-");
    EXPECT_EQ(Enumerate(), (Groups{{L"G", {{L"Key", L"2"}}}}));
}

TEST_F(IniReader, EmptyFilesOpenWithoutGroups) {
    // Three empty forms: no bytes at all, the UTF-8 signature only, and blank lines only. Each
    // must still open successfully.
    for (std::string bytes : {std::string(), std::string("\xEF\xBB\xBF"), std::string("\r\n \t\r\n")}) {
        Open(bytes);
        EXPECT_EQ(Enumerate(), Groups{}) << testing::PrintToString(bytes);
        EXPECT_EQ(IniSelectGroup(L"G"), 0);
    }
}

TEST_F(IniReader, FilesThatCannotBeOpenedReadAsEmpty) {
    // A missing file, a directory and a file held open without sharing; each
    // after a readable file was open.
    std::wstring held = path + L".held";
    WriteBytes(held, "[G]\r\nKey = 1\r\n");
    // A share mode of 0 makes every other open of the file fail while this handle is held.
    HANDLE lock = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    WriteBytes(path, "[G]\r\nKey = 1\r\n");
    // Before each target, the readable file is opened first, so a failed open has state to clear.
    // folder.path names a directory, which cannot be read as a file.
    for (const std::wstring& target : {path + L".missing", folder.path, held}) {
        ASSERT_NE(IniOpen(path), 0);
        EXPECT_EQ(IniOpen(target), 0) << target;
        EXPECT_EQ(IniSelectGroup(L"G"), 0);
        EXPECT_EQ(IniReadString(L"Key", L"default"), L"default");
        EXPECT_EQ(IniExamineKeys(), 0);
        // The result is not checked here; only that stepping then finds no group.
        IniExamineGroups();
        EXPECT_EQ(IniNextGroup(), 0);
        EXPECT_EQ(IniGroupName(), L"");
        EXPECT_EQ(IniKeyName(), L"");
    }
    // The lock is released only after the loop, so the held file stays locked through its
    // iteration.
    CloseHandle(lock);
}

// A failed open still discards the file that was opened before it.
TEST_F(IniReader, OpeningAnotherFileForgetsTheFirst) {
    Open("[G]\r\nKey = 1\r\n");
    EXPECT_EQ(IniOpen(path + L".missing"), 0);
    IniSelectGroup(L"G");
    EXPECT_EQ(IniReadString(L"Key", L"default"), L"default");
}

TEST_F(IniReader, TheSignatureChoosesUtf8OtherwiseTheAnsiCodePage) {
    const std::string body = "[G]\r\nKey = Gr\xC3\xBC\xC3\x9F" "e\r\n";
    Open("\xEF\xBB\xBF" + body);
    IniSelectGroup(L"G");
    EXPECT_EQ(IniReadString(L"Key", L"-"), L"Gr\u00FC\u00DFe");

    // With no signature, the same bytes are decoded through the ANSI code page.
    Open(body);
    IniSelectGroup(L"G");
    // Code page 1252 reads each of the two UTF-8 bytes as a character.
    EXPECT_EQ(IniReadString(L"Key", L"-"), L"Gr" + Ansi("\xC3\xBC\xC3\x9F") + L"e") << "ANSI code page " << GetACP();
    // On a UTF-8 ANSI page the two 2-byte sequences each become one character: 2 + 2 + 1 = 5. On
    // any other page each of the four bytes becomes one: 2 + 4 + 1 = 7.
    EXPECT_EQ(IniReadString(L"Key", L"-").size(), GetACP() == CP_UTF8 ? 5u : 7u);
}

TEST_F(IniReader, AnsiTextEndsAtTheFirstZeroByte) {
    // The explicit length keeps the bytes after the zero, which building the string from a plain C
    // string would cut off.
    Open(std::string("[G]\r\nKey = a\0b\r\nLater = 1\r\n", 26));
    IniSelectGroup(L"G");
    // Everything from the zero byte on is dropped, including the following "Later" line.
    EXPECT_EQ(IniReadString(L"Key", L"-"), L"a");
    EXPECT_EQ(IniReadString(L"Later", L"-"), L"-");
}

// A failed selection hides G's keys even though G was selected just before it. A later successful
// selection (here the case-folded "g") or examining the groups clears that state.
TEST_F(IniReader, AFailedSelectionHidesEveryKeyUntilTheNextSuccessOrExamination) {
    Open("[G]\r\nKey = 1\r\n");
    EXPECT_EQ(IniSelectGroup(L"G"), 1);
    EXPECT_EQ(IniSelectGroup(L"Missing"), 0);
    EXPECT_EQ(IniReadString(L"Key", L"default"), L"default");
    EXPECT_EQ(IniExamineKeys(), 0);

    EXPECT_EQ(IniSelectGroup(L"g"), 1);
    EXPECT_EQ(IniReadString(L"Key", L"default"), L"1");

    IniSelectGroup(L"Missing");
    // Examining groups clears the failed-selection state, and IniNextGroup makes G the group that
    // reads go to.
    EXPECT_NE(IniExamineGroups(), 0);
    EXPECT_EQ(IniExamineKeys(), 1);
    ASSERT_EQ(IniNextGroup(), 1);
    EXPECT_EQ(IniReadString(L"Key", L"default"), L"1");
}

// IniSelectGroup alone places the key cursor before G's first key; no IniExamineKeys call is made
// before stepping. The comment line is skipped.
TEST_F(IniReader, KeyEnumerationStopsAtTheNextHeaderAndStaysThere) {
    Open("[G]\r\nA = 1\r\n; c\r\nB = 2\r\n[H]\r\nC = 3\r\n");
    IniSelectGroup(L"G");
    EXPECT_EQ(IniKeyName(), L"") << "no current key before the first step";
    ASSERT_EQ(IniNextKey(), 1);
    EXPECT_EQ(IniKeyName(), L"A");
    ASSERT_EQ(IniNextKey(), 1);
    EXPECT_EQ(IniKeyName(), L"B");
    EXPECT_EQ(IniKeyValue(), L"2");
    // Once past B, the cursor stays at the end: stepping again still fails, and both name and
    // value read empty.
    EXPECT_EQ(IniNextKey(), 0);
    EXPECT_EQ(IniNextKey(), 0) << "does not run on into the next group";
    EXPECT_EQ(IniKeyName(), L"");
    EXPECT_EQ(IniKeyValue(), L"");
    // Examining again starts over.
    EXPECT_EQ(IniExamineKeys(), 1);
    ASSERT_EQ(IniNextKey(), 1);
    EXPECT_EQ(IniKeyName(), L"A");
}

// The group cursor and the key cursor are separate: leaving G's keys half read does not change
// which group IniNextGroup moves to next.
TEST_F(IniReader, GroupEnumerationIsIndependentOfTheKeyCursor) {
    Open("[G]\r\nA = 1\r\nB = 2\r\n[H]\r\n[I]\r\nC = 3\r\n");
    IniExamineGroups();
    // Before the first step there is no current group, so its name reads empty.
    EXPECT_EQ(IniGroupName(), L"");
    ASSERT_EQ(IniNextGroup(), 1);
    IniExamineKeys();
    IniNextKey();  // stop halfway through G
    ASSERT_EQ(IniNextGroup(), 1);
    EXPECT_EQ(IniGroupName(), L"H");
    IniExamineKeys();
    EXPECT_EQ(IniNextKey(), 0) << "a group without keys";
    ASSERT_EQ(IniNextGroup(), 1);
    EXPECT_EQ(IniGroupName(), L"I");
    EXPECT_EQ(IniNextGroup(), 0);
}
