/*
 * Implements the link control as a window class whose procedure keeps each window's state in a map
 * keyed by its handle. The entry is made at WM_NCCREATE and erased at WM_NCDESTROY, and messages
 * for a handle without an entry get default handling only. CreateHyperlinkControl registers the
 * class once, creates the control through the control table and then sets the hover colour and
 * underline flag on the new entry. Painting draws the parent's background, then the text and, when
 * focused, a focus rectangle.
 */
#include "platform/hyperlink.h"

#include <windowsx.h>

#include <map>

#include "platform/controls.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace {

// Drawing state of one link; both colours start as the system hot-light colour until
// CreateHyperlinkControl or SetHyperlinkColour change them.
struct LinkState {
    COLORREF colour = GetSysColor(COLOR_HOTLIGHT);
    COLORREF hoverColour = GetSysColor(COLOR_HOTLIGHT);
    bool underline = false;
    bool hovering = false;
    HFONT font = nullptr;
    HFONT underlinedFont = nullptr;  // ours, made from `font`
};

// One entry per live link window; only LinkProc adds or removes entries.
std::map<HWND, LinkState> links;

// A handle that the control table gives a negative number for raises nothing.
void Raise(HWND hwnd) {
    int number = ControlNumber(hwnd);
    if (number >= 0) RaiseEvent(ControlEvent, ControlWindow(number), number, 0);
}

// Keeps the caller's font handle without owning it and rebuilds the private underlined copy,
// deleting the previous copy first so a control holds at most one. A null font copies the stock
// GUI font for underlining while link.font stays null, so Paint keeps the DC's own font when not
// underlining. If GetObjectW fails there is no copy and Paint uses the plain font.
void SetFont(HWND hwnd, LinkState& link, HFONT font) {
    link.font = font;
    if (link.underlinedFont) DeleteObject(link.underlinedFont);
    link.underlinedFont = nullptr;
    LOGFONTW lf = {};
    if (GetObjectW(font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf)) {
        lf.lfUnderline = TRUE;
        link.underlinedFont = CreateFontIndirectW(&lf);
    }
    // Invalidates without erasing, like every invalidation here, since Paint draws the whole
    // background itself.
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Paint(HWND hwnd, LinkState& link) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);

    // Transparent: the parent paints its background under the control first,
    // shifted so that its coordinates land where the control lies.
    HWND parent = GetParent(hwnd);
    // The control's corner in parent coordinates, e.g. (40, 20); moving the viewport by (-40, -20)
    // makes the parent's erase paint its pixel (40, 20) at the control's (0, 0).
    POINT origin = {0, 0};
    MapWindowPoints(hwnd, parent, &origin, 1);
    POINT old;
    SetViewportOrgEx(dc, -origin.x, -origin.y, &old);
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);

    // Room for the terminator, then the string is trimmed to the count actually copied.
    int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    length = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));

    // The underlined copy is used only when underlining was asked for and the copy could be made.
    HFONT font = link.underline && link.underlinedFont ? link.underlinedFont : link.font;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, link.hovering ? link.hoverColour : link.colour);
    constexpr UINT Format = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
    RECT textRect = client;
    DrawTextW(dc, text.c_str(), length, &textRect, Format);
    // DT_CALCRECT measures the text from (0, 0) without drawing, and the intersection keeps the
    // focus rectangle inside the client area when the text is larger than the control.
    if (GetFocus() == hwnd) {
        RECT focus = {0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), length, &focus, Format | DT_CALCRECT);
        IntersectRect(&focus, &focus, &client);
        DrawFocusRect(dc, &focus);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Made here, before anything else, so every later message of this window finds its state.
    if (message == WM_NCCREATE) links[hwnd] = LinkState{};
    auto found = links.find(hwnd);
    if (found == links.end()) return DefWindowProcW(hwnd, message, wParam, lParam);
    LinkState& link = found->second;
    switch (message) {
    // Deletes only the font this control made, then falls through to default handling with the
    // entry gone.
    case WM_NCDESTROY:
        if (link.underlinedFont) DeleteObject(link.underlinedFont);
        links.erase(found);
        break;
    case WM_SETFONT:
        SetFont(hwnd, link, reinterpret_cast<HFONT>(wParam));
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(link.font);
    // Default handling stores the text; the invalidation repaints it, and the default result is
    // returned unchanged.
    case WM_SETTEXT: {
        LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT draws the parent's background itself
    case WM_PAINT:
        Paint(hwnd, link);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_MOUSEMOVE:
        // Only the first move after entering starts leave tracking and repaints in the hover
        // colour; WM_MOUSELEAVE clears the flag so the next entry tracks again.
        if (!link.hovering) {
            link.hovering = true;
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_MOUSELEAVE:
        link.hovering = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    // Taking the focus on press lets a click show the focus rectangle; the event waits for the
    // release.
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    // Raises only for a release inside the client area, so moving off the link before releasing
    // cancels the click.
    case WM_LBUTTONUP: {
        RECT client;
        GetClientRect(hwnd, &client);
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&client, point)) Raise(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        // Bit 30: the key was already down (auto-repeat).
        if (wParam == VK_SPACE && !(lParam & (1 << 30))) Raise(hwnd);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// GetClassInfoExW finding the class skips registration; wc is zeroed again because that call may
// fill it. The arrow replaces the hand cursor if the hand cannot be loaded.
void RegisterLinkClass() {
    WNDCLASSEXW wc = {sizeof(wc)};
    if (GetClassInfoExW(PlatformModule(), HyperlinkClass, &wc)) return;
    wc = {sizeof(wc)};
    wc.lpfnWndProc = LinkProc;
    wc.hInstance = PlatformModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    if (!wc.hCursor) wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = HyperlinkClass;
    RegisterClassExW(&wc);
}

}  // namespace

// False only when creation failed. The entry made during creation then gets the hover colour and
// underline flag; the normal colour stays the system hot-light colour.
bool CreateHyperlinkControl(int number, int x, int y, int w, int h, const std::wstring& text, COLORREF hoverColour,
                            bool underline) {
    RegisterLinkClass();
    if (!CreateCustomControl(number, HyperlinkClass, WS_TABSTOP, x, y, w, h, text)) return false;
    auto found = links.find(ControlHandle(number));
    if (found != links.end()) {
        found->second.hoverColour = hoverColour;
        found->second.underline = underline;
    }
    return true;
}

// Does nothing for a number whose handle has no link entry.
void SetHyperlinkColour(int number, COLORREF colour) {
    auto found = links.find(ControlHandle(number));
    if (found == links.end()) return;
    found->second.colour = colour;
    InvalidateRect(found->first, nullptr, FALSE);
}
