// The settings window: language names from file names, the language list
// with its flags, the controls as made and filled from the settings, the
// rule that keeps one lock key monitored, showing and hiding, the OK step's
// decisions and the new texts after a language change. Each test opens
// window 0 itself and closes it again.
#include <windows.h>
// indicator/program.h names a menu item MenuHelp, as commctrl.h names a function.
#define MenuHelp CommCtrlMenuHelp
#include <commctrl.h>
#undef MenuHelp

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indicator/event_loop.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/settings_window.h"
#include "indicator/tray_indicator.h"
#include "language/language_file.h"
#include "language/language_table.h"
#include "platform/beeper.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/menus.h"
#include "platform/platform.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"
#include "test_support.h"

namespace {

// A 2 x 2 red PNG.
const unsigned char FlagPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x84, 0x19, 0x60, 0x0C, 0x00, 0x47, 0xCA, 0x07,
    0xF9, 0x67, 0x59, 0x6E, 0xB7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Takes everything pending; the number of control events among it.
int TakeControlEvents() { return CountEvents(TakeEvents(), ControlEvent); }

// Any attribute value counts, so a folder with that name would also count; the tests use it only
// to see whether the OK step wrote the settings file.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names of a folder's "*.lng" entries in the order the system lists them.
std::vector<std::wstring> SystemListing(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The pattern is appended straight to the folder, so the folder must end in a separator, as
    // folder.path does wherever settingsFilePath is built from it.
    HANDLE find = FindFirstFileW((folder + L"*.lng").c_str(), &found);
    // No match, or no such folder, gives the empty list, and there is then no search handle to
    // close.
    if (find == INVALID_HANDLE_VALUE) return names;
    // A do-while, because FindFirstFileW has already filled in the first entry before the loop
    // starts.
    do names.push_back(found.cFileName);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// Collects the item texts in list order, so that a whole list can be compared in one expectation.
std::vector<std::wstring> ComboItems(int combo) {
    std::vector<std::wstring> items;
    for (int i = 0; i < ComboCount(combo); ++i) items.push_back(ComboItemText(combo, i));
    return items;
}

// The image-list index of a list item; -1 for an item without an image.
int ComboItemImage(int combo, int index) {
    // Only the image field is asked for through the mask; iItem picks the item.
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_IMAGE;
    item.iItem = index;
    // A failed message returns -2, so a missing item stays apart from an item that has no image
    // (-1).
    if (!SendMessageW(ControlHandle(combo), CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return -2;
    return item.iImage;
}

// The baseline every fixture test starts from: both lock keys monitored, beep on, theme item 0
// (Dark in IconsCombo) and update off, so that switching the update box on counts as a change. The
// home page is set, so the update check box gets made.
IniStruc StandardSettings() {
    IniStruc s;
    s.home = L"http://127.0.0.1:9/";
    s.language = L"English";
    s.iconTheme = 0;
    s.monitorNumLock = 1;
    s.monitorCapsLock = 1;
    s.showStatusOnlyWhenOn = 0;
    s.beep = 1;
    s.update = 0;
    return s;
}

// Saves the globals that the window code changes in SetUp and puts them back in TearDown, so that
// each test leaves the next one the same state.
class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        savedMenuAllowed = menuAllowed;
        savedModule = moduleInstance;
        savedHelp = helpFileName;
        savedIcons[0] = iconNumOn;
        savedIcons[1] = iconNumOff;
        savedIcons[2] = iconCapsOn;
        savedIcons[3] = iconCapsOff;

        // The test executable is the module, so named icon resources such as Light_Num_on are
        // looked up in it.
        moduleInstance = GetModuleHandleW(nullptr);
        // With the built-in texts loaded, LangString finds every window text without a language
        // file.
        LoadBuiltInTexts();
        // Drops any tones that earlier tests recorded, so that BeepsPlayed shows only this test's
        // tones.
        TakeBeeps();
        SetBeepFunction(RecordBeep);
        currentSettings = StandardSettings();
        // The settings path points into the temporary folder, so a save from ApplySettingsWindow
        // lands only there and FileExists can tell whether one happened.
        settingsDirectory = folder.path;
        settingsFilePath = folder.path + L"Vantrel.ini";
        settingsFileExisted = 0;
        // Starts each test with an empty event queue, so that counts and polls see only the test's
        // own events.
        DrainEvents();
    }

    void TearDown() override {
        // The tray icons are removed while the recording shell is still set, and the window is
        // closed before MenusEnd; the beeper gets time to finish before the recording function is
        // unhooked.
        TrayRemoveIcon(NumLockTrayIcon);
        TrayRemoveIcon(CapsLockTrayIcon);
        SetTrayShellFunction(nullptr);
        CloseWindow(SettingsWindow);
        MenusEnd();
        DrainEvents();
        BeeperWaitIdle(2000);
        SetBeepFunction(nullptr);
        ClearLanguageTable();
        // Puts back the globals saved in SetUp, including the four theme icon handles that some
        // tests set to null.
        menuAllowed = savedMenuAllowed;
        moduleInstance = savedModule;
        helpFileName = savedHelp;
        iconNumOn = savedIcons[0];
        iconNumOff = savedIcons[1];
        iconCapsOn = savedIcons[2];
        iconCapsOff = savedIcons[3];
    }

    // As the start-up opens and fills window 0.
    void Open() {
        // Hidden, so that only ShowSettingsWindow makes it visible; 280 by 280 leaves room for the
        // buttons at y 240.
        ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden | WindowCentred | WindowSystemMenu));
        SetWindowExtendedStyle(SettingsWindow, WS_EX_DLGMODALFRAME);
        // Builds every control with its text from the language table and fills the language list
        // from the language folder.
        CreateSettingsWindow();
    }

    // A language list of known items in place of the one from "lang\".
    void UseLanguages(std::initializer_list<const wchar_t*> names) {
        // Makes the list again at the position it is created at, then adds the given names in
        // order and without images, so the tests know each item's index.
        CreateImageCombo(LanguageCombo, 90, 35, 100, 25);
        for (const wchar_t* name : names) ComboAddItem(LanguageCombo, name);
    }

    SettingsKeeper keptSettings;
    MessageBoxRecorder recorder;
    // As members, these three are built before SetUp and destroyed after TearDown, so they span
    // the whole test.
    TemporaryFolder folder{L"settings-window"};
    int savedMenuAllowed = 1;
    HINSTANCE savedModule = nullptr;
    std::wstring savedHelp;
    HICON savedIcons[4] = {};
};

}  // namespace

// --- Language names from file names -------------------------------------

struct NameCase {
    // The file name passed in.
    const wchar_t* file;
    // The language name expected for it.
    const wchar_t* name;
};

class LanguageNameOfFileTest : public testing::TestWithParam<NameCase> {};

// Cuts at the last dot only when that dot is not the first character, not the last one, and has no
// blank anywhere after it; "Old English.lng" shows that a blank before the dot does not stop the
// cut.
TEST_P(LanguageNameOfFileTest, CutsBeforeTheLastDotUnlessNothingIsLeftToCut) {
    EXPECT_EQ(LanguageNameOfFile(GetParam().file), GetParam().name);
}

// Each case runs as its own test; the empty name stays empty.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, LanguageNameOfFileTest,
    testing::Values(NameCase{L"Deutsch.lng", L"Deutsch"}, NameCase{L"en.us.lng", L"en.us"},
                    NameCase{L"Portugues.Brasil.lng", L"Portugues.Brasil"},
                    NameCase{L".lng", L".lng"},            // the only dot is the first character
                    NameCase{L"..lng", L"."},              // the last dot is not the first one
                    NameCase{L"English.", L"English."},    // the dot is the last character
                    NameCase{L"Deutsch. lng", L"Deutsch. lng"},  // a blank right after the last dot
                    NameCase{L"Deutsch.l ng", L"Deutsch.l ng"},  // a blank later after it
                    NameCase{L"Old English.lng", L"Old English"},  // a blank before it counts not
                    NameCase{L"Deutsch", L"Deutsch"}, NameCase{L"", L""}));

// --- The language list ----------------------------------------------------

TEST_F(SettingsWindowTest, LanguageListFollowsTheFolderListingWithFlagsThatLoad) {
    // The window is opened before the files are written, so only the FillLanguageList call below
    // sees them.
    Open();
    WriteBytes(folder.path + L"English.lng", "x");
    WriteBytes(folder.path + L"Deutsch.lng", "x");
    WriteBytes(folder.path + L"Portugues.Brasil.lng", "x");
    // Only Deutsch gets a flag that loads; the flag of Portugues.Brasil is not a picture, English
    // has none, and notes.txt is no language file.
    WriteBytes(folder.path + L"Deutsch.png", std::string(std::begin(FlagPng), std::end(FlagPng)));
    WriteBytes(folder.path + L"Portugues.Brasil.png", "not a picture");
    WriteBytes(folder.path + L"notes.txt", "x");
    // The list is made again before it is filled, as UseLanguages does.
    CreateImageCombo(LanguageCombo, 90, 35, 100, 25);

    FillLanguageList(folder.path);

    // The expectation follows the system's own listing order rather than a sorted order, because
    // the list keeps the order in which the folder is read.
    std::vector<std::wstring> expected;
    for (const std::wstring& file : SystemListing(folder.path)) expected.push_back(LanguageNameOfFile(file));
    // Three, because only the three "*.lng" files count; the PNG files and notes.txt do not.
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(ComboItems(LanguageCombo), expected);
    for (int i = 0; i < ComboCount(LanguageCombo); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        // Deutsch must carry an image-list index of 0 or more; the other two get -1, one for the
        // missing file and one for the broken picture.
        if (expected[static_cast<size_t>(i)] == L"Deutsch") {
            EXPECT_GE(ComboItemImage(LanguageCombo, i), 0);
        } else {
            EXPECT_EQ(ComboItemImage(LanguageCombo, i), -1);  // no file, or not an image
        }
    }
    // Filling adds items but selects none; the selection is left to FillSettingsWindow.
    EXPECT_EQ(ComboSelected(LanguageCombo), -1);
}

TEST_F(SettingsWindowTest, MissingLanguageFolderGivesAnEmptyList) {
    Open();
    CreateImageCombo(LanguageCombo, 90, 35, 100, 25);
    // The path ends in a separator like the folder paths, so only the missing folder makes the
    // list empty.
    FillLanguageList(folder.path + L"no such folder\\");
    EXPECT_EQ(ComboCount(LanguageCombo), 0);
}

// --- The controls as made --------------------------------------------------

TEST_F(SettingsWindowTest, ControlsStandWhereTheyBelongWithTheirTexts) {
    // Positions and sizes are in unscaled units, and ScaleX and ScaleY turn them into pixels at
    // the screen's DPI.
    Open();
    struct Expected {
        int control;
        int x, y, w, h;
        const wchar_t* key;
        const wchar_t* group;
    };
    // A height of -1 skips the height check for the two combo boxes; key and group name the
    // language text, and the title takes the Settings text of the tray menu group.
    const Expected controls[] = {
        {TitleText, 20, 5, 75, 20, L"Settings", L"MenuSysTray"},
        {LanguageText, 20, 38, 60, 25, L"Language", L"Settings"},
        {LanguageCombo, 90, 35, 100, -1, nullptr, nullptr},
        {IconsText, 20, 68, 60, 25, L"Icons", L"Settings"},
        {IconsCombo, 90, 65, 100, -1, nullptr, nullptr},
        {NumLockCheckBox, 20, 95, 140, 20, L"NumLock", L"Settings"},
        {CapsLockCheckBox, 20, 120, 140, 20, L"CapsLock", L"Settings"},
        {ShowStatusCheckBox, 20, 145, 210, 20, L"ShowStatus", L"Settings"},
        {BeepCheckBox, 20, 170, 180, 20, L"Beep", L"Settings"},
        {CheckUpdateCheckBox, 20, 195, 230, 20, L"CheckUpdate", L"Settings"},
        {OkButton, 16, 240, 80, 25, L"OK", L"Settings"},
        {CancelButton, 184, 240, 80, 25, L"Cancel", L"Settings"},
    };
    for (const Expected& c : controls) {
        SCOPED_TRACE(testing::Message() << "control " << c.control);
        HWND hwnd = ControlHandle(c.control);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetParent(hwnd), WindowHandle(SettingsWindow));
        RECT r;
        GetWindowRect(hwnd, &r);
        // Turns the rectangle's two corners from screen coordinates into coordinates relative to
        // the settings window, so they can be compared with the offsets given at creation.
        MapWindowPoints(nullptr, WindowHandle(SettingsWindow), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, ScaleX(c.x));
        EXPECT_EQ(r.top, ScaleY(c.y));
        EXPECT_EQ(r.right - r.left, ScaleX(c.w));
        if (c.h > 0) {
            EXPECT_EQ(r.bottom - r.top, ScaleY(c.h));
        }
        if (c.key) {
            EXPECT_EQ(ControlText(c.control), LangString(c.key, c.group));
        }
    }
    // OK carries the default push-button style and Cancel the plain one.
    EXPECT_EQ(GetWindowLongPtrW(ControlHandle(OkButton), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongPtrW(ControlHandle(CancelButton), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

TEST_F(SettingsWindowTest, TitleIsBoldSegoeUiInProofQuality) {
    Open();
    // WM_GETFONT gives back the font set on the control; a null handle would mean the system font.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(ControlHandle(TitleText), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW lf = {};
    ASSERT_NE(GetObjectW(font, sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, L"Segoe UI");
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfQuality, PROOF_QUALITY);
    // A negative height asks for a character height; 9 points at 96 DPI gives MulDiv(9, 96, 72) =
    // 12, so -12 is expected.
    EXPECT_EQ(lf.lfHeight, -MulDiv(9, DpiY(), 72));
    // The other texts keep the default font.
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(ControlHandle(LanguageText), WM_GETFONT, 0, 0)), font);
}

TEST_F(SettingsWindowTest, ThemeListHoldsDarkAndLightWithTheirIcons) {
    Open();
    // The theme list holds its two items in a fixed order, and each has an image of its own.
    ASSERT_EQ(ComboCount(IconsCombo), 2);
    EXPECT_EQ(ComboItemText(IconsCombo, 0), LangString(L"Dark", L"Settings"));
    EXPECT_EQ(ComboItemText(IconsCombo, 1), LangString(L"Light", L"Settings"));
    EXPECT_GE(ComboItemImage(IconsCombo, 0), 0);
    EXPECT_GE(ComboItemImage(IconsCombo, 1), 0);
    EXPECT_NE(ComboItemImage(IconsCombo, 0), ComboItemImage(IconsCombo, 1));
}

TEST_F(SettingsWindowTest, UpdateCheckBoxIsMadeOnlyWithAHomePage) {
    // The window is opened and closed once for each home page, starting with the empty one.
    for (const wchar_t* home : {L"", L"http://127.0.0.1:9/"}) {
        SCOPED_TRACE(testing::Message() << "home page '" << home << "'");
        currentSettings.home = home;
        Open();
        // Only a non-empty home page makes the update check box.
        EXPECT_EQ(ControlExists(CheckUpdateCheckBox), *home != L'\0');
        CloseWindow(SettingsWindow);
    }
}

TEST_F(SettingsWindowTest, ReturnAndEscapeBecomeTheWindowsShortcuts) {
    Open();
    struct KeyCase {
        int key;
        int item;
    };
    // Each key must become a menu event of window 0 with its own shortcut item.
    for (KeyCase k : {KeyCase{VK_RETURN, ShortcutSettingsReturn}, KeyCase{VK_ESCAPE, ShortcutSettingsEscape}}) {
        SCOPED_TRACE(k.key);
        // Empties the queue first, so that PollEvent sees only the event of this key.
        DrainEvents();
        // The key goes to a check box, not to the window itself, so keys pressed in any child
        // control are caught too.
        MSG message = {ControlHandle(NumLockCheckBox), WM_KEYDOWN, static_cast<WPARAM>(k.key), 0, 0, {0, 0}};
        // A true result means the key was taken and turned into the shortcut's menu event.
        EXPECT_TRUE(TranslateWindowKeys(message));
        ASSERT_EQ(PollEvent(), MenuEvent);
        EXPECT_EQ(EventWindow(), SettingsWindow);
        EXPECT_EQ(EventObject(), k.item);
    }
}

// --- Filling from the settings ----------------------------------------------

struct FillCase {
    const char* name;
    // One value per setting; iconTheme also names the item expected to be selected in IconsCombo.
    int8_t iconTheme, numLock, capsLock, showStatus, beep, update;
};

class FillSettingsWindowTest : public SettingsWindowTest, public testing::WithParamInterface<FillCase> {};

TEST_P(FillSettingsWindowTest, ControlsShowTheSettings) {
    const FillCase& c = GetParam();
    // The settings are changed only after Open, so the test shows that FillSettingsWindow reads
    // currentSettings at the moment it is called.
    Open();
    currentSettings.iconTheme = c.iconTheme;
    currentSettings.monitorNumLock = c.numLock;
    currentSettings.monitorCapsLock = c.capsLock;
    currentSettings.showStatusOnlyWhenOn = c.showStatus;
    currentSettings.beep = c.beep;
    currentSettings.update = c.update;
    FillSettingsWindow();
    EXPECT_EQ(ComboSelected(IconsCombo), c.iconTheme);
    EXPECT_EQ(CheckState(NumLockCheckBox), c.numLock);
    EXPECT_EQ(CheckState(CapsLockCheckBox), c.capsLock);
    EXPECT_EQ(CheckState(ShowStatusCheckBox), c.showStatus);
    EXPECT_EQ(CheckState(BeepCheckBox), c.beep);
    EXPECT_EQ(CheckState(CheckUpdateCheckBox), c.update);
    // Setting the controls from code must not look like a user's change.
    EXPECT_EQ(TakeControlEvents(), 0) << "the program's own changes raise no events";
}

// The name lambda gives each case its readable test name.
INSTANTIATE_TEST_SUITE_P(SettingsWindow, FillSettingsWindowTest,
                         testing::Values(FillCase{"AllOn", 1, 1, 1, 1, 1, 1}, FillCase{"AllOff", 0, 0, 0, 0, 0, 0},
                                         FillCase{"Mixed", 1, 0, 1, 1, 0, 1}, FillCase{"Other", 0, 1, 0, 0, 1, 0}),
                         [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

struct SelectCase {
    const char* name;
    int before;              // item selected before the filling, -1 none
    const wchar_t* stored;   // the stored language
    int after;               // item selected afterwards
};

class LanguageSelectionTest : public SettingsWindowTest, public testing::WithParamInterface<SelectCase> {};

TEST_P(LanguageSelectionTest, FillingSelectsTheStoredLanguage) {
    const SelectCase& c = GetParam();
    Open();
    // "English" and "english" differ only in case, and "en.us" holds a dot, so the cases can show
    // case-blind, first-match and dotted lookups.
    UseLanguages({L"Deutsch", L"English", L"en.us", L"english"});
    ComboSelect(LanguageCombo, c.before);
    currentSettings.language = c.stored;
    FillSettingsWindow();
    EXPECT_EQ(ComboSelected(LanguageCombo), c.after);
}

// The match ignores case and takes the first equal item (index 1 before 3); an empty name clears
// the selection; an unknown name, even a prefix such as "Engl", leaves the selection as it was,
// picked or none.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, LanguageSelectionTest,
    testing::Values(SelectCase{"ExactName", -1, L"English", 1}, SelectCase{"OtherCase", -1, L"ENGLISH", 1},
                    SelectCase{"FirstEqualWins", 2, L"english", 1}, SelectCase{"NameWithDot", -1, L"en.us", 2},
                    SelectCase{"EmptyClears", 0, L"", -1}, SelectCase{"UnknownKeepsPick", 0, L"Klingon", 0},
                    SelectCase{"UnknownKeepsNone", -1, L"Klingon", -1}, SelectCase{"NoPrefixMatch", 3, L"Engl", 3}),
    [](const testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// The stored language has no item, so each filling keeps what the list already shows: the pick
// from before the cancel is still there when the window opens again, and OK then stores it.
TEST_F(SettingsWindowTest, CancelledPickStaysWhenTheStoredLanguageHasNoItem) {
    currentSettings.language = L"Klingon";
    Open();
    UseLanguages({L"Deutsch", L"English"});
    FillSettingsWindow();
    ShowSettingsWindow();
    ComboSelect(LanguageCombo, 0);  // the user picks Deutsch, then cancels
    HideSettingsWindow();
    FillSettingsWindow();
    ShowSettingsWindow();
    EXPECT_EQ(ComboSelectedText(LanguageCombo), L"Deutsch");
    ApplySettingsWindow();
    EXPECT_EQ(currentSettings.language, L"Deutsch");
}

// --- Showing and hiding ----------------------------------------------------------

TEST_F(SettingsWindowTest, ShowingFocusesTheLanguageListAndBlocksTheTrayMenu) {
    Open();
    FillSettingsWindow();
    // Focus is put elsewhere first, so the test shows that showing moves it to the language list.
    FocusControl(OkButton);
    menuAllowed = 1;
    ShowSettingsWindow();
    EXPECT_TRUE(WindowVisible(SettingsWindow));
    EXPECT_EQ(menuAllowed, 0);
    EXPECT_EQ(FocusedControl(SettingsWindow), LanguageCombo);
    // Neither the focus-cue nor the accelerator-cue hide bit may be set, so the cues show before
    // any key is pressed.
    LRESULT cues = SendMessageW(WindowHandle(SettingsWindow), WM_QUERYUISTATE, 0, 0);
    EXPECT_EQ(cues & (UISF_HIDEFOCUS | UISF_HIDEACCEL), 0) << "focus cues show at once";

    // Hiding changes neither the controls nor currentSettings; only the OK step takes values over.
    SetCheckState(BeepCheckBox, 0);  // the user's change survives hiding
    HideSettingsWindow();
    EXPECT_FALSE(WindowVisible(SettingsWindow));
    EXPECT_EQ(menuAllowed, 1);
    EXPECT_EQ(CheckState(BeepCheckBox), 0);
    EXPECT_EQ(currentSettings.beep, 1);
}

// --- One lock key stays monitored -------------------------------------------------

struct KeepCase {
    const char* name;
    // The check box the user clicked.
    int clicked;
    int clickedState;  // what the click left in the clicked box
    int otherState;
    // What the rule must leave in the clicked box.
    int clickedAfter;
};

class KeepOneKeyMonitoredTest : public SettingsWindowTest, public testing::WithParamInterface<KeepCase> {};

// When a click would leave both lock boxes unchecked, the clicked box is checked again and a tone
// plays; in every other case nothing changes and there is no tone.
TEST_P(KeepOneKeyMonitoredTest, BothBoxesNeverEndUnchecked) {
    const KeepCase& c = GetParam();
    // Beep is off here, so that a tone in the record shows that the warning plays anyway.
    currentSettings.beep = 0;  // the warning tone does not ask the beep setting
    Open();
    const int other = c.clicked == NumLockCheckBox ? CapsLockCheckBox : NumLockCheckBox;
    SetCheckState(c.clicked, c.clickedState);
    SetCheckState(other, c.otherState);
    // The two SetCheckState calls may raise events; draining them leaves only what
    // KeepOneKeyMonitored raises.
    DrainEvents();
    KeepOneKeyMonitored(c.clicked);
    EXPECT_EQ(CheckState(c.clicked), c.clickedAfter);
    EXPECT_EQ(CheckState(other), c.otherState);
    EXPECT_EQ(TakeControlEvents(), 0) << "checking again raises no control event";
    using Beeps = std::vector<Beeped>;
    // A tone is expected only when the box was checked again, that is when the state before the
    // call differs from the one after it.
    const Beeps expected = c.clickedState == c.clickedAfter ? Beeps{} : Beeps{{2000, 300}};
    EXPECT_EQ(BeepsPlayed(), expected);
}

// Only the first two cases find both boxes unchecked; in the others the other box is still
// checked, or the click left the clicked box checked.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, KeepOneKeyMonitoredTest,
    testing::Values(KeepCase{"NumLockUncheckedAlone", NumLockCheckBox, 0, 0, 1},
                    KeepCase{"CapsLockUncheckedAlone", CapsLockCheckBox, 0, 0, 1},
                    KeepCase{"NumLockUncheckedBesideCapsLock", NumLockCheckBox, 0, 1, 0},
                    KeepCase{"CapsLockUncheckedBesideNumLock", CapsLockCheckBox, 0, 1, 0},
                    KeepCase{"NumLockChecked", NumLockCheckBox, 1, 0, 1},
                    KeepCase{"CapsLockCheckedBesideNumLock", CapsLockCheckBox, 1, 1, 1}),
    [](const testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// The rule works only on clicks: both keys stored as off are shown as off, OK stores them as they
// are, and since nothing differs, no file is written.
TEST_F(SettingsWindowTest, BothKeysOffFromTheSettingsAreShownAndAccepted) {
    currentSettings.monitorNumLock = 0;
    currentSettings.monitorCapsLock = 0;
    Open();
    UseLanguages({L"English"});
    FillSettingsWindow();
    EXPECT_EQ(CheckState(NumLockCheckBox), 0);
    EXPECT_EQ(CheckState(CapsLockCheckBox), 0);
    ApplySettingsWindow();
    EXPECT_EQ(currentSettings.monitorNumLock, 0);
    EXPECT_EQ(currentSettings.monitorCapsLock, 0);
    EXPECT_FALSE(FileExists(settingsFilePath));
}

// --- The OK step ------------------------------------------------------------------

struct ApplyCase {
    const char* name;
    void (*prepare)(IniStruc& stored);  // the stored settings before the filling
    void (*change)();                   // what the user does in the window
    bool saved;                         // settings file written
    bool reloaded;                      // language loaded again, texts relabelled
    bool themeLoaded;                   // the theme's icons loaded again
};

// Do-nothing defaults for the cases that need no preparation or no user action.
void NoPreparation(IniStruc&) {}
void NoChange() {}

class ApplySettingsWindowTest : public SettingsWindowTest, public testing::WithParamInterface<ApplyCase> {};

// After the user's change, marks are set that each kind of work would replace: a language group
// that a reload drops, a stale check box text and help name that relabelling and a reload
// overwrite, and null icons that an icon load fills in.
TEST_P(ApplySettingsWindowTest, DoesWhatTheChangeAsksForAndNothingElse) {
    const ApplyCase& c = GetParam();
    c.prepare(currentSettings);
    Open();
    UseLanguages({L"Deutsch", L"English"});
    FillSettingsWindow();
    ShowSettingsWindow();
    c.change();
    // The settings as stored before OK; settingsBefore must hold them after OK, for language,
    // theme and beep.
    const IniStruc stored = currentSettings;

    // Marks that a reload, a relabelling or an icon load would replace.
    AddLanguageGroup(L"TestMarks");
    StoreLangString(L"Present", L"yes");
    SetControlText(BeepCheckBox, L"stale");
    helpFileName = L"unchanged";
    // All four handles are nulled, so that any non-null value afterwards can only come from a new
    // icon load.
    iconNumOn = iconNumOff = iconCapsOn = iconCapsOff = nullptr;

    ApplySettingsWindow();

    EXPECT_FALSE(WindowVisible(SettingsWindow));
    EXPECT_EQ(menuAllowed, 1);
    EXPECT_EQ(settingsBefore.language, stored.language);
    EXPECT_EQ(settingsBefore.iconTheme, stored.iconTheme);
    EXPECT_EQ(settingsBefore.beep, stored.beep);
    EXPECT_EQ(FileExists(settingsFilePath), c.saved);
    EXPECT_EQ(LangString(L"Present", L"TestMarks") != L"yes", c.reloaded);
    EXPECT_EQ(ControlText(BeepCheckBox) != L"stale", c.reloaded);
    EXPECT_EQ(helpFileName != L"unchanged", c.reloaded);
    EXPECT_EQ(iconNumOn != nullptr, c.themeLoaded);
    if (c.themeLoaded) {
        // LoadIconW gives back a shared handle for the same resource, so loading it again here can
        // be compared with what the theme load set.
        EXPECT_EQ(iconNumOn, LoadIconW(moduleInstance, L"Light_Num_on"));
    }
}

// Values are compared, not touches: changing a box and changing it back saves nothing. "english"
// is stored but the list selects "English", so the stored name changes and the language is saved
// and loaded again. Only a theme change loads icons again, and only a language change reloads and
// relabels.
INSTANTIATE_TEST_SUITE_P(
    SettingsWindow, ApplySettingsWindowTest,
    testing::Values(
        ApplyCase{"NothingChanged", NoPreparation, NoChange, false, false, false},
        ApplyCase{"ChangedAndChangedBack", NoPreparation,
                  [] {
                      // Two changes that cancel each other out.
                      SetCheckState(ShowStatusCheckBox, 1);
                      SetCheckState(ShowStatusCheckBox, 0);
                  },
                  false, false, false},
        ApplyCase{"LanguageOnly", NoPreparation, [] { ComboSelect(LanguageCombo, 0); }, true, true, false},
        ApplyCase{"LanguageInAnotherCase", [](IniStruc& s) { s.language = L"english"; }, NoChange, true, true,
                  false},
        ApplyCase{"ThemeOnly", NoPreparation, [] { ComboSelect(IconsCombo, 1); }, true, false, true},
        ApplyCase{"NumLockOff", NoPreparation, [] { SetCheckState(NumLockCheckBox, 0); }, true, false, false},
        ApplyCase{"CapsLockOn", [](IniStruc& s) { s.monitorCapsLock = 0; },
                  [] { SetCheckState(CapsLockCheckBox, 1); }, true, false, false},
        ApplyCase{"BeepOff", NoPreparation, [] { SetCheckState(BeepCheckBox, 0); }, true, false, false},
        ApplyCase{"UpdateCheckOn", NoPreparation, [] { SetCheckState(CheckUpdateCheckBox, 1); }, true, false,
                  false}),
    [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

// Every control is changed except CapsLock, which must stay 1; the home page is not a control and
// keeps its value.
TEST_F(SettingsWindowTest, OkTakesEveryControlIntoTheSettings) {
    Open();
    UseLanguages({L"Deutsch", L"English"});
    FillSettingsWindow();
    ComboSelect(LanguageCombo, 0);
    ComboSelect(IconsCombo, 1);
    SetCheckState(NumLockCheckBox, 0);
    SetCheckState(ShowStatusCheckBox, 1);
    SetCheckState(BeepCheckBox, 0);
    SetCheckState(CheckUpdateCheckBox, 1);
    ApplySettingsWindow();
    EXPECT_EQ(currentSettings.home, L"http://127.0.0.1:9/");
    EXPECT_EQ(currentSettings.language, L"Deutsch");
    EXPECT_EQ(currentSettings.iconTheme, 1);
    EXPECT_EQ(currentSettings.monitorNumLock, 0);
    EXPECT_EQ(currentSettings.monitorCapsLock, 1);
    EXPECT_EQ(currentSettings.showStatusOnlyWhenOn, 1);
    EXPECT_EQ(currentSettings.beep, 0);
    EXPECT_EQ(currentSettings.update, 1);
    // After OK the help file name follows the new language.
    EXPECT_EQ(helpFileName, L"Vantrel_de.htm");
}

// Without a home page there is no update box, so the stored value 1 stays; nothing else changes,
// so no file is written.
TEST_F(SettingsWindowTest, WithoutAHomePageTheUpdateSettingKeepsItsValue) {
    currentSettings.home = L"";
    currentSettings.update = 1;
    Open();
    UseLanguages({L"English"});
    FillSettingsWindow();
    ApplySettingsWindow();
    EXPECT_EQ(currentSettings.update, 1);
    EXPECT_FALSE(FileExists(settingsFilePath));
    // Relabelling must pass over the box that does not exist without making one.
    RelabelTexts();  // no box to relabel: nothing happens
    EXPECT_FALSE(ControlExists(CheckUpdateCheckBox));
}

// With no items the selection stays -1 and OK stores the empty name; that differs from "English",
// so the file is saved and a reload is tried.
TEST_F(SettingsWindowTest, EmptyLanguageListStoresTheEmptyLanguage) {
    Open();
    UseLanguages({});
    FillSettingsWindow();
    EXPECT_EQ(ComboSelected(LanguageCombo), -1);
    ApplySettingsWindow();
    EXPECT_EQ(currentSettings.language, L"");
    // The reload builds the path from the language folder, the empty name and ".lng", cannot open
    // it, and shows exactly one message box naming that path.
    ASSERT_EQ(recordedBoxes.size(), 1u) << "the language file cannot be opened";
    EXPECT_NE(recordedBoxes[0].text.find(L"lang\\.lng'"), std::wstring::npos)
        << testing::PrintToString(recordedBoxes[0].text);
    EXPECT_TRUE(FileExists(settingsFilePath));
}

TEST_F(SettingsWindowTest, UnmonitoredKeyLosesItsTrayIconAtOk) {
    Open();
    UseLanguages({L"English"});
    FillSettingsWindow();
    // Loads the current theme's icons into iconNumOn and the other handles, so the tray icons
    // below get real images.
    LoadThemeIcons();
    // A recorded shell that takes every icon, so that the test runs on any tray.
    SetTrayShellFunction(RecordShell);
    shellAccepts = true;
    // Both icons are added to the recorded shell, and their records are read back for the
    // identifiers the shell calls use.
    ASSERT_TRUE(TrayAddIcon(NumLockTrayIcon, WindowHandle(SettingsWindow), iconNumOn));
    ASSERT_TRUE(TrayAddIcon(CapsLockTrayIcon, WindowHandle(SettingsWindow), iconCapsOn));
    TrayIconRecord num, caps;
    ASSERT_TRUE(TrayIconInfo(NumLockTrayIcon, num));
    ASSERT_TRUE(TrayIconInfo(CapsLockTrayIcon, caps));
    // Drops the add calls, so that only the shell calls made by the OK step are counted.
    TakeShellCalls();
    SetCheckState(NumLockCheckBox, 0);
    ApplySettingsWindow();
    EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), 0);
    EXPECT_EQ(TrayHasIcon(CapsLockTrayIcon), 1);
    int numDeleted = 0, capsDeleted = 0;
    // Only delete calls count: the Num Lock icon must be deleted exactly once and the Caps Lock
    // icon not at all.
    for (const ShellCall& call : TakeShellCalls()) {
        if (call.message != NIM_DELETE) continue;
        if (call.identifier == num.identifier) ++numDeleted;
        if (call.identifier == caps.identifier) ++capsDeleted;
    }
    EXPECT_EQ(numDeleted, 1) << "the shell is told to take the Num Lock icon away";
    EXPECT_EQ(capsDeleted, 0);
}

// --- New texts after a language change ---------------------------------------------

TEST_F(SettingsWindowTest, RelabellingTakesTheNewTextsAndKeepsImagesAndSelection) {
    Open();
    // Light is selected first, and the image indexes are kept, so the test can show that
    // relabelling keeps both.
    ComboSelect(IconsCombo, 1);
    const int darkImage = ComboItemImage(IconsCombo, 0), lightImage = ComboItemImage(IconsCombo, 1);
    // A tray-style menu 0 whose four items start out as "old", so every new text shows.
    ASSERT_TRUE(CreateNumberedPopupMenu(0));
    for (int item : {MenuAbout, MenuHelp, MenuSettings, MenuQuit}) MenuAppendItem(0, item, L"old");
    HBITMAP image = CreateBitmap(16, 16, 1, 32, nullptr);
    // A check-mark bitmap on the Help item, to show that relabelling keeps it.
    SetMenuItemBitmaps(MenuHandle(0), MenuHelp, MF_BYCOMMAND, image, image);

    struct Text {
        const wchar_t* group;
        const wchar_t* key;
        const wchar_t* text;
    };
    // German texts in the two groups that the window and the menu read from.
    const Text texts[] = {
        {L"MenuSysTray", L"About", L"Über ..."},     {L"MenuSysTray", L"Help", L"Hilfe"},
        {L"MenuSysTray", L"Settings", L"Einstellungen"}, {L"MenuSysTray", L"Quit", L"Beenden"},
        {L"Settings", L"Language", L"Sprache:"},     {L"Settings", L"Icons", L"Symbole:"},
        {L"Settings", L"Dark", L"Dunkel"},           {L"Settings", L"Light", L"Hell"},
        {L"Settings", L"NumLock", L"Num-Taste"},     {L"Settings", L"CapsLock", L"Feststelltaste"},
        {L"Settings", L"ShowStatus", L"Nur wenn an"}, {L"Settings", L"Beep", L"Piepen"},
        {L"Settings", L"CheckUpdate", L"Nach Updates suchen"}, {L"Settings", L"OK", L"OK"},
        {L"Settings", L"Cancel", L"Abbrechen"},
    };
    // The built-in texts are dropped, so every text that relabelling finds comes from this table.
    ClearLanguageTable();
    AddLanguageGroup(L"MenuSysTray");
    for (const Text& t : texts)
        if (std::wstring(t.group) == L"MenuSysTray") StoreLangString(t.key, t.text);
    AddLanguageGroup(L"Settings");
    for (const Text& t : texts)
        if (std::wstring(t.group) == L"Settings") StoreLangString(t.key, t.text);

    // Relabels from the table now loaded, without reading any file.
    RelabelTexts();

    EXPECT_EQ(MenuItemText(0, MenuAbout), L"Über ...");
    EXPECT_EQ(MenuItemText(0, MenuHelp), L"Hilfe");
    EXPECT_EQ(MenuItemText(0, MenuSettings), L"Einstellungen");
    EXPECT_EQ(MenuItemText(0, MenuQuit), L"Beenden");
    // MIIM_CHECKMARKS asks only for the two check-mark bitmaps of the Help item.
    MENUITEMINFOW info = {sizeof info};
    info.fMask = MIIM_CHECKMARKS;
    ASSERT_TRUE(GetMenuItemInfoW(MenuHandle(0), MenuHelp, FALSE, &info));
    EXPECT_EQ(info.hbmpUnchecked, image);
    // The title takes the Settings text of the tray menu group, here "Einstellungen".
    EXPECT_EQ(ControlText(TitleText), L"Einstellungen");
    EXPECT_EQ(ControlText(LanguageText), L"Sprache:");
    EXPECT_EQ(ControlText(IconsText), L"Symbole:");
    EXPECT_EQ(ControlText(NumLockCheckBox), L"Num-Taste");
    EXPECT_EQ(ControlText(CapsLockCheckBox), L"Feststelltaste");
    EXPECT_EQ(ControlText(ShowStatusCheckBox), L"Nur wenn an");
    EXPECT_EQ(ControlText(BeepCheckBox), L"Piepen");
    EXPECT_EQ(ControlText(CheckUpdateCheckBox), L"Nach Updates suchen");
    EXPECT_EQ(ControlText(OkButton), L"OK");
    EXPECT_EQ(ControlText(CancelButton), L"Abbrechen");
    EXPECT_EQ(ComboItems(IconsCombo), (std::vector<std::wstring>{L"Dunkel", L"Hell"}));
    EXPECT_EQ(ComboItemImage(IconsCombo, 0), darkImage);
    EXPECT_EQ(ComboItemImage(IconsCombo, 1), lightImage);
    EXPECT_EQ(ComboSelected(IconsCombo), 1);
    // The caption keeps ProgramTitle, so relabelling leaves the window's own text alone.
    EXPECT_EQ(GetWindowTextLengthW(WindowHandle(SettingsWindow)), static_cast<int>(wcslen(ProgramTitle)));
    // Relabelling raises no control events.
    EXPECT_EQ(TakeControlEvents(), 0);
    // The menu is ended before its bitmap is deleted, so the bitmap is no longer on a menu item
    // when it goes.
    MenusEnd();
    DeleteObject(image);
}
