/*
 * Queues beeps for one worker thread that sounds them in order, outside the lock. One critical
 * section, set up on first use by whichever entry point comes first, guards the queue, the playing
 * and stopping flags, the worker handle and the beep function. Two condition variables wake the
 * worker for new work and wake waiters when the queue runs empty.
 */
#include "platform/beeper.h"

#include <deque>
#include <utility>

namespace {

struct BeepRequest {
    DWORD frequency, duration;
};

// The lock and the two conditions live for the whole process: a worker that
// BeeperEnd gave up waiting for may still be using them.
CRITICAL_SECTION lock;
CONDITION_VARIABLE work = CONDITION_VARIABLE_INIT;  // a request or the stop
CONDITION_VARIABLE idle = CONDITION_VARIABLE_INIT;  // the queue ran empty
INIT_ONCE lockReady = INIT_ONCE_STATIC_INIT;

std::deque<BeepRequest> queue;
// True while the worker sounds a beep with the lock released, so BeeperWaitIdle also waits for the
// beep in progress, not just for an empty queue.
bool playing = false;
bool stopping = false;
HANDLE worker = nullptr;
// A worker that BeeperEnd stopped waiting for; it ends after its beep.
HANDLE lingering = nullptr;
BeepFunction beepFunction = nullptr;

BOOL CALLBACK InitLock(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&lock);
    return TRUE;
}

void EnsureLock() { InitOnceExecuteOnce(&lockReady, InitLock, nullptr, nullptr); }

BOOL Sound(BeepFunction function, DWORD frequency, DWORD duration) {
    return function ? function(frequency, duration) : Beep(frequency, duration);
}

DWORD WINAPI BeeperThread(LPVOID) {
    EnterCriticalSection(&lock);
    for (;;) {
        while (queue.empty() && !stopping) SleepConditionVariableCS(&work, &lock, INFINITE);
        // The queue is empty here only when stopping, so beeps queued before BeeperEnd are still
        // played.
        if (queue.empty()) break;
        BeepRequest request = queue.front();
        queue.pop_front();
        playing = true;
        BeepFunction function = beepFunction;
        // The tone is sounded without the lock, so PlayBeep and BeeperEnd do not block for its
        // length.
        LeaveCriticalSection(&lock);
        Sound(function, request.frequency, request.duration);
        EnterCriticalSection(&lock);
        playing = false;
        if (queue.empty()) WakeAllConditionVariable(&idle);
    }
    WakeAllConditionVariable(&idle);
    LeaveCriticalSection(&lock);
    return 0;
}

}  // namespace

void BeeperStart() {
    EnsureLock();
    // A worker that BeeperEnd gave up on is joined first, so two workers never share the queue.
    if (HANDLE old = std::exchange(lingering, nullptr)) {
        WaitForSingleObject(old, INFINITE);
        CloseHandle(old);
    }
    EnterCriticalSection(&lock);
    if (!worker) {
        stopping = false;
        // If CreateThread fails, worker stays null and PlayBeep keeps sounding beeps on the
        // caller's thread.
        worker = CreateThread(nullptr, 0, BeeperThread, nullptr, 0, nullptr);
    }
    LeaveCriticalSection(&lock);
}

void BeeperEnd() {
    EnsureLock();
    EnterCriticalSection(&lock);
    HANDLE thread = std::exchange(worker, nullptr);
    stopping = true;
    WakeAllConditionVariable(&work);
    LeaveCriticalSection(&lock);
    if (!thread) return;
    // Example: three queued 300 ms beeps end within the 1000 ms bound. Four take about 1200 ms, so
    // the wait times out, the rest of the queue is dropped and the thread is kept in lingering.
    if (WaitForSingleObject(thread, BeeperEndWait) != WAIT_OBJECT_0) {
        // The worker ends after the beep it is in; the rest is dropped.
        EnterCriticalSection(&lock);
        queue.clear();
        LeaveCriticalSection(&lock);
        lingering = thread;
        return;
    }
    CloseHandle(thread);
}

void PlayBeep(DWORD frequency, DWORD duration) {
    EnsureLock();
    EnterCriticalSection(&lock);
    if (worker && !stopping) {
        queue.push_back({frequency, duration});
        WakeConditionVariable(&work);
        LeaveCriticalSection(&lock);
        return;
    }
    BeepFunction function = beepFunction;
    LeaveCriticalSection(&lock);
    Sound(function, frequency, duration);
}

void SetBeepFunction(BeepFunction function) {
    EnsureLock();
    EnterCriticalSection(&lock);
    beepFunction = function;
    LeaveCriticalSection(&lock);
}

bool BeeperWaitIdle(DWORD milliseconds) {
    EnsureLock();
    ULONGLONG deadline = GetTickCount64() + milliseconds;
    EnterCriticalSection(&lock);
    bool done = true;
    while (!queue.empty() || playing) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            done = false;
            break;
        }
        // The loop rechecks after every wake and sleeps only the time left to the deadline, for
        // example 200 ms after 300 ms of a 500 ms wait.
        SleepConditionVariableCS(&idle, &lock, static_cast<DWORD>(deadline - now));
    }
    LeaveCriticalSection(&lock);
    return done;
}
