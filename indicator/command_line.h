// The command line and the single-instance rule.
#pragma once
#include <windows.h>
#include <string>

extern int openSettingsAtStart;
extern HWND runningInstanceWindow;

// Returns only when the start-up goes on.
void HandleCommandLine();
void ShowInstanceBalloon(HINSTANCE instance, const std::wstring& title, const std::wstring& text, int beep);
void ShowTrayBalloon(HWND window, const std::wstring& title, const std::wstring& text, int beep);
