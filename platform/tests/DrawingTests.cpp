// Drawing on memory DCs, checked pixel by pixel: blending, copying, stretching, gradients,
// fills and outlines, the state a DC keeps, object lifetimes, regions and clipping, and calls
// with bad arguments. Needs no display.

#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A memory DC drawing on a top-down 32-bit DIB section, whose pixels the test reads and writes
// directly (premultiplied 0xAARRGGBB).
class Canvas {
public:
    // Builds a top-down 32-bit DIB section and selects it into a new memory DC, so drawing on dc
    // lands in bits. At(x, y) can then read row y directly, and Fill sets every pixel before any
    // test looks at them.
    Canvas(int width, int height, uint32_t fill = 0) : width(width), height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height asks for a top-down bitmap: the first row in memory is the top row.
        // With a positive height At would read the image upside down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* data = nullptr;
        // data receives the address of the pixel memory. At, Fill and Pixels all work through the
        // bits pointer taken from it.
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
        bits = static_cast<uint32_t*>(data);
        // The DC's previous bitmap is kept so the destructor can put it back. The Objects tests
        // expect DeleteObject to fail on a bitmap that is still selected.
        original = SelectObject(dc, bitmap);
        Fill(fill);
    }
    // Order matters: deselect first, then delete the bitmap, then the DC. If the bitmap were
    // deleted while still selected, that deletion would fail.
    ~Canvas() {
        SelectObject(dc, original);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // No bounds check: callers keep 0 <= x < width and 0 <= y < height. Rows of 32-bit pixels need
    // no padding, so on a 16-wide canvas At(3, 2) is bits[35].
    uint32_t& At(int x, int y) { return bits[y * width + x]; }
    // A constant fill is the general fill with a lambda that ignores its coordinates.
    void Fill(uint32_t value) {
        Fill([value](int, int) { return value; });
    }
    // Visits rows top to bottom and, within a row, left to right, storing whatever pixel(x, y)
    // returns.
    void Fill(const std::function<uint32_t(int, int)>& pixel) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                At(x, y) = pixel(x, y);
    }
    // Copies all width * height pixels in memory order, so element i is the pixel at (i % width, i
    // / width).
    std::vector<uint32_t> Pixels() const { return {bits, bits + width * height}; }

    // The const size fields and the deleted copy operations keep each Canvas tied to its own DC
    // and bitmap. No copy can free them twice.
    const int width;
    const int height;
    // Owned by the Canvas. Created in the constructor, deleted in the destructor.
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Points into the DIB section's memory and stays valid while the bitmap exists.
    uint32_t* bits = nullptr;
    // The object the new DC had selected before the canvas bitmap replaced it.
    HGDIOBJ original = nullptr;
};

// Formats a pixel as eight upper-case hex digits, zero-padded. Assertions compare these strings so
// that failures print readable pixels. Sixteen bytes hold the eight digits and the terminator.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Every channel within `tolerance` of the expected value.
::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 1) {
    // Checks the four bytes from blue (shift 0) up to alpha (shift 24). For example, 0xFFFF7F80 is
    // near 0xFFFF7F7F at tolerance 1 because only blue differs, and by 1.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (actual >> shift) & 0xFF;
        int e = (expected >> shift) & 0xFF;
        // Compares the difference in both directions, so a channel may be off by up to tolerance
        // either way.
        if (a - e > tolerance || e - a > tolerance)
            return ::testing::AssertionFailure() << Hex(actual) << " is not " << Hex(expected);
    }
    return ::testing::AssertionSuccess();
}

// A COLORREF as an opaque pixel.
constexpr uint32_t Opaque(COLORREF c) {
    // A COLORREF keeps red in its low byte, but a pixel keeps red in bits 16-23, so the channels
    // are moved apart. RGB(10, 20, 30) becomes 0xFF0A141E.
    return 0xFF000000u | (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) |
           GetBValue(c);
}

// Distinct, valid premultiplied pixels (every colour channel at most the alpha).
uint32_t Pattern(int x, int y) {
    // Alpha alternates 0xFF and 0x80 like a checkerboard. Red and green are masked to at most 0x7F
    // and blue is 0x40, so no channel exceeds the alpha. Pattern(3, 2) has an odd sum, giving
    // 0xFF150A40.
    uint32_t alpha = (x + y) % 2 ? 0xFF : 0x80;
    // Red is x * 7 and green is y * 5. For x and y from 0 to 15 neither reaches 0x80, so the red
    // and green values identify the coordinates on a 16x16 canvas.
    return (alpha << 24) | (uint32_t((x * 7) & 0x7F) << 16) | (uint32_t((y * 5) & 0x7F) << 8) |
           0x40;
}

// Blue is 0x56 here, and Pattern always has blue 0x40. A marker pixel therefore can never be
// mistaken for a copied one.
constexpr uint32_t kMarker = 0xFF123456;

// Fields in order: the source-over operation, flags 0, the constant alpha applied to the whole
// source, and the alpha format (AC_SRC_ALPHA to use per-pixel alpha, 0 to ignore it).
BLENDFUNCTION Blend(BYTE constant, BYTE format) {
    return {AC_SRC_OVER, 0, constant, format};
}

// ---- AlphaBlend -------------------------------------------------------------------------------

TEST(AlphaBlend, CombinesPixelAndConstantAlphaAsSourceOver) {
    // One blend scenario: a uniform destination, a uniform source, the blend parameters, and the
    // single pixel every destination pixel must end up near.
    struct Case {
        const char* name;
        uint32_t destination;
        uint32_t source;
        BYTE constant;
        BYTE format;
        uint32_t expected;
    };
    // Source-over gives source + destination * (255 - source alpha) / 255 per channel. Half
    // strength over white: the scaled source alpha is 0x40, white keeps 0xBF of 0xFF, and red
    // becomes 0x40 + 0xBF = 0xFF, giving 0xFFFFBFBF. Translucent over translucent: alpha 0x80 +
    // 0x80 * 127 / 255 = 0xC0, and green 0x80 halves to 0x40.
    const Case cases[] = {
        // 80FF0000 premultiplied is 80800000; at half strength its alpha is 0x40.
        {"half red at half strength over white", 0xFFFFFFFF, 0x80800000, 128, AC_SRC_ALPHA,
         0xFFFFBFBF},
        {"half red at full strength over white", 0xFFFFFFFF, 0x80800000, 255, AC_SRC_ALPHA,
         0xFFFF7F7F},
        {"opaque source replaces", 0xFFFFFFFF, 0xFF102030, 255, AC_SRC_ALPHA, 0xFF102030},
        {"transparent source leaves the destination", 0xFF336699, 0x00000000, 255, AC_SRC_ALPHA,
         0xFF336699},
        {"constant 0 leaves the destination", 0xFF336699, 0xFF102030, 0, AC_SRC_ALPHA, 0xFF336699},
        {"without AC_SRC_ALPHA the source is opaque", 0xFFFFFFFF, 0x80800000, 255, 0, 0xFF800000},
        {"without AC_SRC_ALPHA only the constant counts", 0xFFFFFFFF, 0x80800000, 128, 0,
         0xFFBF7F7F},
        {"over a transparent destination", 0x00000000, 0x80800000, 128, AC_SRC_ALPHA, 0x40400000},
        {"translucent over translucent", 0x80008000, 0x80800000, 255, AC_SRC_ALPHA, 0xC0804000},
    };
    // Each case gets fresh canvases, so no case sees another's result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas destination(4, 3, c.destination);
        Canvas source(4, 3, c.source);
        // Source and destination rectangles have the same size, so nothing is stretched. Every
        // pixel must match within the tolerance of 1 that rounding after dividing by 255 allows.
        ASSERT_TRUE(AlphaBlend(destination.dc, 0, 0, 4, 3, source.dc, 0, 0, 4, 3,
                               Blend(c.constant, c.format)));
        for (uint32_t pixel : destination.Pixels())
            ASSERT_TRUE(Near(pixel, c.expected));
    }
}

// Only source pixel (1, 1) is translucent red; its neighbours are opaque blue. Stretching that one
// pixel over a 4x4 block must give half red over white everywhere in the block, with no blue and
// no change outside columns and rows 2 to 5.
TEST(AlphaBlend, StretchesOnlyTheGivenSourceRectangleOntoTheGivenDestination) {
    Canvas destination(8, 8, 0xFFFFFFFF);
    Canvas source(3, 3, 0xFF0000FF);
    source.At(1, 1) = 0x80800000;
    ASSERT_TRUE(
        AlphaBlend(destination.dc, 2, 2, 4, 4, source.dc, 1, 1, 1, 1, Blend(255, AC_SRC_ALPHA)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
            ASSERT_TRUE(Near(destination.At(x, y), inside ? 0xFFFF7F7F : 0xFFFFFFFF))
                << x << "," << y;
        }
}

// ---- BitBlt -----------------------------------------------------------------------------------

TEST(BitBlt, CopiesExactlyWithOriginsAndClipping) {
    // clip works in whatever coordinates its call uses. clipped names the device pixels of the
    // destination that the clip excludes, so the expected image can be computed without asking the
    // DC.
    struct Case {
        const char* name;
        POINT destinationOrigin;
        POINT sourceOrigin;
        std::function<void(HDC)> clip;         // applied after the origins are set
        std::function<bool(int, int)> clipped; // device pixel of the destination left out
        int x, y, width, height, sx, sy;
    };
    // The defaults for cases that set no clip: nothing to apply, and no pixel excluded.
    auto none = [](HDC) {};
    auto keepAll = [](int, int) { return false; };
    const Case cases[] = {
        {"plain copy", {0, 0}, {0, 0}, none, keepAll, 2, 3, 5, 4, 1, 6},
        {"destination origin", {3, 2}, {0, 0}, none, keepAll, -2, 0, 6, 5, 0, 0},
        {"source origin", {0, 0}, {-4, 2}, none, keepAll, 1, 1, 6, 6, 5, 3},
        {"both origins", {-1, 4}, {2, -3}, none, keepAll, 3, -2, 7, 8, 1, 5},
        {"reaching past the destination's edges",
         {0, 0},
         {0, 0},
         none,
         keepAll,
         12,
         13,
         10,
         10,
         0,
         0},
        // What the source does not have is not copied: the destination keeps its pixels.
        {"reaching past the source's edges", {0, 0}, {0, 0}, none, keepAll, 2, 2, 10, 10, 10, -3},
        {"reaching past the source's edges, with origins",
         {1, 1},
         {-2, 3},
         none,
         keepAll,
         0,
         0,
         14,
         14,
         -1,
         5},
        {"IntersectClipRect in logical coordinates",
         {2, 2},
         {0, 0},
         [](HDC dc) { IntersectClipRect(dc, 0, 0, 4, 3); },
         [](int x, int y) { return !(x >= 2 && x < 6 && y >= 2 && y < 5); },
         -1,
         -1,
         12,
         12,
         0,
         0},
        {"SelectClipRgn with two rectangles in device coordinates",
         {1, 1},
         {0, 0},
         [](HDC dc) {
             // This region is selected with SelectClipRgn, which works in device coordinates, so
             // the destination's viewport origin of (1,1) does not move it.
             HRGN left = CreateRectRgn(0, 0, 4, 16);
             HRGN right = CreateRectRgn(10, 0, 16, 16);
             // The union leaves device columns 0-3 and 10-15, which is why clipped excludes x from
             // 4 to 9 on every row.
             CombineRgn(left, left, right, RGN_OR);
             SelectClipRgn(dc, left);
             // Both handles are deleted right after selection. The Clipping tests expect the DC to
             // keep its own copy of a selected region.
             DeleteObject(left);
             DeleteObject(right);
         },
         [](int x, int) { return x >= 4 && x < 10; },
         -1,
         -1,
         16,
         16,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A Pattern-filled source gives every pixel a value tied to its coordinates, so the check
        // can tell which source pixel landed where.
        Canvas source(16, 16);
        source.Fill(Pattern);
        // Destination pixels that BitBlt must not touch keep kMarker.
        Canvas destination(16, 16, kMarker);
        // The viewport origin maps logical (0,0) to device (x, y) on each DC, so device = logical
        // + origin.
        SetViewportOrgEx(destination.dc, c.destinationOrigin.x, c.destinationOrigin.y, nullptr);
        SetViewportOrgEx(source.dc, c.sourceOrigin.x, c.sourceOrigin.y, nullptr);
        // Applied after the origins, so for IntersectClipRect logical (0,0)-(4,3) lands at device
        // (2,2)-(6,5), matching that case's clipped lambda.
        c.clip(destination.dc);
        ASSERT_TRUE(
            BitBlt(destination.dc, c.x, c.y, c.width, c.height, source.dc, c.sx, c.sy, SRCCOPY));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Turns the destination device pixel back into logical coordinates, the space in
                // which c.x, c.y, c.width and c.height are given.
                int lx = x - c.destinationOrigin.x;
                int ly = y - c.destinationOrigin.y;
                // The offset into the destination rectangle, plus the logical source start, plus
                // the source origin gives the source device pixel. For "both origins", device
                // (5,5) is logical (6,1), which reads source (1+3+2, 5+3-3) = (6,5).
                int fromX = c.sx + (lx - c.x) + c.sourceOrigin.x;
                int fromY = c.sy + (ly - c.y) + c.sourceOrigin.y;
                // A pixel counts as copied only if it lies inside the logical destination
                // rectangle, the clip keeps it, and its source pixel lies within the 16x16 source
                // bitmap. Everything else must still be kMarker.
                bool copied = lx >= c.x && lx < c.x + c.width && ly >= c.y && ly < c.y + c.height &&
                              !c.clipped(x, y) && fromX >= 0 && fromX < 16 && fromY >= 0 &&
                              fromY < 16;
                uint32_t expected = copied ? Pattern(fromX, fromY) : kMarker;
                ASSERT_EQ(Hex(destination.At(x, y)), Hex(expected)) << "at " << x << "," << y;
            }
    }
}

// Source and destination are the same bitmap. The expected values come from Pattern at the
// original positions, so a copy that read pixels it had already overwritten would fail. The four
// cases move the block right-down, left-up, straight down and straight right.
TEST(BitBlt, OverlappingCopyWithinOneBitmapReadsTheOriginalPixels) {
    struct Case {
        int x, y, sx, sy;
    };
    for (const Case& c : {Case{3, 2, 1, 1}, Case{1, 1, 3, 2}, Case{0, 4, 0, 0}, Case{5, 0, 0, 0}}) {
        SCOPED_TRACE(::testing::Message()
                     << "to " << c.x << "," << c.y << " from " << c.sx << "," << c.sy);
        Canvas canvas(16, 16);
        canvas.Fill(Pattern);
        // The 10x10 block fits inside the 16x16 canvas at every destination and source offset
        // used, so every copied pixel has a source.
        ASSERT_TRUE(BitBlt(canvas.dc, c.x, c.y, 10, 10, canvas.dc, c.sx, c.sy, SRCCOPY));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                bool copied = x >= c.x && x < c.x + 10 && y >= c.y && y < c.y + 10;
                uint32_t expected =
                    copied ? Pattern(x - c.x + c.sx, y - c.y + c.sy) : Pattern(x, y);
                ASSERT_EQ(Hex(canvas.At(x, y)), Hex(expected)) << "at " << x << "," << y;
            }
    }
}

// ---- StretchBlt -------------------------------------------------------------------------------

constexpr uint32_t kRed = 0xFFFF0000;
// All opaque, so alpha plays no part in the comparisons that use them.
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

// The largest absolute difference over the four channels. Distance(kRed, kGreen) is 255 and
// Distance(kWhite, kWhite) is 0.
int Distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        most = std::max(most, d < 0 ? -d : d);
    }
    return most;
}

// Doubling 2x2 to 4x4 gives each source pixel a 2x2 block: own = colours[y / 2][x / 2], so (3,1)
// belongs to green. Both stretch modes are run on fresh canvases.
TEST(StretchBlt, EnlargesFourColoursIntoTheirQuadrants) {
    const uint32_t colours[2][2] = {{kRed, kGreen}, {kBlue, kWhite}}; // [y][x]
    for (int mode : {HALFTONE, COLORONCOLOR}) {
        // The trace names which stretch mode failed.
        SCOPED_TRACE(mode == HALFTONE ? "HALFTONE" : "COLORONCOLOR");
        Canvas source(2, 2);
        source.Fill([&](int x, int y) { return colours[y][x]; });
        Canvas destination(4, 4);
        SetStretchBltMode(destination.dc, mode);
        ASSERT_TRUE(StretchBlt(destination.dc, 0, 0, 4, 4, source.dc, 0, 0, 2, 2, SRCCOPY));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                uint32_t own = colours[y / 2][x / 2];
                uint32_t pixel = destination.At(x, y);
                // Only the four outer corners of the 4x4 result count as corners.
                bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
                // Copies repeat pixels; smoothing may mix in neighbours, but never so much that
                // a pixel is nearer another quadrant's colour, and the corners stay exact.
                if (mode == COLORONCOLOR || corner) {
                    EXPECT_EQ(Hex(pixel), Hex(own)) << "at " << x << "," << y;
                }
                // Both modes must keep alpha opaque, because every source pixel is opaque.
                EXPECT_EQ(pixel >> 24, 0xFFu) << "at " << x << "," << y;
                // The pixel must be at least as near its own quadrant's colour as any of the four
                // (ties allowed). Smoothing may blend, but must not cross to another colour.
                for (const auto& row : colours)
                    for (uint32_t other : row)
                        EXPECT_LE(Distance(pixel, own), Distance(pixel, other))
                            << Hex(pixel) << " at " << x << "," << y;
            }
    }
}

// Each 2x2 destination pixel covers a 4x4 block of the checkerboard, eight white and eight black.
// Averaging gives about 0x80 per channel, while COLORONCOLOR keeps whole source pixels and must
// give pure white or black.
TEST(StretchBlt, HalftoneAveragesWhenShrinking) {
    Canvas source(8, 8);
    source.Fill([](int x, int y) { return (x + y) % 2 ? kWhite : kBlack; });
    for (int mode : {HALFTONE, COLORONCOLOR}) {
        SCOPED_TRACE(mode == HALFTONE ? "HALFTONE" : "COLORONCOLOR");
        Canvas destination(2, 2);
        SetStretchBltMode(destination.dc, mode);
        ASSERT_TRUE(StretchBlt(destination.dc, 0, 0, 2, 2, source.dc, 0, 0, 8, 8, SRCCOPY));
        for (uint32_t pixel : destination.Pixels()) {
            if (mode == HALFTONE)
                EXPECT_TRUE(Near(pixel, 0xFF808080, 16));
            else
                EXPECT_TRUE(pixel == kWhite || pixel == kBlack) << Hex(pixel);
        }
    }
}

// A 6x6 image in three rings: blue outside, green, and a red 2x2 centre. Stretching a part of it,
// as a nine-part image does, must never bring in the rings around that part.
TEST(StretchBlt, StretchingAPartDoesNotBleedItsNeighbours) {
    // depth is the distance to the nearest edge of the 6x6 image: 0 on the border, 1 one step in,
    // 2 for the 2x2 centre. ring(2,1) gives min(2, 1, 3, 4) = 1, green.
    auto ring = [](int x, int y) {
        int depth = std::min(std::min(x, y), std::min(5 - x, 5 - y));
        return depth == 0 ? kBlue : depth == 1 ? kGreen : kRed;
    };
    // A source rectangle (sx, sy, sw, sh) and the destination size it is stretched to.
    struct Part {
        const char* name;
        int sx, sy, sw, sh;
        int width, height;
    };
    // The parts cover enlarging both ways, one pixel enlarged, enlarging in one direction only,
    // and shrinking across while growing down, as the top edge does (4 wide to 2).
    const Part parts[] = {
        {"centre", 2, 2, 2, 2, 20, 14},
        {"centre, one pixel", 2, 2, 1, 1, 9, 9},
        {"green ring and centre", 1, 1, 4, 4, 19, 23},
        {"middle column, widened only", 2, 0, 2, 6, 17, 6},
        {"top edge, shrunk", 1, 0, 4, 1, 2, 3},
    };
    using Stretch = std::function<BOOL(HDC, HDC, const Part&)>;
    // Returns a stretch that sets the mode on the destination before each call. Every Part gets a
    // fresh destination canvas, which starts without that mode.
    auto stretchIn = [](int mode) -> Stretch {
        return [mode](HDC to, HDC from, const Part& p) {
            SetStretchBltMode(to, mode);
            // Draws at (1,1), leaving a one-pixel marker frame on each side of the destination so
            // any spill past the rectangle shows.
            return StretchBlt(to, 1, 1, p.width, p.height, from, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
        };
    };
    const std::pair<const char*, Stretch> ways[] = {
        {"StretchBlt HALFTONE", stretchIn(HALFTONE)},
        {"StretchBlt COLORONCOLOR", stretchIn(COLORONCOLOR)},
        {"AlphaBlend",
         [](HDC to, HDC from, const Part& p) {
             // With opaque source pixels and full constant alpha, blending acts as a copy, so the
             // same colour checks apply to it.
             return AlphaBlend(to, 1, 1, p.width, p.height, from, p.sx, p.sy, p.sw, p.sh,
                               Blend(255, AC_SRC_ALPHA));
         }},
    };
    // The source is shared by every way and part; only the destinations are fresh.
    Canvas source(6, 6);
    source.Fill(ring);
    for (const auto& [way, stretch] : ways)
        for (const Part& p : parts) {
            SCOPED_TRACE(::testing::Message() << way << ", " << p.name);
            // The drawn size plus one pixel on each side, all filled with kMarker.
            Canvas destination(p.width + 2, p.height + 2, kMarker);
            ASSERT_TRUE(stretch(destination.dc, source.dc, p));
            // Only the colours of the part, and the part's own edges land exactly on the
            // destination's edges.
            std::vector<uint32_t> inPart;
            // Collects every colour present in the source part. Repeats do no harm, because the
            // check below only asks whether a colour is present.
            for (int y = p.sy; y < p.sy + p.sh; ++y)
                for (int x = p.sx; x < p.sx + p.sw; ++x)
                    inPart.push_back(ring(x, y));
            // Pixels in the frame must keep kMarker. Pixels inside are checked for channels the
            // part does not contain.
            for (int y = 0; y < p.height + 2; ++y)
                for (int x = 0; x < p.width + 2; ++x) {
                    uint32_t pixel = destination.At(x, y);
                    // The destination rectangle runs from (1,1) to (width, height) inclusive.
                    bool inside = x >= 1 && x <= p.width && y >= 1 && y <= p.height;
                    if (!inside) {
                        ASSERT_EQ(Hex(pixel), Hex(kMarker)) << "outside at " << x << "," << y;
                        continue;
                    }
                    // Blue, green and red each fill exactly one channel, so any non-zero amount in
                    // the channel of a colour missing from the part is a bleed. For "centre" only
                    // red is present, so 0xFFFE0100 would fail on green.
                    for (uint32_t colour : {kBlue, kGreen, kRed})
                        if (std::find(inPart.begin(), inPart.end(), colour) == inPart.end()) {
                            // The mask drops the alpha byte, which every opaque colour shares.
                            ASSERT_EQ(pixel & colour & 0xFFFFFF, 0u)
                                << Hex(pixel) << " carries a colour from outside the part at " << x
                                << "," << y;
                        }
                }
            // Corners of the destination are the corners of the part.
            ASSERT_EQ(Hex(destination.At(1, 1)), Hex(ring(p.sx, p.sy)));
            // The part's bottom-right source pixel, ring(sx + sw - 1, sy + sh - 1), must land
            // exactly on the destination's bottom-right pixel.
            ASSERT_EQ(Hex(destination.At(p.width, p.height)),
                      Hex(ring(p.sx + p.sw - 1, p.sy + p.sh - 1)));
        }
}

// ---- GradientFill -----------------------------------------------------------------------------

TEST(GradientFill, EndRowsAndColumnsCarryTheEndColours) {
    // rect is given in device coordinates on a canvas with no origin set. Its right and bottom are
    // exclusive, as the inside test below shows.
    struct Case {
        const char* name;
        ULONG mode;
        RECT rect;
        COLORREF first; // top or left
        COLORREF last;  // bottom or right
    };
    const Case cases[] = {
        {"vertical", GRADIENT_FILL_RECT_V, {0, 0, 8, 10}, RGB(255, 0, 0), RGB(0, 0, 255)},
        {"vertical, two rows",
         GRADIENT_FILL_RECT_V,
         {3, 4, 9, 6},
         RGB(10, 200, 30),
         RGB(250, 20, 0)},
        {"horizontal", GRADIENT_FILL_RECT_H, {2, 1, 12, 5}, RGB(0, 128, 0), RGB(255, 255, 255)},
        {"horizontal, long", GRADIENT_FILL_RECT_H, {0, 0, 16, 2}, RGB(0, 0, 0), RGB(255, 255, 255)},
    };
    // TRIVERTEX channels are 16-bit, with the 8-bit value in the high byte, so 255 becomes 0xFF00.
    // Alpha is set to 0xFF00, fully opaque.
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x,
                         y,
                         static_cast<COLOR16>(GetRValue(c) << 8),
                         static_cast<COLOR16>(GetGValue(c) << 8),
                         static_cast<COLOR16>(GetBValue(c) << 8),
                         0xFF00};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(16, 12, kMarker);
        // The top-left vertex carries first and the bottom-right vertex carries last.
        // GRADIENT_FILL_RECT_V and _H choose which axis the colour runs along.
        TRIVERTEX vertices[2] = {vertex(c.rect.left, c.rect.top, c.first),
                                 vertex(c.rect.right, c.rect.bottom, c.last)};
        // One rectangle whose corners are vertices 0 and 1.
        GRADIENT_RECT mesh{0, 1};
        // The canvas starts as kMarker, so pixels outside rect must be left exactly as they were.
        ASSERT_TRUE(GradientFill(canvas.dc, vertices, 2, &mesh, 1, c.mode));
        bool vertical = c.mode == GRADIENT_FILL_RECT_V;
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                uint32_t pixel = canvas.At(x, y);
                bool inside =
                    x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                if (!inside) {
                    ASSERT_EQ(Hex(pixel), Hex(kMarker)) << "outside at " << x << "," << y;
                    continue;
                }
                // along is the row or column index within the gradient, and length is how many
                // there are. In "vertical, two rows", row 0 must be the first colour and row 1 the
                // last, leaving no room between them.
                int along = vertical ? y - c.rect.top : x - c.rect.left;
                int length = vertical ? c.rect.bottom - c.rect.top : c.rect.right - c.rect.left;
                if (along == 0) {
                    ASSERT_EQ(Hex(pixel), Hex(Opaque(c.first))) << "at " << x << "," << y;
                } else if (along == length - 1) {
                    ASSERT_EQ(Hex(pixel), Hex(Opaque(c.last))) << "at " << x << "," << y;
                }
                // Across the gradient every pixel is the same.
                uint32_t lineStart =
                    vertical ? canvas.At(c.rect.left, y) : canvas.At(x, c.rect.top);
                ASSERT_EQ(Hex(pixel), Hex(lineStart)) << "at " << x << "," << y;
            }
    }
}

// ---- fills and outlines -----------------------------------------------------------------------

TEST(FillRect, FillsTheRectangleWithABrushOrASystemColour) {
    // Shared by the "solid brush" and "with a viewport origin" cases, and deleted once all cases
    // have run.
    HBRUSH solid = CreateSolidBrush(RGB(10, 20, 30));
    struct Case {
        const char* name;
        HBRUSH brush;
        uint32_t colour;
        POINT origin;
    };
    // The COLOR_* + 1 cases pass a system colour index plus one in place of a brush handle.
    // FillRect is expected to paint with that system colour.
    const Case cases[] = {
        {"solid brush", solid, Opaque(RGB(10, 20, 30)), {0, 0}},
        {"stock brush", static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), kBlack, {0, 0}},
        {"COLOR_WINDOW + 1",
         reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)),
         Opaque(GetSysColor(COLOR_WINDOW)),
         {0, 0}},
        {"COLOR_HIGHLIGHT + 1",
         reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_HIGHLIGHT + 1)),
         Opaque(GetSysColor(COLOR_HIGHLIGHT)),
         {0, 0}},
        {"system colour brush",
         GetSysColorBrush(COLOR_BTNFACE),
         Opaque(GetSysColor(COLOR_BTNFACE)),
         {0, 0}},
        {"with a viewport origin", solid, Opaque(RGB(10, 20, 30)), {-2, 3}},
    };
    // Given in logical coordinates. The viewport origin of each case decides where it lands on the
    // device.
    const RECT rect{3, 2, 9, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The background is 0, so any pixel FillRect touches turns opaque and shows.
        Canvas canvas(12, 12, 0x00000000);
        SetViewportOrgEx(canvas.dc, c.origin.x, c.origin.y, nullptr);
        ASSERT_TRUE(FillRect(canvas.dc, &rect, c.brush));
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                // Device to logical: with origin (-2,3), device (1,5) is logical (3,2), the
                // rectangle's top-left corner.
                int lx = x - c.origin.x;
                int ly = y - c.origin.y;
                bool inside =
                    lx >= rect.left && lx < rect.right && ly >= rect.top && ly < rect.bottom;
                ASSERT_EQ(Hex(canvas.At(x, y)), Hex(inside ? c.colour : 0u))
                    << "at " << x << "," << y;
            }
    }
    // The cases above compare with GetSysColor, so they pass whatever the window colour is. This
    // line fixes it to white.
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    DeleteObject(solid);
}

// A one-pixel frame on the inner edge of the rectangle. With right 8 and bottom 7 exclusive, the
// border is columns 2 and 7 and rows 1 and 6.
TEST(FrameRect, DrawsAOnePixelBorderInsideTheRectangle) {
    Canvas canvas(10, 10);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    const RECT rect{2, 1, 8, 7};
    ASSERT_TRUE(FrameRect(canvas.dc, &rect, brush));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x < 8 && y >= 1 && y < 7;
            bool border = inside && (x == 2 || x == 7 || y == 1 || y == 6);
            ASSERT_EQ(Hex(canvas.At(x, y)), Hex(border ? kBlue : 0u)) << "at " << x << "," << y;
        }
    DeleteObject(brush);
}

// The pen's band along the inside of the shape, the brush within it, nothing outside.
TEST(Shapes, InsideFramePensStayInsideTheRectangle) {
    using Draw = std::function<BOOL(HDC, const RECT&)>;
    // Each shape is drawn through the same rectangle, so one check covers all three.
    const std::pair<const char*, Draw> shapes[] = {
        {"Rectangle",
         [](HDC dc, const RECT& r) { return Rectangle(dc, r.left, r.top, r.right, r.bottom); }},
        {"RoundRect",
         [](HDC dc, const RECT& r) {
             return RoundRect(dc, r.left, r.top, r.right, r.bottom, 8, 8);
         }},
        {"Ellipse",
         [](HDC dc, const RECT& r) { return Ellipse(dc, r.left, r.top, r.right, r.bottom); }},
    };
    // 16 wide and 13 tall. Its midpoints, (20 + 4) / 2 = 12 and (5 + 18) / 2 = 11, are where the
    // band is measured.
    const RECT rect{4, 5, 20, 18};
    // Widths 1 and 3 show that the band grows inward, not outward, as the pen widens.
    for (int width : {1, 3}) {
        for (const auto& [name, draw] : shapes) {
            SCOPED_TRACE(::testing::Message() << name << ", pen width " << width);
            // The background is 0, so any pixel outside the rectangle that is not 0 was drawn
            // outside.
            Canvas canvas(24, 24, 0);
            HPEN pen = CreatePen(PS_INSIDEFRAME, width, RGB(255, 0, 0));
            HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
            // The previous pen and brush are kept and selected back before the new ones are
            // deleted, so neither is still selected when DeleteObject runs.
            HGDIOBJ oldPen = SelectObject(canvas.dc, pen);
            HGDIOBJ oldBrush = SelectObject(canvas.dc, brush);
            ASSERT_TRUE(draw(canvas.dc, rect));
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x)
                    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                        ASSERT_EQ(canvas.At(x, y), 0u) << "outside at " << x << "," << y;
                    }
            // On each side's midpoint, the width pixels starting at the edge must be the pen
            // colour. At width 3 the top band is rows 5 to 7 at x = 12.
            int midX = (rect.left + rect.right) / 2;
            int midY = (rect.top + rect.bottom) / 2;
            // An ellipse curves even at the middle of its sides, so its edge pixels are
            // smoothed a little there.
            int tolerance = std::string(name) == "Ellipse" ? 16 : 0;
            // bottom - 1 - i and right - 1 - i walk inward from the last pixel inside, because
            // right and bottom are exclusive.
            for (int i = 0; i < width; ++i) {
                EXPECT_TRUE(Near(canvas.At(midX, rect.top + i), kRed, tolerance)) << "top " << i;
                EXPECT_TRUE(Near(canvas.At(midX, rect.bottom - 1 - i), kRed, tolerance))
                    << "bottom " << i;
                EXPECT_TRUE(Near(canvas.At(rect.left + i, midY), kRed, tolerance)) << "left " << i;
                EXPECT_TRUE(Near(canvas.At(rect.right - 1 - i, midY), kRed, tolerance))
                    << "right " << i;
            }
            // The first pixel below the top band belongs to the brush, and the centre must be
            // exactly the brush colour.
            EXPECT_TRUE(Near(canvas.At(midX, rect.top + width), kGreen, tolerance));
            EXPECT_EQ(Hex(canvas.At(midX, midY)), Hex(kGreen));
            SelectObject(canvas.dc, oldPen);
            SelectObject(canvas.dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(brush);
        }
    }
}

// A new DC's pen is the stock black pen (checked in the DeviceContext tests). NULL_BRUSH leaves
// the inside untouched, so only the one-pixel outline on columns 2 and 6 and rows 3 and 8 turns
// black.
TEST(Shapes, RectangleWithAThinPenOutlinesExactlyItsPixels) {
    Canvas canvas(10, 10);
    HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(NULL_BRUSH));
    ASSERT_TRUE(Rectangle(canvas.dc, 2, 3, 7, 9));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
            bool edge = inside && (x == 2 || x == 6 || y == 3 || y == 8);
            ASSERT_EQ(Hex(canvas.At(x, y)), Hex(edge ? kBlack : 0u)) << "at " << x << "," << y;
        }
    SelectObject(canvas.dc, oldBrush);
}

// Each line is horizontal or vertical, run in both directions, so the end pixel can be checked for
// start-to-end and end-to-start drawing alike.
TEST(LineTo, DrawsFromTheCurrentPositionUpToButExcludingTheEndPoint) {
    struct Case {
        POINT from;
        POINT to;
    };
    const Case cases[] = {{{2, 5}, {9, 5}}, {{9, 5}, {2, 5}}, {{4, 1}, {4, 8}}, {{4, 8}, {4, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y);
        Canvas canvas(12, 12);
        ASSERT_TRUE(MoveToEx(canvas.dc, c.from.x, c.from.y, nullptr));
        ASSERT_TRUE(LineTo(canvas.dc, c.to.x, c.to.y));
        // Steps of -1, 0 or +1 on each axis. Because every case is axis-aligned, the walk below
        // visits exactly the pixels on the line.
        int dx = c.to.x > c.from.x ? 1 : c.to.x < c.from.x ? -1 : 0;
        int dy = c.to.y > c.from.y ? 1 : c.to.y < c.from.y ? -1 : 0;
        std::vector<uint32_t> expected(12 * 12, 0);
        // The walk stops before reaching to. From (2,5) to (9,5) marks x 2 through 8 and leaves x
        // 9 at 0.
        for (POINT p = c.from; p.x != c.to.x || p.y != c.to.y; p.x += dx, p.y += dy)
            expected[p.y * 12 + p.x] = kBlack;
        std::vector<uint32_t> actual = canvas.Pixels();
        for (int i = 0; i < 12 * 12; ++i)
            ASSERT_EQ(Hex(actual[i]), Hex(expected[i])) << "at " << i % 12 << "," << i / 12;
        // MoveToEx writes the previous position into its last argument. That reads where LineTo
        // left the current position, which must be the end point.
        POINT position{};
        MoveToEx(canvas.dc, 0, 0, &position);
        EXPECT_EQ(position.x, c.to.x);
        EXPECT_EQ(position.y, c.to.y);
    }
}

// Only whether a diagonal pixel was touched is checked (non-zero), not its exact value. The end
// pixel (7,7) must stay 0.
TEST(LineTo, ADiagonalLeavesItsEndPixelAndAPolylineJoinsWithoutGaps) {
    Canvas canvas(12, 12);
    MoveToEx(canvas.dc, 1, 1, nullptr);
    ASSERT_TRUE(LineTo(canvas.dc, 7, 7));
    EXPECT_NE(canvas.At(1, 1), 0u);
    EXPECT_NE(canvas.At(4, 4), 0u);
    EXPECT_EQ(Hex(canvas.At(7, 7)), Hex(0));
    // The next segment starts where the last one ended and draws that pixel itself.
    ASSERT_TRUE(LineTo(canvas.dc, 7, 11));
    // Rows 7 to 10 of column 7 are black, including (7,7), which the diagonal left for this
    // segment. Row 11, its end point, is not drawn.
    for (int y = 7; y < 11; ++y)
        EXPECT_EQ(Hex(canvas.At(7, y)), Hex(kBlack)) << "at 7," << y;
    EXPECT_EQ(Hex(canvas.At(7, 11)), Hex(0));
}

// With the origin at (2,1), logical (1,1) is device (3,2). SetPixel returns the colour it set, and
// GetPixel reads it back through the same mapping.
TEST(Pixels, SetPixelAndGetPixelUseLogicalCoordinates) {
    Canvas canvas(6, 6);
    SetViewportOrgEx(canvas.dc, 2, 1, nullptr);
    EXPECT_EQ(SetPixel(canvas.dc, 1, 1, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(Hex(canvas.At(3, 2)), Hex(0xFF010203));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(1, 2, 3));
    // Logical (-3,0) is device (-1,1) and logical (4,0) is device (6,1). Both fall outside the 6x6
    // bitmap, so both reads give CLR_INVALID.
    EXPECT_EQ(GetPixel(canvas.dc, -3, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc, 4, 0), CLR_INVALID);
}

// ---- device context state ---------------------------------------------------------------------

TEST(DeviceContext, SelectObjectReturnsThePreviousObjectOfThatKind) {
    // dc has the canvas bitmap selected. The bitmap case swaps it out and ends by selecting it
    // back, which the canvas destructor relies on.
    Canvas canvas(4, 4);
    HDC dc = canvas.dc;
    HPEN penA = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
    HPEN penB = CreatePen(PS_DASH, 1, RGB(2, 2, 2));
    HBRUSH brushA = CreateSolidBrush(RGB(3, 3, 3));
    HBRUSH brushB = CreateSolidBrush(RGB(4, 4, 4));
    // The test bitmaps are made compatible with a separate DC that never selects them, so the
    // canvas dc can.
    HDC other = CreateCompatibleDC(nullptr);
    HBITMAP bitmapA = CreateCompatibleBitmap(other, 2, 2);
    HBITMAP bitmapB = CreateCompatibleBitmap(other, 3, 3);
    // Two objects of one kind and the type GetCurrentObject reports for them.
    struct Case {
        const char* name;
        UINT type;
        HGDIOBJ a;
        HGDIOBJ b;
    };
    const Case cases[] = {
        {"pen", OBJ_PEN, penA, penB},
        {"brush", OBJ_BRUSH, brushA, brushB},
        {"font", OBJ_FONT, GetStockObject(DEFAULT_GUI_FONT), GetStockObject(SYSTEM_FONT)},
        {"bitmap", OBJ_BITMAP, bitmapA, bitmapB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind has its own slot in the DC. Selecting a returns what was there first,
        // selecting b returns a, and selecting the first object again returns b and puts things
        // back as they were.
        HGDIOBJ initial = GetCurrentObject(dc, c.type);
        ASSERT_NE(initial, nullptr);
        EXPECT_EQ(GetObjectType(c.a), c.type);
        EXPECT_EQ(SelectObject(dc, c.a), initial);
        EXPECT_EQ(GetCurrentObject(dc, c.type), c.a);
        EXPECT_EQ(SelectObject(dc, c.b), c.a);
        EXPECT_EQ(SelectObject(dc, initial), c.b);
        EXPECT_EQ(GetCurrentObject(dc, c.type), initial);
    }
    // A new memory DC starts with the stock black pen, and the canvas DC still has the stock white
    // brush, since every brush case above ended by selecting the initial one back.
    HDC fresh = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetCurrentObject(fresh, OBJ_PEN), GetStockObject(BLACK_PEN));
    DeleteDC(fresh);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    // Selecting a region clips and answers with the kind of region.
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    // Selecting a region sets the clip, and the result is the region kind, not a handle. The cast
    // makes the integer comparison possible.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(SelectObject(dc, region)), SIMPLEREGION);
    // Every created object is deselected by now. The region is deleted straight after being
    // selected, since the DC keeps its own copy of a clip region.
    for (HGDIOBJ object :
         {static_cast<HGDIOBJ>(penA), static_cast<HGDIOBJ>(penB), static_cast<HGDIOBJ>(brushA),
          static_cast<HGDIOBJ>(brushB), static_cast<HGDIOBJ>(bitmapA),
          static_cast<HGDIOBJ>(bitmapB), static_cast<HGDIOBJ>(region)})
        EXPECT_TRUE(DeleteObject(object));
    // other never selected its bitmaps, and they are already deleted, so it can go last.
    DeleteDC(other);
}

// Two nested saves. At level 1: penA, the initial brush, text colour 9, and the bitmap and
// defaults of a new canvas. At level 2: penB, brushB, origin (5,6), a clip, text colour 7,
// TRANSPARENT, HALFTONE. After level 2 the pen, origin and clip change again.
TEST(DeviceContext, RestoreDCBringsBackObjectsOriginAndClip) {
    Canvas canvas(20, 20, 0);
    HDC dc = canvas.dc;
    HPEN penA = CreatePen(PS_SOLID, 1, RGB(1, 1, 1));
    HPEN penB = CreatePen(PS_SOLID, 1, RGB(2, 2, 2));
    HBRUSH brushB = CreateSolidBrush(RGB(2, 2, 2));
    SelectObject(dc, penA);
    HGDIOBJ brushA = GetCurrentObject(dc, OBJ_BRUSH);
    SetTextColor(dc, RGB(9, 9, 9));

    // SaveDC returns the new save level: 1 here, 2 at the next save.
    ASSERT_EQ(SaveDC(dc), 1);
    SelectObject(dc, penB);
    SelectObject(dc, brushB);
    SetViewportOrgEx(dc, 5, 6, nullptr);
    // Logical (0,0)-(4,3) at origin (5,6) clips to device (5,6)-(9,9).
    IntersectClipRect(dc, 0, 0, 4, 3);
    SetTextColor(dc, RGB(7, 7, 7));
    SetBkMode(dc, TRANSPARENT);
    SetStretchBltMode(dc, HALFTONE);

    ASSERT_EQ(SaveDC(dc), 2);
    SelectObject(dc, penA);
    SetViewportOrgEx(dc, 1, 1, nullptr);
    // A null region removes the clip, so only restoring can bring it back.
    SelectClipRgn(dc, nullptr);

    // -1 restores the most recent save, level 2: origin (5,6), penB and the clip from that state.
    ASSERT_TRUE(RestoreDC(dc, -1));
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 5);
    EXPECT_EQ(origin.y, 6);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), penB);
    RECT box{};
    // GetClipBox reports in logical coordinates, so the restored clip reads as (0,0)-(4,3), not
    // its device position.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 3);
    // The restored clip is the one drawing obeys.
    RECT all{-10, -10, 30, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(canvas.At(x, y), x >= 5 && x < 9 && y >= 6 && y < 9 ? kWhite : 0u)
                << "at " << x << "," << y;

    // Restoring level 1 goes back past level 2 to the first saved state, including values such as
    // OPAQUE and BLACKONWHITE that were still their defaults then.
    ASSERT_TRUE(RestoreDC(dc, 1));
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), penA);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brushA);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), canvas.bitmap);
    EXPECT_EQ(GetTextColor(dc), RGB(9, 9, 9));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    // With no clip the box is the whole 20x20 bitmap, and a fill reaches both far corners.
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 20);
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(0, 0), kWhite);
    EXPECT_EQ(canvas.At(19, 19), kWhite);

    // Both saved states are used up; what restoring deselected can be deleted.
    EXPECT_FALSE(RestoreDC(dc, 1));
    EXPECT_FALSE(RestoreDC(dc, -1));
    // Restoring deselected penB and brushB, so they can be deleted. penA is selected again and
    // must be swapped for a stock pen before its deletion can succeed.
    EXPECT_TRUE(DeleteObject(penB));
    EXPECT_TRUE(DeleteObject(brushB));
    SelectObject(dc, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(penA));
}

// The bitmap is part of the saved state too. After the restore, SetPixel must reach the canvas
// memory again, giving 0xFFFF0000 at (1,1).
TEST(DeviceContext, RestoreDCBringsBackTheBitmap) {
    Canvas canvas(4, 4, 0);
    HBITMAP other = CreateCompatibleBitmap(canvas.dc, 4, 4);
    ASSERT_EQ(SaveDC(canvas.dc), 1);
    SelectObject(canvas.dc, other);
    ASSERT_TRUE(RestoreDC(canvas.dc, 1));
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_BITMAP), canvas.bitmap);
    SetPixel(canvas.dc, 1, 1, RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(1, 1), kRed);
    // other is no longer selected after the restore, so deleting it must succeed.
    EXPECT_TRUE(DeleteObject(other));
}

TEST(DeviceContext, TheScreenDCServesAsAReference) {
    // The DC for the whole screen serves only as a reference for creating a compatible DC and
    // bitmap. Nothing is drawn on the screen.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_NE(memory, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 3);
    ASSERT_NE(bitmap, nullptr);
    // The compatible bitmap must keep the exact colour written to it, as the GetPixel round trip
    // checks.
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(SetPixel(memory, 2, 2, RGB(9, 8, 7)), RGB(9, 8, 7));
    EXPECT_EQ(GetPixel(memory, 2, 2), RGB(9, 8, 7));
    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
    // ReleaseDC is expected to return 1 when it releases the screen DC.
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
}

// ---- object lifetimes -------------------------------------------------------------------------

TEST(Objects, ASelectedBitmapCannotBeDeletedOrSelectedTwice) {
    // Two memory DCs, so the test can try to select one bitmap into both.
    HDC dc = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HGDIOBJ original = SelectObject(dc, bitmap);
    ASSERT_NE(original, nullptr);

    // While selected, the bitmap cannot be deleted and stays a live bitmap, and a second DC cannot
    // take it.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), OBJ_BITMAP);
    EXPECT_EQ(SelectObject(second, bitmap), nullptr) << "one memory DC at a time";
    BITMAP info{};
    // GetObjectW fills a BITMAP and returns how many bytes it wrote; the bitmap is expected to be
    // 32 bits per pixel.
    ASSERT_EQ(GetObjectW(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 8);
    EXPECT_EQ(info.bmBitsPixel, 32);

    // Selecting the original back returns the bitmap, which frees it. After deletion its type
    // reads 0, and selecting or deleting it again fails.
    EXPECT_EQ(SelectObject(dc, original), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(SelectObject(dc, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));

    // Deleting the DC lets go of what it had selected.
    HBITMAP kept = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(second, kept);
    EXPECT_FALSE(DeleteObject(kept));
    EXPECT_TRUE(DeleteDC(second));
    EXPECT_TRUE(DeleteObject(kept));
    // dc has its original bitmap selected again, so nothing it holds is left to free.
    DeleteDC(dc);
}

// DeleteObject's result is ignored here. What matters is that each stock object keeps its type and
// GetStockObject still returns the same handle afterwards.
TEST(Objects, StockObjectsSurviveDeleteObject) {
    const int stock[] = {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH,  WHITE_PEN,
                         BLACK_PEN,   NULL_PEN,    SYSTEM_FONT, DEFAULT_GUI_FONT};
    for (int index : stock) {
        // The trace prints the stock index that failed.
        SCOPED_TRACE(index);
        HGDIOBJ object = GetStockObject(index);
        ASSERT_NE(object, nullptr);
        DWORD type = GetObjectType(object);
        ASSERT_NE(type, 0u);
        DeleteObject(object);
        EXPECT_EQ(GetObjectType(object), type);
        EXPECT_EQ(GetStockObject(index), object);
    }
    // A system colour brush must survive DeleteObject in the same way.
    HBRUSH system = GetSysColorBrush(COLOR_HIGHLIGHT);
    DeleteObject(system);
    EXPECT_EQ(GetObjectType(system), OBJ_BRUSH);

    // Still drawing after the attempts.
    Canvas canvas(2, 2, 0);
    RECT all{0, 0, 2, 2};
    EXPECT_TRUE(FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(canvas.At(1, 1), kWhite);
    EXPECT_TRUE(FillRect(canvas.dc, &all, system));
    EXPECT_EQ(canvas.At(1, 1), Opaque(GetSysColor(COLOR_HIGHLIGHT)));
}

// ---- regions and clipping ---------------------------------------------------------------------

TEST(Regions, RoundRectRegionLeavesOutTheCornersAndIsSymmetric) {
    // A 40x30 rounded rectangle with 16x16 corner ellipses. The outside points sit in or near the
    // corners, such as (2,1) beside the top-left. The inside points include the edge midpoints
    // (20,0) and (0,15).
    HRGN region = CreateRoundRectRgn(0, 0, 40, 30, 16, 16);
    for (POINT p : {POINT{0, 0}, POINT{1, 1}, POINT{38, 0}, POINT{0, 28}, POINT{38, 28},
                    POINT{2, 1}, POINT{36, 27}})
        EXPECT_FALSE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : {POINT{20, 15}, POINT{20, 0}, POINT{0, 15}, POINT{8, 8}, POINT{30, 20}})
        EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << p.x << "," << p.y;
    RECT box{};
    GetRgnBox(region, &box);
    // A box this large keeps the mirror loop below from passing on an empty or tiny region.
    ASSERT_GT(box.right, 30);
    ASSERT_GT(box.bottom, 20);
    // Mirror images across both axes of its box.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            BOOL in = PtInRegion(region, x, y);
            ASSERT_EQ(in, PtInRegion(region, box.right - 1 - (x - box.left), y)) << x << "," << y;
            ASSERT_EQ(in, PtInRegion(region, x, box.bottom - 1 - (y - box.top))) << x << "," << y;
        }
    // Rounded corners leave a shape that is not one rectangle.
    EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
    DeleteObject(region);
}

// a and b overlap in (5,5)-(10,10). AND keeps only that overlap, a simple rectangle. XOR drops
// (7,7), which both contain. DIFF keeps a without b, and a's top and left strips keep its box at
// (0,0)-(10,10). COPY ignores b.
TEST(Regions, CombineRgnModes) {
    struct Case {
        int mode;
        int kind;
        RECT box;
        std::vector<POINT> in;
        std::vector<POINT> out;
    };
    // a = (0,0)-(10,10), b = (5,5)-(15,15)
    const Case cases[] = {
        {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {{5, 5}, {9, 9}}, {{4, 4}, {10, 10}, {2, 2}}},
        {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {{0, 0}, {7, 7}, {14, 14}}, {{14, 0}, {0, 14}}},
        {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {{2, 2}, {12, 12}}, {{7, 7}, {14, 0}}},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {{2, 2}, {9, 4}}, {{7, 7}, {12, 12}}},
        {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, {{0, 0}, {9, 9}}, {{10, 10}}},
    };
    for (const Case& c : cases) {
        // The trace shows the mode as a number.
        SCOPED_TRACE(c.mode);
        HRGN a = CreateRectRgn(0, 0, 10, 10);
        HRGN b = CreateRectRgn(5, 5, 15, 15);
        // Starts empty; CombineRgn replaces its contents.
        HRGN result = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(result, a, b, c.mode), c.kind);
        RECT box{};
        EXPECT_EQ(GetRgnBox(result, &box), c.kind);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        for (POINT p : c.in)
            EXPECT_TRUE(PtInRegion(result, p.x, p.y)) << p.x << "," << p.y;
        for (POINT p : c.out)
            EXPECT_FALSE(PtInRegion(result, p.x, p.y)) << p.x << "," << p.y;
        // The destination may be a source.
        EXPECT_EQ(CombineRgn(a, a, b, c.mode), c.kind);
        EXPECT_TRUE(EqualRgn(a, result));
        for (HRGN r : {a, b, result})
            DeleteObject(r);
    }
    // Disjoint rectangles intersect to nothing.
    HRGN a = CreateRectRgn(0, 0, 4, 4);
    HRGN b = CreateRectRgn(6, 6, 9, 9);
    EXPECT_EQ(CombineRgn(a, a, b, RGN_AND), NULLREGION);
    DeleteObject(a);
    DeleteObject(b);
}

// RGN_COPY with no second source copies the round-rect region. Only the copy is offset, so the
// original serves as the reference.
TEST(Regions, OffsetRgnMovesEveryPixel) {
    HRGN region = CreateRoundRectRgn(0, 0, 20, 20, 10, 10);
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(moved, region, nullptr, RGN_COPY);
    EXPECT_EQ(OffsetRgn(moved, 7, -3), COMPLEXREGION);
    RECT before{}, after{};
    GetRgnBox(region, &before);
    GetRgnBox(moved, &after);
    EXPECT_EQ(after.left, before.left + 7);
    EXPECT_EQ(after.top, before.top - 3);
    EXPECT_EQ(after.right, before.right + 7);
    EXPECT_EQ(after.bottom, before.bottom - 3);
    // Running from -1 to 20 compares one pixel past the shape on each side, so both the edge
    // pixels and the empty pixels around them must move together.
    for (int y = -1; y < 21; ++y)
        for (int x = -1; x < 21; ++x)
            ASSERT_EQ(PtInRegion(region, x, y), PtInRegion(moved, x + 7, y - 3)) << x << "," << y;
    DeleteObject(region);
    DeleteObject(moved);
}

// Every case runs on a new 50x40 canvas. GetClipBox answers in logical coordinates and never
// beyond the bitmap.
TEST(Clipping, GetClipBoxReportsTheClipInLogicalCoordinates) {
    struct Case {
        const char* name;
        std::function<void(HDC)> setup;
        int kind;
        RECT box;
    };
    // A clip set before the origin changes stays fixed on the device. "origin after the clip"
    // therefore reads device (0,0)-(10,10) as logical (-5,-5)-(5,5). Set after the origin, it
    // reads back as given. Two intersections leave (20,5)-(30,10), and a region past the bitmap is
    // cut to (40,30)-(50,40).
    const Case cases[] = {
        {"no clip: the whole bitmap", [](HDC) {}, SIMPLEREGION, {0, 0, 50, 40}},
        {"IntersectClipRect",
         [](HDC dc) { IntersectClipRect(dc, 10, 5, 30, 20); },
         SIMPLEREGION,
         {10, 5, 30, 20}},
        {"two intersections",
         [](HDC dc) {
             IntersectClipRect(dc, 10, 5, 30, 20);
             IntersectClipRect(dc, 20, 0, 60, 10);
         },
         SIMPLEREGION,
         {20, 5, 30, 10}},
        {"intersection with a viewport origin",
         [](HDC dc) {
             SetViewportOrgEx(dc, 5, 5, nullptr);
             IntersectClipRect(dc, 0, 0, 10, 10);
         },
         SIMPLEREGION,
         {0, 0, 10, 10}},
        {"origin after the clip",
         [](HDC dc) {
             IntersectClipRect(dc, 0, 0, 10, 10);
             SetViewportOrgEx(dc, 5, 5, nullptr);
         },
         SIMPLEREGION,
         {-5, -5, 5, 5}},
        {"a region of two rectangles",
         [](HDC dc) {
             HRGN a = CreateRectRgn(0, 0, 5, 5);
             HRGN b = CreateRectRgn(20, 10, 25, 15);
             CombineRgn(a, a, b, RGN_OR);
             SelectClipRgn(dc, a);
             DeleteObject(a);
             DeleteObject(b);
         },
         COMPLEXREGION,
         {0, 0, 25, 15}},
        {"a region reaching past the bitmap",
         [](HDC dc) {
             HRGN a = CreateRectRgn(40, 30, 90, 90);
             SelectClipRgn(dc, a);
             DeleteObject(a);
         },
         SIMPLEREGION,
         {40, 30, 50, 40}},
        {"clip removed",
         [](HDC dc) {
             IntersectClipRect(dc, 10, 5, 30, 20);
             SelectClipRgn(dc, nullptr);
         },
         SIMPLEREGION,
         {0, 0, 50, 40}},
        {"nothing left",
         [](HDC dc) { IntersectClipRect(dc, 10, 10, 10, 20); },
         NULLREGION,
         {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(50, 40);
        c.setup(canvas.dc);
        // Pre-filled with -1 so the zero box expected for "nothing left" must actually be written.
        RECT box{-1, -1, -1, -1};
        EXPECT_EQ(GetClipBox(canvas.dc, &box), c.kind);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
}

// The region is moved and deleted after selection. The clip must stay at (0,0)-(3,3): (2,2) is
// filled, and (6,6), inside where the moved region would be, is not.
TEST(Clipping, TheDCKeepsItsOwnCopyOfASelectedRegion) {
    Canvas canvas(10, 10, 0);
    HRGN region = CreateRectRgn(0, 0, 3, 3);
    SelectClipRgn(canvas.dc, region);
    OffsetRgn(region, 5, 5);
    DeleteObject(region);
    RECT all{0, 0, 10, 10};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(2, 2), kWhite);
    EXPECT_EQ(canvas.At(6, 6), 0u);
}

// ---- bad input --------------------------------------------------------------------------------

// Handles that once were valid.
struct Stale {
    // Each handle refers to an object created and then destroyed in the constructor.
    HDC dc;
    HBRUSH brush;
    HPEN pen;
    HBITMAP bitmap;
    HRGN region;
    Stale() {
        dc = CreateCompatibleDC(nullptr);
        DeleteDC(dc);
        brush = CreateSolidBrush(0);
        DeleteObject(brush);
        pen = CreatePen(PS_SOLID, 1, 0);
        DeleteObject(pen);
        // The bitmap needs a DC to be compatible with. That DC is deleted before the bitmap.
        HDC temporary = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(temporary, 1, 1);
        DeleteDC(temporary);
        DeleteObject(bitmap);
        region = CreateRectRgn(0, 0, 1, 1);
        DeleteObject(region);
    }
};

// Turns handles, BOOLs, ints and COLORREFs into LONG_PTR so every case can return one type.
// Pointers need reinterpret_cast and integers static_cast, which if constexpr picks at compile
// time.
template <typename T> LONG_PTR Value(T v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<LONG_PTR>(v);
    else
        return static_cast<LONG_PTR>(v);
}

TEST(BadInput, FailsAsThePlatformDoesAndDrawsNothing) {
    // Built once and shared by every case; no case changes it.
    const Stale stale;
    const RECT rect{1, 1, 5, 5};
    // inverted has left > right and top > bottom; empty has zero width.
    const RECT inverted{5, 5, 1, 1};
    const RECT empty{3, 1, 3, 5};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // zeroSize is 0 wide and 4 tall at 32 bits; wrongDepth is 4x4 at 7 bits a pixel.
    BITMAPINFO zeroSize{};
    zeroSize.bmiHeader = {sizeof(BITMAPINFOHEADER), 0, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    BITMAPINFO wrongDepth{};
    wrongDepth.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -4, 1, 7, BI_RGB, 0, 0, 0, 0, 0};
    // Two opaque black vertices. outOfRange refers to vertex index 2 where only 0 and 1 exist.
    TRIVERTEX vertices[2] = {{0, 0, 0, 0, 0, 0xFF00}, {4, 4, 0, 0, 0, 0xFF00}};
    GRADIENT_RECT outOfRange{0, 2};
    // The expected results as LONG_PTR, made by the same conversions as Value, so the comparisons
    // match exactly.
    const LONG_PTR kFalse = FALSE;
    const LONG_PTR kNull = 0;
    const LONG_PTR kInvalid = static_cast<LONG_PTR>(CLR_INVALID);
    const LONG_PTR kError = ERROR;

    struct Case {
        const char* name;
        // Receives the case's canvas DC. Cases that test a null or deleted DC ignore it.
        std::function<LONG_PTR(HDC)> call;
        LONG_PTR expected;
    };
    const Case cases[] = {
        // Null and deleted DCs.
        {"FillRect, null DC", [&](HDC) { return Value(FillRect(nullptr, &rect, black)); }, kFalse},
        {"FillRect, deleted DC", [&](HDC) { return Value(FillRect(stale.dc, &rect, black)); },
         kFalse},
        {"BitBlt to a null DC",
         [&](HDC dc) { return Value(BitBlt(nullptr, 0, 0, 4, 4, dc, 0, 0, SRCCOPY)); }, kFalse},
        {"BitBlt from a null DC",
         [&](HDC dc) { return Value(BitBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY)); }, kFalse},
        {"BitBlt from a deleted DC",
         [&](HDC dc) { return Value(BitBlt(dc, 0, 0, 4, 4, stale.dc, 0, 0, SRCCOPY)); }, kFalse},
        {"StretchBlt from a null DC",
         [&](HDC dc) { return Value(StretchBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, 2, 2, SRCCOPY)); },
         kFalse},
        {"AlphaBlend to a deleted DC",
         [&](HDC dc) {
             return Value(AlphaBlend(stale.dc, 0, 0, 4, 4, dc, 0, 0, 4, 4, Blend(255, 0)));
         },
         kFalse},
        {"SetPixel, null DC", [&](HDC) { return Value(SetPixel(nullptr, 0, 0, 0)); }, kInvalid},
        {"GetPixel, deleted DC", [&](HDC) { return Value(GetPixel(stale.dc, 0, 0)); }, kInvalid},
        {"SetTextColor, null DC", [&](HDC) { return Value(SetTextColor(nullptr, 0)); }, kInvalid},
        {"SelectObject, null DC",
         [&](HDC) { return Value(SelectObject(nullptr, GetStockObject(BLACK_PEN))); }, kNull},
        {"SaveDC, deleted DC", [&](HDC) { return Value(SaveDC(stale.dc)); }, 0},
        {"DeleteDC twice", [&](HDC) { return Value(DeleteDC(stale.dc)); }, kFalse},
        {"GetClipBox, null DC",
         [&](HDC) {
             RECT box;
             return Value(GetClipBox(nullptr, &box));
         },
         kError},
        {"LineTo, null DC", [&](HDC) { return Value(LineTo(nullptr, 3, 3)); }, kFalse},
        {"Rectangle, deleted DC", [&](HDC) { return Value(Rectangle(stale.dc, 0, 0, 4, 4)); },
         kFalse},
        {"CreateCompatibleDC from a deleted DC",
         [&](HDC) { return Value(CreateCompatibleDC(stale.dc)); }, kNull},
        // Deleted and wrong objects.
        {"FillRect, deleted brush", [&](HDC dc) { return Value(FillRect(dc, &rect, stale.brush)); },
         kFalse},
        {"FillRect, null brush", [&](HDC dc) { return Value(FillRect(dc, &rect, nullptr)); },
         kFalse},
        {"FillRect, a pen for a brush",
         [&](HDC dc) {
             return Value(FillRect(dc, &rect, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_PEN))));
         },
         kFalse},
        {"SelectObject, deleted pen", [&](HDC dc) { return Value(SelectObject(dc, stale.pen)); },
         kNull},
        {"SelectObject, deleted bitmap",
         [&](HDC dc) { return Value(SelectObject(dc, stale.bitmap)); }, kNull},
        {"SelectObject, null object", [&](HDC dc) { return Value(SelectObject(dc, nullptr)); },
         kNull},
        {"DeleteObject, null", [&](HDC) { return Value(DeleteObject(nullptr)); }, kFalse},
        {"DeleteObject, deleted brush", [&](HDC) { return Value(DeleteObject(stale.brush)); },
         kFalse},
        {"GetObjectType, deleted pen", [&](HDC) { return Value(GetObjectType(stale.pen)); }, 0},
        {"GetObjectW, deleted bitmap",
         [&](HDC) {
             BITMAP bm;
             return Value(GetObjectW(stale.bitmap, sizeof bm, &bm));
         },
         0},
        {"SelectClipRgn, deleted region",
         [&](HDC dc) { return Value(SelectClipRgn(dc, stale.region)); }, kError},
        {"CombineRgn into a deleted region",
         [&](HDC) {
             HRGN a = CreateRectRgn(0, 0, 2, 2);
             int kind = CombineRgn(stale.region, a, a, RGN_OR);
             DeleteObject(a);
             return Value(kind);
         },
         kError},
        {"CombineRgn with an unknown mode",
         [&](HDC) {
             HRGN a = CreateRectRgn(0, 0, 2, 2);
             int kind = CombineRgn(a, a, a, 77);
             DeleteObject(a);
             return Value(kind);
         },
         kError},
        {"OffsetRgn, deleted region", [&](HDC) { return Value(OffsetRgn(stale.region, 1, 1)); },
         kError},
        {"GetRgnBox, null region",
         [&](HDC) {
             RECT box;
             return Value(GetRgnBox(nullptr, &box));
         },
         kError},
        {"PtInRegion, deleted region", [&](HDC) { return Value(PtInRegion(stale.region, 0, 0)); },
         kFalse},
        {"CreatePen, unknown style", [&](HDC) { return Value(CreatePen(99, 1, 0)); }, kNull},
        // Bitmaps of no size or of a kind not supported.
        {"CreateDIBSection, zero width",
         [&](HDC dc) {
             // bits starts out pointing at itself, which is not null. The OR is null only if the
             // call returns no bitmap and also sets the pointer to null.
             void* bits = &bits;
             HBITMAP b = CreateDIBSection(dc, &zeroSize, DIB_RGB_COLORS, &bits, nullptr, 0);
             return Value(b) | Value(bits);
         },
         kNull},
        {"CreateDIBSection, 7 bits a pixel",
         [&](HDC dc) {
             return Value(CreateDIBSection(dc, &wrongDepth, DIB_RGB_COLORS, nullptr, nullptr, 0));
         },
         kNull},
        {"CreateDIBSection, no header",
         [&](HDC dc) {
             return Value(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0));
         },
         kNull},
        {"CreateCompatibleBitmap, zero height",
         [&](HDC dc) { return Value(CreateCompatibleBitmap(dc, 4, 0)); }, kNull},
        {"CreateCompatibleBitmap, negative width",
         [&](HDC dc) { return Value(CreateCompatibleBitmap(dc, -4, 4)); }, kNull},
        {"CreateCompatibleBitmap, deleted DC",
         [&](HDC) { return Value(CreateCompatibleBitmap(stale.dc, 4, 4)); }, kNull},
        // Blits that would read outside the source or have no meaning.
        {"AlphaBlend, source rectangle outside the source",
         [&](HDC dc) {
             return Value(AlphaBlend(dc, 0, 0, 4, 4, dc, 6, 6, 4, 4, Blend(255, AC_SRC_ALPHA)));
         },
         kFalse},
        {"AlphaBlend, negative source width",
         [&](HDC dc) {
             return Value(AlphaBlend(dc, 0, 0, 4, 4, dc, 4, 0, -2, 4, Blend(255, AC_SRC_ALPHA)));
         },
         kFalse},
        {"AlphaBlend, unknown operation",
         [&](HDC dc) {
             return Value(AlphaBlend(dc, 0, 0, 4, 4, dc, 0, 0, 4, 4, {7, 0, 255, AC_SRC_ALPHA}));
         },
         kFalse},
        {"GradientFill, no vertices",
         [&](HDC dc) {
             GRADIENT_RECT mesh{0, 1};
             return Value(GradientFill(dc, nullptr, 2, &mesh, 1, GRADIENT_FILL_RECT_H));
         },
         kFalse},
        {"GradientFill, vertex index out of range",
         [&](HDC dc) {
             return Value(GradientFill(dc, vertices, 2, &outOfRange, 1, GRADIENT_FILL_RECT_V));
         },
         kFalse},
        {"GradientFill, unknown mode",
         [&](HDC dc) {
             GRADIENT_RECT mesh{0, 1};
             return Value(GradientFill(dc, vertices, 2, &mesh, 1, 9));
         },
         kFalse},
        {"GetPixel outside the bitmap", [&](HDC dc) { return Value(GetPixel(dc, 8, 0)); },
         kInvalid},
        {"RestoreDC with nothing saved", [&](HDC dc) { return Value(RestoreDC(dc, 1)); }, kFalse},
        {"RestoreDC(0)",
         [&](HDC dc) {
             // Saving first rules out "nothing saved" as the reason. RestoreDC(0) is expected to
             // fail anyway.
             SaveDC(dc);
             return Value(RestoreDC(dc, 0));
         },
         kFalse},
        // Empty and inverted rectangles: nothing to do, and nothing drawn.
        {"FillRect, inverted rectangle",
         [&](HDC dc) { return Value(FillRect(dc, &inverted, black)); }, TRUE},
        {"FillRect, empty rectangle", [&](HDC dc) { return Value(FillRect(dc, &empty, black)); },
         TRUE},
        {"FillRect, null rectangle", [&](HDC dc) { return Value(FillRect(dc, nullptr, black)); },
         kFalse},
        {"FrameRect, inverted rectangle",
         [&](HDC dc) { return Value(FrameRect(dc, &inverted, black)); }, TRUE},
        {"Rectangle, no width", [&](HDC dc) { return Value(Rectangle(dc, 2, 1, 2, 6)); }, TRUE},
        {"Ellipse, no height", [&](HDC dc) { return Value(Ellipse(dc, 1, 3, 6, 3)); }, TRUE},
        {"BitBlt, zero size",
         [&](HDC dc) {
             // A zero width means nothing to copy, so the call succeeds without touching any
             // pixel, even from an empty memory DC.
             HDC source = CreateCompatibleDC(dc);
             BOOL done = BitBlt(dc, 0, 0, 0, 4, source, 0, 0, SRCCOPY);
             DeleteDC(source);
             return Value(done);
         },
         TRUE},
        {"IntersectClipRect, inverted rectangle, then a fill",
         [&](HDC dc) {
             // An inverted rectangle leaves no clip at all. The fill that follows must then draw
             // nothing, which the marker check after the call confirms.
             int kind = IntersectClipRect(dc, 6, 6, 2, 2);
             RECT all{0, 0, 8, 8};
             FillRect(dc, &all, black);
             return Value(kind);
         },
         NULLREGION},
        {"GradientFill, empty rectangle",
         [&](HDC dc) {
             // Both vertices have x = 2, so the gradient rectangle has no width: success, and
             // nothing drawn.
             TRIVERTEX flat[2] = {{2, 2, 0, 0, 0, 0xFF00}, {2, 6, 0, 0, 0, 0xFF00}};
             GRADIENT_RECT mesh{0, 1};
             return Value(GradientFill(dc, flat, 2, &mesh, 1, GRADIENT_FILL_RECT_V));
         },
         TRUE},
        {"WindowFromDC, memory DC", [&](HDC dc) { return Value(WindowFromDC(dc)); }, kNull},
    };
    // Each case gets a fresh 8x8 canvas of kMarker. Whether a call fails or succeeds, every pixel
    // must still be kMarker afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(8, 8, kMarker);
        // EXPECT rather than ASSERT, so the pixel check still runs after a wrong return value.
        EXPECT_EQ(c.call(canvas.dc), c.expected);
        for (uint32_t pixel : canvas.Pixels())
            ASSERT_EQ(Hex(pixel), Hex(kMarker)) << "something was drawn";
    }
}

} // namespace
