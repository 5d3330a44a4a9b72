#include "indicator/keyboard_hook.h"

#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/tray_indicator.h"
#include "platform/beeper.h"
#include "platform/events.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"

int numLockState = 0;
int capsLockState = 0;
int numLockHeld = 0;
int capsLockHeld = 0;
HHOOK hookHandle = nullptr;

// Windows calls this for every key event of the desktop and drops a hook
// that is slow to answer, so it only flips the copy and posts; the icon and
// the beep follow in the bound callbacks.
static void CountKey(bool up, int& state, int& held, int changedEvent) {
    if (up) {
        held = 0;
    } else if (held == 0) {
        state ^= 1;
        held = 1;
        PostEvent(changedEvent, 0, 0);
    }
}

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode == HC_ACTION) {
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        // LLKHF_UP alone tells up from down: presses made with Alt held
        // arrive as WM_SYSKEYDOWN and count too.
        bool up = (key->flags & LLKHF_UP) != 0;
        if (key->vkCode == VK_NUMLOCK)
            CountKey(up, numLockState, numLockHeld, NumLockChangedEvent);
        else if (key->vkCode == VK_CAPITAL)
            CountKey(up, capsLockState, capsLockHeld, CapsLockChangedEvent);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

static void InstallKeyboardHook() {
    hookHandle = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, moduleInstance, 0);
}

void StartKeyMonitoring() {
    numLockState = GetKeyState(VK_NUMLOCK) & 1;
    capsLockState = GetKeyState(VK_CAPITAL) & 1;
    ShowNumLockIcon();
    ShowCapsLockIcon();
    InstallKeyboardHook();
    BindEvent(NumLockChangedEvent, RefreshNumLockIcon);
    BindEvent(CapsLockChangedEvent, RefreshCapsLockIcon);
    AddTimer(SettingsWindow, KeyPollTimer, KeyPollInterval);
}

void PollKeyStates() {
    PlayBeep(20, 1);
    bool differed = false;
    int numLock = GetKeyState(VK_NUMLOCK) & 1;
    if (numLock != numLockState) {
        numLockState = numLock;
        ShowNumLockIcon();
        differed = true;
    }
    int capsLock = GetKeyState(VK_CAPITAL) & 1;
    if (capsLock != capsLockState) {
        capsLockState = capsLock;
        ShowCapsLockIcon();
        differed = true;
    }
    TrayRetryIcons();
    // Windows removes a low-level hook without a word once it answered too
    // slowly; a state the hook did not report is the only sign of that.
    if (differed) {
        RemoveKeyboardHook();
        InstallKeyboardHook();
    }
}

void RemoveKeyboardHook() {
    if (hookHandle) UnhookWindowsHookEx(hookHandle);
    hookHandle = nullptr;
}
