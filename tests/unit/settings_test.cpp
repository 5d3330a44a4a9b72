// The settings record and its file: where it lives, every key's value rule
// and default, the exact bytes written, saves that fail without harming the
// old file, the default language, and the files service beneath them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "test_support.h"

namespace {

// Reads a whole file into a string for comparison. A failed read is recorded as a non-fatal
// expectation that shows the path, and whatever ReadWholeFile left in the string is still
// returned, so the comparison that follows fails as well instead of the test stopping.
std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes)) << testing::PrintToString(path);
    return bytes;
}

// Each test works in a temporary folder of its own and puts the settings
// globals, the language table and the message box back as they were.
class Settings : public testing::Test {
protected:
    // Members are built in the order they are declared and destroyed in reverse. The settings
    // keeper and the recorder are therefore in place before the temporary folder exists, and they
    // restore their state only after it is gone.
    SettingsKeeper keptSettings;
    MessageBoxRecorder recorder;
    // This must stay declared before folder, because folder is initialised from temporary.path.
    // The path ends in a backslash, so names are joined to it directly.
    TemporaryFolder temporary{L"settings"};
    const std::wstring folder = temporary.path;

    // The built-in texts give the English box openings that ExpectBox is compared with, such as
    // "Can't read file". TearDown calls CreateLanguageTable so that a table cleared and refilled
    // by a test does not reach the next test.
    void SetUp() override { LoadBuiltInTexts(); }
    void TearDown() override { CreateLanguageTable(); }
    // Gives the settings file in the test's folder. For example, a folder of "...\settings\" gives
    // "...\settings\Vantrel.ini".
    std::wstring File() const { return folder + L"Vantrel.ini"; }
    // Reads a settings file of the given text from the test's folder.
    int ReadText(const std::string& text) {
        // Writes the text as raw bytes, so a test can supply a byte-order mark, CRLF line ends or
        // an empty file exactly as they would lie on disk. The result of ReadSettingsIn is passed
        // back: 0 for a file that reads, and 1 for one that exists but cannot be opened (see the
        // test of a file held open).
        WriteBytes(File(), text);
        return ReadSettingsIn(folder);
    }
    void ExpectBox(const std::wstring& opening) {
        // Exactly one box is expected. Its text is the opening line, a newline, then
        // settingsFilePath, so that global must already name the file, either through
        // ReadSettingsIn or set by hand.
        ASSERT_EQ(recordedBoxes.size(), 1u);
        EXPECT_EQ(recordedBoxes[0].title, ProgramTitle);
        EXPECT_EQ(recordedBoxes[0].text, opening + L"\n" + settingsFilePath);
        EXPECT_EQ(recordedBoxes[0].flags, 16u);
    }
};

// Builds a record from plain ints in field order: home, language, icon theme (0 dark, 1 light, as
// the Icons cases show), Num Lock, Caps Lock, status only when on, beep and update check. Each
// flag is narrowed to int8_t.
IniStruc Record(const wchar_t* home, const wchar_t* language, int theme, int num, int caps, int onlyOn, int beep,
                int update) {
    IniStruc s;
    s.home = home;
    s.language = language;
    s.iconTheme = static_cast<int8_t>(theme);
    s.monitorNumLock = static_cast<int8_t>(num);
    s.monitorCapsLock = static_cast<int8_t>(caps);
    s.showStatusOnlyWhenOn = static_cast<int8_t>(onlyOn);
    s.beep = static_cast<int8_t>(beep);
    s.update = static_cast<int8_t>(update);
    return s;
}

// Compares field by field rather than through SettingsEqual, so a failure names the field that
// differs, and the record tests do not depend on the function they check.
void ExpectRecord(const IniStruc& actual, const IniStruc& expected) {
    EXPECT_EQ(actual.home, expected.home);
    EXPECT_EQ(actual.language, expected.language);
    EXPECT_EQ(actual.iconTheme, expected.iconTheme);
    EXPECT_EQ(actual.monitorNumLock, expected.monitorNumLock);
    EXPECT_EQ(actual.monitorCapsLock, expected.monitorCapsLock);
    EXPECT_EQ(actual.showStatusOnlyWhenOn, expected.showStatusOnlyWhenOn);
    EXPECT_EQ(actual.beep, expected.beep);
    EXPECT_EQ(actual.update, expected.update);
}

}  // namespace

// --- Reading ---------------------------------------------------------------

TEST_F(Settings, NoFileGivesTheDefaultsAndTheBuiltInHomePage) {
    // Non-default values are filled in first, so the expectations show that a read with no file
    // resets every field rather than leaving it as it was.
    currentSettings = Record(L"x", L"x", 1, 0, 0, 1, 0, 1);
    EXPECT_EQ(ReadSettingsIn(folder), 0);
    EXPECT_EQ(settingsDirectory, folder);
    EXPECT_EQ(settingsFilePath, folder + L"Vantrel.ini");
    EXPECT_EQ(settingsFileExisted, 0);
    // The defaults are dark icons, both keys monitored, the status always shown, beep on and the
    // update check off. The home page is the built-in one and the language comes from the user
    // locale.
    ExpectRecord(currentSettings, Record(DefaultHomePage, DefaultLanguageName().c_str(), 0, 1, 1, 0, 1, 0));
    EXPECT_TRUE(recordedBoxes.empty());
    std::wstring home = DefaultHomePage;
    EXPECT_EQ(home.back(), L'/') << "a folder on the web server";
}

// An existing file with no keys gives an empty home page, not the built-in one. The built-in page
// comes only with no file at all, or with a file that cannot be read (see below). Whether the file
// exists, not what it holds, sets settingsFileExisted.
TEST_F(Settings, AFileWithoutKeysGivesTheDefaultsWithoutAHomePage) {
    EXPECT_EQ(ReadText(""), 0);
    EXPECT_EQ(settingsFileExisted, 1);
    ExpectRecord(currentSettings, Record(L"", DefaultLanguageName().c_str(), 0, 1, 1, 0, 1, 0));
}

// A pointer to an int8_t member lets each case check just the field its line sets. As the cases
// show, Icons is 1 only for "light" in any letter case. The two Monitor keys are 0 only for
// "false" in any case, so "0", "no" and an empty value all keep 1. ShowStatusOnlyWhenOn and
// CheckForUpdate are 1 for any present value but "false", even an empty one, and keep 0 when
// absent ("Other = 1"). Beep works like the Monitor keys.
TEST_F(Settings, EveryKeyByItsRule) {
    using Field = int8_t IniStruc::*;
    struct Case {
        // The home page line is there because CheckForUpdate is read as off when there is no home
        // page.
        const char* lines;  // of the group "Settings", after a home page
        Field field;
        int expected;
    } cases[] = {
        {"Icons = Light", &IniStruc::iconTheme, 1},
        {"Icons = LIGHT", &IniStruc::iconTheme, 1},
        {"Icons = Dark", &IniStruc::iconTheme, 0},
        {"Icons = lights", &IniStruc::iconTheme, 0},
        {"Icons =", &IniStruc::iconTheme, 0},
        {"MonitorNumLock = False", &IniStruc::monitorNumLock, 0},
        {"MonitorNumLock = FALSE", &IniStruc::monitorNumLock, 0},
        {"MonitorNumLock = 0", &IniStruc::monitorNumLock, 1},
        {"MonitorNumLock = no", &IniStruc::monitorNumLock, 1},
        {"MonitorNumLock =", &IniStruc::monitorNumLock, 1},
        {"MonitorCapsLock = false", &IniStruc::monitorCapsLock, 0},
        {"MonitorCapsLock = True", &IniStruc::monitorCapsLock, 1},
        {"ShowStatusOnlyWhenOn = True", &IniStruc::showStatusOnlyWhenOn, 1},
        {"ShowStatusOnlyWhenOn =", &IniStruc::showStatusOnlyWhenOn, 1},
        {"ShowStatusOnlyWhenOn = False", &IniStruc::showStatusOnlyWhenOn, 0},
        {"Other = 1", &IniStruc::showStatusOnlyWhenOn, 0},
        {"Beep = fAlSe", &IniStruc::beep, 0},
        {"Beep = yes", &IniStruc::beep, 1},
        {"CheckForUpdate = True", &IniStruc::update, 1},
        {"CheckForUpdate =", &IniStruc::update, 1},
        {"CheckForUpdate = False", &IniStruc::update, 0},
        {"Other = 1", &IniStruc::update, 0},
    };
    for (const Case& c : cases) {
        // Each case writes and reads a whole new file, so nothing from one case carries into the
        // next.
        ReadText(std::string("[General]\r\nHome = https://h.test/\r\n[Settings]\r\n") + c.lines + "\r\n");
        EXPECT_EQ(currentSettings.*c.field, c.expected) << c.lines;
    }
}

// Home and Language are kept as written once the blanks around them are trimmed, and a ';' inside
// a value stays part of it. An empty value gives an empty string. A missing Language gives the
// locale's default, and a missing Home gives an empty home page. The last case is UTF-8 with a
// byte-order mark, and it must read back as the wide text shown.
TEST_F(Settings, TextValues) {
    struct Case {
        const char* text;
        std::wstring home, language;
    } cases[] = {
        {"[General]\r\nHome = https://h.test/v?a=b;c\r\n[Settings]\r\nLanguage = Deutsch\r\n", L"https://h.test/v?a=b;c",
         L"Deutsch"},
        {"[General]\r\nHome =\r\n[Settings]\r\nLanguage =\r\n", L"", L""},
        {"[General]\r\n[Settings]\r\n", L"", DefaultLanguageName()},
        {"[Settings]\r\nLanguage = Klingon\r\n", L"", L"Klingon"},
        {"\xEF\xBB\xBF[General]\r\nHome = https://b\xC3\xBCro.test/\r\n[Settings]\r\nLanguage = Portugu\xC3\xAAs\r\n",
         L"https://b\u00FCro.test/", L"Portugu\u00EAs"},
    };
    for (const Case& c : cases) {
        ReadText(c.text);
        EXPECT_EQ(currentSettings.home, c.home) << c.text;
        EXPECT_EQ(currentSettings.language, c.language) << c.text;
    }
}

TEST_F(Settings, TheUpdateCheckNeedsAHomePage) {
    // There are three ways to have no home page: no [General] group, the group without Home, and
    // an empty Home value. In each of them, CheckForUpdate = True still reads as 0.
    for (const char* general : {"", "[General]\r\n", "[General]\r\nHome =\r\n"}) {
        ReadText(std::string(general) + "[Settings]\r\nCheckForUpdate = True\r\n");
        EXPECT_EQ(currentSettings.update, 0) << general;
    }
}

TEST_F(Settings, OrderLetterCaseAndBlanksDoNotMatter) {
    // Group and key names match in any letter case. Blanks and tabs around '=' and at line ends
    // are trimmed, and [Settings] may come before [General]. Keys left out, such as
    // MonitorNumLock, keep their defaults (1, 1, 0) in the expected record.
    ReadText("[settings]\r\n  beep=false\r\nICONS   =   light\r\n\tlanguage\t=\tDeutsch \r\n"
             "checkforupdate = true\r\n[GENERAL]\r\n home = https://h.test/ \r\n");
    ExpectRecord(currentSettings, Record(L"https://h.test/", L"Deutsch", 1, 1, 1, 0, 0, 1));
}

TEST_F(Settings, AFileThatExistsButCannotBeOpenedGivesTheDefaultsAndTheReadError) {
    WriteBytes(File(), "[Settings]\r\nIcons = Light\r\n");
    // Share mode 0 keeps any other open from succeeding while the handle is held. The file
    // therefore exists but cannot be opened, and the handle is closed only after the read.
    HANDLE held = CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadSettingsIn(folder), 1);
    CloseHandle(held);
    EXPECT_EQ(settingsFileExisted, 1);
    // Unlike an empty file, an unreadable one gives the full defaults, the built-in home page
    // included. Reading itself shows nothing, and the caller shows the error afterwards through
    // ShowSettingsReadError.
    ExpectRecord(currentSettings, Record(DefaultHomePage, DefaultLanguageName().c_str(), 0, 1, 1, 0, 1, 0));
    EXPECT_TRUE(recordedBoxes.empty()) << "reading shows nothing itself";
    ShowSettingsReadError();
    ExpectBox(L"Can't read file");
}

TEST_F(Settings, TheReadErrorSpeaksTheLoadedLanguage) {
    // No read has happened in this test, so the path that the box appends is set by hand.
    settingsFilePath = folder + L"Vantrel.ini";
    // A table with a single General group holding ErrRead is enough for the box text to come from
    // it rather than from the built-in English.
    ClearLanguageTable();
    AddLanguageGroup(L"General");
    StoreLangString(L"ErrRead", L"Datei kann nicht gelesen werden");
    ShowSettingsReadError();
    ExpectBox(L"Datei kann nicht gelesen werden");
}

TEST_F(Settings, ADirectoryInPlaceOfTheFileIsNoSettingsFile) {
    // A directory with the settings file's name counts as no file. The read returns 0,
    // settingsFileExisted stays 0, and the built-in home page is used.
    CreateDirectoryW(File().c_str(), nullptr);
    EXPECT_EQ(ReadSettingsIn(folder), 0);
    EXPECT_EQ(settingsFileExisted, 0);
    EXPECT_EQ(currentSettings.home, DefaultHomePage);
}

// --- Where the file lives --------------------------------------------------

TEST(SettingsDirectory, UnderEitherProgramFilesFolderTheSettingsMoveToTheRoamingFolder) {
    const std::wstring pf = L"C:\\Program Files\\";
    const std::wstring x86 = L"C:\\Program Files (x86)\\";
    const std::wstring ad = L"C:\\users\\u\\AppData\\Roaming\\";
    // By these cases, the program folder must start with one of the Program Files folders in any
    // letter case, as a whole prefix that ends in a backslash, so "Program FilesX" does not match.
    // The settings then move to the roaming folder plus only the last folder name of the program
    // path: "C:\Program Files\Suite\Lock Keys\" gives ad + "Lock Keys\". An empty Program Files
    // entry or an empty roaming folder leaves the program folder as it is.
    struct Case {
        std::wstring program, programFiles, programFilesX86, appData, expected;
    } cases[] = {
        {L"C:\\Program Files\\Vantrel\\", pf, x86, ad, ad + L"Vantrel\\"},
        {L"c:\\PROGRAM FILES\\Tools\\", pf, x86, ad, ad + L"Tools\\"},  // another letter case counts as under it
        {L"C:\\Program Files\\Suite\\Lock Keys\\", pf, x86, ad, ad + L"Lock Keys\\"},
        {L"C:\\Program Files (x86)\\Vantrel\\", pf, x86, ad, ad + L"Vantrel\\"},
        {L"c:\\program files (X86)\\Vantrel\\", pf, x86, ad, ad + L"Vantrel\\"},
        {L"C:\\Program Files (x86)\\Vantrel\\", pf, L"", ad, L"C:\\Program Files (x86)\\Vantrel\\"},  // no 32-bit folder
        {L"C:\\Program Files (x86)\\Vantrel\\", L"", x86, ad, ad + L"Vantrel\\"},
        {L"C:\\Program FilesX\\Vantrel\\", pf, x86, ad, L"C:\\Program FilesX\\Vantrel\\"},
        {L"C:\\Program Files (x86)X\\Vantrel\\", pf, x86, ad, L"C:\\Program Files (x86)X\\Vantrel\\"},
        {L"D:\\Apps\\Vantrel\\", pf, x86, ad, L"D:\\Apps\\Vantrel\\"},
        {L"C:\\Program Files\\Vantrel\\", L"", L"", ad, L"C:\\Program Files\\Vantrel\\"},  // no program-files folder
        {L"C:\\Program Files\\Vantrel\\", pf, x86, L"", L"C:\\Program Files\\Vantrel\\"},  // no roaming folder
        {L"C:\\Program Files\\\u00DCber\\", pf, x86, ad, ad + L"\u00DCber\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsDirectoryFor(c.program, c.programFiles, c.programFilesX86, c.appData), c.expected)
            << c.program << " with " << c.programFiles << " and " << c.programFilesX86;
}

TEST(SettingsDirectory, TheSystemsOwnFolders) {
    // These are the machine's real folders. The expectations hold only for a system installed on
    // C: with the usual folder names.
    std::wstring programFiles = ProgramFilesFolder(), programFilesX86 = ProgramFilesX86Folder(),
                 appData = AppDataFolder();
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(programFiles, L"C:\\Program Files\\");
    EXPECT_EQ(programFilesX86, L"C:\\Program Files (x86)\\");
    EXPECT_EQ(appData.back(), L'\\');
    // As in the FileSize test below, -2 marks a folder.
    EXPECT_EQ(FileSize(appData), -2);
    for (const std::wstring& folder : {programFiles, programFilesX86})
        EXPECT_EQ(SettingsDirectoryFor(folder + L"Vantrel\\", programFiles, programFilesX86, appData),
                  appData + L"Vantrel\\")
            << folder;
}

// Started through a short (8.3) path, the program sees its folder in that
// form; the long form is what the Program Files folders are compared with.
TEST(SettingsDirectory, TheLongFormOfAShortPath) {
    TemporaryFolder temporary(L"settings");
    std::wstring folder = temporary.path + L"Long Folder Name\\";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    wchar_t shortPath[MAX_PATH + 1] = {};
    // When the buffer is large enough, the return value is the length without the terminator, so n
    // serves as the string length below.
    DWORD n = GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH);
    ASSERT_GT(n, 0u);
    std::wstring shortForm(shortPath, n);
    // On a volume that keeps no 8.3 names, the short form equals the long one, and the test stops
    // here.
    ASSERT_NE(UpperCase(shortForm), UpperCase(folder)) << "the system has no short name for it";
    EXPECT_EQ(UpperCase(LongPathForm(shortForm)), UpperCase(folder));
    EXPECT_EQ(LongPathForm(shortForm).back(), L'\\');
    // The short form without its final backslash shows that LongPathForm adds no backslash of its
    // own.
    std::wstring file = shortForm.substr(0, shortForm.size() - 1);
    EXPECT_EQ(UpperCase(LongPathForm(file)), UpperCase(folder.substr(0, folder.size() - 1))) << "no backslash added";
    // A path already in long form comes back unchanged, and one that does not exist is returned as
    // given.
    EXPECT_EQ(LongPathForm(folder), folder);
    EXPECT_EQ(LongPathForm(folder + L"missing\\"), folder + L"missing\\") << "nothing there: the path as it is";

    // The Program Files folders in their short form are under themselves.
    for (const std::wstring& programFiles : {ProgramFilesFolder(), ProgramFilesX86Folder()}) {
        n = GetShortPathNameW(programFiles.c_str(), shortPath, MAX_PATH);
        ASSERT_GT(n, 0u) << programFiles;
        std::wstring shortProgramFiles(shortPath, n);
        // The blank in "Program Files" rules it out as an 8.3 name, so the short form must differ.
        // Only after LongPathForm does it match the Program Files prefix.
        EXPECT_NE(UpperCase(shortProgramFiles), UpperCase(programFiles)) << "blanks have no place in 8.3 names";
        EXPECT_EQ(SettingsDirectoryFor(LongPathForm(shortProgramFiles) + L"Vantrel\\", ProgramFilesFolder(),
                                       ProgramFilesX86Folder(), AppDataFolder()),
                  AppDataFolder() + L"Vantrel\\")
            << shortProgramFiles;
    }
}

TEST_F(Settings, AProgramOutsideProgramFilesKeepsItsSettingsBesideItself) {
    // ReadSettings takes the program's own folder. The test program is expected to lie outside
    // both Program Files folders, so its settings stay beside it.
    ReadSettings();
    EXPECT_EQ(settingsDirectory, ProgramFolder());
    EXPECT_EQ(settingsFilePath, ProgramFolder() + L"Vantrel.ini");
}

// --- Writing ---------------------------------------------------------------

TEST(SettingsFileText, TheElevenLinesExactly) {
    // The text begins with a UTF-8 byte-order mark, and every line ends in CRLF with the form "Key
    // = value". A blank line separates the two groups. Flags are written as True or False, and the
    // theme as Light or Dark.
    EXPECT_EQ(SettingsFileText(Record(L"https://h.test/", L"Deutsch", 1, 0, 1, 1, 0, 1)),
              "\xEF\xBB\xBF"
              "[General]\r\n"
              "Home = https://h.test/\r\n"
              "\r\n"
              "[Settings]\r\n"
              "Language = Deutsch\r\n"
              "Icons = Light\r\n"
              "MonitorNumLock = False\r\n"
              "MonitorCapsLock = True\r\n"
              "ShowStatusOnlyWhenOn = True\r\n"
              "Beep = False\r\n"
              "CheckForUpdate = True\r\n");
    // With an empty home page, the Home line is left out, yet "Language = " is still written.
    // CheckForUpdate is written False even though the record holds 1, because the text itself
    // applies the rule that the update check needs a home page.
    EXPECT_EQ(SettingsFileText(Record(L"", L"", 0, 1, 0, 0, 1, 1)),
              "\xEF\xBB\xBF"
              "[General]\r\n"
              "\r\n"
              "[Settings]\r\n"
              "Language = \r\n"
              "Icons = Dark\r\n"
              "MonitorNumLock = True\r\n"
              "MonitorCapsLock = False\r\n"
              "ShowStatusOnlyWhenOn = False\r\n"
              "Beep = True\r\n"
              "CheckForUpdate = False\r\n");
}

TEST_F(Settings, SavingWritesTheFileAndReadsBackTheSame) {
    // The globals are set by hand instead of through a read, so SaveSettings writes into the
    // test's folder as if no file had existed.
    settingsDirectory = folder;
    settingsFilePath = File();
    settingsFileExisted = 0;
    currentSettings = Record(L"https://b\u00FCro.test/v?x=1", L"Portugu\u00EAs", 1, 0, 1, 1, 0, 1);
    IniStruc saved = currentSettings;
    SaveSettings();
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(ReadBytes(File()), SettingsFileText(saved));
    // The save writes through a file named like the settings file plus ".tmp", and that file must
    // be gone once the save succeeds.
    EXPECT_EQ(FileSize(File() + L".tmp"), -1) << "no temporary file is left";
    // The record is cleared before reading back. The round trip must then restore non-ASCII text
    // and a home page that contains '?' and '='.
    currentSettings = IniStruc();
    EXPECT_EQ(ReadSettingsIn(folder), 0);
    ExpectRecord(currentSettings, saved);
}

TEST_F(Settings, SavingWithoutAHomePageTurnsTheUpdateCheckOff) {
    settingsDirectory = folder;
    settingsFilePath = File();
    currentSettings = Record(L"", L"English", 0, 1, 1, 0, 1, 1);
    SaveSettings();
    // Saving without a home page changes the record in memory too, not only the file.
    EXPECT_EQ(currentSettings.update, 0);
    std::string bytes = ReadBytes(File());
    EXPECT_EQ(bytes.find("Home"), std::string::npos);
    EXPECT_NE(bytes.find("CheckForUpdate = False\r\n"), std::string::npos);
}

TEST_F(Settings, SavingReplacesAHandEditedFileWhole) {
    // A comment and an unknown group are not carried over: the saved file is exactly the generated
    // text.
    WriteBytes(File(), "; my notes\r\n[General]\r\nHome = https://h.test/\r\n[Extra]\r\nKey = 1\r\n");
    ReadSettingsIn(folder);
    currentSettings.beep = 0;
    SaveSettings();
    EXPECT_EQ(ReadBytes(File()), SettingsFileText(currentSettings));
}

TEST_F(Settings, AMissingFolderIsCreatedOneLevelDeep) {
    std::wstring inner = folder + L"Vantrel\\";
    // Reading from a missing folder only sets the paths. The save creates the last folder level,
    // but with two levels missing it fails with the write box and creates neither level.
    ReadSettingsIn(inner);
    EXPECT_EQ(FileSize(inner), -1) << "reading creates nothing";
    SaveSettings();
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(ReadBytes(inner + L"Vantrel.ini"), SettingsFileText(currentSettings));

    std::wstring deeper = folder + L"Missing\\Vantrel\\";
    ReadSettingsIn(deeper);
    SaveSettings();
    ExpectBox(L"Can't write file");
    EXPECT_EQ(FileSize(folder + L"Missing"), -1);
}

TEST_F(Settings, AReadOnlyFileIsNotReplaced) {
    // A read-only settings file makes the save fail with the write box and leaves the old content
    // in place. The attribute is cleared before the file is read back.
    WriteBytes(File(), "old", FILE_ATTRIBUTE_READONLY);
    ReadSettingsIn(folder);
    SaveSettings();
    ExpectBox(L"Can't write file");
    SetFileAttributesW(File().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(File()), "old");
}

TEST_F(Settings, AHiddenFileIsSavedAndStaysHidden) {
    // A hidden settings file is replaced, and the new one must still carry the hidden attribute.
    WriteBytes(File(), "old", FILE_ATTRIBUTE_HIDDEN);
    ReadSettingsIn(folder);
    SaveSettings();
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(ReadBytes(File()), SettingsFileText(currentSettings));
    DWORD attributes = GetFileAttributesW(File().c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
}

TEST_F(Settings, AFailedSaveLeavesTheOldFileAsItWas) {
    // Each case recreates the old file, reads it, changes the record and then blocks the save. In
    // the first case, a handle without sharing stops the file from being replaced. In the second,
    // a directory named like the temporary file stops that file from being created.
    struct Case {
        const char* what;
        std::function<HANDLE(const std::wstring& file)> obstruct;  // returns a handle to close afterwards
    } cases[] = {
        {"the file is held open without sharing",
         [](const std::wstring& file) {
             return CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         }},
        {"the folder cannot take the temporary file",
         [](const std::wstring& file) {
             CreateDirectoryW((file + L".tmp").c_str(), nullptr);
             return INVALID_HANDLE_VALUE;
         }},
    };
    for (const Case& c : cases) {
        WriteBytes(File(), "old settings\r\n");
        ReadSettingsIn(folder);
        currentSettings.beep = 0;
        // Boxes from the previous case are cleared so that ExpectBox counts only this case's box.
        recordedBoxes.clear();
        HANDLE held = c.obstruct(File());
        SaveSettings();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        ExpectBox(L"Can't write file");
        EXPECT_EQ(ReadBytes(File()), "old settings\r\n") << c.what;
        // The directory from the second case is removed first, so the check below finds only a
        // file the save itself might have left.
        RemoveDirectoryW((File() + L".tmp").c_str());
        EXPECT_EQ(FileSize(File() + L".tmp"), -1) << c.what << ": no temporary file is left";
        EXPECT_EQ(currentSettings.beep, 0) << "the new settings stay in force";
    }
}

// Windows creates no file anew over a read-only one, nor over a hidden or
// system one unless the new file is to have those attributes too; Wine
// creates it anyway.
HANDLE WINAPI CreateFileAsWindows(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
    // This applies only when an existing non-directory file is opened with CREATE_ALWAYS or
    // TRUNCATE_EXISTING. Here kept holds the hidden and system bits that the file has. For
    // example, a hidden file opened with only FILE_ATTRIBUTE_NORMAL gives flags & kept = 0, which
    // differs from kept, so access is denied. Every other call goes on to the real CreateFileW.
    DWORD existing = GetFileAttributesW(name);
    if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY) &&
        (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        DWORD kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if ((existing & FILE_ATTRIBUTE_READONLY) || (flags & kept) != kept) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    return CreateFileW(name, access, share, security, disposition, flags, model);
}

// Installs the hook for the scope of one test and takes it out again on destruction, even when an
// ASSERT leaves the test early.
struct FileCreationAsWindows {
    FileCreationAsWindows() { SetCreateFileFunction(CreateFileAsWindows); }
    ~FileCreationAsWindows() { SetCreateFileFunction(nullptr); }
};

// A save that crashed half-way leaves its temporary file behind; the next
// save must get past it whatever its attributes.
TEST_F(Settings, ALeftoverTemporaryFileDoesNotBlockSaving) {
    // With the hook in place, a plain CREATE_ALWAYS over a leftover with any of these attributes
    // would fail, so the save has to get past each of them itself.
    FileCreationAsWindows windows;
    const struct {
        const char* what;
        DWORD attributes;
    } cases[] = {
        {"plain", FILE_ATTRIBUTE_NORMAL},
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"read-only", FILE_ATTRIBUTE_READONLY},
        {"hidden and read-only", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
        {"system", FILE_ATTRIBUTE_SYSTEM},
    };
    const std::wstring leftover = File() + L".tmp";
    for (const auto& c : cases) {
        WriteBytes(File(), "old settings\r\n");
        WriteBytes(leftover, "half a save", c.attributes);
        ReadSettingsIn(folder);
        currentSettings.beep = 0;
        recordedBoxes.clear();
        SaveSettings();
        EXPECT_TRUE(recordedBoxes.empty()) << c.what;
        EXPECT_EQ(ReadBytes(File()), SettingsFileText(currentSettings)) << c.what;
        // The leftover's attributes must not pass to the new settings file.
        EXPECT_EQ(GetFileAttributesW(File().c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u) << c.what;
        EXPECT_EQ(FileSize(leftover), -1) << c.what;
    }
}

TEST_F(Settings, ALeftoverTemporaryFileThatIsHeldOpenFailsTheSave) {
    FileCreationAsWindows windows;
    const std::wstring leftover = File() + L".tmp";
    WriteBytes(File(), "old settings\r\n");
    // The leftover is read-only and held open without sharing. The save cannot get past it, so the
    // old file stays, and the leftover must have its read-only bit back.
    WriteBytes(leftover, "half a save", FILE_ATTRIBUTE_READONLY);
    ReadSettingsIn(folder);
    currentSettings.beep = 0;
    HANDLE held = CreateFileW(leftover.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    SaveSettings();
    CloseHandle(held);
    ExpectBox(L"Can't write file");
    EXPECT_EQ(ReadBytes(File()), "old settings\r\n");
    EXPECT_NE(GetFileAttributesW(leftover.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "its attributes are put back";

    // Once let go, the next save gets past it.
    recordedBoxes.clear();
    // Once the handle is closed, the next save replaces both the settings file and the leftover.
    SaveSettings();
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(ReadBytes(File()), SettingsFileText(currentSettings));
    EXPECT_EQ(FileSize(leftover), -1);
}

// --- The record ------------------------------------------------------------

TEST(SettingsRecord, CopiesAreIndependent) {
    IniStruc source = Record(L"https://h.test/", L"Deutsch", 1, 0, 1, 1, 0, 1), copy;
    // The copy must share nothing with the source. The source's string is changed in place and its
    // fields afterwards, and the copy must keep the old values.
    CopySettings(source, copy);
    ExpectRecord(copy, source);
    source.home[0] = L'X';
    source.language += L"!";
    source.beep = 1;
    EXPECT_EQ(copy.home, L"https://h.test/");
    EXPECT_EQ(copy.language, L"Deutsch");
    EXPECT_EQ(copy.beep, 0);
}

// SettingsEqual returns 1 or 0 and checks every field. Strings compare with letter case, so
// "H.test" and "deutsch" count as changes. Each change is tried with the arguments in both orders.
TEST(SettingsRecord, EqualOnlyWhenEveryFieldIs) {
    const IniStruc base = Record(L"https://h.test/", L"Deutsch", 1, 0, 1, 1, 0, 1);
    EXPECT_EQ(SettingsEqual(base, base), 1);
    EXPECT_EQ(SettingsEqual(Record(L"", L"", 0, 0, 0, 0, 0, 0), Record(L"", L"", 0, 0, 0, 0, 0, 0)), 1);
    std::function<void(IniStruc&)> changes[] = {
        [](IniStruc& s) { s.home = L""; },
        [](IniStruc& s) { s.home = L"https://H.test/"; },
        [](IniStruc& s) { s.language = L"deutsch"; },
        [](IniStruc& s) { s.language = L""; },
        [](IniStruc& s) { s.iconTheme = 0; },
        [](IniStruc& s) { s.monitorNumLock = 1; },
        [](IniStruc& s) { s.monitorCapsLock = 0; },
        [](IniStruc& s) { s.showStatusOnlyWhenOn = 0; },
        [](IniStruc& s) { s.beep = 1; },
        [](IniStruc& s) { s.update = 0; },
    };
    int i = 0;
    for (auto& change : changes) {
        IniStruc other = base;
        change(other);
        EXPECT_EQ(SettingsEqual(base, other), 0) << "change " << i;
        EXPECT_EQ(SettingsEqual(other, base), 0) << "change " << i;
        ++i;
    }
}

// --- The default language --------------------------------------------------

TEST(DefaultLanguageName, GermanLocalesGiveDeutsch) {
    struct Case {
        const wchar_t *locale, *language;
    } cases[] = {{L"de-DE", L"Deutsch"}, {L"de-AT", L"Deutsch"}, {L"de-CH", L"Deutsch"}, {L"de", L"Deutsch"},
                 {L"en-US", L"English"}, {L"fr-FR", L"English"}, {L"DE-de", L"English"}, {L"d", L"English"},
                 {L"", L"English"}};
    // By these cases, only "de" itself or a locale beginning with lower-case "de-" gives Deutsch.
    // "DE-de", "d" and the empty string give English.
    for (const Case& c : cases) EXPECT_EQ(LanguageNameForLocale(c.locale), c.language) << c.locale;
}

// The Windows user locale follows LC_ALL under Wine and is fixed per process,
// so the real call is checked in child processes started with other LC_ALL
// values; as a child (VANTREL_LANGUAGE_REPORT set) this test only reports.
TEST(DefaultLanguageName, FollowsTheUserLocale) {
    wchar_t report[MAX_PATH + 1] = {};
    // As a child, the test writes the default language name, one byte per character, to the file
    // named by the variable and ends.
    if (GetEnvironmentVariableW(L"VANTREL_LANGUAGE_REPORT", report, MAX_PATH)) {
        std::wstring language = DefaultLanguageName();
        WriteBytes(report, std::string(language.begin(), language.end()));
        return;
    }
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH);
    // Whether under Wine or not, the process's own locale must give the same name as the mapping
    // function.
    EXPECT_EQ(DefaultLanguageName(), LanguageNameForLocale(locale));

    // Under Wine a Unix command can be started like a Windows program.
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) GTEST_SKIP() << "not under Wine";
    struct Case {
        const char* lcAll;
        std::string language;
    } cases[] = {{"de_DE.UTF-8", "Deutsch"}, {"de_AT.UTF-8", "Deutsch"}, {"de_CH.UTF-8", "Deutsch"},
                 {"en_US.UTF-8", "English"}, {"fr_FR.UTF-8", "English"}};
    TemporaryFolder temporary(L"settings");
    const std::wstring& folder = temporary.path;
    // All the children are started before any of them is waited for, so they run side by side.
    std::vector<HANDLE> children;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::wstring file = folder + L"report" + std::to_wstring(i) + L".txt";
        std::wstring lcAll(cases[i].lcAll, cases[i].lcAll + strlen(cases[i].lcAll));
        // The shell sets LC_ALL and the report variable, then replaces itself with wine running
        // this test program filtered to this one test. The program's output is discarded.
        std::wstring command = L"/bin/sh -c \"LC_ALL=" + lcAll + L" VANTREL_LANGUAGE_REPORT='" + file + L"' exec wine '" + ProgramPath() +
                               L"' --gtest_filter=DefaultLanguageName.FollowsTheUserLocale >/dev/null 2>&1\"";
        STARTUPINFOW start = {sizeof start};
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                                   &process));
        CloseHandle(process.hThread);
        children.push_back(process.hProcess);
    }
    for (HANDLE child : children) {
        // Each child gets up to 60 seconds, and the result of the wait is not checked.
        WaitForSingleObject(child, 60000);
        CloseHandle(child);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::wstring file = folder + L"report" + std::to_wstring(i) + L".txt";
        // The wait covers the shell; give its Windows child a moment to finish writing.
        for (int tries = 0; FileSize(file) <= 0 && tries < 300; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string language;
        // A report that never appears leaves the string empty, so the expectation below fails for
        // that locale.
        ReadWholeFile(file, language);
        EXPECT_EQ(language, cases[i].language) << cases[i].lcAll;
    }
}

// --- The files service -----------------------------------------------------

TEST_F(Settings, FileSizeTellsFilesFoldersAndNothingApart) {
    // FileSize gives the byte count for a file, -1 when nothing is there and -2 for a folder. A
    // final backslash is ignored, and an empty path gives -1. A file held open without sharing
    // still gives its size.
    WriteBytes(folder + L"five", "12345");
    WriteBytes(folder + L"empty", "");
    EXPECT_EQ(FileSize(folder + L"five"), 5);
    EXPECT_EQ(FileSize(folder + L"five\\"), 5) << "a final backslash is ignored";
    EXPECT_EQ(FileSize(folder + L"empty"), 0);
    EXPECT_EQ(FileSize(folder + L"none"), -1);
    EXPECT_EQ(FileSize(folder), -2);
    EXPECT_EQ(FileSize(folder.substr(0, folder.size() - 1)), -2);
    EXPECT_EQ(FileSize(L""), -1);
    HANDLE held = CreateFileW((folder + L"five").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(FileSize(folder + L"five"), 5) << "a file held open without sharing is still there";
    CloseHandle(held);
}

TEST_F(Settings, CreateFolderMakesOneLevelAfterTrimmingItsEnd) {
    // The trailing blanks, backslash and slash are trimmed away, so only "a" is made. The result
    // is nonzero on success and 0 when the folder already exists or its parent is missing.
    EXPECT_NE(CreateFolder(folder + L"a \\/ "), 0);
    EXPECT_EQ(FileSize(folder + L"a"), -2);
    EXPECT_EQ(CreateFolder(folder + L"a"), 0) << "already there";
    EXPECT_EQ(CreateFolder(folder + L"x\\y\\"), 0) << "no missing parent is made";
    EXPECT_EQ(FileSize(folder + L"x"), -1);
}

TEST_F(Settings, ListFolderGivesEveryMatchingEntry) {
    WriteBytes(folder + L"English.lng", "");
    WriteBytes(folder + L"Deutsch.lng", "");
    WriteBytes(folder + L"Deutsch.png", "");
    CreateDirectoryW((folder + L"Folder.lng").c_str(), nullptr);
    // Bare names come back for every entry the wildcard matches, folders included, in no set
    // order, hence the sort. A missing folder gives an empty list.
    std::vector<std::wstring> names = ListFolder(folder + L"*.lng");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch.lng", L"English.lng", L"Folder.lng"}));
    EXPECT_TRUE(ListFolder(folder + L"missing\\*.lng").empty());
}
