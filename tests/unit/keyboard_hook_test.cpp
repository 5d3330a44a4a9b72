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

// Calls the hook procedure directly, without the system, using an event built on the stack. The
// pointer is valid only during this call. The scan code and tick count only make the event look
// like a real one.
LRESULT Feed(int nCode, WPARAM wParam, DWORD vk, DWORD flags) {
    KBDLLHOOKSTRUCT key = {};
    key.vkCode = vk;
    key.scanCode = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
    key.flags = flags;
    key.time = GetTickCount();
    return KeyboardHookProc(nCode, wParam, reinterpret_cast<LPARAM>(&key));
}

// A key-up gets both WM_KEYUP and LLKHF_UP; FlagUpAloneTellsUpFromDown shows that only the flag
// matters.
void Key(DWORD vk, bool up) { Feed(HC_ACTION, up ? WM_KEYUP : WM_KEYDOWN, vk, up ? LLKHF_UP : 0); }

// Every test runs with currentSettings saved and with beeps and tray shell calls sent to
// recorders, which the tests then read.
class KeyboardHook : public testing::Test {
protected:
    IniStruc savedSettings;

    void SetUp() override {
        savedSettings = currentSettings;
        // Replaced before the leftovers are drained, so anything left from an earlier test lands
        // in the recorders and is discarded below.
        SetBeepFunction(RecordBeep);
        SetTrayShellFunction(RecordShell);
        shellAccepts = true;
        shellAnswers.clear();
        TakeEvents();
        // Waits for the beeper before TakeBeeps, so a beep still under way is cleared too instead
        // of showing up in this test.
        BeeperWaitIdle(5000);
        ResetKeys();
        TakeShellCalls();
        TakeBeeps();
    }
    void TearDown() override {
        // The hook and the timer are removed before the window closes. The globals set by
        // ProgramInPlace are then reset to null, so the next test starts as before start-up.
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
    // The four globals that both the hook procedure and the poll read and write.
    static void ResetKeys() { numLockState = capsLockState = numLockHeld = capsLockHeld = 0; }
    // If TrayIconInfo fails, the zeroed record is returned, so a missing icon reads with a null
    // icon and added false.
    static TrayIconRecord Record(int trayIcon) {
        TrayIconRecord record = {};
        TrayIconInfo(trayIcon, record);
        return record;
    }
    // What the program has in place when the hook starts: its window, its
    // theme icons and the built-in texts.
    void ProgramInPlace() {
        // The texts and icons are loaded before the window opens. A failed ASSERT here returns
        // only from this helper.
        moduleInstance = GetModuleHandleW(nullptr);
        LoadBuiltInTexts();
        LoadThemeIcons();
        ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden));
    }
};

// One key event: the virtual key and whether it is a key-up.
struct Step {
    DWORD vk;
    bool up;
};

}  // namespace

// A counted press toggles the state and posts one event. Further downs while held are ignored
// until a key-up clears the held latch. So "two presses, not merged" toggles 0 to 1 and back to 0
// and posts two events, while a held key repeating four times toggles only once.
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
        // Both settings values must give the same results.
        currentSettings.monitorNumLock = currentSettings.monitorCapsLock = static_cast<int8_t>(monitored);
        for (const Case& c : cases) {
            ResetKeys();
            for (const Step& step : c.steps) Key(step.vk, step.up);
            EXPECT_EQ(numLockState, c.numState) << c.name;
            EXPECT_EQ(capsLockState, c.capsState) << c.name;
            EXPECT_EQ(numLockHeld, c.numHeld) << c.name;
            EXPECT_EQ(capsLockHeld, c.capsHeld) << c.name;
            // The count is checked first because TakeEvents removes the queued events.
            ASSERT_EQ(QueuedEventCount(), static_cast<int>(c.events.size())) << c.name;
            std::vector<TakenEvent> taken = TakeEvents();
            ASSERT_EQ(taken.size(), c.events.size()) << c.name;
            for (size_t i = 0; i < taken.size(); ++i) {
                EXPECT_EQ(taken[i].kind, c.events[i]) << c.name;
                // Both events are posted with window, object and type all 0.
                EXPECT_EQ(taken[i].window, 0) << c.name;
                EXPECT_EQ(taken[i].object, 0) << c.name;
                EXPECT_EQ(taken[i].type, 0) << c.name;
            }
        }
    }
}

// Only LLKHF_UP decides up from down. WM_KEYUP with no flag counts as a press, and WM_KEYDOWN with
// the flag counts as a release. Injected and extended events count like any other.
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
            // These references pick the globals for this key, so one loop body checks either key.
            int& state = vk == VK_NUMLOCK ? numLockState : capsLockState;
            int& held = vk == VK_NUMLOCK ? numLockHeld : capsLockHeld;
            Feed(HC_ACTION, c.message, vk, c.flags);
            EXPECT_EQ(state, c.down ? 1 : 0) << c.message << " " << c.flags;
            EXPECT_EQ(held, c.down ? 1 : 0) << c.message << " " << c.flags;
            EXPECT_EQ(QueuedEventCount(), c.down ? 1 : 0);
            // A key-up clears the latch of a counted press.
            if (!c.down) {
                // Sets the latch as a counted press would. The key-up must then clear it without
                // toggling the state, which stays 0.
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
    // Passing lParam 0 shows that the hook does not read it for these codes; the result must equal
    // what passing the call on returns.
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

// The event is passed on unchanged, and the hook returns whatever passing it on returned.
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

// ---------------------------------------------------------------------------
// The hook in a real chain: the test's own front hook hands each key event of
// the test key to KeyboardHookProc, whose call of the next hook must reach
// the test's back hook with the same event and bring back its answer.

namespace {

// FrontHook reacts only to this key and swallows it, so the test's input does not reach other
// programs.
constexpr DWORD TestKey = VK_F24;
// Any distinct value; getting it back shows that the answer came from BackHook.
constexpr LRESULT BackAnswer = 7;

struct Forwarded {
    int nCode;
    DWORD vk;
    WPARAM message;
};
// These are globals because hook procedures receive no context pointer.
std::vector<Forwarded> reachedBack;   // what the back hook was called with
std::vector<LRESULT> answers;         // what KeyboardHookProc returned
std::vector<int> codesToForward;
std::vector<DWORD> keysToForward;
// Ensures only the first event of the test key (its key-down) triggers forwarding; the key-up then
// passes through untouched.
bool sawTestKey = false;
// Limits BackHook's recording to calls made from inside FrontHook's loop.
bool forwarding = false;

LRESULT CALLBACK BackHook(int nCode, WPARAM wParam, LPARAM lParam) {
    // Outside forwarding, every event passes on, so other input through this hook is unaffected.
    if (!forwarding) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    // lParam is null for codes other than HC_ACTION, so vk is recorded as 0 for those.
    reachedBack.push_back({nCode, lParam ? reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam)->vkCode : 0, wParam});
    return BackAnswer;
}

LRESULT CALLBACK FrontHook(int nCode, WPARAM wParam, LPARAM lParam) {
    auto* key = reinterpret_cast<KBDLLHOOKSTRUCT*>(lParam);
    // Short-circuit evaluation reads key->vkCode only when nCode is HC_ACTION.
    if (nCode != HC_ACTION || key->vkCode != TestKey || sawTestKey) return CallNextHookEx(nullptr, nCode, wParam, lParam);
    sawTestKey = true;
    forwarding = true;
    // Each forwarded call runs inside this hook's turn in the chain, as the
    // system would call KeyboardHookProc there.
    for (int code : codesToForward) {
        for (DWORD vk : keysToForward) {
            // A copy of the system's event with only the key replaced, so the other fields reach
            // BackHook as the system gave them.
            KBDLLHOOKSTRUCT forwarded = *key;
            forwarded.vkCode = vk;
            if (code == HC_ACTION)
                answers.push_back(KeyboardHookProc(code, wParam, reinterpret_cast<LPARAM>(&forwarded)));
            else
                answers.push_back(KeyboardHookProc(code, wParam, 0));  // lParam is not to be looked at
        }
    }
    forwarding = false;
    // A nonzero result from a low-level keyboard hook stops the event from going further down the
    // chain or to its target.
    return 1;  // the test key goes no further
}

// Installs back, then front hook (the later one is called first), presses
// the test key from another thread and serves the hooks until it came.
void ForwardThroughTheChain(std::vector<int> codes, std::vector<DWORD> keys) {
    reachedBack.clear();
    answers.clear();
    codesToForward = std::move(codes);
    keysToForward = std::move(keys);
    sawTestKey = false;
    // Passing thread id 0 installs both hooks for the whole desktop.
    HHOOK back = SetWindowsHookExW(WH_KEYBOARD_LL, BackHook, GetModuleHandleW(nullptr), 0);
    HHOOK front = SetWindowsHookExW(WH_KEYBOARD_LL, FrontHook, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    // Low-level hooks are called on the installing thread while it retrieves messages, so this
    // thread keeps pumping messages while another thread does the typing.
    HANDLE typist = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            INPUT inputs[2] = {};
            inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
            inputs[0].ki.wVk = inputs[1].ki.wVk = static_cast<WORD>(TestKey);
            inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, inputs, sizeof(INPUT));
            return 0;
        },
        nullptr, 0, nullptr);
    DWORD start = GetTickCount();
    MSG message;
    // Gives up after 5000 ticks. Unsigned subtraction keeps the comparison right even if the tick
    // count wraps around. The wait wakes on any input or after 50 ms.
    while (!sawTestKey && GetTickCount() - start < 5000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Waits for the typing thread before closing its handle.
    WaitForSingleObject(typist, 5000);
    CloseHandle(typist);
    UnhookWindowsHookEx(front);
    UnhookWindowsHookEx(back);
    // Checked only after both hooks are removed, so a missing key does not leave them installed.
    ASSERT_TRUE(sawTestKey) << "the test key did not reach the hooks";
}

}  // namespace

// Each forwarded call must reach BackHook with its own key and message and return BackAnswer. The
// Num Lock and Caps Lock presses are still counted, so each state goes from 0 to 1.
TEST_F(KeyboardHook, CallsTheNextHookWithTheSameEventAndGivesBackItsAnswer) {
    const std::vector<DWORD> keys = {VK_NUMLOCK, VK_CAPITAL, TestKey};
    ForwardThroughTheChain({HC_ACTION}, keys);
    ASSERT_EQ(reachedBack.size(), keys.size()) << "every key event goes on to the next hook";
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(reachedBack[i].nCode, HC_ACTION);
        EXPECT_EQ(reachedBack[i].vk, keys[i]);
        EXPECT_EQ(reachedBack[i].message, static_cast<WPARAM>(WM_KEYDOWN));
    }
    EXPECT_EQ(answers, std::vector<LRESULT>(keys.size(), BackAnswer)) << "the next hook's answer comes back";
    EXPECT_EQ(numLockState, 1) << "the forwarded presses still count";
    EXPECT_EQ(capsLockState, 1);
    // Clears the two events posted by the counted presses.
    TakeEvents();
}

// Every code other than HC_ACTION reaches BackHook unchanged, with a null lParam. Nothing is
// counted.
TEST_F(KeyboardHook, OtherHookCodesGoStraightOnToTheNextHook) {
    const std::vector<int> codes = {-1, 1, 2, 3};
    ForwardThroughTheChain(codes, {VK_NUMLOCK});
    ASSERT_EQ(reachedBack.size(), codes.size());
    for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(reachedBack[i].nCode, codes[i]);
    EXPECT_EQ(answers, std::vector<LRESULT>(codes.size(), BackAnswer));
    EXPECT_EQ(numLockState, 0);
    EXPECT_EQ(QueuedEventCount(), 0);
}

// The hook only posts events; showing the icons and beeping happen later, away from the hook.
TEST_F(KeyboardHook, DoesNoTrayCallAndNoBeepItself) {
    ProgramInPlace();
    Key(VK_CAPITAL, false);
    Key(VK_NUMLOCK, false);
    EXPECT_TRUE(shellCalls.empty());
    EXPECT_TRUE(BeepsPlayed().empty());
    EXPECT_EQ(QueuedEventCount(), 2);
}

// The copies are set to match the system first, so the poll finds no difference. It still requests
// the same short beep in each case, whatever beep and monitor settings are set.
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

// The poll copies the system's states, leaves the held latches alone and updates both icons
// directly. It posts no event, so no change beep plays, only the poll's own short beep.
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

// SetKeyboardState sets this thread's key-state table, and GetKeyState reads bit 0 of it as the
// toggle state. That makes the start-up read predictable. The table is restored after the loop.
TEST_F(KeyboardHook, StartReadsTheStatesShowsTheIconsAndInstallsTheHook) {
    ProgramInPlace();
    currentSettings.monitorNumLock = currentSettings.monitorCapsLock = 1;
    currentSettings.showStatusOnlyWhenOn = 0;
    currentSettings.beep = 1;
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    const BYTE numBefore = keys[VK_NUMLOCK], capsBefore = keys[VK_CAPITAL];
    // The thread's own key states, as the system would hold them; one key
    // on and the other off, so that a start that reads nothing or mixes the
    // keys up shows.
    struct Case {
        int num, caps;
    } cases[] = {{1, 0}, {0, 1}};
    TrayIconRecord num, caps;
    for (const Case& c : cases) {
        // Each case starts with no hook and no icons, so every case shows a fresh start.
        RemoveKeyboardHook();
        TrayRemoveIcon(NumLockTrayIcon);
        TrayRemoveIcon(CapsLockTrayIcon);
        ResetKeys();
        keys[VK_NUMLOCK] = static_cast<BYTE>(c.num);
        keys[VK_CAPITAL] = static_cast<BYTE>(c.caps);
        ASSERT_TRUE(SetKeyboardState(keys));
        ASSERT_EQ(GetKeyState(VK_NUMLOCK) & 1, c.num);
        StartKeyMonitoring();
        EXPECT_EQ(numLockState, c.num);
        EXPECT_EQ(capsLockState, c.caps);
        EXPECT_NE(hookHandle, nullptr);
        ASSERT_TRUE(TrayIconInfo(NumLockTrayIcon, num));
        ASSERT_TRUE(TrayIconInfo(CapsLockTrayIcon, caps));
        EXPECT_EQ(num.owner, WindowHandle(SettingsWindow));
        EXPECT_EQ(num.icon, c.num ? iconNumOn : iconNumOff);
        EXPECT_EQ(caps.icon, c.caps ? iconCapsOn : iconCapsOff);
        EXPECT_LT(num.identifier, caps.identifier) << "Num Lock is shown first";
        EXPECT_TRUE(BeepsPlayed().empty()) << "no change beep at start";
    }
    keys[VK_NUMLOCK] = numBefore;
    keys[VK_CAPITAL] = capsBefore;
    SetKeyboardState(keys);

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
    // hookDropped unhooks the handle beforehand, as the system would. The "missed otherwise" case
    // differs with the hook still in place, yet a new hook is still expected.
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
        // The icons are shown from the wrong copies, so the poll has to correct them.
        ShowNumLockIcon();
        ShowCapsLockIcon();

        PollKeyStates();

        bool differed = c.numDiffers || c.capsDiffers;
        ASSERT_NE(hookHandle, nullptr);
        if (differed) {
            EXPECT_NE(hookHandle, before) << "a new hook";
            // Fails in every differing case: dropped hooks were unhooked above, and the remaining
            // one must have been unhooked by the poll.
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

// With no hook in place, a poll that finds a difference installs a hook again.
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
    // The recorder refuses every call, so start-up records both icons but marks neither as added.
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
    // Discards the calls from the attempts above, so only this poll's calls are checked.
    TakeShellCalls();
    PollKeyStates();

    std::vector<ShellCall> calls = TakeShellCalls();
    ASSERT_EQ(calls.size(), 4u);
    const DWORD expected[] = {NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].message, expected[i]) << i;
        // The first two calls are for Num Lock and the last two for Caps Lock, matching the order
        // the icons are shown in.
        EXPECT_EQ(calls[i].identifier, i < 2 ? num : caps) << i;
    }
    EXPECT_EQ(calls[1].icon, numLockState ? iconNumOn : iconNumOff);
    EXPECT_EQ(calls[3].tip, LangString(capsLockState ? L"CapsLockOn" : L"CapsLockOff", L"ToolTips"));
    EXPECT_TRUE(Record(NumLockTrayIcon).added);
    EXPECT_TRUE(Record(CapsLockTrayIcon).added);
    // With both icons added and the states unchanged, this poll makes no shell call.
    PollKeyStates();
    EXPECT_TRUE(TakeShellCalls().empty()) << "nothing left to try";
}

TEST_F(KeyboardHook, RemoveUnhooksOnceAndIsHarmlessWithoutAHook) {
    // Removing with no hook installed must do nothing.
    RemoveKeyboardHook();  // nothing installed
    ProgramInPlace();
    StartKeyMonitoring();
    HHOOK installed = hookHandle;
    ASSERT_NE(installed, nullptr);
    RemoveKeyboardHook();
    // Unhooking the old handle again fails, which shows the remove released it.
    EXPECT_FALSE(UnhookWindowsHookEx(installed)) << "the hook was removed already";
}
