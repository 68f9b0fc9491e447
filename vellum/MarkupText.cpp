// Formatted text: tags between "<" ">" or "{" "}", laid out line by line. Each line runs
// twice over the same state, once to measure its height and baseline, once to draw.

#include "vellum/RenderEngine.h"
#include "vellum/SkinWindowManager.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <unordered_map>
#include <vector>

namespace Vellum {

namespace {

// Lays out text with single-letter tags (font, colour, link, image, paragraph, spacing, raw and
// selection) inside a rectangle and draws it, measures it, or both. MarkupPainter::Run cuts the
// text into lines. For each line it runs RunLine once in the measuring pass to find ascent,
// descent and width, then rewinds a copy of TextState and runs the same line again in the drawing
// pass, using the measured box to place the baseline. TextState holds stacks of fonts, colours and
// spacings that opening tags push and closing tags pop; these stacks carry over from line to line,
// while the pen position and line geometry are painter members reset by each line. DrawMarkupText
// is the entry point: it prepares the DC, measures first when alignment is asked for, picks the
// hovered link from the link rectangles of the previous call, runs the painter, and reports the
// links found or, with DT_CALCRECT, the size.
constexpr wchar_t kEllipsis[] = L"...";

// A rectangle with zero or negative width or height counts as empty.
bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Grows a link's hit rectangle by the cells of text and images inside the link. The rectangle
// starts as RECT{}, which is empty, so the first part simply replaces it.
void Unite(RECT& into, const RECT& part) {
    if (IsEmpty(part))
        return;
    if (IsEmpty(into)) {
        into = part;
        return;
    }
    into.left = std::min(into.left, part.left);
    into.top = std::min(into.top, part.top);
    into.right = std::max(into.right, part.right);
    into.bottom = std::max(into.bottom, part.bottom);
}

// Everything a line changes and the next line starts from.
struct TextState {
    // The next character to lay out. Both passes advance it, and Run rewinds it between them.
    const wchar_t* p = nullptr;
    // The back entry is the current font. The bottom entry, the default font, is never popped.
    std::vector<HFONT> fonts;
    std::vector<DWORD> colors;
    // Extra pixels added to each line's height, pushed by the p tag.
    std::vector<int> spacings;
    // The nesting depth of s tags. Any value above 0 fills the text's background with the
    // selection colour.
    int selected = 0;
    // Inside r, brackets are plain text until the closing r tag.
    bool raw = false;
    bool linkOpen = false;
    // The number of a tags opened so far; the open link's index is linksSeen - 1. It carries
    // across lines, so a link that wraps unites all its pieces into one rectangle.
    int linksSeen = 0;
};

enum class Pass { kMeasure, kDraw };

// What measuring a line found, and what drawing it needs.
struct LineBox {
    // The largest ascent and descent of the fonts used and images placed on the line.
    int ascent = 0;
    int descent = 0;
    // Set by the y tag; -1 means the height comes from ascent plus descent.
    int heightOverride = -1;
    // The furthest the pen got from rc.left.
    int width = 0;
    bool placed = false; // anything but tags
    // Set when a single line overflows, which ends the whole text.
    bool stopAll = false;

    // For example, ascent 13, descent 3 and spacing 4 give 20; after a y tag of 30 the same line
    // is 34.
    int Height(int spacing) const {
        int natural = heightOverride >= 0 ? heightOverride : ascent + descent;
        return natural + spacing;
    }
};

// kEndLineBefore leaves state.p on the tag so the next line starts by reading it again.
// kEndLineAfter consumes the tag first.
enum class TagResult { kContinue, kEndLineBefore, kEndLineAfter };

class MarkupPainter {
public:
    MarkupPainter(HDC dc, SkinWindowManager* manager, const RECT& rect, UINT style, RECT* links,
                  CSkinString* targets, int slots, int hovered)
        : dc(dc), manager(manager), rc(rect), style(style), links(links), targets(targets),
          slots(slots), hovered(hovered) {
        measureOnly = style & DT_CALCRECT;
        singleLine = style & DT_SINGLELINE;
    }

    // Returns the size the text takes.
    SIZE Run(const wchar_t* text, DWORD color) {
        // Base entries are pushed so that Pop, which keeps the last entry, always leaves a current
        // font, colour and spacing.
        TextState state;
        state.p = text;
        state.fonts.push_back(manager->GetDefaultFont());
        state.colors.push_back(color);
        state.spacings.push_back(0);
        int y = rc.top;
        int widest = 0;
        while (*state.p) {
            // The state before measuring is kept so the drawing pass replays the same characters
            // with the same stacks.
            TextState start = state;
            LineBox box;
            RunLine(state, Pass::kMeasure, y, box);
            // Closing tags after the last line add no empty line of their own.
            int height = !box.placed && !*state.p ? 0 : box.Height(state.spacings.back());
            if (!measureOnly) {
                // The state after measuring is put back once drawing is done, so the next line
                // starts where measuring left off. Drawing gets a copy of the box, so its changes
                // never touch the measured height.
                TextState after = state;
                state = start;
                LineBox drawn = box;
                RunLine(state, Pass::kDraw, y, drawn);
                state = after;
            }
            widest = std::max(widest, box.width);
            // y always advances by the measured height, in both modes.
            y += height;
            // A line that took nothing would be met again forever.
            if (box.stopAll || state.p == start.p || singleLine)
                break;
            // Drawing stops at the bottom edge; a measure-only run continues so that it reports
            // the full height.
            if (!measureOnly && y >= rc.bottom)
                break;
        }
        // The size is the widest line by the total height of all lines.
        return SIZE{widest, y - rc.top};
    }

    // One more than the highest link index recorded. Links are recorded only in the drawing pass
    // and only within slots, so this stays 0 for measure-only runs.
    int LinksFound() const { return found; }

private:
    // Metrics are cached per font. The font is selected only for the query, and the previous
    // object is put back.
    const TEXTMETRICW& Metrics(HFONT font) {
        auto known = metrics.find(font);
        if (known != metrics.end())
            return known->second;
        TEXTMETRICW tm{};
        HGDIOBJ old = SelectObject(dc, font);
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        return metrics.emplace(font, tm).first->second;
    }

    // The pixel width of the first count characters in that font.
    int Extent(HFONT font, const wchar_t* text, int count) {
        SIZE size{};
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, text, count, &size);
        SelectObject(dc, old);
        return size.cx;
    }

    // The longest prefix (in characters) no wider than room.
    int Fit(HFONT font, const wchar_t* text, int count, int room) {
        int low = 0;
        int high = count;
        while (low < high) {
            int middle = (low + high + 1) / 2;
            if (Extent(font, text, middle) <= room)
                low = middle;
            else
                high = middle - 1;
        }
        return low;
    }

    // Styles are only ever added to those the font already has, with the same face and size. An
    // existing font is reused before a new one is added, and `from` is kept if neither gives a
    // font.
    HFONT DerivedFont(HFONT from, bool bold, bool underline, bool italic) {
        const FontInfo* info = manager->GetFontInfo(from);
        if (!info)
            info = &manager->GetDefaultFontInfo();
        bold = bold || info->bold;
        underline = underline || info->underline;
        italic = italic || info->italic;
        HFONT font = manager->FindFont(info->faceName, info->size, bold, underline, italic);
        if (!font)
            font = manager->AddFont(info->faceName, info->size, bold, underline, italic);
        return font ? font : from;
    }

    // A leading digit selects a font by index. Otherwise the first word is the face, and later
    // words set the size (clamped to 1..1000, default 10) or bold, underline and italic, for
    // example "Arial 12 bold". Unknown words are ignored, and a face name ends at its first space.
    // Blank args give nullptr, so the caller keeps the current font.
    HFONT FontByDescription(const wchar_t* args) {
        if (*args >= L'0' && *args <= L'9')
            return manager->GetFont(static_cast<int>(std::wcstol(args, nullptr, 10)));
        std::vector<CSkinString> words;
        for (const wchar_t* p = args; *p;) {
            while (*p == L' ')
                ++p;
            const wchar_t* start = p;
            while (*p && *p != L' ')
                ++p;
            if (p > start)
                words.emplace_back(start, static_cast<int>(p - start));
        }
        if (words.empty())
            return nullptr;
        int size = 10;
        bool bold = false, underline = false, italic = false;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const CSkinString& word = words[i];
            if (word.GetAt(0) >= L'0' && word.GetAt(0) <= L'9')
                size = static_cast<int>(std::clamp(std::wcstol(word, nullptr, 10), 1L, 1000L));
            else if (word == L"bold")
                bold = true;
            else if (word == L"underline")
                underline = true;
            else if (word == L"italic")
                italic = true;
        }
        HFONT font = manager->FindFont(words[0], size, bold, underline, italic);
        if (!font)
            font = manager->AddFont(words[0], size, bold, underline, italic);
        return font;
    }

    // Keeps the bottom entry, so a closing tag without a matching opening tag changes nothing.
    template <typename T> static void Pop(std::vector<T>& stack) {
        if (stack.size() > 1)
            stack.pop_back();
    }

    void Grow(LineBox& box, int ascent, int descent) {
        box.ascent = std::max(box.ascent, ascent);
        box.descent = std::max(box.descent, descent);
    }

    // Draws (or measures) count characters at the pen in the state's font and colour.
    void PlaceText(TextState& state, Pass pass, LineBox& box, const wchar_t* text, int count,
                   int width) {
        HFONT font = state.fonts.back();
        const TEXTMETRICW& tm = Metrics(font);
        if (pass == Pass::kMeasure) {
            Grow(box, tm.tmAscent, tm.tmDescent);
        } else if (count > 0) {
            RECT cell{x, lineTop, x + width, lineTop + lineHeight};
            if (state.selected > 0)
                RenderEngine::FillColor(dc, cell, manager->GetSelectedBackgroundColor());
            HGDIOBJ old = SelectObject(dc, font);
            SetTextColor(dc,
                         RenderEngine::ToColorRef(RenderEngine::AdjustColor(state.colors.back())));
            TextOutW(dc, x, baseline - tm.tmAscent, text, count);
            SelectObject(dc, old);
            // Links beyond the caller's slots are styled but not recorded.
            if (state.linkOpen && state.linksSeen - 1 < slots)
                Unite(links[state.linksSeen - 1], cell);
        }
        x += width;
        placedAny = true;
        box.placed = true;
        box.width = std::max(box.width, x - rc.left);
    }

    // A run of text; returns the characters taken and whether the line ends after them.
    int PlaceRun(TextState& state, Pass pass, LineBox& box, const wchar_t* text, int count,
                 bool& lineEnds) {
        HFONT font = state.fonts.back();
        int width = Extent(font, text, count);
        int room = rc.right - x;
        if (width <= room) {
            PlaceText(state, pass, box, text, count, width);
            return count;
        }
        lineEnds = true;
        if (singleLine) {
            if (style & DT_END_ELLIPSIS) {
                // If the ellipsis alone is wider than the room, Fit returns 0 and only the dots
                // are drawn.
                int dots = Extent(font, kEllipsis, 3);
                int cut = Fit(font, text, count, room - dots);
                PlaceText(state, pass, box, text, cut, Extent(font, text, cut));
                PlaceText(state, pass, box, kEllipsis, 3, dots);
            } else {
                PlaceText(state, pass, box, text, count, width);
            }
            box.stopAll = true;
            return count;
        }
        int cut = Fit(font, text, count, room);
        if (style & DT_WORDBREAK) {
            int breakAfter = -1;
            for (int i = cut - 1; i >= 0; --i)
                if (text[i] == L' ' || !std::iswalnum(static_cast<wint_t>(text[i]))) {
                    breakAfter = i;
                    break;
                }
            if (breakAfter >= 0)
                cut = breakAfter + 1;
            else if (placedAny)
                return 0; // the word moves to the next line whole
        }
        // On an otherwise empty line at least one character is taken, so every line moves the text
        // forward.
        if (cut == 0 && !placedAny)
            cut = 1;
        if (cut > 0)
            PlaceText(state, pass, box, text, cut, Extent(font, text, cut));
        return cut;
    }

    // args hold file=, res= and restype= values in single quotes, or else a bare name followed by
    // up to two numbers: the frame count (default 1) and the frame index (default 0), each clamped
    // to ±2^20. The image is a horizontal strip of frames: a width of 96 with 3 frames gives
    // 32-pixel frames, and index 2 takes source x 64..96. An unknown image or a zero frame width
    // leaves the tag without effect.
    TagResult PlaceImage(TextState& state, Pass pass, LineBox& box, const wchar_t* args) {
        CSkinString name, type;
        int numbers[2] = {1, 0};
        int numberCount = 0;
        for (const wchar_t* p = args; *p;) {
            while (*p == L' ')
                ++p;
            if (!*p)
                break;
            const wchar_t* keys[] = {L"file='", L"res='", L"restype='"};
            bool keyed = false;
            for (const wchar_t* key : keys) {
                std::size_t length = std::wcslen(key);
                if (std::wcsncmp(p, key, length) != 0)
                    continue;
                // restype fills the type, while file and res both fill the name. A missing closing
                // quote takes the rest of args.
                const wchar_t* start = p + length;
                const wchar_t* end = std::wcschr(start, L'\'');
                if (!end)
                    end = start + std::wcslen(start);
                (key[0] == L'r' && key[3] == L't' ? type : name) =
                    CSkinString(start, static_cast<int>(end - start));
                p = *end ? end + 1 : end;
                keyed = true;
                break;
            }
            if (keyed)
                continue;
            const wchar_t* start = p;
            while (*p && *p != L' ')
                ++p;
            CSkinString word(start, static_cast<int>(p - start));
            // The first bare word is the name unless a keyed name came first; later bare words are
            // read as the numbers.
            if (name.IsEmpty())
                name = word;
            else if (numberCount < 2)
                numbers[numberCount++] = static_cast<int>(
                    std::clamp(std::wcstol(word, nullptr, 10), -(1L << 20), 1L << 20));
        }
        const SkinImage* image = manager->GetImage(name, type, 0);
        if (!image)
            return TagResult::kContinue;
        int frames = std::max(1, numbers[0]);
        // An index outside 0..frames-1 shows the first frame.
        int index = numbers[1] >= 0 && numbers[1] < frames ? numbers[1] : 0;
        int frameWidth = image->width / frames;
        if (frameWidth <= 0)
            return TagResult::kContinue;
        // An image that would overflow wraps to the next line, unless it is the first thing placed
        // there.
        if (!singleLine && placedAny && x + frameWidth > rc.right)
            return TagResult::kEndLineBefore;
        if (pass == Pass::kMeasure) {
            Grow(box, image->height, 0);
        } else {
            // The image stands on the baseline, so in the measuring pass it adds only to the
            // ascent.
            RECT dest{x, baseline - image->height, x + frameWidth, baseline};
            RECT source{index * frameWidth, 0, (index + 1) * frameWidth, image->height};
            RenderEngine::DrawSkinImage(dc, image->bitmap, dest, rc, source, RECT{},
                                        image->hasAlpha);
            if (state.linkOpen && state.linksSeen - 1 < slots)
                Unite(links[state.linksSeen - 1], dest);
        }
        x += frameWidth;
        placedAny = true;
        box.placed = true;
        box.width = std::max(box.width, x - rc.left);
        return TagResult::kContinue;
    }

    // Closing tags pop what their opening tags pushed. Opening tags push onto the font, colour or
    // spacing stack, or act at once (n, x, y, s, r) or place an image.
    TagResult ApplyTag(TextState& state, Pass pass, LineBox& box, wchar_t tag, bool closing,
                       const wchar_t* args) {
        if (closing) {
            switch (tag) {
            case L'a':
                Pop(state.colors);
                Pop(state.fonts);
                state.linkOpen = false;
                break;
            case L'b':
            case L'f':
            case L'i':
            case L'u':
                Pop(state.fonts);
                break;
            case L'c':
                Pop(state.colors);
                break;
            case L'p':
                // A closing p also ends the line before it when the line has content, so the
                // spacing is popped only at the start of a fresh line.
                if (placedAny && !singleLine)
                    return TagResult::kEndLineBefore;
                Pop(state.spacings);
                break;
            case L's':
                // Never below 0, so extra closing s tags do no harm to later s tags.
                state.selected = std::max(0, state.selected - 1);
                break;
            case L'r':
                state.raw = false;
                break;
            default:
                break;
            }
            return TagResult::kContinue;
        }
        switch (tag) {
        case L'a': {
            // Links are numbered in the order their opening tags appear. Every pass counts them,
            // but only drawing records rectangles and targets.
            int number = state.linksSeen++;
            state.linkOpen = true;
            state.fonts.push_back(DerivedFont(state.fonts.back(), false, true, false));
            state.colors.push_back(number == hovered ? manager->GetLinkHoverColor()
                                                     : manager->GetLinkColor());
            if (pass == Pass::kDraw && number < slots) {
                // The rectangle is reset here and then grown by each cell drawn inside the link.
                links[number] = RECT{};
                if (targets)
                    targets[number] = args;
                found = std::max(found, number + 1);
            }
            break;
        }
        case L'b':
            state.fonts.push_back(DerivedFont(state.fonts.back(), true, false, false));
            break;
        case L'u':
            state.fonts.push_back(DerivedFont(state.fonts.back(), false, true, false));
            break;
        case L'i':
            if (!*args) {
                state.fonts.push_back(DerivedFont(state.fonts.back(), false, false, true));
                break;
            }
            // With args, i places an image instead of starting italics.
            return PlaceImage(state, pass, box, args);
        case L'c':
            // Hex digits with an optional leading "#"; text with no hex digits gives 0.
            state.colors.push_back(
                static_cast<DWORD>(std::wcstoul(args + (*args == L'#' ? 1 : 0), nullptr, 16)));
            break;
        case L'f': {
            HFONT font = FontByDescription(args);
            state.fonts.push_back(font ? font : state.fonts.back());
            break;
        }
        case L'n':
            if (!singleLine)
                return TagResult::kEndLineAfter;
            break;
        case L'p':
            // Ending the line first and reading the tag again on the new line means the spacing
            // applies to whole lines only.
            if (placedAny && !singleLine)
                return TagResult::kEndLineBefore;
            state.spacings.push_back(
                static_cast<int>(std::clamp(std::wcstol(args, nullptr, 10), 0L, 1L << 16)));
            break;
        case L'r':
            state.raw = true;
            break;
        case L's':
            ++state.selected;
            break;
        case L'x':
            // Moves the pen by up to ±65536 pixels without drawing, so later text can overlap or
            // leave a gap.
            x +=
                static_cast<int>(std::clamp(std::wcstol(args, nullptr, 10), -(1L << 16), 1L << 16));
            break;
        case L'y':
            box.heightOverride =
                static_cast<int>(std::clamp(std::wcstol(args, nullptr, 10), 0L, 1L << 16));
            break;
        default:
            break;
        }
        return TagResult::kContinue;
    }

    // The && chains stop at the first mismatch, so a terminator within the four characters ends
    // the test.
    static bool IsRawEnd(const wchar_t* p) {
        return (p[0] == L'<' && p[1] == L'/' && p[2] == L'r' && p[3] == L'>') ||
               (p[0] == L'{' && p[1] == L'/' && p[2] == L'r' && p[3] == L'}');
    }

    // Lays out one line from state.p and stops at a newline, a wrap, a line-ending tag or the end
    // of the text. Measuring starts from the current font's metrics, so an empty line still has
    // height. Drawing takes its height and baseline from the measured box.
    void RunLine(TextState& state, Pass pass, int top, LineBox& box) {
        x = rc.left;
        placedAny = false;
        lineTop = top;
        if (pass == Pass::kMeasure) {
            const TEXTMETRICW& tm = Metrics(state.fonts.back());
            Grow(box, tm.tmAscent, tm.tmDescent);
        } else {
            lineHeight = box.Height(state.spacings.back());
            baseline = top + box.ascent;
        }
        for (;;) {
            const wchar_t* p = state.p;
            if (!*p)
                return;
            if (*p == L'\r') {
                ++state.p;
                continue;
            }
            // In single-line mode newlines are skipped, which joins the lines.
            if (*p == L'\n') {
                ++state.p;
                if (singleLine)
                    continue;
                return;
            }
            if (state.raw && IsRawEnd(p)) {
                state.raw = false;
                state.p += 4;
                continue;
            }
            // A tag is one lowercase letter right after the bracket (or after "/"), followed by a
            // space or the matching closing bracket. Its args run to that closing bracket, with
            // leading spaces skipped: "<f Arial 12>" is tag f with args "Arial 12", while "<br>"
            // is not a tag, because r follows b.
            if (!state.raw && (*p == L'<' || *p == L'{')) {
                // Escaped brackets: "<{>", "<}>", "{<}", "{>}".
                bool escaped = (p[0] == L'<' && (p[1] == L'{' || p[1] == L'}') && p[2] == L'>') ||
                               (p[0] == L'{' && (p[1] == L'<' || p[1] == L'>') && p[2] == L'}');
                if (escaped) {
                    bool lineEnds = false;
                    // The bracket between the outer two is drawn. The three characters are
                    // consumed only if it fit; otherwise the line ends and the next line tries
                    // again.
                    if (PlaceRun(state, pass, box, p + 1, 1, lineEnds) == 1)
                        state.p += 3;
                    if (lineEnds)
                        return;
                    continue;
                }
                wchar_t close = *p == L'<' ? L'>' : L'}';
                const wchar_t* q = p + 1;
                bool closing = *q == L'/';
                if (closing)
                    ++q;
                const wchar_t* end = nullptr;
                if (*q >= L'a' && *q <= L'z' && (q[1] == L' ' || q[1] == close))
                    end = std::wcschr(q + 1, close);
                if (end) {
                    const wchar_t* argStart = q + 1;
                    while (*argStart == L' ')
                        ++argStart;
                    CSkinString args(argStart,
                                     static_cast<int>(std::max<std::ptrdiff_t>(0, end - argStart)));
                    TagResult result = ApplyTag(state, pass, box, *q, closing, args);
                    if (result == TagResult::kEndLineBefore)
                        return;
                    // The pen moves past the tag only when the tag did not end the line before
                    // itself.
                    state.p = end + 1;
                    if (result == TagResult::kEndLineAfter)
                        return;
                    continue;
                }
                // Not a tag: the bracket is text.
                bool lineEnds = false;
                // Anything that is not a tag is placed as one character of text.
                state.p += PlaceRun(state, pass, box, p, 1, lineEnds);
                if (lineEnds)
                    return;
                continue;
            }
            // A run ends at a line break, at a bracket, or in raw mode at the closing r tag.
            const wchar_t* runEnd = p;
            while (*runEnd && *runEnd != L'\n' && *runEnd != L'\r' &&
                   (state.raw ? !IsRawEnd(runEnd) : (*runEnd != L'<' && *runEnd != L'{')))
                ++runEnd;
            if (runEnd == p)
                ++runEnd; // a lone bracket in raw text
            bool lineEnds = false;
            state.p += PlaceRun(state, pass, box, p, static_cast<int>(runEnd - p), lineEnds);
            // After a partial run, or after a single line overflows, the line ends here.
            if (lineEnds || box.stopAll)
                return;
        }
    }

    HDC dc;
    SkinWindowManager* manager;
    RECT rc;
    UINT style;
    // The caller's array of slots rectangles, filled with each link's hit area. targets may be
    // null.
    RECT* links;
    CSkinString* targets;
    int slots;
    // The index of the link under the mouse, or -1; that link is drawn in the hover colour.
    int hovered;
    bool measureOnly = false;
    bool singleLine = false;
    int found = 0;
    // Per-font metrics, kept for the painter's lifetime.
    std::unordered_map<HFONT, TEXTMETRICW> metrics;

    // The line being laid out.
    int x = 0;
    // Whether this line has placed anything yet. It decides wrapping, paragraph breaks and the
    // one-character minimum.
    bool placedAny = false;
    // lineTop, lineHeight and baseline are set only for the drawing pass.
    int lineTop = 0;
    int lineHeight = 0;
    int baseline = 0;
};

} // namespace

// linkCount is the capacity of links on input and the number of links found on output. links is
// also read first: the rectangles left by the previous draw decide which link is hovered.
void RenderEngine::DrawMarkupText(HDC dc, SkinWindowManager* manager, RECT& rect,
                                  const wchar_t* text, DWORD argb, RECT* links,
                                  CSkinString* linkTargets, int& linkCount, UINT style) {
    int slots = links ? std::max(0, linkCount) : 0;
    linkCount = 0;
    // On an early return linkCount is already 0 and rect is unchanged.
    if (!dc || !manager || !text || IsEmpty(rect))
        return;
    const bool measureOnly = style & DT_CALCRECT;
    int saved = 0;
    if (!measureOnly) {
        // SaveDC and RestoreDC undo the clip, background mode and colours set for this call.
        saved = SaveDC(dc);
        IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ToColorRef(AdjustColor(argb)));
        SetBkColor(dc, ToColorRef(AdjustColor(manager->GetSelectedBackgroundColor())));
    }

    RECT area = rect;
    // Horizontal alignment applies only to single lines, since each line of a block has its own
    // width.
    const bool alignX = (style & DT_SINGLELINE) && (style & (DT_CENTER | DT_RIGHT));
    const bool alignY = style & (DT_VCENTER | DT_BOTTOM);
    if (!measureOnly && (alignX || alignY)) {
        // This sizes the content with alignment and ellipsis turned off. Measuring does not stop
        // at the bottom edge, so the 100-pixel height does not limit it.
        RECT box{rect.left, rect.top, rect.left + 9999, rect.top + 100};
        int none = 0;
        DrawMarkupText(
            dc, manager, box, text, argb, nullptr, nullptr, none,
            (style & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_END_ELLIPSIS)) |
                DT_CALCRECT);
        // For example, a rect 200 wide with text 80 wide leaves 120 free, so centering moves the
        // left edge by 60. Text larger than the rect stays at the left or top.
        LONG freeX = std::max<LONG>(0, (rect.right - rect.left) - (box.right - box.left));
        LONG freeY = std::max<LONG>(0, (rect.bottom - rect.top) - (box.bottom - box.top));
        if (alignX)
            area.left += (style & DT_CENTER) ? freeX / 2 : freeX;
        if (style & DT_VCENTER)
            area.top += freeY / 2;
        else if (style & DT_BOTTOM)
            area.top += freeY;
    }

    int hovered = -1;
    POINT mouse = manager->GetMousePos();
    // The first recorded rectangle that holds the mouse wins. Edges are half-open: right and
    // bottom are outside.
    for (int i = 0; i < slots; ++i)
        if (mouse.x >= links[i].left && mouse.x < links[i].right && mouse.y >= links[i].top &&
            mouse.y < links[i].bottom) {
            hovered = i;
            break;
        }

    MarkupPainter painter(dc, manager, area, style, links, linkTargets, slots, hovered);
    SIZE size = painter.Run(text, argb);
    linkCount = painter.LinksFound();
    // Unused slots are cleared so stale rectangles from an earlier call cannot count as hovered
    // next time.
    for (int i = linkCount; i < slots; ++i)
        links[i] = RECT{};

    if (measureOnly) {
        // In measure-only mode the painter worked on rect itself, so rect's top-left stays and it
        // is resized to the text.
        rect.right = rect.left + size.cx;
        rect.bottom = rect.top + size.cy;
    } else {
        RestoreDC(dc, saved);
    }
}

} // namespace Vellum
