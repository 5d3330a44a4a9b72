// Beeps played one after another on a worker thread, so that the program's
// thread (which also serves the keyboard hook) never waits in Beep.
#pragma once
#include <windows.h>

void BeeperStart();
void BeeperEnd();
void PlayBeep(DWORD frequency, DWORD duration);
