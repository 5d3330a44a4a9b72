/*
 * Asks the system whether an Internet connection exists, on a worker thread, writing the answer
 * into the caller's local bool. That bool stays false when wininet does not load, even with the
 * test hook set.
 */
#include "platform/connectivity.h"

#include <windows.h>
#include <wininet.h>

#include "platform/system_libraries.h"
#include "platform/worker_thread.h"

static int (*connectivityTestHook)() = nullptr;

void SetConnectivityTestHook(int (*hook)()) { connectivityTestHook = hook; }

static void AskConnected(void* answer) {
    bool& connected = *static_cast<bool*>(answer);
    if (!LoadSystemLibrary("wininet.dll")) return;
    if (connectivityTestHook) {
        connected = connectivityTestHook() != 0;
        return;
    }
    connected = InternetGetConnectedState(nullptr, 0) != FALSE;
}

bool InternetConnected() {
    bool connected = false;
    RunOnWorkerThread(AskConnected, &connected);
    return connected;
}
