// The event queue's rules: merging, posting, callbacks, dropping, silence.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/windows.h"
#include "test_support.h"

namespace {

// The window number used by every test here; TearDown closes it.
constexpr int TestWindow = 40;

// Takes everything pending and counts the control events of `object`.
int TakeControlEvents(int object) { return CountEvents(TakeEvents(), ControlEvent, AnyNumber, object); }

int callbackRuns = 0;
// Returns the new count so each run can be told apart; SetUp resets it to 0.
int CountRun() { return ++callbackRuns; }

class EventQueue : public testing::Test {
protected:
    void SetUp() override {
        DrainEvents();
        callbackRuns = 0;
    }
    void TearDown() override {
        CloseWindow(TestWindow);
        DrainEvents();
    }
};

}  // namespace

// Only identical raised events that follow each other are merged: two identical events give 1,
// then object 1 and a repeat of the first give 3.
TEST_F(EventQueue, IdenticalRaisedEventsInARowAreQueuedOnce) {
    RaiseEvent(TimerEvent, 0, 0, 0);
    RaiseEvent(TimerEvent, 0, 0, 0);
    EXPECT_EQ(QueuedEventCount(), 1);
    RaiseEvent(TimerEvent, 0, 1, 0);  // another object
    RaiseEvent(TimerEvent, 0, 0, 0);  // same as the first, but not the last
    EXPECT_EQ(QueuedEventCount(), 3);
}

TEST_F(EventQueue, PostedAndCustomEventsAreNeverMerged) {
    PostEvent(ControlEvent, 0, 11);
    PostEvent(ControlEvent, 0, 11);
    RaiseEvent(0x10001, 0, 0, 0);
    RaiseEvent(0x10001, 0, 0, 0);
    EXPECT_EQ(QueuedEventCount(), 4);
}

// A raised event carries a type, a posted one does not: the posted MenuEvent reads back type 0.
TEST_F(EventQueue, PollTakesEventsInOrderWithTheirFields) {
    RaiseEvent(TrayEvent, 0, 1, 1);
    PostEvent(MenuEvent, 1, 4);
    EXPECT_EQ(PollEvent(), TrayEvent);
    EXPECT_EQ(EventWindow(), 0);
    EXPECT_EQ(EventObject(), 1);
    EXPECT_EQ(EventType(), 1);
    EXPECT_EQ(PollEvent(), MenuEvent);
    EXPECT_EQ(EventWindow(), 1);
    EXPECT_EQ(EventObject(), 4);
    EXPECT_EQ(EventType(), 0);
}

TEST_F(EventQueue, PollReturnsZeroWhenNothingIsPending) { EXPECT_EQ(PollEvent(), 0); }

// A bound callback runs when its event is taken off the queue, not when it is posted, once per
// event, from both PollEvent and WaitEvent.
TEST_F(EventQueue, BoundCallbackRunsWhenThePostedEventIsTakenOff) {
    BindEvent(0x10005, CountRun);
    BindEvent(0x10005, CountRun);  // a second binding of the same pair changes nothing
    PostEvent(0x10005, 0, 0);
    PostEvent(0x10005, 0, 0);
    EXPECT_EQ(callbackRuns, 0);
    EXPECT_EQ(PollEvent(), 0x10005);
    EXPECT_EQ(callbackRuns, 1);
    EXPECT_EQ(WaitEvent(), 0x10005);
    EXPECT_EQ(callbackRuns, 2);
}

TEST_F(EventQueue, ClosingAWindowDropsItsQueuedEvents) {
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 100, 100, WindowHidden));
    // Drained so that events raised while opening the window are not part of the count.
    DrainEvents();
    RaiseEvent(ControlEvent, TestWindow, 3, 0);
    PostEvent(MenuEvent, TestWindow, 5);
    RaiseEvent(TimerEvent, 0, 0, 0);
    // Raised and posted events of the window go alike; the timer event of window 0 stays.
    CloseWindow(TestWindow);
    ASSERT_EQ(QueuedEventCount(), 1);
    EXPECT_EQ(PollEvent(), TimerEvent);
}

TEST_F(EventQueue, StoppingATimerDropsItsQueuedTicks) {
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 100, 100, WindowHidden));
    DrainEvents();
    RaiseEvent(TimerEvent, TestWindow, 1, 0);
    RaiseEvent(TimerEvent, TestWindow, 0, 0);
    // Only the ticks of timer 1 go; the tick of timer 0 of the same window stays.
    RemoveTimer(TestWindow, 1);
    ASSERT_EQ(QueuedEventCount(), 1);
    EXPECT_EQ(PollEvent(), TimerEvent);
    EXPECT_EQ(EventObject(), 0);
}

TEST_F(EventQueue, AWindowTimerArrivesAsATimerEvent) {
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 100, 100, WindowHidden));
    AddTimer(TestWindow, 0, 20);
    int kind = 0;
    DWORD start = GetTickCount();
    // Other events may come first, so the loop waits up to 5 seconds for a timer event; the
    // unsigned subtraction stays right across a wrap of GetTickCount.
    while (GetTickCount() - start < 5000) {
        kind = WaitEvent();
        if (kind == TimerEvent) break;
    }
    RemoveTimer(TestWindow, 0);
    ASSERT_EQ(kind, TimerEvent);
    EXPECT_EQ(EventWindow(), TestWindow);
    EXPECT_EQ(EventObject(), 0);
}

TEST_F(EventQueue, TheProgramsOwnControlChangesRaiseNothingButAClickDoes) {
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 200, 100, WindowHidden));
    ASSERT_TRUE(CreateCheckBox(7000, 10, 10, 100, 20, L"box"));
    DrainEvents();
    SetCheckState(7000, 1);
    SetControlText(7000, L"renamed");
    // A raw BM_SETCHECK sent to the control raises no event either.
    SendMessageW(ControlHandle(7000), BM_SETCHECK, BST_UNCHECKED, 0);
    {
        // Only within this scope are clicks silenced; after the closing brace, the same click
        // raises one control event.
        QuietChange quiet;
        SendMessageW(ControlHandle(7000), BM_CLICK, 0, 0);
    }
    EXPECT_EQ(TakeControlEvents(7000), 0);
    SendMessageW(ControlHandle(7000), BM_CLICK, 0, 0);
    EXPECT_EQ(TakeControlEvents(7000), 1);
}

TEST_F(EventQueue, AShortcutKeyBecomesAMenuEventOfItsWindow) {
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 200, 100, WindowHidden));
    ASSERT_TRUE(CreateButton(7001, 10, 10, 80, 25, L"button", false));
    AddShortcut(TestWindow, VK_ESCAPE, 6);
    DrainEvents();
    // The key is addressed to a child control, yet the shortcut still belongs to its window.
    MSG key = {ControlHandle(7001), WM_KEYDOWN, VK_ESCAPE, 0};
    EXPECT_TRUE(TranslateWindowKeys(key));
    MSG other = {ControlHandle(7001), WM_KEYDOWN, 'A', 0};
    // A key without a shortcut returns false and queues nothing, so the only pending event is the
    // MenuEvent.
    EXPECT_FALSE(TranslateWindowKeys(other));
    ASSERT_EQ(PollEvent(), MenuEvent);
    EXPECT_EQ(EventWindow(), TestWindow);
    EXPECT_EQ(EventObject(), 6);
}

TEST_F(EventQueue, WaitReturnsAfterAPostFromInsideTheMessageLoop) {
    // What the keyboard hook does: post while the thread sits in the wait.
    ASSERT_TRUE(OpenWindow(TestWindow, L"events", 100, 100, WindowHidden));
    // The timer callback runs inside WaitEvent's message handling and kills itself, so it posts
    // only once.
    SetTimer(WindowHandle(TestWindow), 77, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(WindowHandle(TestWindow), id);
        PostEvent(0x10000, 0, 0);
    });
    int kind = 0;
    DWORD start = GetTickCount();
    while (kind != 0x10000 && GetTickCount() - start < 5000) kind = WaitEvent();
    EXPECT_EQ(kind, 0x10000);
}
