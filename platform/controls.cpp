/*
 * Creates and tracks the child controls of the program's windows under caller-chosen numbers, in a
 * map from number to handle, owning window, kind and image list. Creation places a control in the
 * current window, with sizes scaled through ScaleX and ScaleY and the shared message font; later
 * calls reach it only by its number. RemoveWindowControls drops one window's records, and
 * ControlsEnd drops every record and the fonts made by MakeFont. Each setter of text, check state
 * or combo items holds a QuietChange for its whole body.
 */
#include "platform/controls.h"

#include <commctrl.h>

#include <map>
#include <vector>

#include "platform/events.h"
#include "platform/platform.h"
#include "platform/text.h"
#include "platform/windows.h"

namespace {

enum class Kind { Text, CheckBox, Button, Combo, Image, Custom };

struct ControlRecord {
    HWND handle = nullptr;
    int window = -1;
    Kind kind = Kind::Text;
    // Only image combo boxes have an image list; RemoveWindowControls destroys it with the record.
    HIMAGELIST images = nullptr;
};

std::map<int, ControlRecord> controls;
std::vector<HFONT> fonts;
HFONT defaultFont = nullptr;
// Numbers from AllocateControlNumber count up from 1000, one per call.
int nextAllocated = 1000;
// Child-window ids are offset so that control 0 does not get id 0.
constexpr int ControlIdBase = 100;

// Returns a pointer into the map, which stays valid until that number's record is erased, since
// std::map nodes do not move.
ControlRecord* Find(int number) {
    auto it = controls.find(number);
    return it == controls.end() ? nullptr : &it->second;
}

bool Create(int number, Kind kind, const wchar_t* className, DWORD style, int x, int y, int w, int h,
            const std::wstring& text) {
    HWND parent = WindowHandle(CurrentWindow());
    if (!parent) return false;
    // Reusing a number destroys the control already under it. If the new control then fails, the
    // record is erased so no stale handle is left.
    if (Find(number)) DestroyWindow(controls[number].handle);
    // Positions and sizes arrive unscaled and are scaled here. The child id is number +
    // ControlIdBase, so control 5 gets id 105.
    HWND hwnd = CreateWindowExW(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, ScaleX(x), ScaleY(y),
                                ScaleX(w), ScaleY(h), parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(number + ControlIdBase)),
                                PlatformModule(), nullptr);
    if (!hwnd) {
        controls.erase(number);
        return false;
    }
    SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), TRUE);
    controls[number] = {hwnd, CurrentWindow(), kind, nullptr};
    return true;
}

// Adds the icon or bitmap to the record's image list and returns its index, with the icon taking
// precedence when both are given. Returns -1 when the control has no list or no image is given.
int ImageIndex(ControlRecord& record, HBITMAP bitmap, HICON icon) {
    if (!record.images) return -1;
    int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
    if (icon) {
        // Ask for the small size so the shared icon is not drawn from 32 px.
        return ImageList_ReplaceIcon(record.images, -1, icon);
    }
    if (bitmap) {
        // Scale to the list's size; a 32-bit bitmap keeps its alpha.
        HBITMAP scaled = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, cx, cy, LR_CREATEDIBSECTION));
        // If the scaled copy fails, the original bitmap is added as it is. The image list keeps
        // its own copy, so the scaled bitmap is deleted right after.
        int index = ImageList_Add(record.images, scaled ? scaled : bitmap, nullptr);
        if (scaled) DeleteObject(scaled);
        return index;
    }
    return -1;
}

}  // namespace

void ControlsStart() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    // On failure defaultFont stays null, and DefaultFont falls back to the stock GUI font.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        defaultFont = CreateFontIndirectW(&metrics.lfMessageFont);
}

void ControlsEnd() {
    controls.clear();
    for (HFONT font : fonts) DeleteObject(font);
    fonts.clear();
    if (defaultFont) DeleteObject(defaultFont);
    defaultFont = nullptr;
}

HFONT DefaultFont() {
    return defaultFont ? defaultFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int AllocateControlNumber() { return nextAllocated++; }

bool CreateTextControl(int number, int x, int y, int w, int h, const std::wstring& text) {
    return Create(number, Kind::Text, L"STATIC", SS_LEFT | SS_NOPREFIX, x, y, w, h, text);
}

bool CreateCheckBox(int number, int x, int y, int w, int h, const std::wstring& text) {
    return Create(number, Kind::CheckBox, L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, x, y, w, h, text);
}

bool CreateButton(int number, int x, int y, int w, int h, const std::wstring& text, bool isDefault) {
    return Create(number, Kind::Button, L"BUTTON", (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, x, y,
                  w, h, text);
}

bool CreateImageCombo(int number, int x, int y, int w, int h) {
    // The height of a combo box includes its drop-down part.
    if (!Create(number, Kind::Combo, WC_COMBOBOXEXW, CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, x, y, w, h + 150,
                L""))
        return false;
    ControlRecord& record = controls[number];
    // The list holds small-icon-sized 32-bit images with a mask, starting with room for 4 and
    // growing by 4.
    record.images = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                     ILC_COLOR32 | ILC_MASK, 4, 4);
    SendMessageW(record.handle, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(record.images));
    return true;
}

bool CreateImageControl(int number, int x, int y, int w, int h, HICON icon) {
    if (!Create(number, Kind::Image, L"STATIC", SS_ICON | SS_REALSIZECONTROL, x, y, w, h, L"")) return false;
    SendMessageW(controls[number].handle, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return true;
}

bool CreateCustomControl(int number, const wchar_t* className, DWORD style, int x, int y, int w, int h,
                         const std::wstring& text) {
    return Create(number, Kind::Custom, className, style, x, y, w, h, text);
}

bool ControlExists(int number) { return Find(number) != nullptr; }

HWND ControlHandle(int number) {
    ControlRecord* record = Find(number);
    return record ? record->handle : nullptr;
}

// Climbs parents from the given window until one is a recorded handle. It stops at a popup or a
// non-child window, so the search never leaves the owning window. Returns -1 when nothing matches.
int ControlNumber(HWND control) {
    // A combo box's inner windows count as the combo box.
    for (HWND h = control; h; h = GetParent(h)) {
        for (auto& [number, record] : controls)
            if (record.handle == h) return number;
        if (GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP || !(GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) break;
    }
    return -1;
}

int ControlWindow(int number) {
    ControlRecord* record = Find(number);
    return record ? record->window : -1;
}

// Only the records and their image lists go here; the control windows themselves are not
// destroyed.
void RemoveWindowControls(int window) {
    for (auto it = controls.begin(); it != controls.end();) {
        if (it->second.window == window) {
            if (it->second.images) ImageList_Destroy(it->second.images);
            it = controls.erase(it);
        } else {
            ++it;
        }
    }
}

void SetControlText(int number, const std::wstring& text) {
    QuietChange quiet;
    if (HWND hwnd = ControlHandle(number)) SetWindowTextW(hwnd, text.c_str());
}

std::wstring ControlText(int number) {
    HWND hwnd = ControlHandle(number);
    if (!hwnd) return {};
    int n = GetWindowTextLengthW(hwnd);
    // Allocates one more character for the terminating zero, then cuts the string to the count
    // GetWindowTextW actually copied.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<size_t>(n));
    return text;
}

void ResizeControl(int number, int x, int y, int w, int h) {
    if (HWND hwnd = ControlHandle(number))
        SetWindowPos(hwnd, nullptr, ScaleX(x), ScaleY(y), ScaleX(w), ScaleY(h), SWP_NOZORDER | SWP_NOACTIVATE);
}

void FocusControl(int number) {
    if (HWND hwnd = ControlHandle(number)) SetFocus(hwnd);
}

void SetControlFont(int number, HFONT font) {
    if (HWND hwnd = ControlHandle(number)) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Measures the current text in the control's own font, with DT_NOPREFIX so "&" counts as a
// character. Returns 0 when the number has no control.
int ControlTextWidth(int number) {
    HWND hwnd = ControlHandle(number);
    if (!hwnd) return 0;
    std::wstring text = ControlText(number);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return r.right - r.left;
}

int CheckState(int number) {
    HWND hwnd = ControlHandle(number);
    // Only BST_CHECKED gives 1; an unchecked or indeterminate box, or a missing control, gives 0.
    return hwnd && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void SetCheckState(int number, int state) {
    QuietChange quiet;
    if (HWND hwnd = ControlHandle(number)) SendMessageW(hwnd, BM_SETCHECK, state ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ComboAddItem(int number, const std::wstring& text, HBITMAP bitmap, HICON icon) {
    QuietChange quiet;
    ControlRecord* record = Find(number);
    // Ignored unless the number belongs to an image combo box.
    if (!record || record->kind != Kind::Combo) return;
    int image = ImageIndex(*record, bitmap, icon);
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    // Appends at the end, since the new item's index is the current count.
    item.iItem = ComboCount(number);
    item.pszText = const_cast<wchar_t*>(text.c_str());
    item.iImage = image;
    item.iSelectedImage = image;
    SendMessageW(record->handle, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
}

void ComboSetItemImage(int number, int index, HBITMAP bitmap, HICON icon) {
    QuietChange quiet;
    ControlRecord* record = Find(number);
    if (!record || record->kind != Kind::Combo) return;
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = index;
    item.iImage = item.iSelectedImage = ImageIndex(*record, bitmap, icon);
    SendMessageW(record->handle, CBEM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    InvalidateRect(record->handle, nullptr, TRUE);
}

void ComboSetItemText(int number, int index, const std::wstring& text) {
    QuietChange quiet;
    ControlRecord* record = Find(number);
    if (!record || record->kind != Kind::Combo) return;
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(record->handle, CBEM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    InvalidateRect(record->handle, nullptr, TRUE);
}

int ComboCount(int number) {
    HWND hwnd = ControlHandle(number);
    return hwnd ? static_cast<int>(SendMessageW(hwnd, CB_GETCOUNT, 0, 0)) : 0;
}

std::wstring ComboItemText(int number, int index) {
    HWND hwnd = ControlHandle(number);
    // Texts are read through a 1024-character buffer. A negative index, such as ComboSelected's -1
    // when nothing is chosen, gives an empty string.
    if (!hwnd || index < 0) return {};
    wchar_t buffer[1024] = {};
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT;
    item.iItem = index;
    item.pszText = buffer;
    item.cchTextMax = 1024;
    if (!SendMessageW(hwnd, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return {};
    return item.pszText ? std::wstring(item.pszText) : std::wstring();
}

void ComboSelect(int number, int index) {
    QuietChange quiet;
    if (HWND hwnd = ControlHandle(number)) SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboSelected(int number) {
    HWND hwnd = ControlHandle(number);
    return hwnd ? static_cast<int>(SendMessageW(hwnd, CB_GETCURSEL, 0, 0)) : -1;
}

std::wstring ComboSelectedText(int number) { return ComboItemText(number, ComboSelected(number)); }

// Selects the first item equal to the text ignoring case. Empty text clears the selection, and
// text that matches no item leaves the selection as it was.
void ComboSelectText(int number, const std::wstring& text) {
    if (text.empty()) {
        ComboSelect(number, -1);
        return;
    }
    std::wstring wanted = LowerCase(text);
    int count = ComboCount(number);
    for (int i = 0; i < count; ++i) {
        if (LowerCase(ComboItemText(number, i)) == wanted) {
            ComboSelect(number, i);
            return;
        }
    }
}

HFONT MakeFont(const std::wstring& face, int points, int weight, int quality) {
    LOGFONTW lf = {};
    // Points become a negative pixel height, meaning a character height: 9 pt at 96 dpi gives
    // -MulDiv(9, 96, 72) = -12.
    lf.lfHeight = -MulDiv(points, DpiY(), 72);
    lf.lfWeight = weight;
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    HFONT font = CreateFontIndirectW(&lf);
    // Every font made here is kept in fonts and deleted by ControlsEnd, so callers must not delete
    // it themselves.
    if (font) fonts.push_back(font);
    return font;
}
