// The keyboard hook procedure, the 5-second check and the start-up step
// that installs the hook.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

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

LRESULT Feed(int nCode, WPARAM wParam, DWORD vk, DWORD flags) {
    KBDLLHOOKSTRUCT key = {};
    key.vkCode = vk;
    key.scanCode = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    key.flags = flags;
    key.time = GetTickCount();
    return KeyboardHookProc(nCode, wParam, reinterpret_cast<LPARAM>(&key));
}

void Key(DWORD vk, bool up) { Feed(HC_ACTION, up ? WM_KEYUP : WM_KEYDOWN, vk, up ? LLKHF_UP : 0); }

class KeyboardHook : public testing::Test {
protected:
    IniStruc savedSettings;

    void SetUp() override {
        savedSettings = currentSettings;
        SetBeepFunction(RecordBeep);
        SetTrayShellFunction(RecordShell);
        shellAccepts = true;
        shellAnswers.clear();
        TakeEvents();
        BeeperWaitIdle(5000);
        ResetKeys();
        TakeShellCalls();
        TakeBeeps();
    }
    void TearDown() override {
        RemoveKeyboardHook();
        RemoveTimer(SettingsWindow, KeyPollTimer);
        TrayRemoveIcon(NumLockTrayIcon);
        TrayRemoveIcon(CapsLockTrayIcon);
        CloseWindow(SettingsWindow);
        TakeEvents();
        BeeperWaitIdle(5000);
        SetTrayShellFunction(nullptr);
        SetBeepFunction(nullptr);
        currentSettings = savedSettings;
        moduleInstance = nullptr;
        iconNumOn = iconNumOff = iconCapsOn = iconCapsOff = nullptr;
        ResetKeys();
    }
    static void ResetKeys() { numLockState = capsLockState = numLockHeld = capsLockHeld = 0; }
    static TrayIconRecord Record(int trayIcon) {
        TrayIconRecord record = {};
        TrayIconInfo(trayIcon, record);
        return record;
    }
    // What the program has in place when the hook starts: its window, its
    // theme icons and the built-in texts.
    void ProgramInPlace() {
        moduleInstance = GetModuleHandleW(nullptr);
        LoadBuiltInTexts();
        LoadThemeIcons();
        ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden));
    }
};

struct Step {
    DWORD vk;
    bool up;
};

}  // namespace

TEST_F(KeyboardHook, CountsEachPressOnceAndPostsItsEvent) {
    const DWORD N = VK_NUMLOCK, C = VK_CAPITAL;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int numState, capsState, numHeld, capsHeld;
        std::vector<int> events;
    } cases[] = {
        {"press and release", {{N, false}, {N, true}}, 1, 0, 0, 0, {NumLockChangedEvent}},
        {"held until it repeats", {{N, false}, {N, false}, {N, false}, {N, false}, {N, true}}, 1, 0, 0, 0,
         {NumLockChangedEvent}},
        {"still held", {{C, false}, {C, false}}, 0, 1, 0, 1, {CapsLockChangedEvent}},
        {"two presses, not merged", {{C, false}, {C, true}, {C, false}, {C, true}}, 0, 0, 0, 0,
         {CapsLockChangedEvent, CapsLockChangedEvent}},
        {"both held at once", {{N, false}, {C, false}, {N, false}, {C, false}, {N, true}, {C, true}}, 1, 1, 0, 0,
         {NumLockChangedEvent, CapsLockChangedEvent}},
        {"key-up without a counted press", {{N, true}, {C, true}}, 0, 0, 0, 0, {}},
        {"other keys", {{VK_SCROLL, false}, {VK_SCROLL, true}, {'A', false}, {VK_SHIFT, false}, {VK_LWIN, false}},
         0, 0, 0, 0, {}},
        {"another key between down and up", {{N, false}, {'A', false}, {'A', true}, {N, false}, {N, true}}, 1, 0,
         0, 0, {NumLockChangedEvent}},
    };
    // The hook never looks at the settings: unmonitored keys count too.
    for (int monitored = 0; monitored <= 1; ++monitored) {
        currentSettings.monitorNumLock = currentSettings.monitorCapsLock = static_cast<int8_t>(monitored);
        for (const Case& c : cases) {
            ResetKeys();
            for (const Step& step : c.steps) Key(step.vk, step.up);
            EXPECT_EQ(numLockState, c.numState) << c.name;
            EXPECT_EQ(capsLockState, c.capsState) << c.name;
            EXPECT_EQ(numLockHeld, c.numHeld) << c.name;
            EXPECT_EQ(capsLockHeld, c.capsHeld) << c.name;
            ASSERT_EQ(QueuedEventCount(), static_cast<int>(c.events.size())) << c.name;
            std::vector<TakenEvent> taken = TakeEvents();
            ASSERT_EQ(taken.size(), c.events.size()) << c.name;
            for (size_t i = 0; i < taken.size(); ++i) {
                EXPECT_EQ(taken[i].kind, c.events[i]) << c.name;
                EXPECT_EQ(taken[i].window, 0) << c.name;
                EXPECT_EQ(taken[i].object, 0) << c.name;
                EXPECT_EQ(taken[i].type, 0) << c.name;
            }
        }
    }
}

TEST_F(KeyboardHook, FlagUpAloneTellsUpFromDown) {
    struct Case {
        WPARAM message;
        DWORD flags;
        bool down;
    } cases[] = {
        {WM_KEYDOWN, 0, true},
        {WM_SYSKEYDOWN, 0, true},  // with Alt held
        {WM_KEYUP, 0, true},
        {WM_KEYDOWN, LLKHF_UP, false},
        {WM_SYSKEYUP, LLKHF_UP | LLKHF_ALTDOWN, false},
        {WM_KEYDOWN, LLKHF_INJECTED, true},  // another program's keys count
        {WM_KEYDOWN, LLKHF_INJECTED | LLKHF_LOWER_IL_INJECTED, true},
        {WM_KEYDOWN, LLKHF_EXTENDED | LLKHF_ALTDOWN, true},
    };
    for (const Case& c : cases) {
        for (DWORD vk : {static_cast<DWORD>(VK_NUMLOCK), static_cast<DWORD>(VK_CAPITAL)}) {
            ResetKeys();
            int& state = vk == VK_NUMLOCK ? numLockState : capsLockState;
            int& held = vk == VK_NUMLOCK ? numLockHeld : capsLockHeld;
            Feed(HC_ACTION, c.message, vk, c.flags);
            EXPECT_EQ(state, c.down ? 1 : 0) << c.message << " " << c.flags;
            EXPECT_EQ(held, c.down ? 1 : 0) << c.message << " " << c.flags;
            EXPECT_EQ(QueuedEventCount(), c.down ? 1 : 0);
            // A key-up clears the latch of a counted press.
            if (!c.down) {
                held = 1;
                Feed(HC_ACTION, c.message, vk, c.flags);
                EXPECT_EQ(held, 0);
                EXPECT_EQ(state, 0);
            }
            TakeEvents();
        }
    }
}

TEST_F(KeyboardHook, OtherHookCodesPassUnexamined) {
    for (int nCode : {-1, 1, 2, 3}) {
        // lParam is not even dereferenced.
        EXPECT_EQ(KeyboardHookProc(nCode, WM_KEYDOWN, 0), CallNextHookEx(nullptr, nCode, WM_KEYDOWN, 0));
        Feed(nCode, WM_KEYDOWN, VK_NUMLOCK, 0);
        Feed(nCode, WM_KEYDOWN, VK_CAPITAL, 0);
    }
    EXPECT_EQ(numLockState, 0);
    EXPECT_EQ(capsLockState, 0);
    EXPECT_EQ(numLockHeld, 0);
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(KeyboardHook, PassesEveryKeyOnWithTheNextHooksResult) {
    for (DWORD vk : {static_cast<DWORD>(VK_NUMLOCK), static_cast<DWORD>(VK_CAPITAL), static_cast<DWORD>('A')}) {
        KBDLLHOOKSTRUCT key = {};
        key.vkCode = vk;
        LPARAM lParam = reinterpret_cast<LPARAM>(&key);
        EXPECT_EQ(KeyboardHookProc(HC_ACTION, WM_KEYDOWN, lParam), CallNextHookEx(nullptr, HC_ACTION, WM_KEYDOWN, lParam));
        EXPECT_EQ(key.vkCode, vk);  // the event is left as it was
        EXPECT_EQ(key.flags, 0u);
    }
}

TEST_F(KeyboardHook, DoesNoTrayCallAndNoBeepItself) {
    ProgramInPlace();
    Key(VK_CAPITAL, false);
    Key(VK_NUMLOCK, false);
    EXPECT_TRUE(shellCalls.empty());
    EXPECT_TRUE(BeepsPlayed().empty());
    EXPECT_EQ(QueuedEventCount(), 2);
}

TEST_F(KeyboardHook, PollRequestsTheShortBeepWhateverTheSettings) {
    struct Case {
        int8_t beep, monitorNum, monitorCaps;
    } cases[] = {{1, 1, 1}, {0, 1, 1}, {0, 0, 0}, {1, 0, 0}};
    ProgramInPlace();
    for (const Case& c : cases) {
        currentSettings.beep = c.beep;
        currentSettings.monitorNumLock = c.monitorNum;
        currentSettings.monitorCapsLock = c.monitorCaps;
        numLockState = GetKeyState(VK_NUMLOCK) & 1;
        capsLockState = GetKeyState(VK_CAPITAL) & 1;
        TakeBeeps();
        PollKeyStates();
        EXPECT_EQ(BeepsPlayed(), (std::vector<Beeped>{{20, 1}}));
    }
    EXPECT_TRUE(shellCalls.empty()) << "the copy agreed with the system";
    EXPECT_EQ(QueuedEventCount(), 0);
}

TEST_F(KeyboardHook, PollTakesOverAChangedStateAndShowsItSilently) {
    ProgramInPlace();
    const int systemNum = GetKeyState(VK_NUMLOCK) & 1;
    const int systemCaps = GetKeyState(VK_CAPITAL) & 1;
    numLockState = systemNum ^ 1;
    capsLockState = systemCaps ^ 1;
    numLockHeld = capsLockHeld = 1;
    PollKeyStates();
    EXPECT_EQ(numLockState, systemNum);
    EXPECT_EQ(capsLockState, systemCaps);
    EXPECT_EQ(numLockHeld, 1) << "the check leaves the latches alone";
    EXPECT_EQ(capsLockHeld, 1);
    EXPECT_EQ(QueuedEventCount(), 0);
    EXPECT_EQ(BeepsPlayed(), (std::vector<Beeped>{{20, 1}}));
    TrayIconRecord num, caps;
    ASSERT_TRUE(TrayIconInfo(NumLockTrayIcon, num));
    ASSERT_TRUE(TrayIconInfo(CapsLockTrayIcon, caps));
    EXPECT_EQ(num.icon, systemNum ? iconNumOn : iconNumOff);
    EXPECT_EQ(caps.icon, systemCaps ? iconCapsOn : iconCapsOff);
    EXPECT_EQ(num.toolTip, LangString(systemNum ? L"NumLockOn" : L"NumLockOff", L"ToolTips"));
    EXPECT_EQ(caps.toolTip, LangString(systemCaps ? L"CapsLockOn" : L"CapsLockOff", L"ToolTips"));
}

TEST_F(KeyboardHook, StartReadsTheStatesShowsTheIconsAndInstallsTheHook) {
    ProgramInPlace();
    currentSettings.monitorNumLock = currentSettings.monitorCapsLock = 1;
    currentSettings.showStatusOnlyWhenOn = 0;
    currentSettings.beep = 1;
    StartKeyMonitoring();
    EXPECT_EQ(numLockState, GetKeyState(VK_NUMLOCK) & 1);
    EXPECT_EQ(capsLockState, GetKeyState(VK_CAPITAL) & 1);
    EXPECT_NE(hookHandle, nullptr);
    TrayIconRecord num, caps;
    ASSERT_TRUE(TrayIconInfo(NumLockTrayIcon, num));
    ASSERT_TRUE(TrayIconInfo(CapsLockTrayIcon, caps));
    EXPECT_EQ(num.owner, WindowHandle(SettingsWindow));
    EXPECT_EQ(num.icon, numLockState ? iconNumOn : iconNumOff);
    EXPECT_EQ(caps.icon, capsLockState ? iconCapsOn : iconCapsOff);
    EXPECT_LT(num.identifier, caps.identifier) << "Num Lock is shown first";
    EXPECT_TRUE(BeepsPlayed().empty()) << "no change beep at start";

    // The two events are bound to their callbacks.
    Key(VK_CAPITAL, false);
    Key(VK_CAPITAL, true);
    TakeEvents();
    ASSERT_TRUE(TrayIconInfo(CapsLockTrayIcon, caps));
    EXPECT_EQ(caps.icon, capsLockState ? iconCapsOn : iconCapsOff);
    EXPECT_EQ(caps.toolTip, LangString(capsLockState ? L"CapsLockOn" : L"CapsLockOff", L"ToolTips"));
    PostEvent(NumLockChangedEvent, 0, 0);
    TakeEvents();
    EXPECT_EQ(BeepsPlayed(), (std::vector<Beeped>{{capsLockState ? 2000u : 1500u, 300}, {numLockState ? 2000u : 1500u, 300}}));
}

// Windows drops a low-level hook that answered too slowly, without a word;
// a state that the hook did not report is the sign of it.
TEST_F(KeyboardHook, APollThatFindsADifferenceInstallsTheHookAgain) {
    struct Case {
        const char* name;
        bool numDiffers, capsDiffers;
        bool hookDropped;  // Windows has removed it; the program's handle is stale
    } cases[] = {
        {"Num Lock differs", true, false, true},
        {"Caps Lock differs", false, true, true},
        {"both differ", true, true, true},
        {"a change the hook missed otherwise", true, false, false},
        {"nothing differs", false, false, false},
    };
    ProgramInPlace();
    currentSettings.monitorNumLock = currentSettings.monitorCapsLock = 1;
    currentSettings.showStatusOnlyWhenOn = 0;
    StartKeyMonitoring();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HHOOK before = hookHandle;
        ASSERT_NE(before, nullptr);
        if (c.hookDropped) {
            ASSERT_TRUE(UnhookWindowsHookEx(before));
        }
        const int systemNum = GetKeyState(VK_NUMLOCK) & 1;
        const int systemCaps = GetKeyState(VK_CAPITAL) & 1;
        numLockState = systemNum ^ (c.numDiffers ? 1 : 0);
        capsLockState = systemCaps ^ (c.capsDiffers ? 1 : 0);
        ShowNumLockIcon();
        ShowCapsLockIcon();

        PollKeyStates();

        bool differed = c.numDiffers || c.capsDiffers;
        ASSERT_NE(hookHandle, nullptr);
        if (differed) {
            EXPECT_NE(hookHandle, before) << "a new hook";
            EXPECT_FALSE(UnhookWindowsHookEx(before)) << "the old one is gone";
        } else {
            EXPECT_EQ(hookHandle, before);
        }
        EXPECT_EQ(numLockState, systemNum);
        EXPECT_EQ(capsLockState, systemCaps);
        EXPECT_EQ(Record(NumLockTrayIcon).icon, systemNum ? iconNumOn : iconNumOff);
        EXPECT_EQ(Record(CapsLockTrayIcon).icon, systemCaps ? iconCapsOn : iconCapsOff);
        EXPECT_EQ(Record(NumLockTrayIcon).toolTip, LangString(systemNum ? L"NumLockOn" : L"NumLockOff", L"ToolTips"));
    }
}

TEST_F(KeyboardHook, APollFindsTheHookMissingWhenItsInstallationFailed) {
    ProgramInPlace();
    StartKeyMonitoring();
    RemoveKeyboardHook();
    numLockState = (GetKeyState(VK_NUMLOCK) & 1) ^ 1;
    PollKeyStates();
    EXPECT_NE(hookHandle, nullptr);
}

// At logon the shell is often not ready for the icons at start-up.
TEST_F(KeyboardHook, ThePollAddsTheIconsThatTheShellRefusedAtStart) {
    ProgramInPlace();
    currentSettings.monitorNumLock = currentSettings.monitorCapsLock = 1;
    currentSettings.showStatusOnlyWhenOn = 0;
    shellAccepts = false;
    StartKeyMonitoring();
    const UINT num = Record(NumLockTrayIcon).identifier, caps = Record(CapsLockTrayIcon).identifier;
    EXPECT_FALSE(Record(NumLockTrayIcon).added);
    EXPECT_FALSE(Record(CapsLockTrayIcon).added);

    PollKeyStates();  // still not ready
    EXPECT_FALSE(Record(NumLockTrayIcon).added);
    shellAccepts = true;
    // The shell does not hold them: the modify fails, the add is taken.
    shellAnswers = {false, true, false, true};
    TakeShellCalls();
    PollKeyStates();

    std::vector<ShellCall> calls = TakeShellCalls();
    ASSERT_EQ(calls.size(), 4u);
    const DWORD expected[] = {NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].message, expected[i]) << i;
        EXPECT_EQ(calls[i].identifier, i < 2 ? num : caps) << i;
    }
    EXPECT_EQ(calls[1].icon, numLockState ? iconNumOn : iconNumOff);
    EXPECT_EQ(calls[3].tip, LangString(capsLockState ? L"CapsLockOn" : L"CapsLockOff", L"ToolTips"));
    EXPECT_TRUE(Record(NumLockTrayIcon).added);
    EXPECT_TRUE(Record(CapsLockTrayIcon).added);
    PollKeyStates();
    EXPECT_TRUE(TakeShellCalls().empty()) << "nothing left to try";
}

TEST_F(KeyboardHook, RemoveUnhooksOnceAndIsHarmlessWithoutAHook) {
    RemoveKeyboardHook();  // nothing installed
    ProgramInPlace();
    StartKeyMonitoring();
    HHOOK installed = hookHandle;
    ASSERT_NE(installed, nullptr);
    RemoveKeyboardHook();
    EXPECT_FALSE(UnhookWindowsHookEx(installed)) << "the hook was removed already";
}
