// The system's answer whether there is an Internet connection.
#pragma once

// InternetGetConnectedState(NULL, 0), asked on a worker thread: its first
// call loads wininet and the libraries under it. False also when wininet or
// that entry point cannot be loaded.
bool InternetConnected();

// Test seam: answers 1 or 0 in place of InternetGetConnectedState, on the
// thread that would call it; nullptr restores the real call.
void SetConnectivityTestHook(int (*hook)());
