// The command line and the single-instance rule: a second start hands the
// "/settings" switch to the running instance or tells the user that one
// runs, and ends; a first start goes on or shows how to call the program.
#include "indicator/command_line.h"

#include <algorithm>

#include "indicator/main.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/message_box.h"
#include "platform/parameters.h"
#include "platform/text.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"

int openSettingsAtStart = 0;
HWND runningInstanceWindow = nullptr;

// The balloon record is always the full x64 size; the shell reads the
// version-4 fields only from a record of that size.
static_assert(sizeof(NOTIFYICONDATAW) == 976, "NOTIFYICONDATAW of the full x64 size");

CommandLineOutcome DecideCommandLine(int count, const std::wstring& firstParameter, bool instanceRuns) {
    bool settingsSwitch = count == 1 && LowerCase(firstParameter) == L"/settings";
    if (settingsSwitch) return instanceRuns ? HandOverToInstance : SettingsAtStart;
    if (instanceRuns) return InstanceNotice;
    return count > 0 ? UsageMessage : StartUpGoesOn;
}

std::wstring InstanceNoticeText(bool withRightClickHint) {
    std::wstring text = LangString(L"AlreadyRunning", L"General");
    if (withRightClickHint) text += L"\r\n" + LangString(L"RightClick", L"General");
    return text;
}

std::wstring UsageText() {
    return std::wstring(OwnerLine) + L"\n\n" + LangString(L"Usage", L"General") + L": Vantrel [/settings]";
}

// How long a second start waits for the running instance to take the
// hand-over message before it gives up on that instance.
constexpr UINT HandOverTimeout = 2000;

// Brings the running instance's settings window to the front. Nothing else
// passes between the instances: the window shows what its controls hold.
// Returns whether the window shows afterwards; an instance that does not
// answer counts as one whose window stays hidden.
static bool HandOver(HWND window) {
    // UIS_CLEAR of UISF_HIDEFOCUS | UISF_HIDEACCEL: a window raised without
    // a keyboard action would otherwise hide its focus rectangle. A hung
    // instance would hold a plain send, and ShowWindow after it, for ever;
    // SMTO_ABORTIFHUNG gives up at once on one that Windows knows as hung.
    // Without SMTO_BLOCK this thread answers what is sent to it meanwhile.
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_UPDATEUISTATE, 0x30002, 0, SMTO_ABORTIFHUNG, HandOverTimeout, &answer))
        return false;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return IsWindowVisible(window) != 0;
}

HWND FindRunningInstance() {
    // The running instance keeps its settings window, shown or hidden, for
    // its whole life. Its message boxes bear the same title, and so may any
    // other program's window: the class tells the settings window apart.
    return FindWindowW(WindowClass, ProgramTitle);
}

void HandleCommandLine() {
    runningInstanceWindow = FindRunningInstance();
    int count = CountParameters();
    std::wstring first = count == 1 ? NextParameter() : std::wstring();
    switch (DecideCommandLine(count, first, runningInstanceWindow != nullptr)) {
    case StartUpGoesOn:
        return;
    case SettingsAtStart:
        openSettingsAtStart = 1;
        return;
    case HandOverToInstance:
        if (!HandOver(runningInstanceWindow))
            ShowInstanceBalloon(moduleInstance, L"", InstanceNoticeText(true), currentSettings.beep);
        ProgramEnd();
    case InstanceNotice:
        ShowInstanceBalloon(moduleInstance, L"", InstanceNoticeText(false), currentSettings.beep);
        ProgramEnd();
    case UsageMessage:
        ShowMessageBox(ProgramTitle, UsageText(), MB_ICONINFORMATION);
        ProgramEnd();
    }
}

void ShowInstanceBalloon(HINSTANCE instance, const std::wstring& title, const std::wstring& text, int beep) {
    // The empty title keeps the carrier window out of the next start's
    // title search.
    if (!OpenWindow(BalloonWindow, L"", 40, 40, WindowHidden)) return;
    // The dark Num Lock off-icon whatever the theme: no theme icons are
    // loaded this early.
    HICON icon = LoadIconW(instance, L"Dark_Num_off");
    if (!icon) return;
    if (!TrayAddIcon(BalloonTrayIcon, WindowHandle(BalloonWindow), icon)) return;
    ShowTrayBalloon(WindowHandle(BalloonWindow), title, text, beep);
    // The notice goes with its icon, which the end removes: stay long
    // enough for it to be read.
    Sleep(3000);
}

NOTIFYICONDATAW BalloonRecord(HWND window, const std::wstring& title, const std::wstring& text, int beep) {
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof(record);
    record.hWnd = window;
    // The first icon that the tray service adds in a process gets
    // identifier 1, and the carrier is the only icon of such a process.
    record.uID = 1;
    record.uFlags = NIF_INFO;
    size_t textLength = std::min<size_t>(text.size(), std::size(record.szInfo) - 1);
    text.copy(record.szInfo, textLength);
    record.szInfo[textLength] = L'\0';
    record.uVersion = NOTIFYICON_VERSION_4;
    size_t titleLength = std::min<size_t>(title.size(), std::size(record.szInfoTitle) - 1);
    title.copy(record.szInfoTitle, titleLength);
    record.szInfoTitle[titleLength] = L'\0';
    record.dwInfoFlags = beep ? NIIF_INFO : NIIF_INFO | NIIF_NOSOUND;
    return record;
}

void ShowTrayBalloon(HWND window, const std::wstring& title, const std::wstring& text, int beep) {
    NOTIFYICONDATAW record = BalloonRecord(window, title, text, beep);
    Shell_NotifyIconW(NIM_SETVERSION, &record);
    Shell_NotifyIconW(NIM_MODIFY, &record);
}
