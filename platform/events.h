// The event queue of the program's one thread.
//
// Platform code raises events while it handles window messages; the program
// posts its own custom events (0x10000 and up). Waiting or polling takes the
// oldest event off, runs the callbacks bound to its kind and makes it the
// current event.
#pragma once

// Kinds raised by the platform. They stay below 0x10000.
inline constexpr int ControlEvent = 1;
inline constexpr int MenuEvent = 2;
inline constexpr int TrayEvent = 3;
inline constexpr int WindowActivatedEvent = 4;
inline constexpr int TimerEvent = 5;
inline constexpr int WindowCloseEvent = 6;
inline constexpr int WindowDeactivatedEvent = 7;

// What a wait or poll returns after it handled a system message without an
// event. It is none of the kinds above and no custom kind.
inline constexpr int MessageHandled = -1;

void EventsStart();
void EventsEnd();

// Blocks until an event or a system message arrives.
int WaitEvent();
// As WaitEvent, but returns 0 at once when nothing is pending.
int PollEvent();

// The current event's fields, valid until the next wait or poll.
int EventWindow();
int EventObject();
int EventType();

// Appends an event with type 0 and wakes a sleeping wait. Never merged.
void PostEvent(int kind, int window, int object);

// Platform-internal: appends a raised event unless it repeats the last one
// still queued (kinds below 0x10000 only), and drops control events while
// the program itself is changing a control.
void RaiseEvent(int kind, int window, int object, int type);

// From now on `callback` runs for every event of `kind` as it is taken off
// the queue. Binding the same pair twice changes nothing.
void BindEvent(int kind, int (*callback)());

// Closing a window or stopping a timer drops its queued events.
void DropWindowEvents(int window);
void DropTimerEvents(int window, int timer);

// While one of these lives, control events are neither queued nor passed on:
// the program's own changes to controls raise nothing.
struct QuietChange {
    QuietChange();
    ~QuietChange();
    QuietChange(const QuietChange&) = delete;
    QuietChange& operator=(const QuietChange&) = delete;
};
bool ChangingQuietly();

// Number of queued events (for tests).
int QueuedEventCount();
