#include "platform/events.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "platform/windows.h"

namespace {

struct QueuedEvent {
    int kind, window, object, type;
    bool posted;
};

std::deque<QueuedEvent> queue;
QueuedEvent current = {};
std::vector<std::pair<int, int (*)()>> bindings;
int quietDepth = 0;
HWND wakeWindow = nullptr;
constexpr UINT WakeMessage = WM_APP + 0x100;
constexpr const wchar_t* WakeClass = L"VantrelEventWake";

LRESULT CALLBACK WakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void RunBindings(int kind) {
    // Copy: a callback may bind or post while it runs.
    auto bound = bindings;
    for (auto& [boundKind, callback] : bound)
        if (boundKind == kind) callback();
}

int TakeEvent() {
    QueuedEvent event = queue.front();
    queue.pop_front();
    current = event;
    if (event.posted) RunBindings(event.kind);
    current = event;
    return event.kind;
}

int HandleMessage(MSG& message) {
    if (!TranslateWindowKeys(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return MessageHandled;
}

}  // namespace

void EventsStart() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WakeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = WakeClass;
    RegisterClassW(&wc);
    // A hidden window whose only job is to make a sleeping GetMessageW return
    // when an event is posted.
    wakeWindow = CreateWindowExW(0, WakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void EventsEnd() {
    if (wakeWindow) DestroyWindow(wakeWindow);
    wakeWindow = nullptr;
    queue.clear();
    bindings.clear();
}

int WaitEvent() {
    if (!queue.empty()) return TakeEvent();
    MSG message;
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return MessageHandled;
    return HandleMessage(message);
}

int PollEvent() {
    if (!queue.empty()) return TakeEvent();
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return HandleMessage(message);
    // PeekMessageW delivers sent messages even when it finds nothing posted,
    // and those can raise events: then something is pending after all.
    return queue.empty() ? 0 : MessageHandled;
}

int EventWindow() { return current.window; }
int EventObject() { return current.object; }
int EventType() { return current.type; }

void PostEvent(int kind, int window, int object) {
    queue.push_back({kind, window, object, 0, true});
    if (wakeWindow) PostMessageW(wakeWindow, WakeMessage, 0, 0);
}

void RaiseEvent(int kind, int window, int object, int type) {
    if (kind == ControlEvent && quietDepth > 0) return;
    if (!queue.empty() && kind < 0x10000) {
        const QueuedEvent& last = queue.back();
        if (last.kind == kind && last.window == window && last.object == object && last.type == type) return;
    }
    queue.push_back({kind, window, object, type, false});
    // Raised inside a sent message (a tray click comes from the shell's
    // process), GetMessageW would go on sleeping: wake it like a post does.
    // A retrieved message (a timer tick) needs no second wake-up.
    if (queue.size() == 1 && wakeWindow && InSendMessageEx(nullptr) != ISMEX_NOSEND)
        PostMessageW(wakeWindow, WakeMessage, 0, 0);
    RunBindings(kind);
}

void BindEvent(int kind, int (*callback)()) {
    for (auto& [boundKind, bound] : bindings)
        if (boundKind == kind && bound == callback) return;
    bindings.emplace_back(kind, callback);
}

void DropWindowEvents(int window) {
    std::erase_if(queue, [&](const QueuedEvent& e) { return e.window == window && e.kind < 0x10000; });
}

void DropTimerEvents(int window, int timer) {
    std::erase_if(queue,
                  [&](const QueuedEvent& e) { return e.kind == TimerEvent && e.window == window && e.object == timer; });
}

QuietChange::QuietChange() { ++quietDepth; }
QuietChange::~QuietChange() { --quietDepth; }
bool ChangingQuietly() { return quietDepth > 0; }

int QueuedEventCount() { return static_cast<int>(queue.size()); }
