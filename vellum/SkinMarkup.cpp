#include "vellum/SkinMarkup.h"

#include "vellum/SkinArchive.h"
#include "vellum/SkinWindowManager.h"
#include "vellum/TextConvert.h"

#include <algorithm>
#include <array>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vellum {

namespace {

// Positions in the text are 32-bit; anything longer than this cannot be indexed.
constexpr std::size_t kMaxTextLength = std::numeric_limits<std::uint32_t>::max() - 8;
// Null characters after the terminator, so that a block scan stopping at the terminator may
// read a whole block there.
constexpr std::size_t kTextPadding = 4;

// The text ends at its first null character, so whitespace is 1 to 32.
inline bool IsSpace(wchar_t ch) {
    return static_cast<std::uint32_t>(ch) - 1u < 32u;
}

constexpr auto kAsciiNameChars = [] {
    std::array<bool, 128> table{};
    for (int ch = 0; ch < 128; ++ch)
        table[ch] = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                    (ch >= '0' && ch <= '9') || ch == '_' || ch == ':';
    return table;
}();

inline bool IsNameChar(wchar_t ch) {
    auto code = static_cast<std::uint32_t>(ch);
    if (code < 128)
        return kAsciiNameChars[code];
    return code <= 0x10FFFF && std::iswalnum(static_cast<wint_t>(ch));
}

inline wchar_t* SkipSpace(wchar_t* p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

inline wchar_t* SkipNameChars(wchar_t* p) {
    while (IsNameChar(*p))
        ++p;
    return p;
}

// The first `ch` or null character from p on.
inline wchar_t* FindChar(wchar_t* p, wchar_t ch) {
    while (*p != ch && *p != 0)
        ++p;
    return p;
}

template <wchar_t kStop, bool kPreserveWhitespace> inline bool IsSpecial(wchar_t ch) {
    return ch == kStop || ch == 0 || ch == L'&' || (!kPreserveWhitespace && ch == L' ');
}

// The first character from p on that a value or text scan must look at: kStop, the
// terminator, an ampersand, and a space when whitespace is not preserved.
template <wchar_t kStop, bool kPreserveWhitespace> inline wchar_t* FindSpecial(wchar_t* p) {
    // Most values are short: look at them one by one before paying for block setup.
    for (int i = 0; i < 8; ++i, ++p)
        if (IsSpecial<kStop, kPreserveWhitespace>(*p))
            return p;
#if defined(__SSE2__)
    // Four characters at a time. The text is padded after its terminator and the scan never
    // passes the terminator, so every block lies inside the buffer.
    static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit here");
    const __m128i stops = _mm_set1_epi32(kStop);
    const __m128i ampersands = _mm_set1_epi32(L'&');
    const __m128i spaces = _mm_set1_epi32(kPreserveWhitespace ? 0 : L' ');
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 4) {
        __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi32(chars, stops), _mm_cmpeq_epi32(chars, ampersands)),
            _mm_or_si128(_mm_cmpeq_epi32(chars, zero), _mm_cmpeq_epi32(chars, spaces)));
        if (int mask = _mm_movemask_epi8(hits))
            return p + __builtin_ctz(static_cast<unsigned>(mask)) / 4;
    }
#else
    while (!IsSpecial<kStop, kPreserveWhitespace>(*p))
        ++p;
    return p;
#endif
}

// Reads an entity reference at p (which holds "&"); returns its length and character, or 0.
// Every comparison stops at the first mismatch, so the terminator is never passed.
inline int MatchEntity(const wchar_t* p, wchar_t& ch) {
    switch (p[1]) {
    case L'a':
        if (p[2] == L'm' && p[3] == L'p' && p[4] == L';') {
            ch = L'&';
            return 5;
        }
        if (p[2] == L'p' && p[3] == L'o' && p[4] == L's' && p[5] == L';') {
            ch = L'\'';
            return 6;
        }
        return 0;
    case L'l':
        if (p[2] == L't' && p[3] == L';') {
            ch = L'<';
            return 4;
        }
        return 0;
    case L'g':
        if (p[2] == L't' && p[3] == L';') {
            ch = L'>';
            return 4;
        }
        return 0;
    case L'q':
        if (p[2] == L'u' && p[3] == L'o' && p[4] == L't' && p[5] == L';') {
            ch = L'"';
            return 6;
        }
        return 0;
    default:
        return 0;
    }
}

// Scans a value or a text up to kStop or the end of the text, replacing entity references
// (and, without preserved whitespace, runs of whitespace after a space) in place. Returns
// where the scan stopped; `out` receives the end of the kept characters, never past it.
template <wchar_t kStop, bool kPreserveWhitespace>
[[gnu::always_inline]] inline wchar_t* ScanData(wchar_t* p, wchar_t*& out) {
    // Null until something is replaced: most values and texts stay where they are.
    wchar_t* o = nullptr;
    for (;;) {
        wchar_t* special = FindSpecial<kStop, kPreserveWhitespace>(p);
        if (o && special != p) {
            std::wmemmove(o, p, static_cast<std::size_t>(special - p));
            o += special - p;
        }
        p = special;
        const wchar_t ch = *p;
        if (ch == kStop || ch == 0)
            break;
        if (!o)
            o = p;
        if (ch == L'&') {
            wchar_t replaced = L'&';
            int used = MatchEntity(p, replaced);
            *o++ = replaced;
            p += used ? used : 1;
        } else {
            *o++ = ch; // a space, swallowing the whitespace after it
            p = SkipSpace(p + 1);
        }
    }
    out = o ? o : p;
    return p;
}

void CopyLimited(wchar_t* target, const wchar_t* source, int limit) {
    int i = 0;
    if (source)
        for (; i < limit && source[i] != 0; ++i)
            target[i] = source[i];
    target[i] = 0;
}

} // namespace

// ---- SkinMarkup ---------------------------------------------------------------------------

SkinMarkup::SkinMarkup() = default;
SkinMarkup::~SkinMarkup() = default;

void SkinMarkup::Release() {
    text.reset();
    textLength = 0;
    elements.reset();
    elementCount = 0;
    elementCapacity = 0;
}

bool SkinMarkup::Fail(const wchar_t* message, const wchar_t* location) {
    CopyLimited(errorMessage, message, kMaxErrorMessage);
    CopyLimited(errorLocation, location, kMaxErrorLocation);
    Release();
    return false;
}

SkinMarkupNode SkinMarkup::GetRoot() const {
    return elementCount > 1 ? SkinMarkupNode(this, 1) : SkinMarkupNode();
}

bool SkinMarkup::Load(const wchar_t* source) {
    Release();
    errorMessage[0] = errorLocation[0] = 0;
    if (!source)
        return false;
    std::size_t length = std::wcslen(source);
    if (length > kMaxTextLength)
        return false;
    AllocateText(length);
    std::wmemcpy(text.get(), source, length);
    TerminateText(length);
    return Parse();
}

bool SkinMarkup::LoadFromMem(const void* bytes, std::size_t length, MarkupEncoding encoding) {
    Release();
    errorMessage[0] = errorLocation[0] = 0;
    if (!bytes && length > 0)
        return false;
    return LoadBytes(static_cast<const unsigned char*>(bytes), length, encoding);
}

bool SkinMarkup::LoadBytes(const unsigned char* bytes, std::size_t length,
                           MarkupEncoding encoding) {
    if (length > kMaxTextLength)
        return false;
    // Every decoder writes at most one character per byte.
    AllocateText(length);
    switch (encoding) {
    case MarkupEncoding::kUtf8:
        if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            bytes += 3;
            length -= 3;
        }
        textLength = DecodeUtf8(bytes, length, text.get());
        break;
    case MarkupEncoding::kUtf16:
        if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            textLength = DecodeUtf16(bytes + 2, length - 2, false, text.get());
        else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            textLength = DecodeUtf16(bytes + 2, length - 2, true, text.get());
        else {
            Release();
            return false;
        }
        break;
    case MarkupEncoding::kAnsi:
        textLength = DecodeAnsi(bytes, length, text.get());
        break;
    default:
        Release();
        return false;
    }
    TerminateText(textLength);
    return Parse();
}

bool SkinMarkup::LoadFromFile(const wchar_t* fileName, MarkupEncoding encoding) {
    Release();
    errorMessage[0] = errorLocation[0] = 0;
    if (!fileName)
        fileName = L"";
    if (SkinWindowManager::GetSkinArchiveName().IsEmpty())
        return LoadFileFromFolder(fileName, encoding);
    return LoadFileFromArchive(fileName, encoding);
}

bool SkinMarkup::LoadFileFromFolder(const wchar_t* fileName, MarkupEncoding encoding) {
    CSkinString path = SkinWindowManager::GetSkinFolder() + fileName;
    int fd = open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(L"Error opening file", nullptr);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return Fail(L"Error opening file", nullptr);
    }
    if (info.st_size == 0) {
        close(fd);
        return Fail(L"File is empty", nullptr);
    }
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kMaxFileSize) {
        close(fd);
        return Fail(L"File too large", nullptr);
    }
    auto size = static_cast<std::size_t>(info.st_size);
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes.get() + done, size - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    if (done != size)
        return Fail(L"Could not read file", nullptr);
    return LoadBytes(bytes.get(), size, encoding);
}

bool SkinMarkup::LoadFileFromArchive(const wchar_t* fileName, MarkupEncoding encoding) {
    CSkinArchive* archive = SkinWindowManager::GetSkinArchive();
    std::unique_ptr<CSkinArchive> openedForThisLoad;
    if (!archive) {
        openedForThisLoad = CSkinArchive::Open(SkinWindowManager::GetSkinFolder() +
                                               SkinWindowManager::GetSkinArchiveName());
        if (!openedForThisLoad)
            return Fail(L"Error opening zip file", nullptr);
        archive = openedForThisLoad.get();
    }
    ZipEntry entry;
    if (!archive->LocateEntry(fileName, entry))
        return Fail(L"Could not find ziped file", nullptr);
    if (entry.uncompressedSize == 0)
        return Fail(L"File is empty", nullptr);
    if (entry.uncompressedSize > kMaxFileSize)
        return Fail(L"File too large", nullptr);
    auto size = static_cast<std::size_t>(entry.uncompressedSize);
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::size_t written = 0;
    ZipResult result = archive->Extract(entry.index, bytes.get(), size, &written);
    if (result != ZipResult::kOk && result != ZipResult::kMoreData)
        return Fail(L"Could not unzip file", nullptr);
    return LoadBytes(bytes.get(), written, encoding);
}

void SkinMarkup::AllocateText(std::size_t characters) {
    text = std::make_unique_for_overwrite<wchar_t[]>(characters + 1 + kTextPadding);
}

void SkinMarkup::TerminateText(std::size_t characters) {
    textLength = characters;
    std::wmemset(text.get() + characters, 0, 1 + kTextPadding);
}

void SkinMarkup::GrowElements() {
    std::uint32_t grown = elementCapacity + elementCapacity / 2 + 500;
    auto table = std::make_unique_for_overwrite<Element[]>(grown);
    std::copy(elements.get(), elements.get() + elementCount, table.get());
    elements = std::move(table);
    elementCapacity = grown;
}

inline std::uint32_t SkinMarkup::AddElement(std::uint32_t name, std::uint32_t parent) {
    if (elementCount == elementCapacity) [[unlikely]]
        GrowElements();
    std::uint32_t index = elementCount++;
    elements[index] = Element{name, 0, 0, parent, 0};
    return index;
}

bool SkinMarkup::Parse() {
    return preserveWhitespace ? ParseText<true>() : ParseText<false>();
}

// One pass over the text without recursion, so nesting depth costs nothing but table rows.
// Terminators are written only behind the scan position, or over the "<" the scan has just
// read (remembered in `atTag`).
template <bool kPreserveWhitespace> bool SkinMarkup::ParseText() {
    wchar_t* const base = text.get();
    const auto empty = static_cast<std::uint32_t>(textLength); // the final terminator
    AddElement(empty, 0);
    elements[0].text = empty;

    std::uint32_t parent = 0;   // the element whose children are being read; 0 = top level
    std::uint32_t previous = 0; // the last element read at this level
    wchar_t* p = base;
    bool atTag = false;
    for (;;) {
        if (!atTag) {
            p = SkipSpace(p);
            if (*p == 0) {
                // Unclosed first top-level element and unclosed children of it are tolerated.
                if (parent <= 1)
                    return true;
                return Fail(L"Expected start tag", p);
            }
            if (*p != L'<')
                return Fail(L"Expected start tag", p);
        }
        atTag = false;
        wchar_t* q = p + 1;

        if (*q == L'/') {
            if (parent == 0)
                return true;
            q = SkipSpace(q + 1);
            wchar_t* closingName = q;
            for (const wchar_t* name = base + elements[parent].name; *name; ++name, ++q)
                if (*q != *name)
                    return Fail(L"Unmatched closing tag", closingName);
            q = SkipSpace(q);
            if (*q != L'>')
                return Fail(L"Unmatched closing tag", closingName);
            p = q + 1;
            previous = parent;
            parent = elements[parent].parent;
            continue;
        }

        if (*q == L'?' || *q == L'!') {
            const wchar_t first = *q == L'?' ? L'?' : L'-';
            q = FindChar(q + 1, first);
            while (*q != 0 && q[1] != L'>')
                q = FindChar(q + 1, first);
            p = *q == 0 ? q : q + 2;
            continue;
        }

        q = SkipSpace(q);
        wchar_t* name = q;
        q = SkipNameChars(q);
        if (*q == 0)
            return Fail(L"Error parsing element name", q);
        wchar_t* nameEnd = q;
        const std::uint32_t element = AddElement(static_cast<std::uint32_t>(name - base), parent);
        if (previous)
            elements[previous].next = element;
        else
            elements[parent].child = element;
        previous = element;

        q = SkipSpace(q);
        while (*q != 0 && *q != L'>' && *q != L'/') {
            // An attribute needs a name: an empty one would share its terminator with the
            // element name ("<a=...") and the attribute walk could not tell them apart.
            wchar_t* attributeNameEnd = SkipNameChars(q);
            if (attributeNameEnd == q)
                return Fail(L"Error while parsing attributes", q);
            q = SkipSpace(attributeNameEnd);
            if (*q != L'=')
                return Fail(L"Error while parsing attributes", q);
            *attributeNameEnd = 0;
            q = SkipSpace(q + 1);
            if (*q != L'"')
                return Fail(L"Expected attribute value", q);
            wchar_t* valueEnd;
            q = ScanData<L'"', kPreserveWhitespace>(q + 1, valueEnd);
            if (*q == 0)
                return Fail(L"Error while parsing attribute string", q);
            // Blank what replaced references left behind, up to the closing quote, so the
            // attribute walk of a node can step from one value to the next attribute.
            *valueEnd = 0;
            for (wchar_t* gap = valueEnd + 1; gap <= q; ++gap)
                *gap = L' ';
            q = SkipSpace(q + 1);
        }

        if (*q == L'/') {
            if (q[1] != L'>')
                return Fail(L"Expected start-tag closing", q);
            // The "/" becomes the element's empty text, which also ends its attribute walk.
            *q = 0;
            *nameEnd = 0;
            elements[element].text = static_cast<std::uint32_t>(q - base);
            p = q + 2;
            continue;
        }
        if (*q != L'>')
            return Fail(L"Expected start-tag closing", q);
        *nameEnd = 0;
        ++q;

        wchar_t* textEnd;
        elements[element].text = static_cast<std::uint32_t>(q - base);
        q = ScanData<L'<', kPreserveWhitespace>(q, textEnd);
        const bool ended = *q == 0;
        *textEnd = 0;
        if (ended) {
            if (parent <= 1)
                return true;
            return Fail(L"Expected end-tag start", q);
        }
        // Children follow, or the closing tag; either way the level is this element's.
        parent = element;
        previous = 0;
        p = q;
        atTag = true;
    }
}

// ---- SkinMarkupNode -----------------------------------------------------------------------

SkinMarkupNode::SkinMarkupNode(const SkinMarkup* markup, std::uint32_t element)
    : markup(markup), element(element) {}

SkinMarkupNode SkinMarkupNode::GetNextSibling() const {
    if (!markup)
        return SkinMarkupNode();
    std::uint32_t next = markup->elements[element].next;
    return next ? SkinMarkupNode(markup, next) : SkinMarkupNode();
}

SkinMarkupNode SkinMarkupNode::GetFirstChild() const {
    if (!markup)
        return SkinMarkupNode();
    std::uint32_t child = markup->elements[element].child;
    return child ? SkinMarkupNode(markup, child) : SkinMarkupNode();
}

bool SkinMarkupNode::HasChildren() const {
    return markup && markup->elements[element].child != 0;
}

const wchar_t* SkinMarkupNode::GetName() const {
    return markup ? markup->text.get() + markup->elements[element].name : L"";
}

const wchar_t* SkinMarkupNode::GetText() const {
    return markup ? markup->text.get() + markup->elements[element].text : L"";
}

// Walks the start tag again as the parse left it: each name and value is terminated, value
// gaps are blank, and the tag ends at the element's text position.
void SkinMarkupNode::MapAttributes() {
    attributeCount = 0;
    if (!markup)
        return;
    const wchar_t* base = markup->text.get();
    const SkinMarkup::Element& record = markup->elements[element];
    const wchar_t* end = base + record.text;
    const wchar_t* p = base + record.name;
    p += std::wcslen(p) + 1;
    while (p < end && attributeCount < kMaxAttributes) {
        while (p < end && IsSpace(*p))
            ++p;
        if (p >= end || *p == L'>')
            break;
        const auto name = static_cast<std::uint32_t>(p - base);
        p += std::wcslen(p) + 1;
        while (p < end && *p != L'"')
            ++p;
        if (p >= end)
            break;
        ++p;
        attributes[attributeCount++] = Attribute{name, static_cast<std::uint32_t>(p - base)};
        p += std::wcslen(p) + 1;
    }
}

int SkinMarkupNode::GetAttributeCount() {
    if (attributeCount < 0)
        MapAttributes();
    return attributeCount;
}

bool SkinMarkupNode::HasAttributes() {
    return GetAttributeCount() > 0;
}

const wchar_t* SkinMarkupNode::GetAttributeName(int index) {
    if (index < 0 || index >= GetAttributeCount())
        return L"";
    return markup->text.get() + attributes[index].name;
}

const wchar_t* SkinMarkupNode::GetAttributeValue(int index) {
    if (index < 0 || index >= GetAttributeCount())
        return L"";
    return markup->text.get() + attributes[index].value;
}

const wchar_t* SkinMarkupNode::GetAttributeValue(const wchar_t* name) {
    if (!name)
        return nullptr;
    int count = GetAttributeCount();
    const wchar_t* base = count > 0 ? markup->text.get() : nullptr;
    for (int i = 0; i < count; ++i)
        if (std::wcscmp(base + attributes[i].name, name) == 0)
            return base + attributes[i].value;
    return nullptr;
}

bool SkinMarkupNode::GetAttributeValue(const wchar_t* name, wchar_t* value, std::size_t length) {
    const wchar_t* found = GetAttributeValue(name);
    if (!found)
        return false;
    if (value && length > 0) {
        std::size_t copied = std::min(std::wcslen(found), length - 1);
        std::wmemcpy(value, found, copied);
        value[copied] = 0;
    }
    return true;
}

} // namespace Vellum
