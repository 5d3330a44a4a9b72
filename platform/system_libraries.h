// The system libraries that the program binds on their first call only (the
// networking and TLS ones, which the version check alone needs).
#pragma once

// Loads `name` (e.g. "ws2_32.dll") from the system folder and finds every
// entry point that the program imports from it, so that no first call loads
// it from another folder or fails in the delay-load helper, which would
// raise an exception that nothing handles. False when the library or one of
// those entry points cannot be had. What loaded stays loaded.
bool LoadSystemLibrary(const char* name);

// Test seam: load `replacement` (a file name) in place of `name`; nullptr
// restores the real one.
void SetSystemLibraryReplacement(const char* name, const wchar_t* replacement);
