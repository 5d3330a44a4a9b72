// The event loop's dispatch tables, the tray menu and the Quit question.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "indicator/event_loop.h"
#include "indicator/program.h"
#include "indicator/settings.h"
#include "language/language_table.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/images.h"
#include "platform/menus.h"
#include "platform/message_box.h"
#include "platform/windows.h"
#include "test_support.h"
#include "update/about_window.h"

namespace {

// True when at least one taken event matches kind, window and object; it only asks CountEvents for
// a non-zero count.
bool Contains(const std::vector<TakenEvent>& events, int kind, int window, int object) {
    return CountEvents(events, kind, window, object) > 0;
}

// Each test starts and ends with an empty queue and menuAllowed at 1, so events or a blocked tray
// menu left by one test cannot decide the next.
class EventLoop : public testing::Test {
protected:
    void SetUp() override {
        DrainEvents();
        menuAllowed = 1;
    }
    void TearDown() override {
        // Both windows are closed whatever the test opened, and the message box hook is removed
        // before the final drain.
        CloseWindow(SettingsWindow);
        CloseWindow(AboutWindow);
        SetMessageBoxHook(nullptr);
        menuAllowed = 1;
        DrainEvents();
    }
    // A stand-in settings window with its two buttons.
    void OpenSettingsStandIn(bool visible) {
        // The window is always opened hidden, so the visible argument alone decides whether it
        // shows.
        ASSERT_TRUE(OpenWindow(SettingsWindow, ProgramTitle, 280, 280, WindowHidden));
        CreateButton(OkButton, 16, 240, 80, 25, L"OK", true);
        CreateButton(CancelButton, 184, 240, 80, 25, L"Cancel", false);
        if (visible) ShowWindowNormal(SettingsWindow);
        // Drained so that events raised while building or showing the window are not counted by
        // the test's own TakeEvents.
        DrainEvents();
    }
};

}  // namespace

TEST_F(EventLoop, ReturnInTheSettingsWindowChoosesCancelOnlyWhenCancelHasTheFocus) {
    struct Case {
        int focused, expected;
    } cases[] = {{CancelButton, CancelButton}, {OkButton, OkButton}};
    for (const Case& c : cases) {
        OpenSettingsStandIn(true);
        FocusControl(c.focused);
        ASSERT_EQ(FocusedControl(SettingsWindow), c.focused);
        Dispatch(MenuEvent, SettingsWindow, ShortcutSettingsReturn);
        auto events = TakeEvents();
        EXPECT_TRUE(Contains(events, ControlEvent, SettingsWindow, c.expected)) << "focus on " << c.focused;
        // OkButton + CancelButton - c.expected is the other button: with CancelButton expected it
        // gives OkButton, and the reverse, so the test also checks that the other button got
        // nothing.
        EXPECT_FALSE(Contains(events, ControlEvent, SettingsWindow, OkButton + CancelButton - c.expected));
        // Closed each round so that the next round's OpenWindow builds the window and its buttons
        // afresh.
        CloseWindow(SettingsWindow);
    }
}

TEST_F(EventLoop, EscapePostsCancelAndBothKeysDoNothingWhileTheWindowIsHidden) {
    OpenSettingsStandIn(true);
    Dispatch(MenuEvent, SettingsWindow, ShortcutSettingsEscape);
    EXPECT_TRUE(Contains(TakeEvents(), ControlEvent, SettingsWindow, CancelButton));

    // Once the window is hidden, neither Escape nor Return may post a button event.
    HideWindow(SettingsWindow);
    Dispatch(MenuEvent, SettingsWindow, ShortcutSettingsEscape);
    Dispatch(MenuEvent, SettingsWindow, ShortcutSettingsReturn);
    auto events = TakeEvents();
    EXPECT_FALSE(Contains(events, ControlEvent, SettingsWindow, CancelButton));
    EXPECT_FALSE(Contains(events, ControlEvent, SettingsWindow, OkButton));
}

TEST_F(EventLoop, ReturnInTheAboutWindowPostsItsOkButton) {
    Dispatch(MenuEvent, AboutWindow, ShortcutAboutReturn);
    EXPECT_TRUE(Contains(TakeEvents(), ControlEvent, AboutWindow, AboutOkButton));
}

TEST_F(EventLoop, ActivationOfTheVisibleSettingsWindowBlocksTheTrayMenu) {
    OpenSettingsStandIn(false);
    Dispatch(WindowActivatedEvent, SettingsWindow, 0);
    // Activation of a hidden settings window leaves the flag at 1; only the shown one sets it to
    // 0.
    EXPECT_EQ(menuAllowed, 1) << "a hidden settings window changes nothing";

    ShowWindowNormal(SettingsWindow);
    Dispatch(WindowActivatedEvent, SettingsWindow, 0);
    EXPECT_EQ(menuAllowed, 0);
}

TEST_F(EventLoop, ActivationWhileTheAboutWindowExistsLeavesTheMenuFlag) {
    OpenSettingsStandIn(true);
    ASSERT_TRUE(OpenWindow(AboutWindow, L"About", 200, 210, 0));
    // Set again just before the dispatch, so the check sees only what the activation does while
    // the About window exists.
    menuAllowed = 1;
    Dispatch(WindowActivatedEvent, SettingsWindow, 0);
    EXPECT_EQ(menuAllowed, 1);
}

TEST_F(EventLoop, ARightClickOpensTheMenuOnlyWhileTheSettingsWindowIsHidden) {
    LoadBuiltInTexts();
    CreateTrayMenu();
    // The tray menu is menu number 0; without it RightClickOpensTheMenu could not open anything.
    ASSERT_NE(MenuHandle(0), nullptr);
    OpenSettingsStandIn(false);
    // Each activation lets the flag follow the settings window's visibility before the right click
    // is tried.
    Dispatch(WindowActivatedEvent, SettingsWindow, 0);
    EXPECT_TRUE(RightClickOpensTheMenu()) << "hidden settings window";

    ShowWindowNormal(SettingsWindow);
    Dispatch(WindowActivatedEvent, SettingsWindow, 0);
    EXPECT_FALSE(RightClickOpensTheMenu()) << "the settings window shows";
    // MenusEnd releases the menus this test created.
    MenusEnd();
}

TEST_F(EventLoop, ALeftClickBringsTheOpenWindowToTheFront) {
    // Another window of ours holds the foreground before each click.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* name;
        bool about, settingsShows;
        int front;  // the window number expected in front, -1: the other one stays
    } cases[] = {
        {"About window", true, false, AboutWindow},
        {"About window before the settings window", true, true, AboutWindow},
        {"settings window", false, true, SettingsWindow},
        {"none shows", false, false, -1},
    };
    for (const Case& c : cases) {
        OpenSettingsStandIn(c.settingsShows);
        if (c.about) {
            ASSERT_TRUE(OpenWindow(AboutWindow, L"About", 200, 210, 0));
        }
        // Giving the foreground to the other window first makes any change by the click visible.
        SetForegroundWindow(other);
        ASSERT_EQ(GetForegroundWindow(), other) << c.name;
        // A tray event with type 0 on the NumLock icon is the left click the test name speaks of.
        Dispatch(TrayEvent, SettingsWindow, NumLockTrayIcon, 0);
        // A front of -1 means the click must leave the other window in front.
        EXPECT_EQ(GetForegroundWindow(), c.front < 0 ? other : WindowHandle(c.front)) << c.name;
        CloseWindow(AboutWindow);
        CloseWindow(SettingsWindow);
    }
    DestroyWindow(other);
}

TEST_F(EventLoop, OkOfAnAboutWindowWithoutALinkClosesIt) {
    // Without a home page the window has no link, and the link's number is 0
    // like the OK button's.
    SettingsKeeper kept;
    currentSettings.home = L"";
    ASSERT_TRUE(OpenWindow(AboutWindow, L"About", 200, 210, 0));
    aboutLinkNumber = 0;
    // Starting from 0 shows that closing the About window through OK sets the tray menu flag back
    // to 1.
    menuAllowed = 0;
    Dispatch(ControlEvent, AboutWindow, AboutOkButton);
    EXPECT_FALSE(WindowExists(AboutWindow));
    EXPECT_EQ(menuAllowed, 1);
}

TEST_F(EventLoop, TheTrayMenuHasItsFiveEntriesTextsAndImages) {
    LoadBuiltInTexts();
    MakeMenuImages();
    ASSERT_NE(ImageBitmap(HelpImage), nullptr);
    ASSERT_NE(ImageBitmap(SettingsImage), nullptr);
    ASSERT_NE(ImageBitmap(QuitImage), nullptr);
    CreateTrayMenu();
    HMENU menu = MenuHandle(0);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 5);

    struct Entry {
        int item;
        const wchar_t* key;
        int image;  // -1: none
    } entries[] = {{MenuAbout, L"About", -1}, {MenuHelp, L"Help", HelpImage}, {MenuSettings, L"Settings", SettingsImage},
                   {0, nullptr, -1},          {MenuQuit, L"Quit", QuitImage}};
    for (int position = 0; position < 5; ++position) {
        const Entry& e = entries[position];
        // The size is the first member; without it GetMenuItemInfoW cannot tell which structure it
        // got.
        MENUITEMINFOW info = {sizeof(info)};
        // MIIM_CHECKMARKS fills hbmpChecked and hbmpUnchecked; both must hold the entry's image,
        // or nullptr for About, which has none.
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_CHECKMARKS;
        // TRUE makes the second argument a position, not a command number.
        ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info));
        if (!e.key) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_EQ(static_cast<int>(info.wID), e.item);
        // Each entry's text is the language string of its key in the MenuSysTray section.
        EXPECT_EQ(MenuItemText(0, e.item), LangString(e.key, L"MenuSysTray"));
        HBITMAP expected = e.image < 0 ? nullptr : ImageBitmap(e.image);
        EXPECT_EQ(info.hbmpChecked, expected) << "position " << position;
        EXPECT_EQ(info.hbmpUnchecked, expected) << "position " << position;
    }
}

namespace {
int keyCallbackRuns = 0;
int CountKeyChange() { return ++keyCallbackRuns; }
std::vector<std::wstring> shownTexts;
unsigned shownFlags = 0;
// Stands in for the message box: it records the title, text and flags, raises a tray click, a Caps
// Lock change and a key poll tick while the question shows, and answers No.
int AnswerNo(const std::wstring& title, const std::wstring& text, unsigned flags) {
    EXPECT_EQ(title, ProgramTitle);
    shownTexts.push_back(text);
    shownFlags = flags;
    // What arrives while the question shows.
    RaiseEvent(TrayEvent, SettingsWindow, NumLockTrayIcon, 1);
    PostEvent(CapsLockChangedEvent, 0, 0);
    RaiseEvent(TimerEvent, SettingsWindow, KeyPollTimer, 0);
    return IDNO;
}
}  // namespace

TEST_F(EventLoop, QuitAnsweredNoDropsWhatCameInButKeyChangesStillReachTheirCallbacks) {
    LoadBuiltInTexts();
    keyCallbackRuns = 0;
    shownTexts.clear();
    BindEvent(CapsLockChangedEvent, CountKeyChange);
    SetMessageBoxHook(AnswerNo);
    QuitItem();
    ASSERT_EQ(shownTexts.size(), 1u);
    EXPECT_EQ(shownTexts[0], LangString(L"AskQuit", L"General"));
    EXPECT_EQ(shownFlags, 36u);
    // The posted Caps Lock change reached its callback once, yet the queue is empty: the events
    // that arrived during the question were dropped.
    EXPECT_EQ(keyCallbackRuns, 1);
    EXPECT_EQ(QueuedEventCount(), 0);
}
