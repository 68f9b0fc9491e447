// Fonts and text on Pango. A font is a Pango font description sized in pixels; every call
// lays its text out with one of two shared layouts and draws it line by line, so that lines
// sit exactly one cell height apart with the baseline at the cell's ascent, whatever line
// spacing Pango would choose itself.

#include "Gdi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace platform::gdi {
namespace {

constexpr char kDefaultFamily[] = "Noto Sans CJK SC";
constexpr char kEllipsis[] = "...";
constexpr double kDefaultEm = 12;
constexpr double kLargestEm = 2000;
// Fonts are measured once at this size and scaled, so that a cell height can be turned
// into the em size that produces it.
constexpr double kReferenceEm = 1000;

// Faces the program names that this machine does not have, mapped to installed families.
// The default family always follows, so that Chinese text and unknown faces land on it.
struct FaceAlias {
    const wchar_t* face; // lower case
    const char* family;
};

constexpr FaceAlias kFaceAliases[] = {
    {L"微软雅黑", kDefaultFamily},
    {L"microsoft yahei", kDefaultFamily},
    {L"microsoft yahei ui", kDefaultFamily},
    {L"黑体", kDefaultFamily},
    {L"simhei", kDefaultFamily},
    {L"宋体", "Noto Serif CJK SC"},
    {L"simsun", "Noto Serif CJK SC"},
    {L"新宋体", "Noto Serif CJK SC"},
    {L"nsimsun", "Noto Serif CJK SC"},
    {L"arial", "DejaVu Sans"},
    {L"tahoma", "DejaVu Sans"},
    {L"verdana", "DejaVu Sans"},
    {L"segoe ui", "DejaVu Sans"},
    {L"ms shell dlg", "DejaVu Sans"},
    {L"ms shell dlg 2", "DejaVu Sans"},
    {L"times new roman", "DejaVu Serif"},
    {L"courier new", "DejaVu Sans Mono"},
    {L"consolas", "DejaVu Sans Mono"},
};

// Everything Pango: one font map and context for all text, and the layouts reused by every
// call. Pango objects are not thread-safe, so all of it is used under the mutex.
struct TextEngine {
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLanguage* language = nullptr;
    PangoLayout* layout = nullptr;  // the text of the call
    PangoLayout* scratch = nullptr; // a line cut for an ellipsis
    std::string utf8;               // the text of the call, converted
    std::string cut;                // the cut line with its ellipsis

    TextEngine() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 96);
        context = pango_font_map_create_context(fontMap);
        pango_cairo_context_set_resolution(context, 96);
        // Han characters take their simplified Chinese forms.
        language = pango_language_from_string("zh-cn");
        pango_context_set_language(context, language);
        // The context keeps its own options rather than the target's, so text looks the
        // same on every surface. Whole-pixel advances keep measured and drawn widths equal.
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        layout = NewLayout();
        scratch = NewLayout();
    }

    PangoLayout* NewLayout() const {
        PangoLayout* l = pango_layout_new(context);
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        // A word broken across lines gets no hyphen. Underlines are drawn separately, on
        // whole pixels, so these are the only attributes a layout ever has.
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(l, attributes);
        pango_attr_list_unref(attributes);
        return l;
    }
};

// Never destroyed: fonts in static tables may still be released while the program exits.
TextEngine& Engine() {
    static auto* engine = new TextEngine;
    return *engine;
}

std::string FamilyList(const WCHAR* face) {
    std::wstring lower;
    for (const WCHAR* p = face; *p && lower.size() < LF_FACESIZE; ++p)
        lower += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(*p)));
    auto withDefault = [](std::string family) {
        return family == kDefaultFamily ? family : family + "," + kDefaultFamily;
    };
    if (lower.empty())
        return kDefaultFamily;
    for (const auto& alias : kFaceAliases)
        if (lower == alias.face)
            return withDefault(alias.family);
    std::string name = ToUtf8(std::wstring(face, std::wcslen(face)));
    // A comma would split the name into a family list.
    std::replace(name.begin(), name.end(), ',', ' ');
    return withDefault(name);
}

// The font's vertical measures and widest advance, per pixel of em size.
struct Proportions {
    double ascent = 0.86;
    double descent = 0.14;
    double lineHeight = 1.0;
    double maxAdvance = 1.0;
    double underline = -0.1; // above the baseline
    double strikeOut = 0.25;
    double thickness = 0.05;
};

Proportions Measure(TextEngine& engine, PangoFontDescription* description) {
    Proportions p;
    pango_font_description_set_absolute_size(description, kReferenceEm * PANGO_SCALE);
    PangoFont* font = pango_font_map_load_font(engine.fontMap, engine.context, description);
    if (!font)
        return p;
    const double scale = kReferenceEm * PANGO_SCALE;
    PangoFontMetrics* metrics = pango_font_get_metrics(font, engine.language);
    double ascent = pango_font_metrics_get_ascent(metrics) / scale;
    double descent = pango_font_metrics_get_descent(metrics) / scale;
    if (ascent > 0 && descent >= 0) {
        p.ascent = ascent;
        p.descent = descent;
    }
    p.lineHeight = std::max(p.ascent + p.descent, pango_font_metrics_get_height(metrics) / scale);
    if (int thickness = pango_font_metrics_get_underline_thickness(metrics); thickness > 0) {
        p.thickness = thickness / scale;
        p.underline = pango_font_metrics_get_underline_position(metrics) / scale;
        p.strikeOut = pango_font_metrics_get_strikethrough_position(metrics) / scale;
    }
    pango_font_metrics_unref(metrics);
    if (cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font))) {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaled, &extents);
        if (extents.max_x_advance > 0)
            p.maxAdvance = extents.max_x_advance / kReferenceEm;
    }
    g_object_unref(font);
    return p;
}

int LogicalWidth(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return PANGO_PIXELS_CEIL(logical.width);
}

// Builds the description and the metrics together: a cell height needs the font's
// proportions before the size can be set.
void Prepare(TextEngine& engine, FontData& font) {
    if (font.description && font.metricsKnown)
        return;
    const LOGFONTW& lf = font.logFont;
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, FamilyList(lf.lfFaceName).c_str());
    LONG weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<LONG>(lf.lfWeight, 100, 1000);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description,
                                     lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    Proportions p = Measure(engine, description);

    // Negative: the em size. Positive: the cell, ascent plus descent. Zero: the default.
    double height = std::min(std::abs(static_cast<double>(lf.lfHeight)), kLargestEm);
    double em = lf.lfHeight == 0  ? kDefaultEm
                : lf.lfHeight < 0 ? height
                                  : height / (p.ascent + p.descent);
    em = std::max(em, 1.0);
    TEXTMETRICW tm{};
    tm.tmAscent = std::max<LONG>(1, std::lround(p.ascent * em));
    tm.tmDescent = lf.lfHeight > 0 ? std::max<LONG>(0, static_cast<LONG>(height) - tm.tmAscent)
                                   : std::lround(p.descent * em);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - std::lround(em));
    tm.tmExternalLeading =
        std::max<LONG>(0, std::lround((p.lineHeight - p.ascent - p.descent) * em));
    tm.tmMaxCharWidth = std::max<LONG>(1, std::lround(p.maxAdvance * em));
    tm.tmWeight = weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = L' ';
    tm.tmLastChar = 0xFFFF;
    tm.tmDefaultChar = L'?';
    tm.tmBreakChar = L' ';
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm.tmCharSet = lf.lfCharSet;

    font.lineThickness = std::max(1, static_cast<int>(std::lround(p.thickness * em)));
    font.underlineOffset = std::clamp(static_cast<int>(std::lround(-p.underline * em)), 1,
                                      std::max<int>(1, tm.tmDescent - font.lineThickness));
    font.strikeOutOffset = -std::max(1, static_cast<int>(std::lround(p.strikeOut * em)));

    pango_font_description_set_absolute_size(description, em * PANGO_SCALE);
    if (font.description)
        pango_font_description_free(font.description);
    font.description = description;

    // The average width is that of a lower-case x.
    pango_layout_set_font_description(engine.scratch, description);
    pango_layout_set_width(engine.scratch, -1);
    pango_layout_set_text(engine.scratch, "x", 1);
    tm.tmAveCharWidth = std::max(1, LogicalWidth(engine.scratch));

    font.metrics = tm;
    font.metricsKnown = true;
}

// ---- converting text ------------------------------------------------------------------------

enum class LineBreaks { Break, Show }; // Show: line feeds stay on the line, as spaces
enum class Prefixes { Mnemonic, Literal };

struct Mnemonic {
    int start = -1; // byte range of the underlined character in the converted text
    int end = -1;
};

bool IsHighSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Reads one character at text[i], joining a surrogate pair; advances i past it.
char32_t NextChar(const wchar_t* text, int count, int& i) {
    auto c = static_cast<char32_t>(text[i++]);
    if (IsHighSurrogate(c) && i < count && IsLowSurrogate(static_cast<char32_t>(text[i])))
        return 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[i++]) - 0xDC00);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    return c;
}

// Converts into a reused buffer (no allocation once it has grown), handling '&' prefixes
// on the way, since their byte positions are only known here.
void Convert(const wchar_t* text, int count, LineBreaks breaks, Prefixes prefixes, std::string& out,
             Mnemonic& mnemonic) {
    out.clear();
    mnemonic = Mnemonic{};
    bool marked = false;
    for (int i = 0; i < count;) {
        char32_t c = NextChar(text, count, i);
        if (c == 0)
            continue; // Pango takes text without NULs
        if (prefixes == Prefixes::Mnemonic && c == L'&') {
            if (i < count && text[i] == L'&') {
                ++i; // "&&" is one literal '&'
            } else {
                marked = true;
                continue;
            }
        }
        if (breaks == LineBreaks::Show && (c == L'\r' || c == L'\n'))
            c = L' ';
        int at = static_cast<int>(out.size());
        AppendUtf8(out, c);
        if (marked) {
            marked = false;
            if (mnemonic.start < 0 && c != L'\r' && c != L'\n') {
                mnemonic.start = at;
                mnemonic.end = static_cast<int>(out.size());
            }
        }
    }
}

// ---- laying out -----------------------------------------------------------------------------

// Sets a layout up for one text in a font. Pango keeps the layout it has when nothing
// changes, which is common: a control measures its text, then draws the same text.
void SetUp(PangoLayout* layout, const FontData& font, const char* text, int length, int wrapWidth) {
    pango_layout_set_font_description(layout, font.description);
    pango_layout_set_width(layout, wrapWidth > 0 ? wrapWidth * PANGO_SCALE : -1);
    const char* current = pango_layout_get_text(layout);
    if (std::strncmp(current, text, length) != 0 || current[length] != 0)
        pango_layout_set_text(layout, text, length);
}

// Lines of a layout as they are placed: a line feed at the very end starts no new line.
int LineCount(PangoLayout* layout) {
    int count = pango_layout_get_line_count(layout);
    if (count > 1 && pango_layout_get_line_readonly(layout, count - 1)->length == 0)
        --count;
    return count;
}

struct PlacedLine {
    PangoLayoutLine* line = nullptr;
    int width = 0;     // pixels
    double offset = 0; // from the line's left edge to its drawing origin, pixels
    Mnemonic mnemonic; // in the line's layout text, if the line holds it
};

// A line's width (Pango leaves out the spaces a line was wrapped at) and drawing origin.
PlacedLine Place(PangoLayout* layout, int index, Mnemonic mnemonic) {
    PlacedLine placed;
    placed.line = pango_layout_get_line_readonly(layout, index);
    PangoRectangle logical;
    pango_layout_line_get_extents(placed.line, nullptr, &logical);
    placed.width = PANGO_PIXELS_CEIL(logical.width);
    placed.offset = -logical.x / static_cast<double>(PANGO_SCALE);
    const int lineEnd = placed.line->start_index + placed.line->length;
    if (mnemonic.start >= placed.line->start_index && mnemonic.end <= lineEnd)
        placed.mnemonic = mnemonic;
    return placed;
}

// Cuts a line that is wider than `width` so that it and "..." after it fit, laying the
// result out in the scratch layout.
PlacedLine CutWithEllipsis(TextEngine& engine, const FontData& font, const PlacedLine& full,
                           int width) {
    const std::string& text = engine.utf8;
    int start = full.line->start_index;
    int end = start + full.line->length;
    SetUp(engine.scratch, font, kEllipsis, 3, 0);
    int room = width - LogicalWidth(engine.scratch);
    int cut = start;
    if (room > 0) {
        int index = start;
        int trailing = 0;
        pango_layout_line_x_to_index(full.line, room * PANGO_SCALE, &index, &trailing);
        cut = std::clamp(index, start, end);
    }
    for (;;) {
        engine.cut.assign(text, start, cut - start);
        engine.cut += kEllipsis;
        SetUp(engine.scratch, font, engine.cut.data(), static_cast<int>(engine.cut.size()), 0);
        if (cut == start || LogicalWidth(engine.scratch) <= width)
            break;
        // Shaping across the cut made it wider than measured: give up one more character.
        const char* previous = g_utf8_find_prev_char(text.data() + start, text.data() + cut);
        cut = previous ? static_cast<int>(previous - text.data()) : start;
    }
    Mnemonic kept;
    if (full.mnemonic.start >= 0 && full.mnemonic.end <= cut)
        kept = Mnemonic{full.mnemonic.start - start, full.mnemonic.end - start};
    return Place(engine.scratch, 0, kept);
}

void FillCell(cairo_t* cr, COLORREF color, double x, double y, double width, double height) {
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetSourceColor(cr, color);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws a line with its left edge at x, then its underline, strike-out and the mnemonic
// underline as crisp lines.
void ShowLine(cairo_t* cr, const FontData& font, const PlacedLine& placed, int x, int baseline,
              COLORREF color) {
    SetSourceColor(cr, color);
    cairo_move_to(cr, x + placed.offset, baseline);
    pango_cairo_show_layout_line(cr, placed.line);
    auto rule = [&](double from, double to, int offset) {
        cairo_rectangle(cr, std::floor(from), baseline + offset, std::ceil(to) - std::floor(from),
                        font.lineThickness);
    };
    if (font.logFont.lfUnderline)
        rule(x, x + placed.width, font.underlineOffset);
    else if (placed.mnemonic.start >= 0) {
        int from = 0;
        int to = 0;
        pango_layout_line_index_to_x(placed.line, placed.mnemonic.start, FALSE, &from);
        pango_layout_line_index_to_x(placed.line, placed.mnemonic.end, FALSE, &to);
        if (to < from)
            std::swap(from, to);
        double origin = x + placed.offset;
        rule(origin + from / static_cast<double>(PANGO_SCALE),
             origin + to / static_cast<double>(PANGO_SCALE), font.underlineOffset);
    }
    if (font.logFont.lfStrikeOut)
        rule(x, x + placed.width, font.strikeOutOffset);
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The DC's font, or null when its handle no longer names one.
ObjectPtr CurrentFont(DeviceContext& dc) {
    return Find(dc.state.font, Kind::Font);
}

// Draws one run of text with its top-left cell corner at (x, y): the body of TextOutW and
// ExtTextOutW.
BOOL TextRun(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count,
             const INT* dx) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto fontObject = CurrentFont(*dc);
    if (!fontObject)
        return FALSE;
    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    FontData& font = fontObject->font;
    Prepare(engine, font);
    const TEXTMETRICW& tm = font.metrics;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    if (rect && (options & ETO_CLIPPED)) {
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left,
                        rect->bottom - rect->top);
        cairo_clip(cr);
    }
    if (rect && (options & ETO_OPAQUE) && !IsEmpty(*rect))
        FillCell(cr, dc->state.bkColor, rect->left, rect->top, rect->right - rect->left,
                 rect->bottom - rect->top);
    const COLORREF color = dc->state.textColor;
    const bool opaque = dc->state.bkMode == OPAQUE;
    const int baseline = y + tm.tmAscent;
    Mnemonic none;
    if (!dx) {
        Convert(text, count, LineBreaks::Show, Prefixes::Literal, engine.utf8, none);
        if (!engine.utf8.empty()) {
            SetUp(engine.layout, font, engine.utf8.data(), static_cast<int>(engine.utf8.size()), 0);
            PlacedLine placed = Place(engine.layout, 0, none);
            if (opaque)
                FillCell(cr, dc->state.bkColor, x, y, placed.width, tm.tmHeight);
            ShowLine(cr, font, placed, x, baseline, color);
        }
    } else {
        // Caller-given advances: each character is placed on its own.
        int total = 0;
        for (int i = 0; i < count; ++i)
            total += dx[i];
        if (opaque && total > 0)
            FillCell(cr, dc->state.bkColor, x, y, total, tm.tmHeight);
        int pen = x;
        for (int i = 0; i < count;) {
            int first = i;
            NextChar(text, count, i);
            Convert(text + first, i - first, LineBreaks::Show, Prefixes::Literal, engine.utf8,
                    none);
            if (!engine.utf8.empty()) {
                SetUp(engine.layout, font, engine.utf8.data(), static_cast<int>(engine.utf8.size()),
                      0);
                ShowLine(cr, font, Place(engine.layout, 0, none), pen, baseline, color);
            }
            for (int k = first; k < i; ++k)
                pen += dx[k];
        }
    }
    EndDraw(*dc);
    return TRUE;
}

} // namespace

FontData& DefaultFont() {
    static FontData font = [] {
        FontData f;
        f.logFont.lfHeight = -12;
        f.logFont.lfWeight = FW_NORMAL;
        f.logFont.lfCharSet = DEFAULT_CHARSET;
        std::wstring face = L"Noto Sans CJK SC";
        face.copy(f.logFont.lfFaceName, LF_FACESIZE - 1);
        return f;
    }();
    return font;
}

const TEXTMETRICW& Metrics(FontData& font) {
    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    Prepare(engine, font);
    return font.metrics;
}

// Called when a font object goes away, possibly under the object table's lock: it must not
// wait for the text engine. Nothing else uses the font then.
void ReleaseFont(FontData& font) {
    if (font.description)
        pango_font_description_free(font.description);
    font.description = nullptr;
    font.metricsKnown = false;
}

} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

HFONT CreateFontIndirectW(const LOGFONTW* logFont) {
    if (!logFont) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto font = std::make_shared<GdiObject>(Kind::Font);
    font->font.logFont = *logFont;
    font->font.logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Register(font));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfStrikeOut = strikeOut ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i)
            lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

BOOL GetTextMetricsW(HDC handle, TEXTMETRICW* metrics) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (!metrics) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto font = CurrentFont(*dc);
    if (!font)
        return FALSE;
    *metrics = Metrics(font->font);
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, SIZE* size) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (!size || count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto fontObject = CurrentFont(*dc);
    if (!fontObject)
        return FALSE;
    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    FontData& font = fontObject->font;
    Prepare(engine, font);
    Mnemonic none;
    Convert(text, count, LineBreaks::Show, Prefixes::Literal, engine.utf8, none);
    int width = 0;
    if (!engine.utf8.empty()) {
        SetUp(engine.layout, font, engine.utf8.data(), static_cast<int>(engine.utf8.size()), 0);
        width = LogicalWidth(engine.layout);
    }
    size->cx = width;
    size->cy = font.metrics.tmHeight;
    return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    return TextRun(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    if (count > static_cast<UINT>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TextRun(dc, x, y, options, rect, text, static_cast<int>(count), dx);
}

int DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
    auto* dc = FindDc(handle);
    if (!dc)
        return 0;
    if (!text || !rect || count < -1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count == -1)
        count = static_cast<int>(std::wcslen(text));
    const bool measureOnly = format & DT_CALCRECT;
    // Clipped to an empty rectangle, nothing would show.
    if (!measureOnly && !(format & DT_NOCLIP) && IsEmpty(*rect))
        return 0;
    auto fontObject = CurrentFont(*dc);
    if (!fontObject)
        return 0;

    TextEngine& engine = Engine();
    std::lock_guard lock(engine.mutex);
    FontData& font = fontObject->font;
    Prepare(engine, font);
    const TEXTMETRICW& tm = font.metrics;
    const bool singleLine = format & DT_SINGLELINE;
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    // Without room to wrap in, lines keep their natural width.
    const int wrapWidth = (format & DT_WORDBREAK) && !singleLine && width > 0 ? width : 0;
    const bool ellipsis = (format & DT_END_ELLIPSIS) && width > 0;

    Mnemonic mnemonic;
    Convert(text, count, singleLine ? LineBreaks::Show : LineBreaks::Break,
            (format & DT_NOPREFIX) ? Prefixes::Literal : Prefixes::Mnemonic, engine.utf8, mnemonic);
    if (engine.utf8.empty()) {
        if (measureOnly) {
            rect->right = rect->left;
            rect->bottom = rect->top;
        }
        return 0;
    }
    SetUp(engine.layout, font, engine.utf8.data(), static_cast<int>(engine.utf8.size()), wrapWidth);
    const int lines = LineCount(engine.layout);
    const int textHeight = lines * tm.tmHeight;

    int top = rect->top;
    if (singleLine && (format & DT_VCENTER))
        top = rect->top + static_cast<int>(std::floor((height - tm.tmHeight) / 2.0));
    else if (singleLine && (format & DT_BOTTOM))
        top = rect->bottom - tm.tmHeight;

    cairo_t* cr = nullptr;
    if (!measureOnly) {
        cr = BeginDraw(*dc);
        if (!cr)
            return 0;
        if (!(format & DT_NOCLIP)) {
            cairo_rectangle(cr, rect->left, rect->top, width, height);
            cairo_clip(cr);
        }
    }
    int widest = 0;
    for (int i = 0; i < lines; ++i) {
        const int y = top + i * tm.tmHeight;
        // Lines below the rectangle are not seen; measuring needs them all.
        if (cr && !(format & DT_NOCLIP) && y >= rect->bottom)
            break;
        PlacedLine placed = Place(engine.layout, i, mnemonic);
        if (ellipsis && placed.width > width)
            placed = CutWithEllipsis(engine, font, placed, width);
        widest = std::max(widest, placed.width);
        if (!cr)
            continue;
        int x = rect->left;
        if (format & DT_RIGHT)
            x = rect->right - placed.width;
        else if (format & DT_CENTER)
            x = rect->left + static_cast<int>(std::floor((width - placed.width) / 2.0));
        if (dc->state.bkMode == OPAQUE)
            FillCell(cr, dc->state.bkColor, x, y, placed.width, tm.tmHeight);
        ShowLine(cr, font, placed, x, y + tm.tmAscent, dc->state.textColor);
    }
    if (cr)
        EndDraw(*dc);
    if (measureOnly) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + textHeight;
    }
    return textHeight;
}
