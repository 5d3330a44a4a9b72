// The tray-icon service: records, shell identifiers, tooltips, mouse events,
// the re-adding after "TaskbarCreated" and the adds the shell refused.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "indicator/program.h"
#include "platform/events.h"
#include "platform/tray_icons.h"
#include "platform/windows.h"
#include "test_support.h"

namespace {

// Each test gets two hidden windows to own icons. Every shell call goes to the recorder from
// test_support, so shellCalls holds only the calls a test made after SetUp.
class TrayIcons : public testing::Test {
protected:
    // Two stock system icons, loaded with a null instance, give distinct handles, so an image
    // change shows in both the recorded calls and the records.
    HICON iconA = LoadIconW(nullptr, IDI_APPLICATION);
    HICON iconB = LoadIconW(nullptr, IDI_WARNING);

    void SetUp() override {
        // Icons need an owner window before any add. The balloon window is a second owner for the
        // tests that check which window's icons a call touches.
        ASSERT_TRUE(OpenWindow(SettingsWindow, L"tray test", 100, 100, WindowHidden));
        ASSERT_TRUE(OpenWindow(BalloonWindow, L"", 40, 40, WindowHidden));
        // RecordShell takes the place of Shell_NotifyIconW, so nothing reaches the real taskbar.
        // shellAccepts sets the recorder's answer, and the tests rely on a non-empty shellAnswers
        // supplying answers one call at a time.
        SetTrayShellFunction(RecordShell);
        shellAccepts = true;
        shellAnswers.clear();
        // Clears calls left by earlier tests and events queued while the windows opened, so each
        // test starts from empty lists.
        TakeShellCalls();
        DrainEvents();
    }
    void TearDown() override {
        shellAnswers.clear();
        // Numbers 0 to 7 cover every number the tests use, and removing a free number makes no
        // shell call. This runs while the recorder is still set, so the deletes never reach the
        // real shell.
        for (int number = 0; number < 8; ++number) TrayRemoveIcon(number);
        SetTrayShellFunction(nullptr);
        CloseWindow(SettingsWindow);
        CloseWindow(BalloonWindow);
        DrainEvents();
    }
    HWND Owner() { return WindowHandle(SettingsWindow); }
    // A free number reads as 0, which the remove cycles below rely on.
    UINT Identifier(int number) {
        TrayIconRecord record;
        return TrayIconInfo(number, record) ? record.identifier : 0;
    }
};

}  // namespace

// Later tests compare each recorded cbSize against this same 976, so every call sends the whole
// structure.
TEST(TrayIconData, IsTheFullSizeStructure) { EXPECT_EQ(sizeof(NOTIFYICONDATAW), 976u); }

TEST_F(TrayIcons, AddTellsTheShellImageAndCallbackButNoTooltip) {
    // Read before the add, the next identifier is the one this add must take.
    UINT expected = TrayNextIdentifier();
    ASSERT_NE(TrayAddIcon(3, Owner(), iconA), 0);
    ASSERT_EQ(shellCalls.size(), 1u);
    const ShellCall& add = shellCalls[0];
    EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(add.size, 976u);
    EXPECT_EQ(add.window, Owner());
    EXPECT_EQ(add.identifier, expected);
    // NIF_TIP is left out while the tooltip is still empty; a tooltip only goes in by a later
    // modify.
    EXPECT_EQ(add.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));
    EXPECT_EQ(add.callbackMessage, TrayCallbackMessage);
    EXPECT_EQ(add.icon, iconA);
    TrayIconRecord record;
    ASSERT_TRUE(TrayIconInfo(3, record));
    EXPECT_EQ(record.owner, Owner());
    EXPECT_EQ(record.icon, iconA);
    EXPECT_EQ(record.toolTip, L"");
    EXPECT_NE(TrayHasIcon(3), 0);
}

TEST_F(TrayIcons, FirstIconOfTheProcessGetsIdentifierOne) {
    // The identifier counter is process-wide and never goes back, so this holds only when no
    // earlier test added an icon; otherwise the test skips rather than fails.
    if (TrayNextIdentifier() != 1) GTEST_SKIP() << "an earlier test in this process added an icon";
    ASSERT_NE(TrayAddIcon(2, WindowHandle(BalloonWindow), iconA), 0);
    EXPECT_EQ(Identifier(2), 1u);
}

// Windows knows an icon by executable and identifier: a new identifier for
// the same icon would land in the hidden overflow as a new icon.
TEST_F(TrayIcons, EachNumberKeepsItsFirstIdentifierForTheProcess) {
    // With first = n, the refused add of 5 takes n+1 and the add of 6 takes n+2. Number 4 keeps n
    // through three remove-and-add cycles, so seven adds use only three identifiers.
    ASSERT_NE(TrayAddIcon(4, Owner(), iconA), 0);
    UINT first = Identifier(4);
    shellAccepts = false;
    EXPECT_EQ(TrayAddIcon(5, Owner(), iconA), 0);
    shellAccepts = true;
    // The refused add keeps its record, so Identifier(5) is not 0.
    EXPECT_EQ(Identifier(5), first + 1) << "a refused add holds its identifier for the retry";
    TrayRemoveIcon(5);
    ASSERT_NE(TrayAddIcon(6, Owner(), iconA), 0);
    EXPECT_EQ(Identifier(6), first + 2) << "never one of another number";
    for (int cycle = 0; cycle < 3; ++cycle) {
        TrayRemoveIcon(4);
        // The remove drops the record, so Identifier reads 0, yet the next add of 4 still reuses
        // first.
        EXPECT_EQ(Identifier(4), 0u);
        shellCalls.clear();
        ASSERT_NE(TrayAddIcon(4, Owner(), iconB), 0);
        ASSERT_EQ(shellCalls.size(), 1u);
        EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_ADD));
        EXPECT_EQ(shellCalls[0].identifier, first) << cycle;
    }
    // A different owner window changes nothing: the identifier belongs to the number, not to the
    // window.
    ASSERT_NE(TrayAddIcon(5, WindowHandle(BalloonWindow), iconA), 0);
    EXPECT_EQ(Identifier(5), first + 1);
    // Only n to n+2 were handed out, so the counter stands at n+3.
    EXPECT_EQ(TrayNextIdentifier(), first + 3);
}

// Both adds fail before any shell add and before an identifier is taken, so the counter is
// unchanged and number 0 stays free.
TEST_F(TrayIcons, AddWithoutOwnerOrImageFailsAndLeavesTheNumberFree) {
    UINT next = TrayNextIdentifier();
    EXPECT_EQ(TrayAddIcon(0, nullptr, iconA), 0);
    EXPECT_EQ(TrayAddIcon(0, Owner(), nullptr), 0);
    EXPECT_EQ(TrayHasIcon(0), 0);
    EXPECT_EQ(TrayNextIdentifier(), next);
    for (const ShellCall& call : shellCalls) EXPECT_NE(call.message, static_cast<DWORD>(NIM_ADD));
}

// Call 0 is the first add. Re-adding deletes the old shell icon under its identifier, then adds
// the new image under that same identifier.
TEST_F(TrayIcons, AddingUnderANumberInUseReplacesTheOldIcon) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    UINT old = Identifier(0);
    ASSERT_NE(TrayAddIcon(0, Owner(), iconB), 0);
    ASSERT_EQ(shellCalls.size(), 3u);
    EXPECT_EQ(shellCalls[1].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(shellCalls[1].identifier, old);
    EXPECT_EQ(shellCalls[2].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(shellCalls[2].icon, iconB);
    EXPECT_EQ(Identifier(0), old);
}

// The modify carries only NIF_ICON, so the shell keeps the callback and tooltip it has, and the
// identifier stays.
TEST_F(TrayIcons, SetIconChangesTheImageInPlace) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    UINT identifier = Identifier(0);
    shellCalls.clear();
    TraySetIcon(0, iconB);
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shellCalls[0].flags, static_cast<UINT>(NIF_ICON));
    EXPECT_EQ(shellCalls[0].icon, iconB);
    EXPECT_EQ(shellCalls[0].identifier, identifier);
    TrayIconRecord record;
    ASSERT_TRUE(TrayIconInfo(0, record));
    EXPECT_EQ(record.icon, iconB);
    EXPECT_EQ(record.identifier, identifier);
}

// A null image is ignored: no modify is sent and the record keeps iconA.
TEST_F(TrayIcons, SetIconWithNullImageChangesNothing) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    shellCalls.clear();
    TraySetIcon(0, nullptr);
    EXPECT_TRUE(shellCalls.empty());
    TrayIconRecord record;
    ASSERT_TRUE(TrayIconInfo(0, record));
    EXPECT_EQ(record.icon, iconA);
}

// A free number has no owner or identifier to send, so set, tooltip and remove all make no shell
// call.
TEST_F(TrayIcons, OperationsOnAFreeNumberDoNothing) {
    TraySetIcon(5, iconA);
    TraySetToolTip(5, L"text");
    TrayRemoveIcon(5);
    EXPECT_TRUE(shellCalls.empty());
    EXPECT_EQ(TrayHasIcon(5), 0);
}

// The shell's szTip holds 128 wide characters including the terminating null, so 127 units is the
// most a tooltip can carry.
TEST_F(TrayIcons, ToolTipsAreCutToTheirFirst127Units) {
    // The pattern is 16 characters plus one surrogate pair, 18 units. Seven repeats fill 126
    // units, so unit 127 is a '0' and no cut in these cases splits a pair.
    const std::wstring pattern = L"0123456789abcdef\U0001F600";  // a surrogate pair counts as two units
    struct Case {
        size_t length;
    } cases[] = {{0}, {1}, {126}, {127}, {128}, {300}};
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    for (const Case& c : cases) {
        std::wstring text;
        while (text.size() < c.length) text += pattern;
        // Trims the last repeat to the exact length; length 0 gives an empty text, which still
        // sends one modify.
        text.resize(c.length);
        // Texts up to 127 units are expected whole, while 128 and 300 lose everything after unit
        // 127; the record stores the same cut text.
        std::wstring expected = text.substr(0, 127);
        shellCalls.clear();
        TraySetToolTip(0, text);
        ASSERT_EQ(shellCalls.size(), 1u) << c.length;
        EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(shellCalls[0].flags, static_cast<UINT>(NIF_TIP));
        EXPECT_EQ(shellCalls[0].tip, expected) << c.length;
        TrayIconRecord record;
        ASSERT_TRUE(TrayIconInfo(0, record));
        EXPECT_EQ(record.toolTip, expected) << c.length;
    }
}

// The delete names the owner and identifier the icon was added with, and the record goes with it.
TEST_F(TrayIcons, RemoveDeletesTheIconFromTheShellAndTheRecords) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    UINT identifier = Identifier(0);
    shellCalls.clear();
    TrayRemoveIcon(0);
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(shellCalls[0].window, Owner());
    EXPECT_EQ(shellCalls[0].identifier, identifier);
    EXPECT_EQ(TrayHasIcon(0), 0);
}

// The callback brings the identifier as wParam and the mouse message as lParam. The service turns
// these into a TrayEvent that names the program's window number and the tray number.
TEST_F(TrayIcons, MouseActionsRaiseTrayEventsOfTheIconAndItsWindow) {
    ASSERT_NE(TrayAddIcon(1, WindowHandle(BalloonWindow), iconA), 0);
    ASSERT_NE(TrayAddIcon(2, Owner(), iconA), 0);
    struct Case {
        UINT mouse;
        int type;  // -1: no event
    } cases[] = {{WM_LBUTTONUP, 0},    {WM_RBUTTONUP, 1},   {WM_LBUTTONDBLCLK, 2},
                 {WM_RBUTTONDBLCLK, 3}, {WM_MOUSEMOVE, -1}, {WM_LBUTTONDOWN, -1}};
    for (const Case& c : cases) {
        // Empties the queue so QueuedEventCount and PollEvent see only this message's event.
        DrainEvents();
        // SendMessageW runs the window procedure before it returns, so any event is already queued
        // here.
        SendMessageW(Owner(), TrayCallbackMessage, Identifier(2), c.mouse);
        // Moves and button-downs raise nothing; only releases and double-clicks map to types 0 to
        // 3.
        if (c.type < 0) {
            EXPECT_EQ(QueuedEventCount(), 0) << c.mouse;
            continue;
        }
        ASSERT_EQ(PollEvent(), TrayEvent) << c.mouse;
        EXPECT_EQ(EventWindow(), SettingsWindow);
        EXPECT_EQ(EventObject(), 2);
        EXPECT_EQ(EventType(), c.type);
    }
    DrainEvents();
    // The same mapping holds for an icon owned by the balloon window, reported under that window
    // and number 1.
    SendMessageW(WindowHandle(BalloonWindow), TrayCallbackMessage, Identifier(1), WM_RBUTTONUP);
    ASSERT_EQ(PollEvent(), TrayEvent);
    EXPECT_EQ(EventWindow(), BalloonWindow);
    EXPECT_EQ(EventObject(), 1);
}

// The identifier stays bound to number 0 for the process, but with the record gone no icon answers
// to it, so the callback is dropped.
TEST_F(TrayIcons, CallbackOfAnUnknownIdentifierRaisesNothing) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    UINT identifier = Identifier(0);
    TrayRemoveIcon(0);
    SendMessageW(Owner(), TrayCallbackMessage, identifier, WM_RBUTTONUP);
    EXPECT_EQ(QueuedEventCount(), 0);
}

// The shell broadcasts TaskbarCreated when the taskbar starts again. Sent to one window, it
// re-adds only that window's recorded icons in order of number, each with its current image and
// cut tooltip.
TEST_F(TrayIcons, TaskbarCreatedAddsTheWindowsIconsAgainAsTheyAre) {
    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    ASSERT_NE(TrayAddIcon(1, Owner(), iconA), 0);
    ASSERT_NE(TrayAddIcon(3, Owner(), iconA), 0);
    ASSERT_NE(TrayAddIcon(2, WindowHandle(BalloonWindow), iconA), 0);
    TraySetIcon(0, iconB);
    TraySetToolTip(0, std::wstring(200, L'x'));
    // Icon 3 is removed and icon 2 belongs to the balloon window, so neither may appear.
    TrayRemoveIcon(3);
    shellCalls.clear();

    SendMessageW(Owner(), taskbarCreated, 0, 0);

    ASSERT_EQ(shellCalls.size(), 2u);  // not the removed icon, not the other window's
    const ShellCall& first = shellCalls[0];
    EXPECT_EQ(first.message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(first.size, 976u);
    EXPECT_EQ(first.window, Owner());
    EXPECT_EQ(first.identifier, Identifier(0));
    // A re-add carries everything in one call, so NIF_TIP joins the flags once a tooltip is set;
    // the 200-character tip comes back as 127.
    EXPECT_EQ(first.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(first.callbackMessage, TrayCallbackMessage);
    EXPECT_EQ(first.icon, iconB);
    EXPECT_EQ(first.tip, std::wstring(127, L'x'));
    const ShellCall& second = shellCalls[1];
    EXPECT_EQ(second.identifier, Identifier(1));
    EXPECT_EQ(second.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON));  // no tooltip yet
    EXPECT_EQ(second.icon, iconA);
    EXPECT_NE(TrayHasIcon(0), 0);
    EXPECT_NE(TrayHasIcon(1), 0);
}

// At logon the shell may not be ready; Shell_NotifyIconW also fails on a
// time-out when the shell did take the icon.
TEST_F(TrayIcons, ARefusedAddIsKeptAndTriedAgainModifyFirst) {
    // Each retry first asks NIM_MODIFY, which succeeds if the shell took the icon despite the
    // failed add, and only then NIM_ADD. With answers false five times then true, three retries
    // each send a modify and an add, and the third add is accepted.
    struct Case {
        const char* name;
        std::vector<bool> retries;  // the shell's answers, one retry after the other
        std::vector<DWORD> calls;   // what the retries ask, in order
    } cases[] = {
        {"the shell took it after all", {true}, {NIM_MODIFY}},
        {"the shell is ready at the first retry", {false, true}, {NIM_MODIFY, NIM_ADD}},
        {"ready at the third", {false, false, false, false, false, true},
         {NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD, NIM_MODIFY, NIM_ADD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a free number; the identifier is the same in every case because it
        // is bound to number 0.
        TrayRemoveIcon(0);
        shellAccepts = false;
        // The refused add returns 0 but keeps the record, marked not added.
        EXPECT_EQ(TrayAddIcon(0, Owner(), iconA), 0);
        UINT identifier = Identifier(0);
        EXPECT_NE(TrayHasIcon(0), 0) << "the record is kept";
        // Changes meanwhile go into the record only.
        shellCalls.clear();
        // Until the shell has the icon, image and tooltip changes only update the record.
        TraySetIcon(0, iconB);
        TraySetToolTip(0, L"Caps Lock: on");
        EXPECT_TRUE(shellCalls.empty());

        shellAccepts = true;
        // The queued answers go to the retries' calls in order. The loop stops once they are used
        // up, with ten retries as the upper bound.
        shellAnswers.assign(c.retries.begin(), c.retries.end());
        for (int retry = 0; retry < 10 && !shellAnswers.empty(); ++retry) TrayRetryIcons();
        ASSERT_EQ(shellCalls.size(), c.calls.size());
        for (size_t i = 0; i < shellCalls.size(); ++i) {
            const ShellCall& call = shellCalls[i];
            EXPECT_EQ(call.message, c.calls[i]) << i;
            EXPECT_EQ(call.window, Owner());
            EXPECT_EQ(call.identifier, identifier);
            // Each retry call, modify or add, sends the record's full state: the changed image,
            // the tooltip and the callback.
            EXPECT_EQ(call.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
            EXPECT_EQ(call.callbackMessage, TrayCallbackMessage);
            EXPECT_EQ(call.icon, iconB);
            EXPECT_EQ(call.tip, L"Caps Lock: on");
        }
        TrayIconRecord record;
        ASSERT_TRUE(TrayIconInfo(0, record));
        // added marks an icon the shell accepted; TrayRetryIcons skips such icons, and later
        // changes go back to single-flag modifies.
        EXPECT_TRUE(record.added);
        // Once in, it is left alone and changed in place.
        shellCalls.clear();
        TrayRetryIcons();
        EXPECT_TRUE(shellCalls.empty());
        TraySetIcon(0, iconA);
        ASSERT_EQ(shellCalls.size(), 1u);
        EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(shellCalls[0].flags, static_cast<UINT>(NIF_ICON));
    }
}

// A refused add may still have reached the shell after a time-out, so removing it sends a delete
// anyway. Afterwards neither a retry nor TaskbarCreated brings it back.
TEST_F(TrayIcons, ARefusedIconThatIsRemovedIsDeletedAndNotTriedAgain) {
    shellAccepts = false;
    EXPECT_EQ(TrayAddIcon(0, Owner(), iconA), 0);
    UINT identifier = Identifier(0);
    shellAccepts = true;
    shellCalls.clear();
    TrayRemoveIcon(0);
    // The shell may hold it after a time-out.
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(shellCalls[0].identifier, identifier);
    EXPECT_EQ(TrayHasIcon(0), 0);
    shellCalls.clear();
    TrayRetryIcons();
    SendMessageW(Owner(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(shellCalls.empty());
}

// TaskbarCreated sends the added icon 0 a plain add, which gets false. The refused icon 1 is tried
// like a retry: modify (false), then add (true). Icon 0 then waits for the next TrayRetryIcons,
// which reaches it with a modify first.
TEST_F(TrayIcons, TaskbarCreatedTriesARefusedIconAndARefusedReAddWaitsForTheNextRetry) {
    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    shellAccepts = false;
    EXPECT_EQ(TrayAddIcon(1, Owner(), iconB), 0);
    shellAccepts = true;
    shellCalls.clear();

    // The new taskbar is not ready yet for the first icon.
    shellAnswers = {false, false, true};
    SendMessageW(Owner(), taskbarCreated, 0, 0);
    ASSERT_EQ(shellCalls.size(), 3u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(shellCalls[0].identifier, Identifier(0));
    EXPECT_EQ(shellCalls[1].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shellCalls[1].identifier, Identifier(1));
    EXPECT_EQ(shellCalls[2].message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(shellCalls[2].identifier, Identifier(1));
    TrayIconRecord first, second;
    ASSERT_TRUE(TrayIconInfo(0, first));
    ASSERT_TRUE(TrayIconInfo(1, second));
    EXPECT_FALSE(first.added);
    EXPECT_TRUE(second.added);

    shellCalls.clear();
    TrayRetryIcons();
    ASSERT_EQ(shellCalls.size(), 1u);
    EXPECT_EQ(shellCalls[0].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(shellCalls[0].identifier, Identifier(0));
    ASSERT_TRUE(TrayIconInfo(0, first));
    EXPECT_TRUE(first.added);
}

// Without NIM_SETVERSION, the shell keeps the callback form the mouse test decodes. Every call,
// delete and re-add included, sends the full structure size.
TEST_F(TrayIcons, NoCallEverSetsAnInterfaceVersion) {
    UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    TraySetIcon(0, iconB);
    TraySetToolTip(0, L"tip");
    SendMessageW(Owner(), taskbarCreated, 0, 0);
    TrayRemoveIcon(0);
    ASSERT_FALSE(shellCalls.empty());
    for (const ShellCall& call : shellCalls) {
        EXPECT_NE(call.message, static_cast<DWORD>(NIM_SETVERSION));
        EXPECT_EQ(call.size, 976u);
    }
}

// TrayEnd deletes every icon in use, whichever window owns it, and frees the numbers.
TEST_F(TrayIcons, EndRemovesEveryIconStillInUse) {
    ASSERT_NE(TrayAddIcon(0, Owner(), iconA), 0);
    ASSERT_NE(TrayAddIcon(2, WindowHandle(BalloonWindow), iconA), 0);
    shellCalls.clear();
    TrayEnd();
    EXPECT_EQ(TrayHasIcon(0), 0);
    EXPECT_EQ(TrayHasIcon(2), 0);
    ASSERT_EQ(shellCalls.size(), 2u);
    for (const ShellCall& call : shellCalls) EXPECT_EQ(call.message, static_cast<DWORD>(NIM_DELETE));
}

// With the real shell the records follow what the shell answered, whether
// or not a tray runs on the test display.
TEST_F(TrayIcons, RecordsFollowTheRealShellsAnswer) {
    // With no function set, the service calls Shell_NotifyIconW itself. Whichever way the add
    // goes, the remove leaves number 0 free.
    SetTrayShellFunction(nullptr);
    int added = TrayAddIcon(0, Owner(), iconA);
    EXPECT_EQ(TrayHasIcon(0), added);
    TraySetToolTip(0, L"Vantrel test");
    TrayRemoveIcon(0);
    EXPECT_EQ(TrayHasIcon(0), 0);
}
