#include "platform/worker_thread.h"

#include <windows.h>

namespace {

struct Work {
    void (*run)(void*);
    void* data;
};

DWORD WINAPI WorkerThread(void* parameter) {
    auto* work = static_cast<Work*>(parameter);
    work->run(work->data);
    return 0;
}

// Windows calls a low-level keyboard hook through the installing thread's
// message processing and silently removes a hook that does not answer in
// time; every keystroke on the desktop waits for it meanwhile.
void WaitServingSentMessages(HANDLE thread) {
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_SENDMESSAGE, 0);
        if (woken == WAIT_OBJECT_0) return;
        if (woken == WAIT_OBJECT_0 + 1) {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            continue;
        }
        WaitForSingleObject(thread, INFINITE);
        return;
    }
}

}  // namespace

void RunOnWorkerThread(void (*work)(void* data), void* data) {
    Work job = {work, data};
    HANDLE thread = CreateThread(nullptr, 0, WorkerThread, &job, 0, nullptr);
    if (!thread) {
        work(data);
        return;
    }
    WaitServingSentMessages(thread);
    CloseHandle(thread);
}
