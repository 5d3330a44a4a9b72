// The command-line decision, the notice and usage texts, the balloon record
// and the carrier of the notice.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

#include "indicator/command_line.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "language/language_table.h"
#include "platform/message_box.h"
#include "platform/parameters.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"
#include "test_support.h"

namespace {

// Checks how the program acts on its command line. DecideCommandLine maps the argument count, the
// first argument and whether an instance runs to one of five outcomes, and a child process runs
// HandleCommandLine on real command lines so that the outcome is seen from outside. The notice and
// usage texts come from the language table; the balloon record is filled in and cut to the tray's
// limits; FindRunningInstance must tell the settings window from look-alikes; and
// ShowInstanceBalloon shows the notice from a hidden window. OutcomeName turns outcomes into names
// so that failures print readably.
const char* OutcomeName(CommandLineOutcome outcome) {
    switch (outcome) {
    case StartUpGoesOn: return "StartUpGoesOn";
    case SettingsAtStart: return "SettingsAtStart";
    case HandOverToInstance: return "HandOverToInstance";
    case InstanceNotice: return "InstanceNotice";
    case UsageMessage: return "UsageMessage";
    }
    return "?";
}

struct DecisionCase {
    int count;
    std::wstring first;
    bool instanceRuns;
    CommandLineOutcome outcome;
};

TEST(CommandLineDecision, FollowsTheTable) {
    // Settings open only with a count of 1 and a first argument equal to /settings, ignoring case
    // and with nothing trimmed. No arguments let start-up go on. Anything else gives the usage
    // message, which becomes the instance notice whenever an instance runs.
    const DecisionCase cases[] = {
        {0, L"", false, StartUpGoesOn},
        {0, L"", true, InstanceNotice},
        {1, L"/settings", false, SettingsAtStart},
        {1, L"/settings", true, HandOverToInstance},
        {1, L"/SETTINGS", false, SettingsAtStart},
        {1, L"/SeTtInGs", true, HandOverToInstance},
        {1, L"/settingsx", false, UsageMessage},
        {1, L"/settingsx", true, InstanceNotice},
        {1, L"/settings\t", false, UsageMessage},
        {1, L"/settings ", false, UsageMessage},
        {1, L"settings", false, UsageMessage},
        {1, L"-settings", true, InstanceNotice},
        {1, L"", false, UsageMessage},
        {1, L"", true, InstanceNotice},
        {2, L"/settings", false, UsageMessage},
        {2, L"/settings", true, InstanceNotice},
        {7, L"", false, UsageMessage},
    };
    for (const DecisionCase& c : cases) {
        EXPECT_STREQ(OutcomeName(DecideCommandLine(c.count, c.first, c.instanceRuns)), OutcomeName(c.outcome))
            << "count " << c.count << ", first \"" << std::string(c.first.begin(), c.first.end())
            << "\", instance " << c.instanceRuns;
    }
}

// The other half of the next test: HandleCommandLine in a process of its
// own, with message boxes and tray calls reported instead of made.
int ReportBox(const std::wstring&, const std::wstring&, unsigned) {
    // Answers as if OK were pressed.
    ChildReport(L"message box");
    return IDOK;
}

BOOL WINAPI ReportTrayAdd(DWORD message, PNOTIFYICONDATAW) {
    // Only adding an icon counts as the notice; other tray calls go unreported.
    if (message == NIM_ADD) ChildReport(L"notice");
    return FALSE;  // the notice then ends at once
}

TEST(CommandLineInAChild, ReportsWhatHandleCommandLineDid) {
    // Runs only in the child process that the next test starts; in a normal run it is skipped.
    if (!RunningAsAChild()) GTEST_SKIP() << "runs when the next test starts this program again";
    moduleInstance = GetModuleHandleW(nullptr);
    LoadBuiltInTexts();
    SetMessageBoxHook(ReportBox);
    SetTrayShellFunction(ReportTrayAdd);
    ResetParameters();
    HandleCommandLine();
    // Reached only if HandleCommandLine returns; the reports for the usage message, the notice and
    // the handover have no such line, so those paths do not come back here.
    ChildReport(openSettingsAtStart ? L"returned, settings at start" : L"returned");
}

// What a child's report and the window of the stand-in instance tell.
CommandLineOutcome OutcomeOf(const std::vector<std::wstring>& report, bool instanceWindowShown) {
    // Each report must match exactly; any other mix, such as a box plus a return, maps to −1,
    // which OutcomeName prints as "?".
    if (report == std::vector<std::wstring>{L"returned"}) return StartUpGoesOn;
    if (report == std::vector<std::wstring>{L"returned, settings at start"}) return SettingsAtStart;
    if (report == std::vector<std::wstring>{L"message box"}) return UsageMessage;
    if (report == std::vector<std::wstring>{L"notice"} && !instanceWindowShown) return InstanceNotice;
    // A handover reports nothing from the child; it shows as the instance's hidden window becoming
    // visible.
    if (report.empty() && instanceWindowShown) return HandOverToInstance;
    return static_cast<CommandLineOutcome>(-1);
}

struct LineCase {
    std::wstring arguments;
    CommandLineOutcome alone;
    CommandLineOutcome withInstance;
};

TEST(CommandLineDecision, CommandLinesGiveTheirOutcome) {
    // As the expected outcomes show, quotes are removed, so "/SETTINGS" and /set"tings" both
    // become /settings, while "/settings"x becomes /settingsx and "" becomes one empty argument.
    // Spaces alone give no arguments, and a trailing tab stays part of the argument.
    const LineCase cases[] = {
        {L"", StartUpGoesOn, InstanceNotice},
        {L"   ", StartUpGoesOn, InstanceNotice},
        {L" /settings", SettingsAtStart, HandOverToInstance},
        {L" /Settings  ", SettingsAtStart, HandOverToInstance},
        {L" \"/SETTINGS\"", SettingsAtStart, HandOverToInstance},
        {L" /set\"tings\"", SettingsAtStart, HandOverToInstance},
        {L" /settings\t", UsageMessage, InstanceNotice},
        {L" /settings2", UsageMessage, InstanceNotice},
        {L" settings", UsageMessage, InstanceNotice},
        {L" -settings", UsageMessage, InstanceNotice},
        {L" /help", UsageMessage, InstanceNotice},
        {L" \"\"", UsageMessage, InstanceNotice},
        {L" /settings /settings", UsageMessage, InstanceNotice},
        {L" \"/settings\"x", UsageMessage, InstanceNotice},
    };
    // A window that already bore the title would look like a running instance in every case.
    ASSERT_EQ(FindWindowW(nullptr, ProgramTitle), nullptr) << "another window carries the program's title";
    for (const LineCase& c : cases) {
        for (bool instance : {false, true}) {
            // The running instance: a hidden window with the program's title.
            if (instance) {
                // The window is hidden, so a handover shows itself by making it visible.
                ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden));
            }
            std::vector<std::wstring> report =
                RunTestInAChild("CommandLineInAChild.ReportsWhatHandleCommandLineDid", c.arguments);
            // Read before closing; without an instance nothing can have been shown.
            bool shown = instance && WindowVisible(SettingsWindow);
            CloseWindow(SettingsWindow);
            std::string shownLine(c.arguments.begin(), c.arguments.end());
            EXPECT_STREQ(OutcomeName(OutcomeOf(report, shown)), OutcomeName(instance ? c.withInstance : c.alone))
                << "arguments \"" << shownLine << "\", instance " << instance << ", report "
                << testing::PrintToString(report);
        }
    }
}

// The texts come from the loaded language, whichever it is.
class CommandLineTexts : public testing::Test {
protected:
    void TearDown() override { ClearLanguageTable(); }
};

TEST_F(CommandLineTexts, BuiltInEnglish) {
    LoadBuiltInTexts();
    // The notice is given alone or, when asked, with the right-click hint joined by CR LF; the
    // usage line follows the owner line after an empty line.
    EXPECT_EQ(InstanceNoticeText(false), L"An instance of the program is already running.");
    EXPECT_EQ(InstanceNoticeText(true),
              L"An instance of the program is already running.\r\n(Right click at the program icon for settings)");
    EXPECT_EQ(UsageText(), std::wstring(OwnerLine) + L"\n\nUsage: Vantrel [/settings]");
}

TEST_F(CommandLineTexts, LoadedLanguage) {
    ClearLanguageTable();
    // Only the General group is filled, which is where the three texts are looked up.
    AddLanguageGroup(L"General");
    StoreLangString(L"AlreadyRunning", L"L\u00e4uft schon.");
    StoreLangString(L"RightClick", L"(Rechtsklick)");
    StoreLangString(L"Usage", L"Aufruf");
    EXPECT_EQ(InstanceNoticeText(false), L"L\u00e4uft schon.");
    EXPECT_EQ(InstanceNoticeText(true), L"L\u00e4uft schon.\r\n(Rechtsklick)");
    EXPECT_EQ(UsageText(), std::wstring(OwnerLine) + L"\n\nAufruf: Vantrel [/settings]");
}

TEST_F(CommandLineTexts, MissingTextsShowTheFallback) {
    ClearLanguageTable();
    // Each missing text is replaced by StringNotFound, including the word in front of the usage
    // syntax.
    EXPECT_EQ(InstanceNoticeText(true), std::wstring(StringNotFound) + L"\r\n" + StringNotFound);
    EXPECT_EQ(UsageText(), std::wstring(OwnerLine) + L"\n\n" + StringNotFound + L": Vantrel [/settings]");
}

// The record with the named fields cleared must be all zero.
bool RestIsZero(NOTIFYICONDATAW record) {
    // The record is a copy, so clearing the checked fields leaves the caller's record untouched;
    // any other byte left nonzero, padding included, makes the comparison fail.
    record.cbSize = 0;
    record.hWnd = nullptr;
    record.uID = 0;
    record.uFlags = 0;
    std::memset(record.szInfo, 0, sizeof(record.szInfo));
    std::memset(record.szInfoTitle, 0, sizeof(record.szInfoTitle));
    record.uVersion = 0;
    record.dwInfoFlags = 0;
    NOTIFYICONDATAW zero = {};
    return std::memcmp(&record, &zero, sizeof(record)) == 0;
}

TEST(BalloonRecord, HoldsTheNoticeForIdentifierOne) {
    // The handle value is only compared, never used as a window.
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    // The last argument is the beep flag, as the next test shows.
    NOTIFYICONDATAW record = BalloonRecord(window, L"Title", L"Text of the notice", 1);
    EXPECT_EQ(record.cbSize, 976u);
    EXPECT_EQ(record.hWnd, window);
    EXPECT_EQ(record.uID, 1u);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_INFO));
    EXPECT_STREQ(record.szInfo, L"Text of the notice");
    EXPECT_STREQ(record.szInfoTitle, L"Title");
    EXPECT_EQ(record.uVersion, 4u);
    EXPECT_EQ(record.dwInfoFlags, static_cast<DWORD>(NIIF_INFO));
    EXPECT_TRUE(RestIsZero(record));
}

TEST(BalloonRecord, SoundFollowsTheBeepFlag) {
    const struct {
        int beep;
        DWORD flags;
    } cases[] = {{1, 0x01}, {0, 0x11}, {2, 0x01}, {-1, 0x01}};
    // Only 0 adds a bit beyond NIIF_INFO; 1, 2 and −1 all count as beeping.
    for (const auto& c : cases)
        EXPECT_EQ(BalloonRecord(nullptr, L"", L"x", c.beep).dwInfoFlags, c.flags) << "beep " << c.beep;
}

TEST(BalloonRecord, CutsTextAt255AndTitleAt63) {
    const struct {
        size_t textLength, titleLength, keptText, keptTitle;
    } cases[] = {{0, 0, 0, 0}, {255, 63, 255, 63}, {256, 64, 255, 63}, {1000, 300, 255, 63}};
    // szInfo holds 256 characters and szInfoTitle 64, so 255 and 63 remain after the terminating
    // null; shorter texts are kept whole.
    for (const auto& c : cases) {
        std::wstring text(c.textLength, L'T');
        std::wstring title(c.titleLength, L'H');
        NOTIFYICONDATAW record = BalloonRecord(nullptr, title, text, 1);
        EXPECT_EQ(std::wstring(record.szInfo), text.substr(0, c.keptText)) << "text of " << c.textLength;
        EXPECT_EQ(std::wstring(record.szInfoTitle), title.substr(0, c.keptTitle)) << "title of " << c.titleLength;
        EXPECT_TRUE(RestIsZero(record));
    }
}

// A running instance is its settings window: the program's window class
// with the program's title. The instance's message boxes bear that title too,
// and so may any other program's window; neither is an instance.
TEST(RunningInstance, IsTheProgramsOwnWindowWithTheTitle) {
    // A program window with another title, which must not count as an instance either.
    ASSERT_TRUE(OpenWindow(AboutWindow, L"About ...", 40, 40, WindowHidden));
    // The impostors come last, so that they stand above the settings window.
    HWND box = CreateWindowExW(0, L"#32770", ProgramTitle, WS_POPUP | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    // A dialog-class window and a plain static both carry the program's title; a search by title
    // alone would take them.
    HWND other = CreateWindowExW(0, L"Static", ProgramTitle, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(FindRunningInstance(), nullptr) << "a message box or another program's window";

    ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 40, 40, WindowHidden));
    // Both are raised above the settings window, so a search from the top of the Z order meets
    // them first.
    SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(FindRunningInstance(), WindowHandle(SettingsWindow)) << "hidden, below the others";

    DestroyWindow(box);
    DestroyWindow(other);
    CloseWindow(SettingsWindow);
    CloseWindow(AboutWindow);
    // With the settings window closed, nothing is found.
    EXPECT_EQ(FindRunningInstance(), nullptr);
}

class InstanceBalloon : public testing::Test {
protected:
    void SetUp() override {
        // Clears the shell calls of earlier tests and has the recorder accept calls.
        TakeShellCalls();
        shellAccepts = true;
        SetTrayShellFunction(RecordShell);
    }
    void TearDown() override {
        // The balloon is left behind with its window and tray icon, so they are removed here.
        TrayRemoveIcon(BalloonTrayIcon);
        SetTrayShellFunction(nullptr);
        CloseWindow(BalloonWindow);
    }
};

TEST_F(InstanceBalloon, CarrierIsTheDarkNumLockOffIconOnAHiddenUntitledWindow) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    DWORD start = GetTickCount();
    // Blocks for about three seconds, at least 2900 ms, and returns with its window and tray icon
    // still in place.
    ShowInstanceBalloon(module, L"", L"An instance runs.", 0);
    DWORD elapsed = GetTickCount() - start;

    EXPECT_GE(elapsed, 2900u);
    ASSERT_TRUE(WindowExists(BalloonWindow));
    HWND window = WindowHandle(BalloonWindow);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowTextLengthW(window), 0);
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(shellCalls[0].window, window);
    // The icon is the module's Dark_Num_off resource.
    EXPECT_EQ(shellCalls[0].icon, LoadIconW(module, L"Dark_Num_off"));
    EXPECT_TRUE(TrayHasIcon(BalloonTrayIcon));
}

TEST_F(InstanceBalloon, MissingIconEndsAtOnceWithoutTrayIcon) {
    // A module without the program's icon resources.
    HINSTANCE module = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(module, nullptr);
    DWORD start = GetTickCount();
    ShowInstanceBalloon(module, L"", L"An instance runs.", 1);
    // Without the icon the call returns within a second and never calls the shell.
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_TRUE(shellCalls.empty());
    EXPECT_FALSE(TrayHasIcon(BalloonTrayIcon));
}

}  // namespace
