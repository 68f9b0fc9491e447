// Fonts and text: metrics, measuring, line breaking, ellipsis, prefixes, alignment and the
// pixels drawn, on memory DCs (no display needed).

#include "platform/gdi.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The background every Canvas starts with unless told otherwise.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Every Canvas starts with this face, and the fallback cases expect unknown faces to resolve to
// it.
constexpr wchar_t kDefaultFace[] = L"Noto Sans CJK SC";
// Five Han characters, which a CJK font draws one em wide each.
constexpr wchar_t kChinese[] = L"影视浏览器";

// Integer luma with weights 3, 6 and 1 out of 10: white gives (765 + 1530 + 255) / 10 = 255, black
// 0, pure red 76.
int Luma(COLORREF c) {
    return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10;
}

// Half-open pixel rectangle; Empty is true when either side is zero or negative, which is how Ink
// reports finding nothing.
struct Box {
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};

// A memory DC on a top-down 32-bit DIB section, with a font of its own selected.
class Canvas {
public:
    // Construction order matters: the DIB must exist and be selected before Clear writes to its
    // bits and before any text is drawn.
    Canvas(int w, int h, COLORREF background = kWhite) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height makes the DIB top-down, so bits[y * width + x] is row y counted from
        // the top.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* data = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
        bits = static_cast<std::uint32_t*>(data);
        // Selecting the DIB section is what makes GDI drawing land in `bits`.
        SelectObject(dc, bitmap);
        // Transparent mode draws only glyph pixels; the opaque-mode test switches it itself.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, kBlack);
        Clear(background);
        // An em of 16 pixels, which the Han-width checks rely on (five characters near 80 pixels).
        UseFont(-16);
    }
    // The DC is deleted first, so the bitmap and font are no longer selected into it when they are
    // deleted.
    ~Canvas() {
        DeleteDC(dc);
        DeleteObject(bitmap);
        if (font)
            DeleteObject(font);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void UseFont(int fontHeight, const wchar_t* face = kDefaultFace, int weight = FW_NORMAL) {
        // The new font is created and selected before the old one is deleted, so the DC never
        // holds a deleted font.
        HFONT next = CreateFontW(fontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 0, 0, 0, 0, face);
        // ASSERT_NE in a void function returns from UseFont only; the old font stays selected and
        // the test is marked failed.
        ASSERT_NE(next, nullptr);
        SelectObject(dc, next);
        if (font)
            DeleteObject(font);
        font = next;
    }

    void Clear(COLORREF color = kWhite) {
        // The remembered colour is what Inked and Ink compare against.
        background = color;
        // Packed as opaque 0xAARRGGBB, the layout Pixel unpacks and Cairo's ARGB32 expects; RGB(0,
        // 0, 255) becomes 0xFF0000FF.
        std::uint32_t value =
            0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
        std::fill(bits, bits + width * height, value);
    }

    COLORREF Pixel(int x, int y) const {
        // No bounds check: x must lie in [0, width) and y in [0, height).
        std::uint32_t p = bits[y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // An exact comparison, so any partly covered edge pixel counts as inked.
    bool Inked(int x, int y) const { return Pixel(x, y) != background; }

    // The bounding box of the pixels that differ from the background; with a threshold, of
    // those at least that much darker (mostly covered by a glyph, not just touched).
    Box Ink(Box area, int threshold = 0) const {
        // Starts inverted, so the first inked pixel sets every side; with no inked pixel it stays
        // inverted and Empty() is true.
        Box ink{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (threshold ? Luma(background) - Luma(Pixel(x, y)) >= threshold : Inked(x, y)) {
                    ink.left = std::min(ink.left, x);
                    ink.top = std::min(ink.top, y);
                    ink.right = std::max(ink.right, x + 1);
                    ink.bottom = std::max(ink.bottom, y + 1);
                }
        return ink;
    }
    // The whole canvas, any difference from the background.
    Box Ink() const { return Ink(Box{0, 0, width, height}); }

    // A copy of every pixel, for exact before-and-after comparisons of two drawings.
    std::vector<std::uint32_t> Pixels() const { return {bits, bits + width * height}; }

    TEXTMETRICW Metrics() const {
        TEXTMETRICW tm{};
        // EXPECT rather than ASSERT because the method returns a value; on failure the zeroed
        // struct is returned.
        EXPECT_TRUE(GetTextMetricsW(dc, &tm));
        return tm;
    }
    int Extent(const std::wstring& text) const {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size));
        // Only the width; the height, always the cell height per the metrics test, is dropped.
        return size.cx;
    }

    // Bits as a Cairo surface, for reading and writing PNG files.
    cairo_surface_t* Surface() const {
        // The surface points at the canvas's own bits without copying, so it must be destroyed
        // before the Canvas is.
        return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(bits),
                                                   CAIRO_FORMAT_ARGB32, width, height, width * 4);
    }

    // Public so tests can call GDI on the DC directly.
    HDC dc = nullptr;
    int width;
    int height;

private:
    HBITMAP bitmap = nullptr;
    HFONT font = nullptr;
    std::uint32_t* bits = nullptr;
    COLORREF background = kWhite;
};

// Runs of inked columns within the given rows and columns: separate glyph shapes.
int InkedColumnRuns(const Canvas& canvas, Box area) {
    // A column belongs to a run when any pixel in the area's rows is inked; each change from blank
    // to inked starts a new run, so glyphs that touch count as one.
    int runs = 0;
    bool inRun = false;
    for (int x = area.left; x < area.right; ++x) {
        bool inked = false;
        // The scan of a column stops at its first inked pixel.
        for (int y = area.top; y < area.bottom && !inked; ++y)
            inked = canvas.Inked(x, y);
        if (inked && !inRun)
            ++runs;
        inRun = inked;
    }
    return runs;
}

// ---- fonts and metrics ------------------------------------------------------------------------

TEST(TextMetrics, NegativeHeightIsTheEmSizeAndPositiveTheCellHeight) {
    // Only metrics are read, so a tiny canvas is enough.
    Canvas canvas(8, 8);
    for (int height : {-9, -12, -16, -24, -40, 9, 12, 16, 20, 24, 40}) {
        SCOPED_TRACE(height);
        canvas.UseFont(height);
        TEXTMETRICW tm = canvas.Metrics();
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        EXPECT_GT(tm.tmAscent, tm.tmDescent);
        EXPECT_GT(tm.tmDescent, 0);
        if (height < 0) {
            // A negative height asks for the em: at -16, tmHeight minus internal leading must be
            // exactly 16, and the whole cell is taller.
            EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);
            EXPECT_GT(tm.tmHeight, -height);
        } else {
            // A positive height asks for the cell: tmHeight equals it and the em is smaller.
            EXPECT_EQ(tm.tmHeight, height);
            EXPECT_LT(tm.tmHeight - tm.tmInternalLeading, height);
        }
        EXPECT_GT(tm.tmAveCharWidth, 0);
        EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, L"x", 1, &size));
        // Measured text is as tall as the cell, whatever the characters.
        EXPECT_EQ(size.cy, tm.tmHeight);
    }
}

TEST(TextMetrics, ZeroHeightAndTheStockFontsUseTheDefaultSize) {
    Canvas canvas(8, 8);
    canvas.UseFont(-12);
    TEXTMETRICW twelve = canvas.Metrics();
    // Height 0 must give the same default size as -12.
    canvas.UseFont(0);
    EXPECT_EQ(canvas.Metrics().tmHeight, twelve.tmHeight);
    EXPECT_EQ(canvas.Metrics().tmAscent, twelve.tmAscent);
    for (int stock : {DEFAULT_GUI_FONT, SYSTEM_FONT}) {
        // Each stock font is selected only briefly and the Canvas's font put back, so later checks
        // and the destructor see the Canvas's own font.
        HGDIOBJ previous = SelectObject(canvas.dc, GetStockObject(stock));
        EXPECT_EQ(canvas.Metrics().tmHeight, twelve.tmHeight);
        SelectObject(canvas.dc, previous);
    }
}

TEST(TextMetrics, ReportTheRequestedStyleAndKeepTheFaceName) {
    // Forty characters, longer than the face name field holds.
    const std::wstring longFace(40, L'F');
    HFONT font = CreateFontW(-14, 0, 0, 0, FW_BOLD, TRUE, TRUE, TRUE, GB2312_CHARSET, 0, 0, 0, 0,
                             longFace.c_str());
    ASSERT_NE(font, nullptr);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    // The name is cut to LF_FACESIZE - 1 characters, leaving room for the terminator.
    EXPECT_EQ(std::wstring(lf.lfFaceName), longFace.substr(0, LF_FACESIZE - 1));
    EXPECT_EQ(lf.lfHeight, -14);

    Canvas canvas(8, 8);
    HGDIOBJ previous = SelectObject(canvas.dc, font);
    TEXTMETRICW tm = canvas.Metrics();
    // The metrics echo the requested weight, italic, underline, strike-out and charset even though
    // no installed face has this name.
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 1);
    EXPECT_EQ(tm.tmUnderlined, 1);
    EXPECT_EQ(tm.tmStruckOut, 1);
    EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
    // Deselected before deletion, so DeleteObject is expected to succeed.
    SelectObject(canvas.dc, previous);
    EXPECT_TRUE(DeleteObject(font));
}

TEST(TextFonts, BoldIsWiderThanRegular) {
    Canvas canvas(8, 8);
    // Both the CJK default and a Latin face are checked.
    for (const wchar_t* face : {kDefaultFace, L"DejaVu Sans"}) {
        SCOPED_TRACE(testing::Message() << "face " << face);
        canvas.UseFont(-16, face, FW_NORMAL);
        int regular = canvas.Extent(L"Quorvan Browser");
        canvas.UseFont(-16, face, FW_BOLD);
        EXPECT_GT(canvas.Extent(L"Quorvan Browser"), regular);
    }
}

TEST(TextFonts, MissingAndWindowsFacesFallBackToInstalledFamilies) {
    struct Case {
        const wchar_t* requested;
        const wchar_t* installed;
    };
    // Each requested name is paired with the installed family it must resolve to; an empty name
    // gets the default face.
    const Case cases[] = {
        {L"No Such Face At All", kDefaultFace},
        {L"", kDefaultFace},
        {L"微软雅黑", kDefaultFace},
        {L"Microsoft YaHei", kDefaultFace},
        {L"SimHei", kDefaultFace},
        {L"黑体", kDefaultFace},
        {L"宋体", L"Noto Serif CJK SC"},
        {L"Arial", L"DejaVu Sans"},
        {L"TAHOMA", L"DejaVu Sans"},
        {L"Segoe UI", L"DejaVu Sans"},
    };
    const std::wstring sample = L"Quorvan 浏览器 Ag";
    Canvas canvas(200, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "face '" << c.requested << "'");
        // The reference is drawn first with the installed family itself, then compared with the
        // requested name's drawing.
        canvas.UseFont(-16, c.installed);
        TEXTMETRICW expected = canvas.Metrics();
        canvas.Clear();
        TextOutW(canvas.dc, 2, 2, sample.c_str(), static_cast<int>(sample.size()));
        auto expectedPixels = canvas.Pixels();

        canvas.UseFont(-16, c.requested);
        TEXTMETRICW tm = canvas.Metrics();
        EXPECT_EQ(tm.tmHeight, expected.tmHeight);
        EXPECT_EQ(tm.tmAscent, expected.tmAscent);
        EXPECT_EQ(tm.tmAveCharWidth, expected.tmAveCharWidth);
        EXPECT_EQ(tm.tmMaxCharWidth, expected.tmMaxCharWidth);
        canvas.Clear();
        TextOutW(canvas.dc, 2, 2, sample.c_str(), static_cast<int>(sample.size()));
        // Pixel-identical, not just equal metrics, so a different family with similar metrics
        // still fails.
        EXPECT_TRUE(canvas.Pixels() == expectedPixels) << "drawn with another family";
    }
    // The families themselves differ, or the comparisons above would prove nothing.
    canvas.UseFont(-16, kDefaultFace);
    // If both families measured the same, the fallback checks could not tell them apart.
    int cjkWidth = canvas.Extent(L"Quorvan Browser");
    canvas.UseFont(-16, L"DejaVu Sans");
    EXPECT_NE(canvas.Extent(L"Quorvan Browser"), cjkWidth);
}

// ---- measuring --------------------------------------------------------------------------------

TEST(TextExtent, MeasuresTheGivenCharactersAtTheCellHeight) {
    Canvas canvas(8, 8);
    TEXTMETRICW tm = canvas.Metrics();
    SIZE size{};
    // A count of 3 measures only "abc" out of the six characters given.
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, L"abcdef", 3, &size));
    EXPECT_EQ(size.cx, canvas.Extent(L"abc"));
    EXPECT_EQ(size.cy, tm.tmHeight);
    EXPECT_LT(canvas.Extent(L"abc"), canvas.Extent(L"abcdef"));
    // Empty text has zero width but still the full cell height.
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, L"", 0, &size));
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, tm.tmHeight);
    // A surrogate pair is one character; a lone surrogate is shown as a replacement.
    EXPECT_EQ(canvas.Extent(L"\xD840\xDC00"), canvas.Extent(L"\U00020000"));
    EXPECT_EQ(canvas.Extent(L"a\xDC00"), canvas.Extent(L"a\xFFFD"));
    // Han characters are one em wide each in a CJK font.
    int chinese = canvas.Extent(kChinese);
    // Five characters at an em of 16 give 80, with two pixels either way for rounding.
    EXPECT_GE(chinese, 5 * 16 - 2);
    EXPECT_LE(chinese, 5 * 16 + 2);
}

// ---- DrawTextW ----------------------------------------------------------------------------

TEST(DrawText, CalcRectBreaksLinesAndReturnsTheirHeight) {
    Canvas canvas(300, 300);
    const TEXTMETRICW tm = canvas.Metrics();
    // Widths are measured with the Canvas's font, so the cases follow whatever that font is.
    const int word = canvas.Extent(L"aaa");
    const int twoWords = canvas.Extent(L"aaa aaa");
    const int han = canvas.Extent(L"影");
    struct Case {
        const wchar_t* text;
        UINT format;
        int width;
        int lines;
        int naturalWidth; // the widest line when nothing wraps; 0: at most `width`
    };
    // Traced: at twoWords + 1, "aaa aaa" fits per line, giving 2; at word + 1, one word per line,
    // giving 4; ten Han at 4 han wide break 4, 4, 2, giving 3, and half a han more changes
    // nothing; 24 x's at ten x's wide break inside the word, 10, 10, 4; with DT_SINGLELINE "\n"
    // measures as one space and "\r\n" as two; a trailing break adds no line; an empty middle line
    // counts.
    const Case cases[] = {
        {L"aaa aaa aaa aaa", DT_WORDBREAK, twoWords + 1, 2, 0},
        {L"aaa aaa aaa aaa", DT_WORDBREAK, word + 1, 4, 0},
        {L"aaa aaa aaa aaa", DT_WORDBREAK, 1000, 1, canvas.Extent(L"aaa aaa aaa aaa")},
        {L"影视浏览器影视浏览器", DT_WORDBREAK, 4 * han, 3, 0},
        {L"影视浏览器影视浏览器", DT_WORDBREAK, 4 * han + han / 2, 3, 0},
        {L"xxxxxxxxxxxxxxxxxxxxxxxx", DT_WORDBREAK, canvas.Extent(L"xxxxxxxxxx"), 3, 0},
        {L"line one\nline two\r\nthree", 0, 10, 3, canvas.Extent(L"line one")},
        {L"line one\nline two\r\nthree", DT_SINGLELINE, 10, 1,
         canvas.Extent(L"line one line two  three")},
        {L"trailing break\n", 0, 10, 1, canvas.Extent(L"trailing break")},
        {L"aaa\n\naaa", DT_WORDBREAK, 1000, 3, word},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' width " << c.width);
        // One pixel tall on purpose: DT_CALCRECT must grow the bottom to the text's height and
        // keep left and top.
        RECT rect{20, 30, 20 + c.width, 31};
        int height = DrawTextW(canvas.dc, c.text, -1, &rect, c.format | DT_CALCRECT);
        // The return value is the number of lines times the cell height.
        EXPECT_EQ(height, c.lines * tm.tmHeight);
        EXPECT_EQ(rect.left, 20);
        EXPECT_EQ(rect.top, 30);
        EXPECT_EQ(rect.bottom, 30 + height);
        // When nothing wraps, the right edge moves to the widest line; otherwise the lines must
        // fit the width yet fill more than half of it, so breaks are not made far too early.
        if (c.naturalWidth) {
            EXPECT_EQ(rect.right - rect.left, c.naturalWidth);
        } else {
            EXPECT_LE(rect.right - rect.left, c.width);
            EXPECT_GT(rect.right - rect.left, c.width / 2);
        }
    }
    // DT_CALCRECT only measures.
    EXPECT_TRUE(canvas.Ink().Empty()) << "measuring drew something";
}

TEST(DrawText, LinesAreOneCellHeightApart) {
    Canvas canvas(100, 120);
    const TEXTMETRICW tm = canvas.Metrics();
    RECT rect{10, 5, 90, 115};
    EXPECT_EQ(DrawTextW(canvas.dc, L"H\nH\nH", -1, &rect, DT_LEFT), 3 * tm.tmHeight);
    int firstTop = canvas.Ink().top;
    for (int line = 1; line < 3; ++line) {
        // The band of line `line`, which starts that many cell heights below the rectangle's top
        // at 5.
        Box band{0, 5 + line * tm.tmHeight, canvas.width, 5 + (line + 1) * tm.tmHeight};
        // Each line's ink is exactly one cell height lower than the line before.
        EXPECT_EQ(canvas.Ink(band).top, firstTop + line * tm.tmHeight) << "line " << line;
    }
}

TEST(DrawText, WordsBrokenInsideGetNoHyphen) {
    Canvas canvas(200, 80);
    const TEXTMETRICW tm = canvas.Metrics();
    // Exactly ten x's fit, so the long word is broken after the tenth.
    RECT rect{10, 5, 10 + canvas.Extent(L"xxxxxxxxxx"), 75};
    DrawTextW(canvas.dc, L"xxxxxxxxxxxxxxxxxxxxxxxx", -1, &rect, DT_WORDBREAK | DT_NOCLIP);
    auto wrapped = canvas.Pixels();
    canvas.Clear();
    TextOutW(canvas.dc, 10, 5, L"xxxxxxxxxx", 10);
    auto alone = canvas.Pixels();
    // The first line is exactly its ten characters.
    int firstLineEnd = (5 + tm.tmHeight) * canvas.width;
    EXPECT_TRUE(std::equal(alone.begin(), alone.begin() + firstLineEnd, wrapped.begin()));
}

TEST(DrawText, EndEllipsisCutsTheLineAndEndsItWithThreeDots) {
    Canvas canvas(300, 40);
    const TEXTMETRICW tm = canvas.Metrics();
    const std::wstring text = L"The quick brown fox jumps over the lazy dog";
    const int dots = canvas.Extent(L"...");
    // 120 pixels wide, the limit the measured width is checked against.
    const RECT box{10, 5, 130, 35};

    RECT measured = box;
    DrawTextW(canvas.dc, text.c_str(), -1, &measured,
              DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    const int width = measured.right - measured.left;
    EXPECT_LE(width, 120);
    // Cut just before the limit, not earlier than one character.
    EXPECT_GT(width, 120 - tm.tmMaxCharWidth);

    // Drawn without clipping, the cut text still stays inside the rectangle.
    RECT rect = box;
    EXPECT_EQ(
        DrawTextW(canvas.dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP),
        tm.tmHeight);
    // DT_NOCLIP is given, so staying inside the box comes from the cut itself.
    Box ink = canvas.Ink();
    EXPECT_GE(ink.left, box.left);
    EXPECT_LE(ink.right, box.right);
    // The last columns hold three small dots on the baseline, three ASCII full stops wide.
    const int baseline = box.top + tm.tmAscent;
    // The last `dots` columns of the measured width, where the three dots must be.
    Box tail{box.left + width - dots, box.top, box.left + width, box.bottom};
    // Three separate inked column runs are three dots.
    EXPECT_EQ(InkedColumnRuns(canvas, tail), 3);
    Box tailInk = canvas.Ink(tail);
    // Dots sit on the baseline: ink no more than 4 rows above it and at most 1 below.
    EXPECT_GE(tailInk.top, baseline - 4);
    EXPECT_LE(tailInk.bottom, baseline + 1);
    // The ink reaches within 4 pixels of the measured end, so the dots are at the end of the cut
    // text.
    EXPECT_GT(tailInk.right, box.left + width - 4);

    // Right-aligned, the dots end at the right edge.
    canvas.Clear();
    rect = box;
    DrawTextW(canvas.dc, text.c_str(), -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS | DT_RIGHT);
    // Within 3 pixels of the right edge and not past it.
    EXPECT_GE(canvas.Ink().right, box.right - 3);
    EXPECT_LE(canvas.Ink().right, box.right);

    // Text that fits is left alone.
    canvas.Clear();
    rect = box;
    DrawTextW(canvas.dc, L"Short", -1, &rect, DT_SINGLELINE);
    auto plain = canvas.Pixels();
    canvas.Clear();
    rect = box;
    DrawTextW(canvas.dc, L"Short", -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS);
    // The ellipsis flag alone changes no pixel when the text fits.
    EXPECT_TRUE(canvas.Pixels() == plain);
}

TEST(DrawText, EndEllipsisCutsChineseBetweenCharacters) {
    Canvas canvas(300, 40);
    const int han = canvas.Extent(L"影");
    const int dots = canvas.Extent(L"...");
    // Room for three Han, the dots and half a Han: the fourth character does not fit with the
    // dots, so the cut falls after three, never inside a glyph.
    RECT rect{0, 0, 3 * han + dots + han / 2, 30};
    DrawTextW(canvas.dc, L"影视浏览器影视浏览器", -1, &rect,
              DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(rect.right, 3 * han + dots);
}

TEST(DrawText, VerticalAlignmentAppliesToSingleLines) {
    Canvas canvas(120, 80);
    const TEXTMETRICW tm = canvas.Metrics();
    // A box 60 pixels tall, the figure the shifts are computed from.
    const RECT box{10, 10, 110, 70};
    auto inkFor = [&](UINT format) {
        canvas.Clear();
        RECT rect = box;
        DrawTextW(canvas.dc, kChinese, -1, &rect, format);
        return canvas.Ink();
    };
    const Box top = inkFor(DT_SINGLELINE | DT_TOP);
    struct Case {
        UINT format;
        int shift;
    };
    // With DT_SINGLELINE the text moves down by (60 - tmHeight) / 2 or 60 - tmHeight; without it,
    // DT_VCENTER and DT_BOTTOM leave it at the top.
    const Case cases[] = {
        {DT_SINGLELINE | DT_VCENTER, (60 - tm.tmHeight) / 2},
        {DT_SINGLELINE | DT_BOTTOM, 60 - tm.tmHeight},
        {DT_VCENTER, 0},
        {DT_BOTTOM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Box ink = inkFor(c.format);
        EXPECT_EQ(ink.top, top.top + c.shift);
        EXPECT_EQ(ink.bottom, top.bottom + c.shift);
    }
    // Centred: the glyphs' solid rows sit in the middle of the rectangle, within a pixel.
    inkFor(DT_SINGLELINE | DT_VCENTER);
    // Threshold 128 keeps only solid glyph pixels, so faint smoothing does not tilt the check; the
    // margins above and below must agree within 2 pixels.
    Box centred = canvas.Ink(Box{0, 0, canvas.width, canvas.height}, 128);
    EXPECT_NEAR(centred.top - box.top, box.bottom - centred.bottom, 2);
}

TEST(DrawText, HorizontalAlignmentPlacesEachLine) {
    Canvas canvas(220, 80);
    const TEXTMETRICW tm = canvas.Metrics();
    const RECT box{10, 5, 210, 75};
    const int width = canvas.Extent(L"Hello");
    auto inkFor = [&](const wchar_t* text, UINT format, Box band) {
        canvas.Clear();
        RECT rect = box;
        DrawTextW(canvas.dc, text, -1, &rect, format);
        return canvas.Ink(band);
    };
    const Box all{0, 0, canvas.width, canvas.height};
    const Box left = inkFor(L"Hello", DT_LEFT, all);
    struct Case {
        UINT format;
        int shift;
    };
    // Shifts within the 200-pixel box by integer halving: a word 35 pixels wide moves 82 when
    // centred and 165 when right-aligned.
    const Case cases[] = {{DT_CENTER, (200 - width) / 2}, {DT_RIGHT, 200 - width}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        Box ink = inkFor(L"Hello", c.format, all);
        EXPECT_EQ(ink.left, left.left + c.shift);
        EXPECT_EQ(ink.right, left.right + c.shift);
        EXPECT_EQ(ink.top, left.top);
    }
    // Lines are aligned one by one: the short second line is centred on its own.
    const Box second{0, box.top + tm.tmHeight, canvas.width, box.top + 2 * tm.tmHeight};
    Box shortLine = inkFor(L"A much longer first line\nHello", DT_CENTER, second);
    // The short line is placed by its own width, not the long first line's.
    EXPECT_EQ(shortLine.left, left.left + (200 - width) / 2);
    Box rightLine = inkFor(L"A much longer first line\nHello", DT_RIGHT, second);
    EXPECT_EQ(rightLine.right, left.right + 200 - width);
}

TEST(DrawText, ClipsToTheRectangleUnlessAskedNotTo) {
    Canvas canvas(300, 60);
    const RECT box{20, 10, 80, 50};
    // Strips to the left of x 20 and to the right of x 80, outside the box.
    const Box outside[] = {{0, 0, 20, 60}, {80, 0, 300, 60}};
    for (UINT format : {0u, DT_NOCLIP}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        canvas.Clear();
        RECT rect = box;
        DrawTextW(canvas.dc, L"A line that is far wider than its box", -1, &rect,
                  DT_SINGLELINE | DT_VCENTER | format);
        bool inkOutside = !canvas.Ink(outside[0]).Empty() || !canvas.Ink(outside[1]).Empty();
        // Ink outside the box appears only with DT_NOCLIP.
        EXPECT_EQ(inkOutside, format == DT_NOCLIP);
        // Either way, the part inside the box is drawn.
        EXPECT_FALSE(canvas.Ink(Box{20, 10, 80, 50}).Empty());
    }
}

TEST(DrawText, PrefixMarksTheNextCharacterUnlessNoPrefix) {
    Canvas canvas(200, 40);
    struct Case {
        const wchar_t* text;
        UINT format;
        const wchar_t* shown;
    };
    // An ampersand is hidden and marks the next character, "&&" shows one ampersand, a trailing
    // one is dropped, and "&&&x" reads as an escaped ampersand followed by a marked x.
    const Case cases[] = {
        {L"&File", 0, L"File"},       {L"&File", DT_NOPREFIX, L"&File"},
        {L"A&&B", 0, L"A&B"},         {L"A&&B", DT_NOPREFIX, L"A&&B"},
        {L"Save &As", 0, L"Save As"}, {L"End&", 0, L"End"},
        {L"&&&x", 0, L"&x"},          {L"打开&O", 0, L"打开O"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' format " << c.format);
        RECT rect{0, 0, 200, 40};
        DrawTextW(canvas.dc, c.text, -1, &rect, c.format | DT_SINGLELINE | DT_CALCRECT);
        // The measured width equals that of the shown text, so hidden ampersands take no room.
        EXPECT_EQ(rect.right, canvas.Extent(c.shown));
    }

    // The marked character is underlined: only pixels under it, below the baseline, change.
    const TEXTMETRICW tm = canvas.Metrics();
    RECT rect{10, 5, 190, 35};
    // The canvas is still blank here, since the loop above only measured.
    DrawTextW(canvas.dc, L"File", -1, &rect, DT_SINGLELINE | DT_NOPREFIX);
    auto plain = canvas.Pixels();
    canvas.Clear();
    DrawTextW(canvas.dc, L"&File", -1, &rect, DT_SINGLELINE);
    auto marked = canvas.Pixels();
    // Starts inverted, so Empty() stays true when no pixel changed.
    Box changed{canvas.width, canvas.height, 0, 0};
    for (int i = 0; i < static_cast<int>(plain.size()); ++i)
        if (plain[i] != marked[i]) {
            int x = i % canvas.width;
            int y = i / canvas.width;
            changed = Box{std::min(changed.left, x), std::min(changed.top, y),
                          std::max(changed.right, x + 1), std::max(changed.bottom, y + 1)};
        }
    ASSERT_FALSE(changed.Empty()) << "no underline";
    // One pixel is left out at each end of every row, where the underline may be partly covered;
    // the columns between must be solid text colour.
    for (int y = changed.top; y < changed.bottom; ++y)
        for (int x = changed.left + 1; x < changed.right - 1; ++x)
            EXPECT_EQ(canvas.Pixel(x, y), kBlack) << "underline not solid at " << x << "," << y;
    EXPECT_GE(changed.left, 10);
    // The changed pixels stay under the "F", with one pixel of slack.
    EXPECT_LE(changed.right, 10 + canvas.Extent(L"F") + 1);
    // Between the baseline and the cell's bottom, so the glyphs themselves did not change.
    EXPECT_GE(changed.top, 5 + tm.tmAscent);
    EXPECT_LE(changed.bottom, 5 + tm.tmHeight);
}

TEST(DrawText, UnderlinedAndStruckOutFontsDrawSolidLines) {
    Canvas canvas(200, 40);
    const std::wstring text = L"Hello 你好";
    struct Case {
        BOOL underline;
        BOOL strikeOut;
        int below; // solid rows below the baseline
        int above; // solid rows above it, where the glyphs leave room
    };
    const Case cases[] = {{FALSE, FALSE, 0, 0}, {TRUE, FALSE, 1, 0}, {FALSE, TRUE, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "underline " << c.underline << " strike-out " << c.strikeOut);
        // A fresh font for each case, differing only in the underline and strike-out flags.
        HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, c.underline, c.strikeOut, 0, 0, 0,
                                 0, 0, kDefaultFace);
        HGDIOBJ previous = SelectObject(canvas.dc, font);
        const TEXTMETRICW tm = canvas.Metrics();
        const int width = canvas.Extent(text);
        canvas.Clear();
        TextOutW(canvas.dc, 10, 5, text.c_str(), static_cast<int>(text.size()));
        // A row is solid when it is text colour all along the text.
        int below = 0;
        int above = 0;
        for (int y = 0; y < canvas.height; ++y) {
            bool solid = true;
            // A row counts as solid when every pixel across the text's width is black; the scan
            // stops at the first one that is not.
            for (int x = 10; x < 10 + width && solid; ++x)
                solid = canvas.Pixel(x, y) == kBlack;
            if (solid)
                ++(y >= 5 + tm.tmAscent ? below : above);
        }
        // Only whether solid rows exist is compared, not how many.
        EXPECT_EQ(below > 0, c.below > 0);
        EXPECT_EQ(above > 0, c.above > 0);
        // The Canvas's font is put back before this case's font is deleted.
        SelectObject(canvas.dc, previous);
        DeleteObject(font);
    }
}

// ---- TextOutW and ExtTextOutW -------------------------------------------------------------

TEST(TextOut, ReferencePointIsTheTopLeftOfTheCell) {
    Canvas canvas(100, 60);
    const TEXTMETRICW tm = canvas.Metrics();
    ASSERT_TRUE(TextOutW(canvas.dc, 20, 10, L"H", 1));
    Box ink = canvas.Ink();
    // 'H' stands on the baseline, one ascent below the reference point.
    EXPECT_EQ(ink.bottom, 10 + tm.tmAscent);
    EXPECT_GT(ink.top, 10);
    EXPECT_GE(ink.left, 20);
    // The left edge may sit up to 3 pixels right of x, for the glyph's side bearing.
    EXPECT_LE(ink.left, 23);

    // The viewport origin moves it like everything else.
    auto direct = canvas.Pixels();
    canvas.Clear();
    // Origin (15, 7) plus logical (5, 3) is device (20, 10), where the direct drawing was made.
    SetViewportOrgEx(canvas.dc, 15, 7, nullptr);
    TextOutW(canvas.dc, 5, 3, L"H", 1);
    EXPECT_TRUE(canvas.Pixels() == direct);
}

TEST(TextOut, DrawsInTheTextColourOverTheBackground) {
    Canvas canvas(100, 40, kBlack);
    SetTextColor(canvas.dc, RGB(255, 0, 0));
    // A count of 5 covers all five characters, the space included.
    TextOutW(canvas.dc, 5, 5, L"HIH 影", 5);
    int brightest = 0;
    int partial = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            COLORREF p = canvas.Pixel(x, y);
            // ASSERT, so the first pixel with green or blue ends the test instead of flooding it
            // with failures.
            ASSERT_EQ(GetGValue(p), 0);
            ASSERT_EQ(GetBValue(p), 0);
            brightest = std::max<int>(brightest, GetRValue(p));
            // Counts pixels only partly red, which exist only where edges are smoothed.
            partial += GetRValue(p) > 0 && GetRValue(p) < 255;
        }
    EXPECT_EQ(brightest, 255);
    EXPECT_GT(partial, 0) << "edges are not smoothed";
}

TEST(TextOut, OpaqueModesFillWithTheBackgroundColour) {
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    Canvas canvas(120, 50);
    const TEXTMETRICW tm = canvas.Metrics();
    const int width = canvas.Extent(L"Hi");
    SetBkColor(canvas.dc, kBlue);

    // Transparent: only the glyphs.
    TextOutW(canvas.dc, 10, 10, L"Hi", 2);
    // The reference point is the cell's top-left, above the glyphs, so in transparent mode it
    // keeps the background.
    EXPECT_EQ(canvas.Pixel(10, 10), kWhite);

    // Opaque: the text's cell exactly.
    canvas.Clear();
    SetBkMode(canvas.dc, OPAQUE);
    TextOutW(canvas.dc, 10, 10, L"Hi", 2);
    EXPECT_EQ(canvas.Pixel(10, 10), kBlue);
    // The fill covers the text's cell exactly: both inner corners are blue and one pixel past each
    // edge stays white.
    EXPECT_EQ(canvas.Pixel(10 + width - 1, 10 + tm.tmHeight - 1), kBlue);
    EXPECT_EQ(canvas.Pixel(9, 10), kWhite);
    EXPECT_EQ(canvas.Pixel(10 + width, 10), kWhite);
    EXPECT_EQ(canvas.Pixel(10, 10 + tm.tmHeight), kWhite);
    EXPECT_EQ(canvas.Pixel(10, 9), kWhite);

    // ETO_OPAQUE fills its rectangle even without text.
    canvas.Clear();
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT rect{30, 20, 70, 40};
    // Even with no text and transparent mode, ETO_OPAQUE fills the rectangle with the background
    // colour set above.
    ASSERT_TRUE(ExtTextOutW(canvas.dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr));
    // The filled area's edges equal the rectangle's, right and bottom exclusive as in RECT.
    EXPECT_EQ(canvas.Ink().left, 30);
    EXPECT_EQ(canvas.Ink().top, 20);
    EXPECT_EQ(canvas.Ink().right, 70);
    EXPECT_EQ(canvas.Ink().bottom, 40);
    EXPECT_EQ(canvas.Pixel(50, 30), kBlue);
}

TEST(TextOut, ClippedAndSpacedRuns) {
    Canvas canvas(200, 40);
    const std::wstring text = L"Wide text beyond";
    RECT rect{10, 0, 50, 40};
    for (UINT options : {0u, static_cast<UINT>(ETO_CLIPPED)}) {
        canvas.Clear();
        ExtTextOutW(canvas.dc, 10, 5, options, &rect, text.c_str(), static_cast<UINT>(text.size()),
                    nullptr);
        // Unclipped, the text runs past the rectangle's right edge at x 50; with ETO_CLIPPED it
        // stops there.
        EXPECT_EQ(canvas.Ink().right > 50, options == 0) << "options " << options;
    }
    // Caller-given advances place each character.
    canvas.Clear();
    const INT advances[] = {30, 30, 30};
    // Each of the three characters moves the pen 30 pixels, whatever its own width.
    ExtTextOutW(canvas.dc, 10, 5, 0, nullptr, L"lll", 3, advances);
    EXPECT_EQ(InkedColumnRuns(canvas, Box{0, 0, 200, 40}), 3);
    // Split at x 35 and 65 so each part holds one glyph; the gaps between their left edges must
    // equal the given advances.
    Box first = canvas.Ink(Box{0, 0, 35, 40});
    Box second = canvas.Ink(Box{35, 0, 65, 40});
    Box third = canvas.Ink(Box{65, 0, 200, 40});
    EXPECT_EQ(second.left - first.left, 30);
    EXPECT_EQ(third.left - second.left, 30);
}

// ---- Chinese glyphs -------------------------------------------------------------------------

// Whether the ink looks like a box: all four edges of its bounding box nearly fully inked.
bool LooksLikeBox(const Canvas& canvas, Box ink) {
    // Fraction of n pixels darker than luma 128, stepping (dx, dy) from (x0, y0) along one edge.
    auto fraction = [&](int x0, int y0, int dx, int dy, int n) {
        int inked = 0;
        for (int i = 0; i < n; ++i)
            inked += Luma(canvas.Pixel(x0 + i * dx, y0 + i * dy)) < 128;
        return static_cast<double>(inked) / n;
    };
    int w = ink.right - ink.left;
    int h = ink.bottom - ink.top;
    // All four edges more than 80% dark is what a missing-glyph box draws; real Han glyphs leave
    // gaps along their bounding box.
    return fraction(ink.left, ink.top, 1, 0, w) > 0.8 &&
           fraction(ink.left, ink.bottom - 1, 1, 0, w) > 0.8 &&
           fraction(ink.left, ink.top, 0, 1, h) > 0.8 &&
           fraction(ink.right - 1, ink.top, 0, 1, h) > 0.8;
}

TEST(TextChinese, RendersDistinctGlyphsNotBoxes) {
    const std::wstring text = kChinese;
    std::vector<std::vector<std::uint32_t>> glyphs;
    for (wchar_t c : text) {
        // Each character gets a fresh 32 by 32 canvas at the same point with a -24 font, so the
        // pixel vectors can be compared one to one.
        Canvas canvas(32, 32);
        canvas.UseFont(-24);
        ASSERT_TRUE(TextOutW(canvas.dc, 4, 0, &c, 1));
        Box ink = canvas.Ink();
        ASSERT_FALSE(ink.Empty());
        // Wider than 12 pixels, half the em at this size.
        EXPECT_GT(ink.right - ink.left, 12);
        EXPECT_FALSE(LooksLikeBox(canvas, ink)) << "U+" << std::hex << static_cast<int>(c);
        glyphs.push_back(canvas.Pixels());
    }
    for (size_t a = 0; a < glyphs.size(); ++a)
        for (size_t b = a + 1; b < glyphs.size(); ++b) {
            int different = 0;
            for (size_t i = 0; i < glyphs[a].size(); ++i)
                different += glyphs[a][i] != glyphs[b][i];
            // Every pair must differ in more than 60 of the 1024 pixels.
            EXPECT_GT(different, 60) << "characters " << a << " and " << b << " look alike";
        }
}

// Compared with a picture made once and checked by eye; small differences in smoothing are
// tolerated, different glyphs are not.
TEST(TextChinese, MatchesTheGoldenPicture) {
    Canvas canvas(96, 28);
    SIZE size{};
    // Measured before drawing, to check the font gives this text a non-zero width.
    ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, kChinese, 5, &size));
    EXPECT_GT(size.cx, 0);
    ASSERT_TRUE(TextOutW(canvas.dc, 8, 2, kChinese, 5));

    const std::string golden = std::string(QUORVAN_TEST_DATA) + "/text-chinese.png";
    cairo_surface_t* actual = canvas.Surface();
    // With QUORVAN_UPDATE_GOLDEN set, the current drawing replaces the golden file and the test
    // skips instead of comparing.
    if (std::getenv("QUORVAN_UPDATE_GOLDEN")) {
        ASSERT_EQ(cairo_surface_write_to_png(actual, golden.c_str()), CAIRO_STATUS_SUCCESS);
        cairo_surface_destroy(actual);
        GTEST_SKIP() << "golden picture written to " << golden;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(golden.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << golden;
    ASSERT_EQ(cairo_image_surface_get_width(expected), canvas.width);
    ASSERT_EQ(cairo_image_surface_get_height(expected), canvas.height);
    // Flushed before its bits are read directly.
    cairo_surface_flush(expected);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    int far = 0;
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            // Each pixel is read as a 32-bit word in the same layout Canvas uses.
            auto p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            COLORREF want = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            // A pixel is far off when its luma differs by more than 64.
            far += std::abs(Luma(want) - Luma(canvas.Pixel(x, y))) > 64;
        }
    cairo_surface_destroy(expected);
    // The tolerance is 1% of the pixels: 96 * 28 / 100 = 26.
    if (far > canvas.width * canvas.height / 100)
        cairo_surface_write_to_png(actual, "text-chinese-actual.png");
    cairo_surface_destroy(actual);
    EXPECT_LE(far, canvas.width * canvas.height / 100)
        << "see text-chinese-actual.png in the test's working directory";
}

// ---- bad input ----------------------------------------------------------------------------

TEST(TextBadInput, FailsOrDrawsNothingWithoutCrashing) {
    Canvas canvas(60, 40);
    // A handle of a DC already deleted, for the deleted-DC cases.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    HDC dc = canvas.dc;
    RECT rect{0, 0, 60, 40};
    // Zero width and inverted rectangles, both of which DrawTextW must refuse.
    RECT empty{10, 10, 10, 30};
    RECT inverted{50, 30, 10, 10};
    SIZE size{};
    TEXTMETRICW tm{};
    struct Case {
        const char* name;
        // Each call runs while the array is initialised, in order, before any result is checked.
        long long result; // what the call returns
        long long expected;
    };
    const Case cases[] = {
        {"metrics, null DC", GetTextMetricsW(nullptr, &tm), FALSE},
        {"metrics, deleted DC", GetTextMetricsW(gone, &tm), FALSE},
        {"metrics, null output", GetTextMetricsW(dc, nullptr), FALSE},
        {"extent, null DC", GetTextExtentPoint32W(nullptr, L"a", 1, &size), FALSE},
        {"extent, null text", GetTextExtentPoint32W(dc, nullptr, 3, &size), FALSE},
        {"extent, negative count", GetTextExtentPoint32W(dc, L"a", -1, &size), FALSE},
        {"extent, null size", GetTextExtentPoint32W(dc, L"a", 1, nullptr), FALSE},
        {"text out, null DC", TextOutW(nullptr, 0, 0, L"a", 1), FALSE},
        {"text out, deleted DC", TextOutW(gone, 0, 0, L"a", 1), FALSE},
        {"text out, null text", TextOutW(dc, 0, 0, nullptr, 1), FALSE},
        {"text out, negative count", TextOutW(dc, 0, 0, L"a", -1), FALSE},
        {"text out, nothing to draw", TextOutW(dc, 0, 0, L"", 0), TRUE},
        {"ext text out, null text", ExtTextOutW(dc, 0, 0, 0, nullptr, nullptr, 2, nullptr), FALSE},
        {"ext text out, inverted rect",
         ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &inverted, L"", 0, nullptr), TRUE},
        {"draw, null DC", DrawTextW(nullptr, L"a", -1, &rect, 0), 0},
        {"draw, deleted DC", DrawTextW(gone, L"a", -1, &rect, 0), 0},
        {"draw, null text", DrawTextW(dc, nullptr, -1, &rect, 0), 0},
        {"draw, null rect", DrawTextW(dc, L"a", -1, nullptr, 0), 0},
        {"draw, bad count", DrawTextW(dc, L"a", -5, &rect, 0), 0},
        {"draw, empty text", DrawTextW(dc, L"", -1, &rect, 0), 0},
        {"draw, empty rect", DrawTextW(dc, L"abc", -1, &empty, 0), 0},
        {"draw, inverted rect", DrawTextW(dc, L"abc", -1, &inverted, DT_WORDBREAK), 0},
        {"create, null", reinterpret_cast<long long>(CreateFontIndirectW(nullptr)), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    // None of the bad calls may have drawn anything.
    EXPECT_TRUE(canvas.Ink().Empty()) << "bad input drew something";

    // A deleted font cannot be selected; the DC keeps the font it has.
    HFONT font = CreateFontW(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    ASSERT_TRUE(DeleteObject(font));
    TEXTMETRICW before = canvas.Metrics();
    // Selecting the stale handle fails, and the cell height shows the DC's font is unchanged.
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    EXPECT_EQ(canvas.Metrics().tmHeight, before.tmHeight);
    // A stale handle gives no object data.
    EXPECT_EQ(GetObjectW(font, sizeof(LOGFONTW), nullptr), 0);

    // Measuring an empty rectangle is fine: without wrapping the width is the text's own.
    RECT zero{5, 5, 5, 5};
    // A zero-size rectangle is measured, not refused, when DT_CALCRECT is given: one line tall,
    // and with no room to wrap the width is the text's own.
    EXPECT_EQ(DrawTextW(dc, L"abc", -1, &zero, DT_CALCRECT | DT_WORDBREAK), before.tmHeight);
    EXPECT_EQ(zero.right - zero.left, canvas.Extent(L"abc"));
}

} // namespace
