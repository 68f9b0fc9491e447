// What the drawing layer costs over Cairo and Pango used directly: the same frames and the same
// text drawn both ways, side by side. Compare the pairs' rates (frames or strings a second).

#include "platform/gdi.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace {

// The size of every off-screen surface, a full screen of 1920 by 1080, so each full frame writes
// about two million pixels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Reports a rate: iterations times perIteration, which kIsRate divides by the elapsed time. With
// perIteration 1000 and 50 iterations in one second, the counter reads 50,000 a second. Call it
// after the loop, when iterations() is final.
void CountFrames(benchmark::State& state, int perIteration = 1) {
    state.counters["per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

// A memory DC with a full-screen bitmap selected.
struct OffScreen {
    // Drawing lands in the bitmap only while it is selected into the memory DC; the DC's previous
    // object is kept in old so the destructor can put it back before deleting the bitmap.
    OffScreen() {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        old = SelectObject(dc, bitmap);
    }
    ~OffScreen() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The Cairo counterpart of OffScreen: an ARGB32 image surface of the same size and a context that
// draws onto it, destroyed context first, then surface.
struct CairoOffScreen {
    CairoOffScreen() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
    }
    ~CairoOffScreen() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

// SOURCE makes the fill replace the pixels under the rectangle instead of blending with them;
// green and blue are fixed and only red varies between calls.
void CairoFill(cairo_t* cr, double x, double y, double width, double height, double red) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, red, 0.5, 0.25);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

// Paints the whole of from onto to at the origin; the rectangle limits the fill to the frame, as
// BitBlt's width and height do.
void CairoCopy(cairo_t* to, cairo_surface_t* from) {
    cairo_set_operator(to, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(to, from, 0, 0);
    cairo_rectangle(to, 0, 0, kWidth, kHeight);
    cairo_fill(to);
}

// ---- a full frame: fill the off-screen bitmap, copy it on -------------------------------------

void LayerFillAndCopy(benchmark::State& state) {
    OffScreen back;
    OffScreen front;
    // The two brushes alternate, frame 1 using the second and frame 2 the first, so every frame
    // writes different pixels than the one before.
    HBRUSH brushes[2] = {CreateSolidBrush(RGB(200, 128, 64)), CreateSolidBrush(RGB(10, 128, 64))};
    RECT all{0, 0, kWidth, kHeight};
    int frame = 0;
    for (auto _ : state) {
        FillRect(back.dc, &all, brushes[++frame % 2]);
        BitBlt(front.dc, 0, 0, kWidth, kHeight, back.dc, 0, 0, SRCCOPY);
    }
    // Reading one pixel after the loop makes the result of the copies used, so the drawing cannot
    // be dropped as dead work.
    benchmark::DoNotOptimize(GetPixel(front.dc, 5, 5));
    CountFrames(state);
    DeleteObject(brushes[0]);
    DeleteObject(brushes[1]);
}
BENCHMARK(LayerFillAndCopy)->Unit(benchmark::kMillisecond);

void CairoFillAndCopy(benchmark::State& state) {
    CairoOffScreen back;
    CairoOffScreen front;
    int frame = 0;
    for (auto _ : state) {
        // ++frame % 2 alternates red between 0.8 and 0.04, close to the 200/255 and 10/255 of
        // LayerFillAndCopy's two brushes.
        CairoFill(back.cr, 0, 0, kWidth, kHeight, ++frame % 2 ? 0.8 : 0.04);
        CairoCopy(front.cr, back.surface);
    }
    // The flush finishes pending drawing on the surface before its pixel data is read directly.
    cairo_surface_flush(front.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(front.surface)[0]);
    CountFrames(state);
}
BENCHMARK(CairoFillAndCopy)->Unit(benchmark::kMillisecond);

// ---- many small fills, as a skinned window paints its controls: the cost of each call ------

constexpr int kCells = 1000;

void LayerSmallFills(benchmark::State& state) {
    OffScreen back;
    HBRUSH brush = CreateSolidBrush(RGB(200, 128, 64));
    for (auto _ : state)
        for (int i = 0; i < kCells; ++i) {
            // Cells are laid out 40 to a row, 32 by 24 pixels on a 48 by 40 pitch. i = 41 gives
            // {48, 40, 80, 64}, and the last cell, i = 999, ends at x 1904 and y 984, inside the
            // bitmap.
            RECT cell{(i % 40) * 48, (i / 40) * 40, (i % 40) * 48 + 32, (i / 40) * 40 + 24};
            FillRect(back.dc, &cell, brush);
        }
    // Counted per cell, so the rate is fills a second and compares directly with CairoSmallFills.
    CountFrames(state, kCells);
    DeleteObject(brush);
}
BENCHMARK(LayerSmallFills)->Unit(benchmark::kMillisecond);

// Same grid as LayerSmallFills, but through CairoFill, so each cell also pays for setting the
// operator, the source and the path.
void CairoSmallFills(benchmark::State& state) {
    CairoOffScreen back;
    for (auto _ : state)
        for (int i = 0; i < kCells; ++i)
            CairoFill(back.cr, (i % 40) * 48, (i / 40) * 40, 32, 24, 0.8);
    CountFrames(state, kCells);
}
BENCHMARK(CairoSmallFills)->Unit(benchmark::kMillisecond);

// ---- text: 1,000 short strings, Chinese and Latin ---------------------------------------------

constexpr int kStrings = 1000;
constexpr int kFontPixels = 14;

// Cycles the ten words and appends a space and the index; i = 13 gives words[3] followed by " 13",
// that is "Settings 13".
std::vector<std::wstring> ShortStrings() {
    const wchar_t* words[] = {L"首页",     L"推荐频道", L"热门视频", L"Settings", L"About",
                              L"Download", L"电视剧",   L"综艺节目", L"Sign in",  L"Tab 12"};
    std::vector<std::wstring> out;
    for (int i = 0; i < kStrings; ++i)
        out.push_back(std::wstring(words[i % 10]) + L" " + std::to_wstring(i));
    return out;
}

// Encodes each wchar_t as one, two or three UTF-8 bytes chosen by its value; 0xE9, for example,
// becomes 0xC3 0xA9 (0xC0 | 3, then 0x80 | 0x29).
std::string Utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        auto u = static_cast<char32_t>(c);
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Places string i in a 10-column grid, 190 pixels apart across and 10 down, each cell 180 by 24,
// so cells in neighbouring rows overlap; i = 23 gives {570, 20, 750, 44}.
RECT Cell(int i) {
    LONG x = (i % 10) * 190;
    LONG y = (i / 10) * 10;
    return RECT{x, y, x + 180, y + 24};
}

void LayerDrawText(benchmark::State& state) {
    OffScreen back;
    // A negative height asks for a character height of kFontPixels pixels, the same size Pango is
    // given as an absolute size.
    HFONT font = CreateFontW(-kFontPixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             L"Noto Sans CJK SC");
    HGDIOBJ old = SelectObject(back.dc, font);
    // Transparent mode paints only the glyphs, with no background box behind them, as Pango does.
    SetBkMode(back.dc, TRANSPARENT);
    SetTextColor(back.dc, RGB(30, 30, 30));
    // The strings are built before the timed loop so that only the drawing is measured.
    const std::vector<std::wstring> strings = ShortStrings();
    for (auto _ : state)
        for (int i = 0; i < kStrings; ++i) {
            RECT cell = Cell(i);
            DrawTextW(back.dc, strings[i].c_str(), static_cast<int>(strings[i].size()), &cell,
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    CountFrames(state, kStrings);
    SelectObject(back.dc, old);
    DeleteObject(font);
}
BENCHMARK(LayerDrawText)->Unit(benchmark::kMillisecond);

// The same with one Pango layout, set up as a careful program would: strings already in UTF-8,
// the font chosen once, each line placed and clipped to its cell.
void PangoDrawText(benchmark::State& state) {
    CairoOffScreen back;
    PangoFontMap* fontMap = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 96);
    PangoContext* context = pango_font_map_create_context(fontMap);
    // The options are set on the context once, and the context keeps its own copy, so the local
    // options can be destroyed straight away.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    // One layout serves every string; only its text changes inside the loop.
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string("Noto Sans CJK SC");
    pango_font_description_set_absolute_size(description, kFontPixels * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    std::vector<std::string> strings;
    // Converted before the timing starts, since Pango takes UTF-8 and the conversion is not part
    // of what is measured.
    for (const std::wstring& s : ShortStrings())
        strings.push_back(Utf8(s));
    cairo_set_source_rgb(back.cr, 30 / 255.0, 30 / 255.0, 30 / 255.0);
    for (auto _ : state)
        for (int i = 0; i < kStrings; ++i) {
            RECT cell = Cell(i);
            pango_layout_set_text(layout, strings[i].data(), static_cast<int>(strings[i].size()));
            int width = 0;
            int height = 0;
            // The pixel height centres the line vertically: with a 24-pixel cell and a height of
            // 19, the line starts at cell.top + 2 (integer division).
            pango_layout_get_pixel_size(layout, &width, &height);
            // save and restore scope the clip to this cell; without them each clip would intersect
            // the earlier ones and later cells would draw nothing.
            cairo_save(back.cr);
            cairo_rectangle(back.cr, cell.left, cell.top, cell.right - cell.left,
                            cell.bottom - cell.top);
            cairo_clip(back.cr);
            cairo_move_to(back.cr, cell.left, cell.top + (cell.bottom - cell.top - height) / 2);
            pango_cairo_show_layout(back.cr, layout);
            cairo_restore(back.cr);
        }
    CountFrames(state, kStrings);
    // Freed in reverse order of creation; back, with its surface and context, is destroyed when it
    // leaves scope.
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(fontMap);
}
BENCHMARK(PangoDrawText)->Unit(benchmark::kMillisecond);

} // namespace
