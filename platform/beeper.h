// Beeps played one after another on a worker thread, so that the program's
// thread (which also serves the keyboard hook) never waits in Beep.
//
// Beep does not return before its tone ends, and Windows silently removes a
// low-level keyboard hook whose thread does not answer within
// LowLevelHooksTimeout. PlayBeep therefore only queues the request; the
// worker plays the queue in order, with exactly the frequency and duration
// asked.
#pragma once
#include <windows.h>

// Starts the worker thread (once; a second call changes nothing).
void BeeperStart();
// Lets the worker finish what is queued, waiting at most BeeperEndWait ms,
// then stops it. Beeps still queued after that bound are dropped.
void BeeperEnd();
inline constexpr DWORD BeeperEndWait = 1000;

// Queues one beep and returns at once. Without a running worker (before
// BeeperStart or after BeeperEnd) the beep is played right here.
void PlayBeep(DWORD frequency, DWORD duration);

// Test seam: the function that actually sounds a beep, called on the worker
// thread; nullptr restores Windows' Beep.
using BeepFunction = BOOL(WINAPI*)(DWORD frequency, DWORD duration);
void SetBeepFunction(BeepFunction function);
// Waits until every queued beep has been played; false when that did not
// happen within `milliseconds`.
bool BeeperWaitIdle(DWORD milliseconds);
