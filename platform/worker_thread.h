// Work that may take long, run off the calling thread while that thread
// keeps serving the messages that other threads send it.
#pragma once

// Runs work(data) on a new thread and returns when it has ended. Meanwhile
// the calling thread takes sent messages only (the low-level keyboard hook
// arrives as one) and leaves posted and input messages queued, as they stay
// under a message box. Without a thread to be had, the work runs here.
void RunOnWorkerThread(void (*work)(void* data), void* data);
