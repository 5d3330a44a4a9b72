// Start and end of the platform services, the screen's DPI and the
// program's own path.
#pragma once
#include <windows.h>
#include <string>

// Starts every platform service once, in the order the program relies on.
void PlatformStart(HINSTANCE module);
// Closes every window, removes every tray icon, frees images and fonts and
// ends COM/OLE. Safe to call once at the end.
void PlatformEnd();
HINSTANCE PlatformModule();

// The screen's DPI, read once at start; 96-DPI units to pixels and back.
int DpiX();
int DpiY();
int ScaleX(int units);
int ScaleY(int units);

// Full path of the executable (GetModuleFileNameW, at most 260 characters)
// and its folder with the final backslash.
std::wstring ProgramPath();
std::wstring ProgramFolder();
