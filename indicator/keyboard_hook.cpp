// Placeholder until this module lands.
#include "indicator/keyboard_hook.h"
int numLockState = 0;
int capsLockState = 0;
int numLockHeld = 0;
int capsLockHeld = 0;
HHOOK hookHandle = nullptr;
LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, nCode, wParam, lParam); }
void StartKeyMonitoring() {}
void PollKeyStates() {}
void RemoveKeyboardHook() {}
