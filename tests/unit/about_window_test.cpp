// The About window: its controls and their places, the width that the
// description gives it, the ways it closes, its failures, and the link
// control's look and behaviour.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "indicator/event_loop.h"
#include "indicator/main.h"
#include "indicator/program.h"
#include "language/language_table.h"
#include "platform/controls.h"
#include "platform/events.h"
#include "platform/hyperlink.h"
#include "platform/platform.h"
#include "platform/windows.h"
#include "test_support.h"
#include "update/about_window.h"

namespace {

// Drives the About window through OpenAboutWindow and checks it with plain Win32 queries: where
// its child controls stand, what they say and how they are styled, how the description's width
// sets the window's width, how the window closes and allows the menu again, and how it fails. The
// fixture swaps in the system icon loader and puts the previous one back. It also resets the
// globals the tests change, so each test starts from the built-in texts and an empty event queue.
// Places are compared as pixel rectangles that Expected builds from units, and the link control's
// drawing is read back pixel by pixel through Capture.
std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

std::wstring ClassOf(HWND hwnd) {
    // GetClassNameW cuts a longer name to 63 characters plus the terminating null, so the result
    // always ends within the buffer.
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring TextOf(HWND hwnd) {
    // Texts longer than 511 characters come back cut, which no text checked here reaches.
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

// A child's rectangle inside its parent's inner area, in pixels.
RECT PlaceOf(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // GetWindowRect gives screen coordinates; mapping the rectangle's two corners, as two POINTs,
    // from the desktop into the parent gives the parent's client coordinates, in which every place
    // below is checked.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The right edge is the scaled left plus the scaled width, not the scaled sum, so it matches a
// control placed by a scaled position and a scaled size; the two can differ by a pixel when the
// scaling rounds.
RECT Expected(int x, int y, int w, int h) { return {ScaleX(x), ScaleY(y), ScaleX(x) + ScaleX(w), ScaleY(y) + ScaleY(h)}; }

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r) {
    char text[64];
    snprintf(text, sizeof(text), "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// The description's width as the window must compute it: the text in the
// default font plus 2 pixels, in units, halves up.
int DescriptionUnits(const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, DefaultFont());
    RECT r = {0, 0, 0, 0};
    // DT_CALCRECT only measures, growing the empty rectangle to the text's width, the longest line
    // for a text of several lines; DT_NOPREFIX makes an ampersand count as a character, as in
    // "R&D".
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    // The old font goes back into the screen's device context before it is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // For example, 248 pixels at 96 dpi give (248 + 2) × 96 / 96 + 0.5 = 250.5, which floors to
    // 250 units.
    return static_cast<int>(std::floor((r.right - r.left + 2) * 96.0 / DpiX() + 0.5));
}

// Fails every call, so the window has to do without its icon.
HRESULT WINAPI FailingIconLoader(HINSTANCE, PCWSTR, int, int, HICON*) { return E_FAIL; }

// Looks the function up only in an already loaded comctl32; the result is null if the module is
// not loaded or lacks the export, and the first test reports that case.
LoadIconWithScaleDownFunction SystemIconLoader() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    return comctl ? reinterpret_cast<LoadIconWithScaleDownFunction>(GetProcAddress(comctl, "LoadIconWithScaleDown"))
                  : nullptr;
}

class About : public testing::Test {
protected:
    void SetUp() override {
        // The previous loader is kept so that TearDown can put it back; some tests replace it with
        // null or with the failing loader.
        savedLoader = loadIconWithScaleDown;
        loadIconWithScaleDown = SystemIconLoader();
        LoadBuiltInTexts();
        // Empties the queue so that events left by earlier tests are not counted here.
        DrainEvents();
    }
    void TearDown() override {
        // The blocker goes first, so that nothing after it is kept from creating windows.
        blocker.reset();
        CloseAboutWindow();
        loadIconWithScaleDown = savedLoader;
        // Resets the globals that the tests change: the link number the closing cases read, and
        // the menu flag they clear.
        aboutLinkNumber = 0;
        menuAllowed = 1;
        ClearLanguageTable();
        DrainEvents();
    }
    // A null description stands for the language table's.
    int Open(const std::wstring& message = L"There is the new version 1.03.", const wchar_t* description = nullptr,
             const std::wstring& home = L"http://127.0.0.1:9/") {
        // OpenAboutWindow returns the link control's number, or 0 when it failed; the message line
        // takes the next number, link + 1, which several tests read.
        link = OpenAboutWindow(LangString(L"About", L"MenuSysTray"),
                               description ? description : LangString(L"Description", L"General"),
                               LangString(L"Freeware", L"General"), home, message);
        return link;
    }
    // While the blocker lives, creating a window of this class is expected to fail; TearDown
    // resets it.
    void Block(const wchar_t* className) { blocker = std::make_unique<WindowCreationBlocker>(className); }
    HWND Window() const { return WindowHandle(AboutWindow); }

    // Lives as long as the fixture; the failure test reads what it gathered in recordedBoxes.
    MessageBoxRecorder recorder;
    LoadIconWithScaleDownFunction savedLoader = nullptr;
    int link = 0;
    std::unique_ptr<WindowCreationBlocker> blocker;
};

}  // namespace

TEST_F(About, ControlsStandAtTheirPlacesWithTheirTexts) {
    // Without this loader no image control is made and every later child moves up one place, so
    // the test stops here instead.
    ASSERT_NE(loadIconWithScaleDown, nullptr) << "comctl32 without LoadIconWithScaleDown";
    ASSERT_NE(Open(), 0);
    const std::wstring description = LangString(L"Description", L"General");
    // a is the description's width in units; it sets the width of the description and message
    // lines and the left edge of the OK button.
    const int a = DescriptionUnits(description);
    // One row per child, in the sibling order that GW_CHILD and then GW_HWNDNEXT give: image,
    // title, description, owner line, freeware line, link, message and OK. With a = 250, OK spans
    // 240 to 320 units, which leaves 20 units to the client's right edge at 340.
    struct Child {
        const wchar_t* className;
        std::wstring text;
        int x, y, w, h;
    } expected[] = {
        {L"Static", L"", 20, 20, 32, 32},
        {L"Static", ProgramTitle, 70, 20, 140, 20},
        {L"Static", description, 70, 40, a, 20},
        {L"Static", OwnerLine, 70, 70, 130, 20},
        {L"Static", LangString(L"Freeware", L"General"), 70, 90, 60, 20},
        {HyperlinkClass, L"http://127.0.0.1:9/", 70, 110, 130, 20},
        {L"Static", L"\u23F5There is the new version 1.03.", 67, 133, a, 20},
        {L"Button", L"OK", a - 10, 170, 80, 25},
    };
    std::vector<HWND> children = Children(Window());
    ASSERT_EQ(children.size(), std::size(expected));
    for (size_t i = 0; i < children.size(); ++i) {
        const Child& e = expected[i];
        // Class names compare without regard to case; the length printed on failure shows a name
        // that was cut.
        EXPECT_EQ(lstrcmpiW(ClassOf(children[i]).c_str(), e.className), 0) << i << ": " << ClassOf(children[i]).size();
        EXPECT_EQ(TextOf(children[i]), e.text) << i;
        RECT place = PlaceOf(children[i]);
        EXPECT_TRUE(SameRect(place, Expected(e.x, e.y, e.w, e.h)))
            << i << ": " << Show(place) << " instead of " << Show(Expected(e.x, e.y, e.w, e.h));
    }
    // The first child is the image control: a static with SS_ICON that holds an icon.
    EXPECT_TRUE(GetWindowLongPtrW(children[0], GWL_STYLE) & SS_ICON);
    EXPECT_NE(SendMessageW(children[0], STM_GETICON, 0, 0), 0);
    EXPECT_EQ(children[5], ControlHandle(link));
    EXPECT_EQ(children[7], ControlHandle(AboutOkButton));
    EXPECT_EQ(GetWindowLongPtrW(children[7], GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // The plain texts take no Tab stop and do not treat an ampersand as a mnemonic marker.
    for (int i : {1, 2, 3, 4, 6}) {
        EXPECT_FALSE(GetWindowLongPtrW(children[static_cast<size_t>(i)], GWL_STYLE) & WS_TABSTOP) << i;
        EXPECT_TRUE(GetWindowLongPtrW(children[static_cast<size_t>(i)], GWL_STYLE) & SS_NOPREFIX) << i;
    }
    EXPECT_GE(link, 1000) << "allocated numbers stay clear of the fixed ones";
}

TEST_F(About, TheWindowIsTheDescriptionWidePlusNinetyUnitsCentredAndFocusesOk) {
    ASSERT_NE(Open(), 0);
    const int a = DescriptionUnits(LangString(L"Description", L"General"));
    HWND window = Window();
    RECT client;
    GetClientRect(window, &client);
    // The client is a + 90 units wide: the OK button's right edge at a + 70 plus 20 units of
    // margin. The height is fixed at 210 units.
    EXPECT_EQ(client.right, ScaleX(a + 90));
    EXPECT_EQ(client.bottom, ScaleY(210));
    EXPECT_EQ(TextOf(window), L"About ...");
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetFocus(), ControlHandle(AboutOkButton));

    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION);
    // The window has a fixed size: no sizing border and no minimise or maximise box.
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE(extended & WS_EX_DLGMODALFRAME);
    // Windows adds the window edge to a dialog frame by itself.
    EXPECT_EQ(extended & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE), 0);

    RECT outer;
    GetWindowRect(window, &outer);
    // The window is centred on the primary screen by its outer size; the integer division puts an
    // odd leftover pixel on the right or at the bottom.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
    // Focus cues show from the start.
    EXPECT_EQ(SendMessageW(window, WM_QUERYUISTATE, 0, 0) & (UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

TEST_F(About, TheDescriptionAloneDecidesTheWidth) {
    // The cases set a long description against a short message, a message much longer than a short
    // description, two empty texts, two lines of which the longer counts, and an ampersand that is
    // measured as a character.
    struct Case {
        const wchar_t* description;
        const wchar_t* message;
    } cases[] = {
        {L"Zeigt den Status von Num Lock und Caps Lock in der Taskleiste an.", L"short"},
        {L"Hi", L"A message much longer than the description, which is cut at the edge."},
        {L"", L""},
        {L"Two\nlines of different length", L""},
        {L"R&D", L""},
    };
    for (const Case& c : cases) {
        // Each Open replaces the previous window, so the loop closes nothing itself.
        ASSERT_NE(Open(c.message, c.description), 0);
        const int a = DescriptionUnits(c.description);
        // Windows keeps a captioned window from getting narrower than its
        // minimum width.
        RECT client, outer;
        GetClientRect(Window(), &client);
        GetWindowRect(Window(), &outer);
        // SM_CXMIN is a whole-window width; taking off the frame, which is the outer width minus
        // the client width, gives the smallest client width.
        int minimum = GetSystemMetrics(SM_CXMIN) - ((outer.right - outer.left) - client.right);
        EXPECT_EQ(client.right, std::max(ScaleX(a + 90), minimum)) << c.description;
        // The OK button and the message line follow a even when the window was widened to that
        // minimum.
        EXPECT_TRUE(SameRect(PlaceOf(ControlHandle(AboutOkButton)), Expected(a - 10, 170, 80, 25)))
            << c.description << ": " << Show(PlaceOf(ControlHandle(AboutOkButton)));
        EXPECT_TRUE(SameRect(PlaceOf(ControlHandle(link + 1)), Expected(67, 133, a, 20))) << c.description;
    }
    // A single dot gives an a below 10 units, so the OK button's left edge a − 10 turns negative.
    ASSERT_NE(Open(L"", L"."), 0);
    EXPECT_LT(PlaceOf(ControlHandle(AboutOkButton)).left, 0) << "narrower than 10 units: OK starts left of the window";
}

TEST_F(About, WidthConversionRoundsHalvesUp) {
    struct Case {
        int pixels, dpi, units;
    } cases[] = {
        {0, 96, 2}, {248, 96, 250}, {298, 144, 200}, {299, 144, 201}, {300, 144, 201}, {1, 144, 2}, {100, 120, 82},
    };
    // Each case follows floor((pixels + 2) × 96 / dpi + 0.5). For example, 299 at 144 dpi gives
    // 301 × 96 / 144 ≈ 200.67, and 201.17 floors to 201; 0 pixels at 96 dpi still give 2 units
    // from the added pixels.
    for (const Case& c : cases) EXPECT_EQ(AboutDescriptionUnits(c.pixels, c.dpi), c.units) << c.pixels << "@" << c.dpi;
}

TEST_F(About, TheMessageLineStartsWithTheTriangleUnlessItIsEmpty) {
    struct Case {
        const wchar_t* message;
        const wchar_t* line;
    } cases[] = {
        {L"", L""},
        {L"No internet connection.", L"\u23F5No internet connection."},
        {L" x", L"\u23F5 x"},
    };
    for (const Case& c : cases) {
        // An empty message leaves the line empty, without the triangle, and a leading space is
        // kept after the triangle; the line's place is the same in every case.
        ASSERT_NE(Open(c.message), 0);
        EXPECT_EQ(ControlText(link + 1), c.line);
        EXPECT_TRUE(SameRect(PlaceOf(ControlHandle(link + 1)),
                             Expected(67, 133, DescriptionUnits(LangString(L"Description", L"General")), 20)));
    }
}

TEST_F(About, WithoutTheSystemIconTheTextsKeepTheirPlaces) {
    // Null covers a system without LoadIconWithScaleDown, and FailingIconLoader one whose call
    // fails; in both cases the window must drop the image control.
    for (LoadIconWithScaleDownFunction loader : {static_cast<LoadIconWithScaleDownFunction>(nullptr),
                                                 static_cast<LoadIconWithScaleDownFunction>(FailingIconLoader)}) {
        loadIconWithScaleDown = loader;
        ASSERT_NE(Open(), 0);
        std::vector<HWND> children = Children(Window());
        // Without the image, the title becomes the first child but keeps x = 70.
        ASSERT_EQ(children.size(), 7u) << "no image control";
        EXPECT_EQ(TextOf(children[0]), ProgramTitle);
        EXPECT_TRUE(SameRect(PlaceOf(children[0]), Expected(70, 20, 140, 20)));
    }
}

TEST_F(About, OpeningAgainReplacesTheWindowAndItsControls) {
    // Opening twice destroys the first window with its controls and gives the new controls fresh
    // numbers.
    int first = Open(L"first");
    HWND window = Window();
    int second = Open(L"second");
    EXPECT_FALSE(IsWindow(window));
    EXPECT_NE(first, second);
    // The old link number and its message number, first + 1, are both gone.
    EXPECT_FALSE(ControlExists(first));
    EXPECT_FALSE(ControlExists(first + 1));
    EXPECT_EQ(ControlText(second + 1), L"\u23F5second");
    EXPECT_EQ(Children(Window()).size(), 8u);
}

TEST_F(About, AWindowThatCannotOpenShowsTheFixedErrorAndGivesZero) {
    // Blocking the main window's class makes the whole window fail to open.
    Block(L"VantrelWindow");
    EXPECT_EQ(Open(), 0);
    EXPECT_FALSE(WindowExists(AboutWindow));
    // Exactly one error box is shown, with the program's title.
    ASSERT_EQ(recordedBoxes.size(), 1u);
    EXPECT_EQ(recordedBoxes[0].title, ProgramTitle);
    EXPECT_EQ(recordedBoxes[0].text, L"Error:\nCan't open \"About\" window.");
    EXPECT_EQ(recordedBoxes[0].flags, 16u);
}

TEST_F(About, AMissingLinkGivesZeroButTheWindowOpens) {
    // Only the link's class is blocked: the window still opens with seven children and shows no
    // box, but Open reports the missing link with 0.
    Block(HyperlinkClass);
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(WindowVisible(AboutWindow));
    EXPECT_TRUE(recordedBoxes.empty());
    EXPECT_EQ(Children(Window()).size(), 7u);
}

TEST_F(About, OkReturnSpaceOnOkAndTheCloseBoxCloseIt) {
    // Each case acts on the open window and then runs the dispatch loop until the window is gone;
    // every way must close it and set menuAllowed back to 1.
    struct Case {
        const char* name;
        // The lambdas capture nothing so that they convert to plain function pointers, which is
        // why the link number reaches them through the global aboutLinkNumber.
        void (*act)(HWND window);
    } cases[] = {
        {"click on OK", [](HWND) { SendMessageW(ControlHandle(AboutOkButton), BM_CLICK, 0, 0); }},
        {"Return on OK",
         [](HWND) { PostMessageW(ControlHandle(AboutOkButton), WM_KEYDOWN, VK_RETURN, 0x001C0001); }},
        {"Return on the link",
         [](HWND) {
             // Return must close the window even while the focus is on the link.
             FocusControl(aboutLinkNumber);
             PostMessageW(ControlHandle(aboutLinkNumber), WM_KEYDOWN, VK_RETURN, 0x001C0001);
         }},
        {"Space on OK",
         [](HWND) {
             // The keys are posted rather than sent, so they arrive through the queue and the
             // dispatch loop below. Space also needs its key-up, because a push button clicks on
             // release.
             PostMessageW(ControlHandle(AboutOkButton), WM_KEYDOWN, VK_SPACE, 0x00390001);
             PostMessageW(ControlHandle(AboutOkButton), WM_KEYUP, VK_SPACE, 0xC0390001);
         }},
        {"close box", [](HWND window) { SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        aboutLinkNumber = Open();
        // The flag is cleared here so that only the closing can set it back to 1.
        menuAllowed = 0;
        // The opening's own events are handled before the action starts.
        DrainEvents();
        c.act(Window());
        // The event loop's dispatch until things settle.
        for (int turn = 0; turn < 50 && WindowExists(AboutWindow); ++turn) {
            int kind = PollEvent();
            if (kind > 0) DispatchEvent(kind);
            // The loop sleeps only when nothing was waiting, so the 50 turns bound the wait if the
            // window never closes.
            if (kind == 0) Sleep(5);
        }
        EXPECT_FALSE(WindowExists(AboutWindow)) << c.name;
        EXPECT_EQ(menuAllowed, 1) << c.name;
    }
}

TEST_F(About, CloseAboutWindowClosesAndAllowsTheMenu) {
    ASSERT_NE(Open(), 0);
    HWND window = Window();
    menuAllowed = 0;
    // Closing from code has the same effect as the user's ways: the window and the link control
    // go, and the menu is allowed again.
    CloseAboutWindow();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(ControlExists(link));
    EXPECT_EQ(menuAllowed, 1);
}

// ---------------------------------------------------------------------------
// The link control.

namespace {

// Holds the pixels of a control's client area row by row, top row first; At indexes them as y ×
// width + x.
struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
};

// What the control shows on the screen.
Pixels Capture(HWND hwnd) {
    // The control is erased and redrawn at once, so the capture shows its present state and not an
    // older painting.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT r;
    GetClientRect(hwnd, &r);
    Pixels p;
    p.width = r.right;
    p.height = r.bottom;
    HDC dc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, p.width, p.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies the pixels on the screen into a memory bitmap, which GetPixel then reads one by one.
    BitBlt(memory, 0, 0, p.width, p.height, dc, 0, 0, SRCCOPY);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.colours.push_back(GetPixel(memory, x, y));
    // The old bitmap goes back into the memory context before the new one is deleted, since a
    // bitmap still selected into a context should not be deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return p;
}

int CountColour(const Pixels& p, COLORREF colour) {
    int n = 0;
    for (COLORREF c : p.colours) n += c == colour;
    return n;
}

// The longest run of one colour in any row.
int LongestRun(const Pixels& p, COLORREF colour) {
    int best = 0;
    for (int y = 0; y < p.height; ++y) {
        // The run restarts at each row, so a run never joins the end of one row to the start of
        // the next.
        int run = 0;
        for (int x = 0; x < p.width; ++x) {
            run = p.At(x, y) == colour ? run + 1 : 0;
            if (run > best) best = run;
        }
    }
    return best;
}

// Gives the text's width in pixels in the control's own font, measured as a single line.
int TextWidth(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    std::wstring text = TextOf(hwnd);
    RECT r = {0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return r.right;
}

}  // namespace

TEST_F(About, LinkIsBlueUnderlinedTextOnTheWindowsBackground) {
    ASSERT_NE(Open(L"", nullptr, L"http://x.test/"), 0);
    HWND hwnd = ControlHandle(link);
    // The focus goes to OK so that the link is drawn without its focus rectangle.
    FocusControl(AboutOkButton);
    Pixels plain = Capture(hwnd);
    const COLORREF blue = RGB(0, 0, 255), face = GetSysColor(COLOR_BTNFACE);
    ASSERT_GT(plain.width, 0);
    // More than 20 blue pixels show that the glyphs themselves are blue.
    EXPECT_GT(CountColour(plain, blue), 20) << "blue text";
    // The underline: one row of blue as wide as the text.
    int width = TextWidth(hwnd);
    // The underline's run may differ from the measured text width by one pixel either way.
    EXPECT_GE(LongestRun(plain, blue), width - 1);
    EXPECT_LE(LongestRun(plain, blue), width + 1);
    // Beside the text lies the window's own background.
    int others = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = width + 1; x < plain.width; ++x) others += plain.At(x, y) != face;
    EXPECT_EQ(others, 0);

    // Pointing at it changes nothing visible: hover and text colour are one.
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    Pixels hovered = Capture(hwnd);
    EXPECT_EQ(hovered.colours, plain.colours);

    // The focus shows as a rectangle around the text.
    FocusControl(link);
    EXPECT_EQ(GetFocus(), hwnd);
    Pixels focused = Capture(hwnd);
    EXPECT_NE(focused.colours, plain.colours);
}

TEST_F(About, LinkTextIsCutAtTheControlsEdge) {
    // The address is far wider than the 130-unit control.
    ASSERT_NE(Open(L"", nullptr, L"http://a.very.long.host.name.test/with/a/long/path/to/the/download/folder/"), 0);
    HWND hwnd = ControlHandle(link);
    FocusControl(AboutOkButton);
    Pixels p = Capture(hwnd);
    EXPECT_EQ(p.width, ScaleX(130));
    // The blue underline fills a whole row and stops at the control's edge.
    EXPECT_EQ(LongestRun(p, RGB(0, 0, 255)), p.width) << "the underline runs to the edge and no further";
}

TEST_F(About, LinkRaisesItsEventOnReleaseOverItAndOnSpace) {
    ASSERT_NE(Open(), 0);
    HWND hwnd = ControlHandle(link);
    // Only a left release inside the control or a first Space press raises the event. Pressing,
    // releasing outside, the right button, a repeated Space and other keys raise none. The x of −3
    // is packed as a 16-bit word, so it reads back as a negative coordinate, left of the control;
    // the repeat case differs from Space only in bit 30, which marks a key already down.
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int events;
    } cases[] = {
        {"left button released over it", WM_LBUTTONUP, 0, MAKELPARAM(5, 5), 1},
        {"released outside it", WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-3), 5), 0},
        {"left button pressed", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5), 0},
        {"right button released", WM_RBUTTONUP, 0, MAKELPARAM(5, 5), 0},
        {"Space", WM_KEYDOWN, VK_SPACE, 0x00390001, 1},
        {"Space held (repeat)", WM_KEYDOWN, VK_SPACE, 0x40390001, 0},
        {"another key", WM_KEYDOWN, 'A', 0x001E0001, 0},
    };
    for (const Case& c : cases) {
        // Draining before each case means only that case's events are taken.
        DrainEvents();
        SendMessageW(hwnd, c.message, c.wParam, c.lParam);
        auto events = TakeEvents();
        EXPECT_EQ(CountEvents(events, ControlEvent, AboutWindow, link), c.events) << c.name;
        for (const TakenEvent& e : events)
            if (e.kind == ControlEvent && e.object == link) {
                // Every link event taken here has type 0.
                EXPECT_EQ(e.type, 0) << c.name;
            }
    }
    EXPECT_TRUE(WindowExists(AboutWindow)) << "the link leaves the window open";
}

TEST_F(About, LinkIsAControlOfTheToolkitWithTheHandCursorAndATabStop) {
    ASSERT_NE(Open(), 0);
    HWND hwnd = ControlHandle(link);
    ASSERT_NE(hwnd, nullptr);
    // The link takes part in the toolkit's numbering in both directions: from handle to number and
    // from number to window.
    EXPECT_EQ(ControlNumber(hwnd), link);
    EXPECT_EQ(ControlWindow(link), AboutWindow);
    EXPECT_EQ(ControlText(link), L"http://127.0.0.1:9/");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), DefaultFont());
    // The hand cursor is set on the class, so every control of that class shows it.
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_HAND));
    EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_TABSTOP);

    // Tab from OK reaches the link, and Tab again comes back to OK.
    ASSERT_EQ(GetFocus(), ControlHandle(AboutOkButton));
    for (HWND expected : {hwnd, ControlHandle(AboutOkButton)}) {
        // The key is posted and then drained, so it is handled before the focus is read; coming
        // back to OK on the second hop shows that the cycle has just these two stops.
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
        DrainEvents();
        EXPECT_EQ(GetFocus(), expected);
    }

    // A click gives it the focus.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(GetFocus(), hwnd);

    CloseAboutWindow();
    EXPECT_FALSE(ControlExists(link));
    // After closing, the stale handle maps to −1.
    EXPECT_EQ(ControlNumber(hwnd), -1);
}

TEST_F(About, AnEmptyLinkStillTakesTheFocusAndRaisesItsEvent) {
    // With an empty home address nothing blue is drawn, yet a press still focuses the link and a
    // release over it still raises one event.
    ASSERT_NE(Open(L"", nullptr, L""), 0);
    HWND hwnd = ControlHandle(link);
    Pixels p = Capture(hwnd);
    EXPECT_EQ(CountColour(p, RGB(0, 0, 255)), 0);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_EQ(GetFocus(), hwnd);
    // Draining after the press leaves only the release's events to be counted.
    DrainEvents();
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(CountEvents(TakeEvents(), ControlEvent, AboutWindow, link), 1);
}
