// The command line and the single-instance rule.
#pragma once
#include <windows.h>
#include <shellapi.h>
#include <string>

extern int openSettingsAtStart;
extern HWND runningInstanceWindow;

// What a start does with its command line.
enum CommandLineOutcome {
    StartUpGoesOn,         // no parameter, no instance
    SettingsAtStart,       // the single switch, no instance
    HandOverToInstance,    // the single switch while an instance runs
    InstanceNotice,        // anything else while an instance runs
    UsageMessage,          // any parameter but the single switch, no instance
};

// `firstParameter` counts only when `count` is 1.
CommandLineOutcome DecideCommandLine(int count, const std::wstring& firstParameter, bool instanceRuns);

// The settings window of a running instance, or null when none runs.
HWND FindRunningInstance();
// Returns only when the start-up goes on.
void HandleCommandLine();
void ShowInstanceBalloon(HINSTANCE instance, const std::wstring& title, const std::wstring& text, int beep);
void ShowTrayBalloon(HWND window, const std::wstring& title, const std::wstring& text, int beep);

// The record that ShowTrayBalloon hands to the shell.
NOTIFYICONDATAW BalloonRecord(HWND window, const std::wstring& title, const std::wstring& text, int beep);
// The notice that an instance runs, with the right-click hint after a
// hand-over that left the window hidden.
std::wstring InstanceNoticeText(bool withRightClickHint);
std::wstring UsageText();
