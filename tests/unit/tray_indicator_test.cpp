// The lock-key icons: theme icons, showing a key's state, the change beeps and
// the icons after the settings window's OK, checked against the tray
// service's records and the shell calls made.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "indicator/keyboard_hook.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "indicator/tray_indicator.h"
#include "language/language_table.h"
#include "platform/beeper.h"
#include "platform/events.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"
#include "test_support.h"

namespace {

// Both keys go through the same table; this says which is which.
struct KeyUnderTest {
    // The fields point at the globals and settings the code under test reads, so one case table
    // drives both keys. The icon fields are pointers because LoadThemeIcons replaces the handles
    // after the table is built.
    const char* name;
    int trayIcon;
    int* state;
    // Member pointer to the key's monitor flag, set through currentSettings.*monitored.
    int8_t IniStruc::*monitored;
    HICON* onIcon;
    HICON* offIcon;
    // Key names of the on and off texts in the ToolTips language group.
    const wchar_t* onTip;
    const wchar_t* offTip;
    // show is the display step alone; refresh shows, then beeps, and returns 0 in every case
    // tested.
    void (*show)();
    int (*refresh)();
};

const KeyUnderTest keys[] = {
    {"Num Lock", NumLockTrayIcon, &numLockState, &IniStruc::monitorNumLock, &iconNumOn, &iconNumOff, L"NumLockOn",
     L"NumLockOff", ShowNumLockIcon, RefreshNumLockIcon},
    {"Caps Lock", CapsLockTrayIcon, &capsLockState, &IniStruc::monitorCapsLock, &iconCapsOn, &iconCapsOff,
     L"CapsLockOn", L"CapsLockOff", ShowCapsLockIcon, RefreshCapsLockIcon},
};

// SetUp saves and resets the global settings and key states, loads texts and icons, and sends
// shell calls and beeps to recorders. TearDown restores all of it, so no test leaks state into the
// next.
class TrayIndicator : public testing::Test {
protected:
    IniStruc savedSettings;

    void SetUp() override {
        // currentSettings is global; the saved copy goes back in TearDown.
        savedSettings = currentSettings;
        currentSettings = IniStruc();
        // LoadThemeIcons loads from moduleInstance, so that must be set first; here it is the
        // running executable, whose icons the theme test compares against.
        moduleInstance = GetModuleHandleW(nullptr);
        // The built-in English texts give the tooltips checked below.
        LoadBuiltInTexts();
        LoadThemeIcons();
        // The settings window owns both key icons and receives TaskbarCreated.
        ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden));
        SetTrayShellFunction(RecordShell);
        SetBeepFunction(RecordBeep);
        shellAccepts = true;
        numLockState = capsLockState = 0;
        TakeBeeps();
        TakeShellCalls();
    }
    void TearDown() override {
        // These removes run while the recorder is still set, so no delete reaches the real shell.
        TrayRemoveIcon(NumLockTrayIcon);
        TrayRemoveIcon(CapsLockTrayIcon);
        CloseWindow(SettingsWindow);
        // Runs before SetBeepFunction(nullptr), so the beeper is idle when its function is
        // unhooked.
        BeeperWaitIdle(5000);
        SetTrayShellFunction(nullptr);
        SetBeepFunction(nullptr);
        currentSettings = savedSettings;
        moduleInstance = nullptr;
        // Clears the handles LoadThemeIcons set, since moduleInstance is reset as well.
        iconNumOn = iconNumOff = iconCapsOn = iconCapsOff = nullptr;
        numLockState = capsLockState = 0;
        // Reloading the built-in texts undoes the tooltips stored by the language test.
        LoadBuiltInTexts();
    }
    static UINT Identifier(int trayIcon) {
        TrayIconRecord record;
        return TrayIconInfo(trayIcon, record) ? record.identifier : 0;
    }
    // Zero-initialised, so a free number reads as a null icon, an empty tooltip, identifier 0 and
    // not added.
    static TrayIconRecord Record(int trayIcon) {
        TrayIconRecord record = {};
        TrayIconInfo(trayIcon, record);
        return record;
    }
};

}  // namespace

// Theme 0 selects the first name set. Each other value tested, 1, 2 and -1, selects the Light set.
TEST_F(TrayIndicator, LoadThemeIconsTakesTheFourIconsOfTheTheme) {
    struct Case {
        int8_t theme;
        const wchar_t* names[4];
    } cases[] = {
        {0, {L"ADark_Num_on", L"Dark_Num_off", L"Dark_Caps_on", L"Dark_Caps_off"}},
        {1, {L"Light_Num_on", L"Light_Num_off", L"Light_Caps_on", L"Light_Caps_off"}},
        {2, {L"Light_Num_on", L"Light_Num_off", L"Light_Caps_on", L"Light_Caps_off"}},
        {-1, {L"Light_Num_on", L"Light_Num_off", L"Light_Caps_on", L"Light_Caps_off"}},
    };
    for (const Case& c : cases) {
        currentSettings.iconTheme = c.theme;
        LoadThemeIcons();
        HICON* loaded[] = {&iconNumOn, &iconNumOff, &iconCapsOn, &iconCapsOff};
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(*loaded[i], nullptr) << c.names[i];
            // LoadIconW hands out the module's shared icon: the same handle.
            EXPECT_EQ(*loaded[i], LoadIconW(moduleInstance, c.names[i])) << int(c.theme) << " " << i;
        }
    }
    // Going from theme 0 to 1 must give a different handle for the same slot.
    currentSettings.iconTheme = 0;
    LoadThemeIcons();
    HICON dark = iconNumOff;
    currentSettings.iconTheme = 1;
    LoadThemeIcons();
    EXPECT_NE(dark, iconNumOff);
}

// LoadThemeIcons only refills the handle globals. The tray keeps the old image, with no shell
// call, until ApplyIconSettings runs.
TEST_F(TrayIndicator, LoadThemeIconsLeavesTheTrayAlone) {
    *keys[0].state = 1;
    ShowNumLockIcon();
    TakeShellCalls();
    HICON before = Record(NumLockTrayIcon).icon;
    currentSettings.iconTheme = 1;
    LoadThemeIcons();
    EXPECT_TRUE(TakeShellCalls().empty());
    EXPECT_EQ(Record(NumLockTrayIcon).icon, before);
}

// An unmonitored key is left as it is, even with its icon shown. With showStatusOnlyWhenOn, an off
// key is removed if present and not added if absent. Otherwise the icon is added or modified.
TEST_F(TrayIndicator, DisplayStepFollowsStateAndSettings) {
    enum Expect { Nothing, Added, Changed, Removed };
    struct Case {
        const char* name;
        int8_t monitored, onlyWhenOn;
        bool present;  // the icon is in use before the step
        int state;
        Expect expect;
    } cases[] = {
        {"on, new", 1, 0, false, 1, Added},
        {"off, new", 1, 0, false, 0, Added},
        {"on, shown", 1, 0, true, 1, Changed},
        {"off, shown", 1, 0, true, 0, Changed},
        {"off, only when on, shown", 1, 1, true, 0, Removed},
        {"off, only when on, absent", 1, 1, false, 0, Nothing},
        {"on, only when on, absent", 1, 1, false, 1, Added},
        {"on, only when on, shown", 1, 1, true, 1, Changed},
        {"unmonitored, on", 0, 0, false, 1, Nothing},
        {"unmonitored, off, only when on", 0, 1, false, 0, Nothing},
        {"unmonitored but shown", 0, 0, true, 1, Nothing},
    };
    for (const KeyUnderTest& key : keys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key.name) + ": " + c.name);
            // Each case starts from a free number and, when the case needs the icon present, adds
            // it with the off image.
            TrayRemoveIcon(key.trayIcon);
            if (c.present) {
                ASSERT_NE(TrayAddIcon(key.trayIcon, WindowHandle(SettingsWindow), *key.offIcon), 0);
            }
            UINT before = Identifier(key.trayIcon);
            currentSettings.*key.monitored = c.monitored;
            currentSettings.showStatusOnlyWhenOn = c.onlyWhenOn;
            *key.state = c.state;
            // Drops the setup calls so only the step's own calls are checked.
            TakeShellCalls();

            key.show();

            std::vector<ShellCall> calls = TakeShellCalls();
            HICON image = c.state ? *key.onIcon : *key.offIcon;
            // The expected tooltip comes from the ToolTips group under the key's on or off name.
            std::wstring tip = LangString(c.state ? key.onTip : key.offTip, L"ToolTips");
            switch (c.expect) {
            case Nothing:
                EXPECT_TRUE(calls.empty());
                EXPECT_EQ(TrayHasIcon(key.trayIcon), c.present ? 1 : 0);
                break;
            case Removed:
                ASSERT_EQ(calls.size(), 1u);
                EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_DELETE));
                EXPECT_EQ(TrayHasIcon(key.trayIcon), 0);
                break;
            case Added:
            case Changed: {
                // The image first, then the tooltip.
                ASSERT_EQ(calls.size(), 2u);
                // An absent icon is added with the image and a present one modified; either way
                // the tooltip follows as a separate NIF_TIP modify.
                EXPECT_EQ(calls[0].message, static_cast<DWORD>(c.expect == Added ? NIM_ADD : NIM_MODIFY));
                EXPECT_NE(calls[0].flags & NIF_ICON, 0u);
                EXPECT_EQ(calls[0].icon, image);
                EXPECT_EQ(calls[1].message, static_cast<DWORD>(NIM_MODIFY));
                EXPECT_EQ(calls[1].flags, static_cast<UINT>(NIF_TIP));
                EXPECT_EQ(calls[1].tip, tip);
                TrayIconRecord record = Record(key.trayIcon);
                EXPECT_EQ(record.owner, WindowHandle(SettingsWindow));
                EXPECT_EQ(record.icon, image);
                EXPECT_EQ(record.toolTip, tip);
                // A change keeps the identifier the icon was first added with.
                if (c.expect == Changed) {
                    EXPECT_EQ(record.identifier, before);
                }
                break;
            }
            }
        }
    }
}

// With LoadBuiltInTexts, both keys show English tooltips in both states.
TEST_F(TrayIndicator, TooltipsReadInTheBuiltInEnglish) {
    struct Case {
        int numState, capsState;
        const wchar_t* numTip;
        const wchar_t* capsTip;
    } cases[] = {{0, 0, L"Num Lock: off", L"Caps Lock: off"}, {1, 1, L"Num Lock: on", L"Caps Lock: on"}};
    for (const Case& c : cases) {
        numLockState = c.numState;
        capsLockState = c.capsState;
        ShowNumLockIcon();
        ShowCapsLockIcon();
        EXPECT_EQ(Record(NumLockTrayIcon).toolTip, c.numTip);
        EXPECT_EQ(Record(CapsLockTrayIcon).toolTip, c.capsTip);
    }
}

// The step does not compare with the previous state, so the same state sends the image and the
// tooltip again.
TEST_F(TrayIndicator, AnUnchangedStateStillMakesBothShellCalls) {
    numLockState = 1;
    ShowNumLockIcon();
    TakeShellCalls();
    ShowNumLockIcon();
    std::vector<ShellCall> calls = TakeShellCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, static_cast<UINT>(NIF_ICON));
    EXPECT_EQ(calls[1].flags, static_cast<UINT>(NIF_TIP));
}

// The shell is not ready (at logon): the icon keeps what it should show
// until the add is tried again.
TEST_F(TrayIndicator, ARefusedAddKeepsTheIconsStateForTheRetry) {
    // With the shell refusing, only the add is sent, the tooltip is not, and the record is kept. A
    // second step while refused changes only the record, so the retry sends the latest off image
    // and tooltip.
    numLockState = 1;
    shellAccepts = false;
    ShowNumLockIcon();
    std::vector<ShellCall> calls = TakeShellCalls();
    ASSERT_EQ(calls.size(), 1u) << "no tooltip for an icon that is not there";
    EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), 1);
    numLockState = 0;
    ShowNumLockIcon();
    EXPECT_TRUE(TakeShellCalls().empty());
    EXPECT_EQ(Record(NumLockTrayIcon).icon, iconNumOff);
    EXPECT_EQ(Record(NumLockTrayIcon).toolTip, L"Num Lock: off");

    shellAccepts = true;
    TrayRetryIcons();
    calls = TakeShellCalls();
    ASSERT_FALSE(calls.empty());
    // The last retry call is the accepted one and carries the state stored while refused.
    EXPECT_EQ(calls.back().icon, iconNumOff);
    EXPECT_EQ(calls.back().tip, L"Num Lock: off");
    EXPECT_TRUE(Record(NumLockTrayIcon).added);
    // Hidden while off: the refused icon goes, and is not tried again.
    currentSettings.showStatusOnlyWhenOn = 1;
    shellAccepts = false;
    numLockState = 1;
    TrayRemoveIcon(NumLockTrayIcon);
    ShowNumLockIcon();
    numLockState = 0;
    ShowNumLockIcon();
    EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), 0);
    shellAccepts = true;
    TakeShellCalls();
    TrayRetryIcons();
    EXPECT_TRUE(TakeShellCalls().empty());
}

// A null image blocks the add of an absent icon. For a present icon, the image stays as it was
// while the tooltip still changes to the new state.
TEST_F(TrayIndicator, AMissingImageLeavesTheIconAbsentOrUnchanged) {
    capsLockState = 1;
    HICON loaded = iconCapsOn;
    iconCapsOn = nullptr;
    ShowCapsLockIcon();
    EXPECT_EQ(TrayHasIcon(CapsLockTrayIcon), 0);
    iconCapsOn = loaded;
    capsLockState = 0;
    ShowCapsLockIcon();
    ASSERT_EQ(TrayHasIcon(CapsLockTrayIcon), 1);
    iconCapsOn = nullptr;
    capsLockState = 1;
    ShowCapsLockIcon();
    EXPECT_EQ(Record(CapsLockTrayIcon).icon, iconCapsOff) << "keeps its previous image";
    EXPECT_EQ(Record(CapsLockTrayIcon).toolTip, L"Caps Lock: on");
    iconCapsOn = loaded;
}

// For a monitored key with beep on, refresh beeps {2000, 300} when on and {1500, 300} when off,
// even when the off icon is hidden. An unmonitored key gets neither icon nor beep.
TEST_F(TrayIndicator, RefreshShowsThenBeepsForAMonitoredKey) {
    struct Case {
        const char* name;
        int8_t monitored, beep, onlyWhenOn;
        int state;
        std::vector<Beeped> expected;
    } cases[] = {
        {"on", 1, 1, 0, 1, {{2000, 300}}},
        {"off", 1, 1, 0, 0, {{1500, 300}}},
        {"off and hidden", 1, 1, 1, 0, {{1500, 300}}},
        {"beep off", 1, 0, 0, 1, {}},
        {"unmonitored", 0, 1, 0, 1, {}},
        {"unmonitored, off", 0, 1, 0, 0, {}},
    };
    for (const KeyUnderTest& key : keys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key.name) + ": " + c.name);
            currentSettings.*key.monitored = c.monitored;
            currentSettings.beep = c.beep;
            currentSettings.showStatusOnlyWhenOn = c.onlyWhenOn;
            *key.state = c.state;
            EXPECT_EQ(key.refresh(), 0);
            EXPECT_EQ(TakeBeeps(), c.expected);
            // The icon is present only for a monitored key that is on or not limited to showing
            // when on.
            bool shown = c.monitored && (c.state || !c.onlyWhenOn);
            EXPECT_EQ(TrayHasIcon(key.trayIcon), shown ? 1 : 0);
            if (shown) {
                EXPECT_EQ(Record(key.trayIcon).icon, c.state ? *key.onIcon : *key.offIcon);
            }
            // Frees the number so the next case starts absent.
            TrayRemoveIcon(key.trayIcon);
        }
    }
}

// Both events are queued before either runs and the state ends on. Each handler reads the current
// state, so there are two on beeps and the icon ends with the on image.
TEST_F(TrayIndicator, TwoQueuedChangesBothShowTheFinalStateAndBeepItsPitch) {
    BindEvent(CapsLockChangedEvent, RefreshCapsLockIcon);
    // Empties the event queue before the two posts.
    while (PollEvent() != 0) {
    }
    PostEvent(CapsLockChangedEvent, 0, 0);
    PostEvent(CapsLockChangedEvent, 0, 0);
    capsLockState = 1;  // on, off, on: the hook flipped twice before either ran
    // Drops earlier beeps so only the two handlers' beeps are compared.
    TakeBeeps();
    while (PollEvent() != 0) {
    }
    EXPECT_EQ(TakeBeeps(), (std::vector<Beeped>{{2000, 300}, {2000, 300}}));
    EXPECT_EQ(Record(CapsLockTrayIcon).icon, iconCapsOn);
}

// Off at start with showStatusOnlyWhenOn shows nothing. The first on press adds the icon, the next
// off removes it, and the next on adds it back under its first identifier, with one beep per
// refresh.
TEST_F(TrayIndicator, StartWithNumLockOffAndOnlyWhenOnAddsTheIconAtTheFirstPress) {
    currentSettings.showStatusOnlyWhenOn = 1;
    numLockState = 0;
    ShowNumLockIcon();
    EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), 0);
    numLockState = 1;
    RefreshNumLockIcon();
    ASSERT_EQ(TrayHasIcon(NumLockTrayIcon), 1);
    EXPECT_EQ(Record(NumLockTrayIcon).icon, iconNumOn);
    EXPECT_EQ(Record(NumLockTrayIcon).toolTip, L"Num Lock: on");
    numLockState = 0;
    UINT first = Identifier(NumLockTrayIcon);
    RefreshNumLockIcon();
    EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), 0);
    numLockState = 1;
    RefreshNumLockIcon();
    EXPECT_EQ(Identifier(NumLockTrayIcon), first) << "the icon the shell knows, not a new one";
    EXPECT_EQ(TakeBeeps(), (std::vector<Beeped>{{2000, 300}, {1500, 300}, {2000, 300}}));
}

// Windows remembers an icon by executable and identifier; a new identifier
// would be a new icon, put into the hidden overflow.
TEST_F(TrayIndicator, AnIconHiddenAndShownAgainComesBackWithItsIdentifier) {
    // Each key is hidden and shown three times, Caps Lock first each time. Every re-add is an
    // NIM_ADD under that key's first identifier, whatever the order.
    currentSettings.showStatusOnlyWhenOn = 1;
    numLockState = capsLockState = 1;
    ShowNumLockIcon();
    ShowCapsLockIcon();
    const UINT num = Identifier(NumLockTrayIcon), caps = Identifier(CapsLockTrayIcon);
    ASSERT_NE(num, caps);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        for (const KeyUnderTest& key : keys) {
            *key.state = 0;
            key.show();
            ASSERT_EQ(TrayHasIcon(key.trayIcon), 0);
        }
        // Caps Lock comes back first this time.
        for (const KeyUnderTest* key : {&keys[1], &keys[0]}) {
            *key->state = 1;
            TakeShellCalls();
            key->show();
            std::vector<ShellCall> calls = TakeShellCalls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0].message, static_cast<DWORD>(NIM_ADD));
            EXPECT_EQ(calls[0].identifier, key == &keys[0] ? num : caps) << key->name;
        }
    }
    // A new taskbar gets them under the same identifiers too.
    TakeShellCalls();
    // TaskbarCreated re-adds both icons; the identifiers are sorted because only the pair is
    // checked, not the order.
    SendMessageW(WindowHandle(SettingsWindow), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    std::vector<ShellCall> calls = TakeShellCalls();
    ASSERT_EQ(calls.size(), 2u);
    std::vector<UINT> identifiers = {calls[0].identifier, calls[1].identifier};
    std::sort(identifiers.begin(), identifiers.end());
    EXPECT_EQ(identifiers, (std::vector<UINT>{std::min(num, caps), std::max(num, caps)}));
}

// After a theme change, ApplyIconSettings modifies both icons in place, image then tooltip per
// key. That makes four calls, keeps the identifiers and makes no beep.
TEST_F(TrayIndicator, ApplyAfterAThemeChangeSwapsImagesInPlaceWithoutABeep) {
    numLockState = 1;
    capsLockState = 0;
    ShowNumLockIcon();
    ShowCapsLockIcon();
    UINT num = Identifier(NumLockTrayIcon), caps = Identifier(CapsLockTrayIcon);
    TakeShellCalls();
    currentSettings.iconTheme = 1;
    LoadThemeIcons();
    ApplyIconSettings();
    EXPECT_EQ(Identifier(NumLockTrayIcon), num);
    EXPECT_EQ(Identifier(CapsLockTrayIcon), caps);
    EXPECT_EQ(Record(NumLockTrayIcon).icon, LoadIconW(moduleInstance, L"Light_Num_on"));
    EXPECT_EQ(Record(CapsLockTrayIcon).icon, LoadIconW(moduleInstance, L"Light_Caps_off"));
    std::vector<ShellCall> calls = TakeShellCalls();
    // Calls 1 and 3 are the tooltip modifies, Num Lock first.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].tip, L"Num Lock: on");
    EXPECT_EQ(calls[3].tip, L"Caps Lock: off");
    EXPECT_TRUE(TakeBeeps().empty());
}

// Stored strings replace the ToolTips texts. ApplyIconSettings then sends the new tooltips, Caps
// Lock's for its off state, and leaves the image alone.
TEST_F(TrayIndicator, ApplyAfterALanguageChangeGivesTheNewTooltips) {
    numLockState = 1;
    ShowNumLockIcon();
    ShowCapsLockIcon();
    AddLanguageGroup(L"ToolTips");
    StoreLangString(L"NumLockOn", L"Num Lock: ein");
    StoreLangString(L"CapsLockOff", L"Caps Lock: aus");
    HICON image = Record(NumLockTrayIcon).icon;
    ApplyIconSettings();
    EXPECT_EQ(Record(NumLockTrayIcon).toolTip, L"Num Lock: ein");
    EXPECT_EQ(Record(CapsLockTrayIcon).toolTip, L"Caps Lock: aus");
    EXPECT_EQ(Record(NumLockTrayIcon).icon, image);
}

// Unlike the display step, ApplyIconSettings removes an unmonitored key's icon. With Num Lock on
// and Caps Lock off, showStatusOnlyWhenOn removes only the Caps Lock icon.
TEST_F(TrayIndicator, ApplyRemovesTheIconsOfUnmonitoredKeysAndAddsNewlyMonitoredOnes) {
    struct Case {
        const char* name;
        int8_t monitorNum, monitorCaps, onlyWhenOn;
        bool numShown, capsShown;
    } cases[] = {
        {"Caps Lock off", 1, 0, 0, true, false},
        {"Num Lock off", 0, 1, 0, false, true},
        {"both off", 0, 0, 0, false, false},
        {"both on", 1, 1, 0, true, true},
        {"only when on", 1, 1, 1, true, false},
    };
    numLockState = 1;
    capsLockState = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first shows both icons with both keys monitored and no limit to on.
        currentSettings.monitorNumLock = currentSettings.monitorCapsLock = 1;
        currentSettings.showStatusOnlyWhenOn = 0;
        ShowNumLockIcon();
        ShowCapsLockIcon();
        currentSettings.monitorNumLock = c.monitorNum;
        currentSettings.monitorCapsLock = c.monitorCaps;
        currentSettings.showStatusOnlyWhenOn = c.onlyWhenOn;
        ApplyIconSettings();
        EXPECT_EQ(TrayHasIcon(NumLockTrayIcon), c.numShown ? 1 : 0);
        EXPECT_EQ(TrayHasIcon(CapsLockTrayIcon), c.capsShown ? 1 : 0);
    }
    // Monitoring back on adds the icon with the state it has now.
    currentSettings.monitorCapsLock = 0;
    // Unmonitoring removes the Caps Lock icon. Monitoring it again after the key went on adds it
    // with the on image, and Apply never beeps.
    ApplyIconSettings();
    capsLockState = 1;
    currentSettings.monitorCapsLock = 1;
    ApplyIconSettings();
    EXPECT_EQ(Record(CapsLockTrayIcon).icon, iconCapsOn);
    EXPECT_TRUE(TakeBeeps().empty());
}
