// The low-level keyboard hook and the program's copy of the key states.
#pragma once
#include <windows.h>

extern int numLockState;
extern int capsLockState;
extern int numLockHeld;
extern int capsLockHeld;
extern HHOOK hookHandle;

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
void StartKeyMonitoring();
void PollKeyStates();
void RemoveKeyboardHook();
