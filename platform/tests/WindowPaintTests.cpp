// Windows painting under a real X server: when WM_PAINT comes and what BeginPaint reports,
// what erasing and painting leave in the window's pixels, what reaches the screen (window
// regions included), and calls on windows with bad arguments.

#include "platform/gdi.h"
#include "platform/testing.h"
#include "platform/user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::testing::CaptureScreenPixels;
using platform::testing::RunUntil;
using platform::testing::RunUntilIdle;

// Drives test windows that share one procedure, TestProc, through showing, invalidation,
// validation, resizing and window regions, and checks the WM_PAINT calls and pixels that result.
// TestProc records each paint's rcPaint and each WM_ERASEBKGND into the PaintLog that the fixture
// publishes through the global paintLog, and runs the test's optional paint callback between
// BeginPaint and EndPaint. Tests wait on the paint counter with RunUntil, then compare pixels read
// through the window's DC or captured from the screen against an expected-colour function with
// FirstDifference. SetUp must publish the log before any window exists, and TearDown destroys the
// window and drains messages before unpublishing it.
constexpr COLORREF kBackground = RGB(30, 90, 160);
// Default placement of the test window in screen pixels; WS_POPUP has no frame, and the tests rely
// on the client area being exactly kWidth by kHeight.
constexpr int kLeft = 40;
constexpr int kTop = 60;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Converts a COLORREF, which keeps red in the low byte, into the 0xAARRGGBB value that a 32-bit
// BI_RGB pixel reads as, with alpha forced to FF; kBackground RGB(30, 90, 160) becomes 0xFF1E5AA0.
constexpr uint32_t Opaque(COLORREF c) {
    return 0xFF000000u | (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) |
           GetBValue(c);
}

// Eight uppercase, zero-padded hex digits, so that a failed comparison of two pixels prints
// readable colours; the 16-byte buffer holds the 8 digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// RECT has no operator==, so rectangles are compared as "{left,top,right,bottom}" strings, which
// also prints them when a comparison fails.
std::string Text(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + "}";
}

// What the test window's procedure saw, and what it paints between BeginPaint and EndPaint.
struct PaintLog {
    // Bumped once per WM_PAINT, after BeginPaint has returned, so any erase that BeginPaint caused
    // is already counted in erases.
    int paints = 0;
    int erases = 0;
    // One entry per paint, in order; tests read back() for the latest.
    std::vector<RECT> rcPaint;
    // Optional; runs with the paint DC, which BeginPaint clipped to the update region, so drawing
    // outside it leaves no mark.
    std::function<void(HDC, const PAINTSTRUCT&)> paint;
};
// TestProc is a free function with no per-window state, so the fixture points this at its own log;
// while it is null, TestProc leaves every message to DefWindowProcW.
PaintLog* paintLog = nullptr;

LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (paintLog && message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint validates the update region and, if an erase is pending, sends WM_ERASEBKGND
        // before it returns, so rcPaint and the erase count are final by the next line.
        HDC dc = BeginPaint(hwnd, &ps);
        ++paintLog->paints;
        paintLog->rcPaint.push_back(ps.rcPaint);
        if (paintLog->paint)
            paintLog->paint(dc, ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (paintLog && message == WM_ERASEBKGND)
        ++paintLog->erases; // and the class brush fills it
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LPCWSTR RegisterTestClass(LPCWSTR name, HBRUSH background) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = TestProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    // A failed registration, for example because the name is already taken, is not checked;
    // callers hold the name in a static so that each class is registered only once per process.
    RegisterClassExW(&wc);
    return name;
}

LPCWSTR BrushClass() {
    static LPCWSTR name = RegisterTestClass(L"QuorvanPaintTest", CreateSolidBrush(kBackground));
    return name;
}

LPCWSTR SystemColourClass() {
    static LPCWSTR name =
        RegisterTestClass(L"QuorvanPaintTestWindowColour",
                          reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)));
    return name;
}

// The window's current pixels, read through its DC.
std::vector<uint32_t> WindowPixels(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC windowDc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(windowDc);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::vector<uint32_t> pixels;
    // If the copy fails, the vector stays empty and FirstDifference reports "got 0 pixels" instead
    // of comparing stale memory.
    if (BitBlt(memory, 0, 0, client.right, client.bottom, windowDc, 0, 0, SRCCOPY)) {
        auto* p = static_cast<uint32_t*>(bits);
        // The pixels are copied out before the bitmap is deleted below, because the DIB section
        // owns the memory that bits points into.
        pixels.assign(p, p + client.right * client.bottom);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, windowDc);
    return pixels;
}

// The client area as the screen shows it.
std::vector<uint32_t> ScreenPixels(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    // Converts the client origin to screen coordinates so that the capture covers the client area
    // only, matching WindowPixels' layout.
    ClientToScreen(hwnd, &origin);
    std::vector<uint32_t> pixels;
    CaptureScreenPixels(origin.x, origin.y, client.right, client.bottom, pixels);
    return pixels;
}

// The first pixel where `pixels` differs from `expected(x, y)`, described; empty if none.
std::string FirstDifference(const std::vector<uint32_t>& pixels, int width, int height,
                            const std::function<uint32_t(int, int)>& expected) {
    // Checked first so that the indexing below never reads past the end; an empty capture or
    // read-back fails with a pixel count instead.
    if (pixels.size() != static_cast<size_t>(width) * height)
        return "got " + std::to_string(pixels.size()) + " pixels";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[y * width + x] != expected(x, y))
                return Hex(pixels[y * width + x]) + " instead of " + Hex(expected(x, y)) + " at " +
                       std::to_string(x) + "," + std::to_string(y);
    // An empty string means every pixel matched, so EXPECT_EQ(difference, "") prints the first
    // mismatch when it fails.
    return "";
}

class WindowPaint : public ::testing::Test {
protected:
    void SetUp() override { paintLog = &log; }
    void TearDown() override {
        // Some tests destroy their window themselves and reset hwnd, so that it is not destroyed
        // twice here.
        if (hwnd)
            DestroyWindow(hwnd);
        // Lets messages still queued for the destroyed window reach TestProc while log is alive;
        // clearing the pointer after that keeps later messages away from the freed fixture.
        RunUntilIdle();
        paintLog = nullptr;
    }

    HWND Create(LPCWSTR className = BrushClass(), DWORD exStyle = 0, int left = kLeft,
                int top = kTop, int width = kWidth, int height = kHeight) {
        hwnd = CreateWindowExW(exStyle, className, L"paint", WS_POPUP, left, top, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        return hwnd;
    }

    // Shown, painted once, and nothing left to do.
    void ShowAndSettle() {
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        // The first paint marks the window as shown; the idle run then flushes any further
        // messages so that later counts start from a settled state.
        ASSERT_TRUE(RunUntil([&] { return log.paints > 0; }));
        RunUntilIdle();
    }

    // Waits for the next paint: the only reliable way to know that a redraw has happened.
    bool NextPaint() {
        int before = log.paints;
        // Compares against the count taken before waiting, so a paint that had already happened
        // does not satisfy it.
        return RunUntil([&] { return log.paints > before; });
    }

    PaintLog log;
    HWND hwnd = nullptr;
};

TEST_F(WindowPaint, ShowingAWindowPaintsAllOfItOnce) {
    ASSERT_TRUE(Create());
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(RunUntil([&] { return log.paints > 0; }));
    // The first paint covers the whole client area, and the class brush erased it exactly once.
    EXPECT_EQ(Text(log.rcPaint[0]), Text(RECT{0, 0, kWidth, kHeight}));
    EXPECT_EQ(log.erases, 1);
    // Nothing is out of date any more: a further redraw of the window asks for no paint.
    InvalidateRect(hwnd, nullptr, FALSE);
    // Validating everything cancels the whole-window invalidation just made, so the paint that
    // follows reports only the sentinel and is the second paint in all.
    ValidateRect(hwnd, nullptr);
    RECT sentinel{1, 1, 2, 2};
    InvalidateRect(hwnd, &sentinel, FALSE);
    ASSERT_TRUE(NextPaint());
    EXPECT_EQ(log.paints, 2);
    EXPECT_EQ(Text(log.rcPaint.back()), Text(sentinel));
}

TEST_F(WindowPaint, BeginPaintReportsAndClipsToWhatWasInvalidated) {
    struct Case {
        const char* name;
        std::vector<RECT> invalidated;
        RECT rcPaint;
    };
    const Case cases[] = {
        {"one rectangle", {{10, 20, 50, 40}}, {10, 20, 50, 40}},
        {"two rectangles", {{10, 20, 50, 40}, {100, 5, 120, 15}}, {10, 5, 120, 40}},
        {"reaching past the window", {{150, 110, 400, 400}}, {150, 110, kWidth, kHeight}},
        {"the same rectangle twice", {{0, 0, 8, 8}, {0, 0, 8, 8}}, {0, 0, 8, 8}},
    };
    ASSERT_TRUE(Create());
    ShowAndSettle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every paint fills everything it can: only the invalidated parts may change.
        const COLORREF colour = RGB(static_cast<BYTE>(log.paints * 40), 200, 10);
        log.paint = [&](HDC dc, const PAINTSTRUCT&) {
            HBRUSH brush = CreateSolidBrush(colour);
            RECT all{0, 0, kWidth, kHeight};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
        };
        std::vector<uint32_t> before = WindowPixels(hwnd);
        for (const RECT& r : c.invalidated)
            ASSERT_TRUE(InvalidateRect(hwnd, &r, FALSE));
        RECT update{};
        EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
        EXPECT_EQ(Text(update), Text(c.rcPaint));
        int erases = log.erases;
        ASSERT_TRUE(NextPaint());
        EXPECT_EQ(Text(log.rcPaint.back()), Text(c.rcPaint));
        // InvalidateRect was passed FALSE for erasing, so BeginPaint must not send WM_ERASEBKGND.
        EXPECT_EQ(log.erases, erases) << "erasing was not asked for";
        EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));
        // With nothing left to paint, GetUpdateRect returns false and sets the rectangle to all
        // zeros.
        EXPECT_EQ(Text(update), Text(RECT{0, 0, 0, 0}));
        std::string difference =
            FirstDifference(WindowPixels(hwnd), kWidth, kHeight, [&](int x, int y) {
                // Only pixels inside one of the rectangles change, not the whole bounding box: in
                // the two-rectangle case, (60,10) lies inside rcPaint {10,5,120,40} but in neither
                // rectangle, so it must keep its earlier value.
                for (const RECT& r : c.invalidated)
                    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                        return Opaque(colour);
                return before[y * kWidth + x];
            });
        EXPECT_EQ(difference, "");
    }
}

TEST_F(WindowPaint, InvalidatingWithEraseSendsWmEraseBkgndFirst) {
    ASSERT_TRUE(Create());
    ShowAndSettle();
    log.paint = [&](HDC dc, const PAINTSTRUCT& ps) {
        // The background is already there when the paint starts.
        EXPECT_EQ(GetPixel(dc, 25, 25), kBackground);
        EXPECT_FALSE(ps.fErase) << "the class brush erased it";
        // (0,0) lies outside the invalidated square, so the clip keeps this white pixel off the
        // window, which the check on pixels[0] below confirms.
        SetPixel(dc, 0, 0, RGB(255, 255, 255));
    };
    RECT part{20, 20, 30, 30};
    // Cover the part first, so that erasing is visible.
    HDC dc = GetDC(hwnd);
    // Drawn through GetDC, which does not invalidate anything, so only the erase below can turn
    // the square back to the background colour.
    FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(hwnd, dc);
    int erases = log.erases;
    InvalidateRect(hwnd, &part, TRUE);
    ASSERT_TRUE(NextPaint());
    EXPECT_EQ(log.erases, erases + 1);
    std::vector<uint32_t> pixels = WindowPixels(hwnd);
    EXPECT_EQ(Hex(pixels[25 * kWidth + 25]), Hex(Opaque(kBackground)));
    EXPECT_NE(Hex(pixels[0]), Hex(Opaque(RGB(255, 255, 255)))) << "outside the paint's clip";
}

TEST_F(WindowPaint, TheClassBackgroundFillsTheWindowOnScreen) {
    struct Case {
        const char* name;
        LPCWSTR className;
        COLORREF colour;
    };
    const Case cases[] = {
        {"solid brush", BrushClass(), kBackground},
        {"COLOR_WINDOW + 1", SystemColourClass(), GetSysColor(COLOR_WINDOW)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Create(c.className));
        ShowAndSettle();
        // Every pixel should have the class background, because nothing is painted over the erase.
        auto expected = [&](int, int) { return Opaque(c.colour); };
        EXPECT_EQ(FirstDifference(WindowPixels(hwnd), kWidth, kHeight, expected), "");
        EXPECT_EQ(FirstDifference(ScreenPixels(hwnd), kWidth, kHeight, expected), "");
        DestroyWindow(hwnd);
        // Reset, so that the next case's Create and ShowAndSettle start from a zero paint count
        // and TearDown does not destroy this window again.
        hwnd = nullptr;
        log = PaintLog{};
    }
}

// Painted the way skinned windows paint: off-screen first, then one copy to the window.
TEST_F(WindowPaint, WhatThePaintDrawsIsWhatTheWindowAndTheScreenShow) {
    auto expected = [](int x, int y) -> uint32_t {
        // LineTo leaves out its end point, so the green line covers x 10 to 149 on row 60; it lies
        // below the yellow box (rows 20 to 49), so the order of these checks does not matter.
        if (y == 60 && x >= 10 && x < 150)
            return Opaque(RGB(0, 255, 0));
        if (x >= 100 && x < 140 && y >= 20 && y < 50)
            return Opaque(RGB(255, 255, 0));
        return Opaque(x < kWidth / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255));
    };
    log.paint = [](HDC dc, const PAINTSTRUCT& ps) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT left{0, 0, kWidth / 2, kHeight};
        RECT right{kWidth / 2, 0, kWidth, kHeight};
        FillRect(memory, &left, red);
        FillRect(memory, &right, blue);
        HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
        HGDIOBJ oldPen = SelectObject(memory, green);
        MoveToEx(memory, 10, 60, nullptr);
        LineTo(memory, 150, 60);
        // Copies only rcPaint from the off-screen bitmap; on this first paint that is the whole
        // client area, so the bitmap reaches every pixel.
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
               SRCCOPY);
        // And some drawn on the window's DC directly.
        RECT yellowRect{100, 20, 140, 50};
        HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
        // Drawn after the copy, so it lies on top of the blue half.
        FillRect(dc, &yellowRect, yellow);
        SelectObject(memory, oldPen);
        SelectObject(memory, oldBitmap);
        for (HGDIOBJ o :
             {static_cast<HGDIOBJ>(red), static_cast<HGDIOBJ>(blue), static_cast<HGDIOBJ>(green),
              static_cast<HGDIOBJ>(yellow), static_cast<HGDIOBJ>(bitmap)})
            DeleteObject(o);
        DeleteDC(memory);
    };
    ASSERT_TRUE(Create());
    ShowAndSettle();
    EXPECT_EQ(FirstDifference(WindowPixels(hwnd), kWidth, kHeight, expected), "");
    EXPECT_EQ(FirstDifference(ScreenPixels(hwnd), kWidth, kHeight, expected), "");
}

TEST_F(WindowPaint, UpdateWindowPaintsBeforeItReturns) {
    ASSERT_TRUE(Create());
    ShowAndSettle();
    int paints = log.paints;
    EXPECT_TRUE(UpdateWindow(hwnd));
    // UpdateWindow with an empty update region returns TRUE without sending WM_PAINT.
    EXPECT_EQ(log.paints, paints) << "nothing was out of date";

    log.paint = [](HDC dc, const PAINTSTRUCT&) {
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    };
    RECT part{0, 0, 30, 30};
    InvalidateRect(hwnd, &part, FALSE);
    // With a pending update, UpdateWindow sends WM_PAINT directly, so the count and rcPaint are
    // already up to date when it returns, without any message loop.
    EXPECT_TRUE(UpdateWindow(hwnd));
    EXPECT_EQ(log.paints, paints + 1);
    EXPECT_EQ(Text(log.rcPaint.back()), Text(part));
    EXPECT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
    // The callback fills the whole client area white, but only the invalidated 30 by 30 corner
    // takes it.
    EXPECT_EQ(Hex(WindowPixels(hwnd)[5 * kWidth + 5]), Hex(0xFFFFFFFF));
    // The toolkit's redraw that follows does not paint again, and brings the paint on screen.
    ASSERT_TRUE(RunUntil([&] {
        std::vector<uint32_t> screen = ScreenPixels(hwnd);
        return !screen.empty() && screen[5 * kWidth + 5] == 0xFFFFFFFF;
    }));
    EXPECT_EQ(log.paints, paints + 1);
    // (40,40) lies outside the invalidated corner, so the screen keeps the background there even
    // though the paint filled everything.
    EXPECT_EQ(Hex(ScreenPixels(hwnd)[40 * kWidth + 40]), Hex(Opaque(kBackground)));
}

TEST_F(WindowPaint, DrawingThroughGetDCReachesTheWindowAndTheScreenWithoutPainting) {
    ASSERT_TRUE(Create());
    ShowAndSettle();
    int paints = log.paints;
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), hwnd);
    RECT square{50, 40, 70, 60};
    HBRUSH brush = CreateSolidBrush(RGB(250, 200, 0));
    ASSERT_TRUE(FillRect(dc, &square, brush));
    DeleteObject(brush);
    EXPECT_EQ(GetPixel(dc, 55, 45), RGB(250, 200, 0));
    // ReleaseDC returns 1 when it releases a DC that GetDC returned for this window.
    EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    auto expected = [&](int x, int y) {
        bool inside = x >= 50 && x < 70 && y >= 40 && y < 60;
        return Opaque(inside ? RGB(250, 200, 0) : kBackground);
    };
    EXPECT_EQ(FirstDifference(WindowPixels(hwnd), kWidth, kHeight, expected), "");
    // The screen can lag behind the window's pixels, so this polls until the capture matches; the
    // message after it captures again to show the remaining difference.
    EXPECT_TRUE(RunUntil([&] {
        return FirstDifference(ScreenPixels(hwnd), kWidth, kHeight, expected).empty();
    })) << FirstDifference(ScreenPixels(hwnd), kWidth, kHeight, expected);
    // Drawing through GetDC changes pixels without invalidating anything, so no WM_PAINT follows.
    EXPECT_EQ(log.paints, paints);
}

TEST_F(WindowPaint, ValidateRectTakesPartsOutOfTheNextPaint) {
    struct Case {
        const char* name;
        const RECT* validated; // null: all of it
        RECT rcPaint;          // of the paint that follows, which includes the sentinel below
    };
    const RECT invalidated{0, 0, 80, 120};
    const RECT leftHalf{0, 0, 40, 120};
    const RECT topRow{0, 0, 80, 10};
    const RECT sentinel{150, 110, 160, 120};
    const Case cases[] = {
        {"all validated", nullptr, sentinel},
        {"the invalidated rectangle validated", &invalidated, sentinel},
        {"left half validated", &leftHalf, {40, 0, 160, 120}},
        {"top row validated", &topRow, {0, 10, 160, 120}},
    };
    ASSERT_TRUE(Create());
    ShowAndSettle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asking for erasing does not matter here; only the part that stays invalid shows up in
        // rcPaint.
        ASSERT_TRUE(InvalidateRect(hwnd, &invalidated, TRUE));
        // A null rectangle validates the whole client area, as in the first case.
        ASSERT_TRUE(ValidateRect(hwnd, c.validated));
        // A later invalidation far away shows what the paint was asked to do.
        InvalidateRect(hwnd, &sentinel, FALSE);
        ASSERT_TRUE(NextPaint());
        EXPECT_EQ(Text(log.rcPaint.back()), Text(c.rcPaint));
    }
}

TEST_F(WindowPaint, InvalidatingWhilePaintingAsksForAnotherPaint) {
    ASSERT_TRUE(Create());
    ShowAndSettle();
    const RECT again{5, 6, 25, 26};
    bool invalidated = false;
    log.paint = [&](HDC, const PAINTSTRUCT&) {
        // BeginPaint has already validated the old region, so this new invalidation survives
        // EndPaint; the flag keeps later paints from invalidating again and repainting without
        // end.
        if (!invalidated)
            InvalidateRect(hwnd, &again, FALSE);
        invalidated = true;
    };
    RECT first{100, 100, 110, 110};
    InvalidateRect(hwnd, &first, FALSE);
    ASSERT_TRUE(NextPaint());
    EXPECT_EQ(Text(log.rcPaint.back()), Text(first));
    ASSERT_TRUE(NextPaint()) << "the invalidation made while painting was lost";
    EXPECT_EQ(Text(log.rcPaint.back()), Text(again));
}

TEST_F(WindowPaint, GrowingAWindowPaintsOnlyWhatIsNew) {
    COLORREF colour = RGB(250, 0, 0);
    log.paint = [&](HDC dc, const PAINTSTRUCT&) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, 1000, 1000};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    };
    ASSERT_TRUE(Create());
    ShowAndSettle();
    // Changed before the resize, so any pixel painted from now on is green while the old area
    // keeps the red it got at first.
    colour = RGB(0, 250, 0);
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, kWidth + 40, kHeight + 10,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(NextPaint());
    // The L-shaped new part, as a box.
    EXPECT_EQ(Text(log.rcPaint.back()), Text(RECT{0, 0, kWidth + 40, kHeight + 10}));
    auto expected = [](int x, int y) {
        // The old 160 by 120 area must stay red, which shows that the update region clipped the
        // paint to the new strips even though rcPaint covers everything.
        return Opaque(x < kWidth && y < kHeight ? RGB(250, 0, 0) : RGB(0, 250, 0));
    };
    EXPECT_EQ(FirstDifference(WindowPixels(hwnd), kWidth + 40, kHeight + 10, expected), "");
    EXPECT_TRUE(RunUntil([&] {
        return FirstDifference(ScreenPixels(hwnd), kWidth + 40, kHeight + 10, expected).empty();
    })) << FirstDifference(ScreenPixels(hwnd), kWidth + 40, kHeight + 10, expected);
}

TEST_F(WindowPaint, AWindowRegionShowsTheScreenBehindTheCorners) {
    const int left = 300;
    const int top = 200;
    // What lies under the window before it is there.
    std::vector<uint32_t> behind;
    // Captured before the window exists, so that the cut-off corners can be compared with what lay
    // there.
    ASSERT_TRUE(CaptureScreenPixels(left, top, kWidth, kHeight, behind));
    ASSERT_TRUE(Create(BrushClass(), 0, left, top));
    // CreateRoundRectRgn leaves out its right and bottom edges, hence the +1 to cover 160 by 120;
    // after a successful SetWindowRgn the system owns the region, so the test does not delete it.
    ASSERT_EQ(SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, kWidth + 1, kHeight + 1, 40, 40), TRUE),
              1);
    ShowAndSettle();
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    // A rounded rectangle is not a single rectangle, so GetWindowRgn, which copies the window's
    // region into shape, reports COMPLEXREGION.
    ASSERT_EQ(GetWindowRgn(hwnd, shape), COMPLEXREGION);
    for (POINT p :
         {POINT{0, 0}, POINT{kWidth - 1, 0}, POINT{0, kHeight - 1}, POINT{kWidth - 1, kHeight - 1}})
        ASSERT_FALSE(PtInRegion(shape, p.x, p.y)) << "the corners are cut";
    ASSERT_TRUE(PtInRegion(shape, kWidth / 2, kHeight / 2));
    std::vector<uint32_t> screen;
    ASSERT_TRUE(CaptureScreenPixels(left, top, kWidth, kHeight, screen));
    // The background is not the window's colour anywhere, or the test would prove nothing.
    for (uint32_t pixel : behind)
        ASSERT_NE(pixel, Opaque(kBackground));
    std::string difference = FirstDifference(screen, kWidth, kHeight, [&](int x, int y) {
        // Inside the region the screen shows the window's background; outside it, the pixel
        // captured before the window was created.
        return PtInRegion(shape, x, y) ? Opaque(kBackground) : behind[y * kWidth + x];
    });
    EXPECT_EQ(difference, "");
    DeleteObject(shape);

    // Without a region the whole rectangle is the window again.
    ASSERT_EQ(SetWindowRgn(hwnd, nullptr, TRUE), 1);
    EXPECT_TRUE(RunUntil([&] {
        // Polls until the top-left corner, which the region cut off, shows the window's background
        // once the region is gone.
        return CaptureScreenPixels(left, top, kWidth, kHeight, screen) &&
               screen[0] == Opaque(kBackground);
    }));
}

TEST_F(WindowPaint, SetLayeredWindowAttributesNeedsWsExLayered) {
    ASSERT_TRUE(Create());
    // Without WS_EX_LAYERED the call must fail, so the window is destroyed and made again with the
    // style.
    EXPECT_FALSE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    DestroyWindow(hwnd);
    ASSERT_TRUE(Create(BrushClass(), WS_EX_LAYERED));
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
    EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA));
    EXPECT_FALSE(SetLayeredWindowAttributes(nullptr, 0, 255, LWA_ALPHA));
}

TEST_F(WindowPaint, BadArgumentsFailAndNothingCrashes) {
    ASSERT_TRUE(Create());
    ShowAndSettle();
    HWND gone = CreateWindowExW(0, BrushClass(), L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    // Taken before the window is destroyed, so that the later cases can use a DC whose window no
    // longer exists; it is released at the end.
    HDC goneDc = GetDC(gone);
    DestroyWindow(gone);
    HDC memory = CreateCompatibleDC(nullptr);
    HDC windowDc = GetDC(hwnd);
    PAINTSTRUCT ps{};
    RECT r{0, 0, 10, 10};
    struct Case {
        const char* name;
        std::function<LONG_PTR()> call;
        LONG_PTR expected;
    };
    // Every result is cast to LONG_PTR so that one table can hold handles (tested only against
    // null), BOOLs, region kinds and a COLORREF.
    const Case cases[] = {
        {"BeginPaint, null window", [&] { return LONG_PTR(BeginPaint(nullptr, &ps) != nullptr); },
         0},
        {"BeginPaint, no PAINTSTRUCT",
         [&] { return LONG_PTR(BeginPaint(hwnd, nullptr) != nullptr); }, 0},
        {"BeginPaint, destroyed window", [&] { return LONG_PTR(BeginPaint(gone, &ps) != nullptr); },
         0},
        {"EndPaint, a memory DC",
         [&] {
             PAINTSTRUCT fake{};
             fake.hdc = memory;
             return LONG_PTR(EndPaint(hwnd, &fake));
         },
         FALSE},
        {"EndPaint, no PAINTSTRUCT", [&] { return LONG_PTR(EndPaint(hwnd, nullptr)); }, FALSE},
        {"GetDC, destroyed window", [&] { return LONG_PTR(GetDC(gone) != nullptr); }, 0},
        {"ReleaseDC, another window's DC", [&] { return LONG_PTR(ReleaseDC(gone, windowDc)); }, 0},
        {"ReleaseDC, a memory DC", [&] { return LONG_PTR(ReleaseDC(hwnd, memory)); }, 0},
        {"FillRect on a destroyed window's DC",
         [&] {
             return LONG_PTR(
                 FillRect(goneDc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
         },
         FALSE},
        {"GetPixel on a destroyed window's DC", [&] { return LONG_PTR(GetPixel(goneDc, 1, 1)); },
         LONG_PTR(CLR_INVALID)},
        {"InvalidateRect, destroyed window",
         [&] { return LONG_PTR(InvalidateRect(gone, &r, TRUE)); }, FALSE},
        {"ValidateRect, destroyed window", [&] { return LONG_PTR(ValidateRect(gone, &r)); }, FALSE},
        {"GetUpdateRect, destroyed window",
         [&] { return LONG_PTR(GetUpdateRect(gone, &r, FALSE)); }, FALSE},
        {"UpdateWindow, destroyed window", [&] { return LONG_PTR(UpdateWindow(gone)); }, FALSE},
        {"InvalidateRgn, deleted region",
         [&] {
             HRGN region = CreateRectRgn(0, 0, 4, 4);
             DeleteObject(region);
             return LONG_PTR(InvalidateRgn(hwnd, region, FALSE));
         },
         FALSE},
        {"SetWindowRgn, destroyed window",
         [&] {
             HRGN region = CreateRectRgn(0, 0, 4, 4);
             int done = SetWindowRgn(gone, region, TRUE);
             DeleteObject(region);
             return LONG_PTR(done);
         },
         0},
        {"SetWindowRgn, deleted region",
         [&] {
             HRGN region = CreateRectRgn(0, 0, 4, 4);
             DeleteObject(region);
             return LONG_PTR(SetWindowRgn(hwnd, region, TRUE));
         },
         0},
        {"GetWindowRgn, no region set",
         [&] {
             // The test window has no region, so GetWindowRgn must report ERROR and leave this
             // region as it was.
             HRGN region = CreateRectRgn(0, 0, 4, 4);
             int kind = GetWindowRgn(hwnd, region);
             DeleteObject(region);
             return LONG_PTR(kind);
         },
         ERROR},
        {"InvalidateRect, inverted rectangle, paints nothing",
         [&] {
             // Left is greater than right, so the rectangle covers nothing; with no other update
             // pending, the update region stays empty and GetUpdateRect returns FALSE.
             RECT inverted{30, 30, 10, 10};
             InvalidateRect(hwnd, &inverted, TRUE);
             return LONG_PTR(GetUpdateRect(hwnd, nullptr, FALSE));
         },
         FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // The destroyed window's DC is still expected to be released successfully.
    EXPECT_EQ(ReleaseDC(gone, goneDc), 1);
    EXPECT_EQ(ReleaseDC(hwnd, windowDc), 1);
    DeleteDC(memory);
    // The window still paints as before.
    int paints = log.paints;
    // A final whole-window invalidation shows that none of the failed calls left the window unable
    // to paint.
    InvalidateRect(hwnd, nullptr, FALSE);
    EXPECT_TRUE(NextPaint());
    EXPECT_EQ(log.paints, paints + 1);
}

} // namespace
