/*
 * A growable wide-character string that keeps short text in an inline buffer and moves to a heap
 * buffer once the text outgrows it. Assign and Append measure input with TextLength, grow through
 * Reserve and end the text with a zero at data[length]; both accept sources that point into the
 * string's own buffer. IsOnHeap decides whether a buffer must be freed in the destructor, Empty,
 * Reserve and move assignment. Format and SmallFormat build text with vswprintf through
 * FormatInto, which retries with larger heap buffers.
 */
#include "vellum/SkinString.h"

#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <iterator>
#include <memory>

namespace Vellum {

namespace {

// The C library's wide printf reports overflow only as failure, not with the needed size, so
// the general formatter retries with doubled buffers up to this size (an encoding error fails
// at every size).
constexpr int kMaxFormatLength = 1 << 24;

// A null text counts as empty whatever length is passed; a negative length means measure up to the
// terminator, so callers pass -1 for C strings.
int TextLength(const wchar_t* text, int length) {
    if (!text)
        return 0;
    return length < 0 ? static_cast<int>(std::wcslen(text)) : length;
}

// ASCII letters fold by adding 32 without a locale call ('A' 65 becomes 'a' 97); other characters
// go through towlower, which follows the current C locale.
wchar_t FoldCase(wchar_t ch) {
    if (ch < 0x80)
        return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch + 32) : ch;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
}

// Like vswprintf, but with the buffer sized to the result; false when no size up to the limit
// suffices.
bool FormatInto(CSkinString& out, const wchar_t* format, va_list args) {
    // The first attempt uses a 512-character stack buffer, so short results need no allocation.
    wchar_t local[512];
    // Each attempt formats from a va_copy because a consumed va_list cannot be read again, and
    // args must stay readable for later retries and for the caller.
    va_list attempt;
    va_copy(attempt, args);
    int written = std::vswprintf(local, std::size(local), format, attempt);
    va_end(attempt);
    // vswprintf returns a negative value when the text plus its terminator does not fit, so a
    // non-negative count means the whole result was written.
    if (written >= 0) {
        out.Assign(local, written);
        return true;
    }
    // Sizes run 1024, 2048, and so on up to 1 << 24, fifteen attempts in all, each with a fresh
    // buffer freed at the end of its iteration.
    for (int size = 2 * static_cast<int>(std::size(local)); size <= kMaxFormatLength; size *= 2) {
        auto buffer = std::make_unique<wchar_t[]>(size);
        va_copy(attempt, args);
        written = std::vswprintf(buffer.get(), size, format, attempt);
        va_end(attempt);
        if (written >= 0) {
            out.Assign(buffer.get(), written);
            return true;
        }
    }
    return false;
}

} // namespace

CSkinString::CSkinString() : data(inlineBuffer) {
    inlineBuffer[0] = 0;
}

CSkinString::CSkinString(const wchar_t* text, int length) : CSkinString() {
    Assign(text, length);
}

CSkinString::CSkinString(wchar_t ch) : CSkinString() {
    Assign(&ch, 1);
}

CSkinString::CSkinString(const CSkinString& other) : CSkinString() {
    Assign(other.data, other.length);
}

// Starting from an empty inline string gives move assignment a valid buffer to copy into or
// release.
CSkinString::CSkinString(CSkinString&& other) noexcept : CSkinString() {
    *this = std::move(other);
}

// The inline buffer is part of the object, so only a heap buffer is freed.
CSkinString::~CSkinString() {
    if (IsOnHeap())
        delete[] data;
}

CSkinString& CSkinString::operator=(const CSkinString& other) {
    if (this != &other)
        Assign(other.data, other.length);
    return *this;
}

CSkinString& CSkinString::operator=(CSkinString&& other) noexcept {
    if (this == &other)
        return *this;
    if (!other.IsOnHeap()) {
        // Inline text fits our inline buffer (or our larger heap buffer) without allocating.
        std::wmemcpy(data, other.data, other.length + 1);
        length = other.length;
    } else {
        if (IsOnHeap())
            delete[] data;
        // A heap buffer is taken over, not copied, and the source falls back to its inline buffer
        // so its destructor does not free the taken one.
        data = other.data;
        length = other.length;
        capacity = other.capacity;
        other.data = other.inlineBuffer;
        other.capacity = kInlineLength;
    }
    // In both branches the source is left as a valid empty string.
    other.length = 0;
    other.data[0] = 0;
    return *this;
}

CSkinString& CSkinString::operator=(const wchar_t* text) {
    Assign(text);
    return *this;
}

CSkinString& CSkinString::operator=(wchar_t ch) {
    Assign(&ch, 1);
    return *this;
}

// Reserve only grows and allocates one extra character for the terminator; with keepText false the
// old text is dropped, so the caller must write new text.
void CSkinString::Reserve(int capacityChars, bool keepText) {
    if (capacityChars <= capacity)
        return;
    auto* grown = new wchar_t[capacityChars + 1];
    if (keepText)
        std::wmemcpy(grown, data, length + 1);
    else
        grown[0] = 0;
    if (IsOnHeap())
        delete[] data;
    data = grown;
    capacity = capacityChars;
}

void CSkinString::Assign(const wchar_t* text, int count) {
    count = TextLength(text, count);
    // For "hello", Assign(data + 2, -1) measures 3 characters and leaves "llo"; the count is also
    // capped at the end of our own text.
    if (text >= data && text <= data + length) {
        // Assigning a part of ourselves: it starts inside our buffer, so move it down.
        count = std::min(count, static_cast<int>(data + length - text));
        std::wmemmove(data, text, count);
    } else {
        // Reserve runs only for outside sources, since growing frees the buffer being read.
        Reserve(count, false);
        if (count > 0)
            std::wmemcpy(data, text, count);
    }
    length = count;
    data[length] = 0;
}

void CSkinString::Append(const wchar_t* text, int count) {
    count = TextLength(text, count);
    if (count == 0)
        return;
    if (length + count > capacity) {
        // Reserve frees the old buffer, so a source inside it is copied out first.
        if (text >= data && text <= data + length) {
            CSkinString copy(text, count);
            Append(copy.data, copy.length);
            return;
        }
        // Capacity at least doubles: with capacity 16 and length 10, appending 10 reserves max(20,
        // 32) = 32.
        Reserve(std::max(length + count, capacity * 2), true);
    }
    // wmemmove, because when no growth was needed the source may be part of our own text.
    std::wmemmove(data + length, text, count);
    length += count;
    data[length] = 0;
}

CSkinString& CSkinString::operator+=(const CSkinString& other) {
    Append(other.data, other.length);
    return *this;
}

CSkinString& CSkinString::operator+=(const wchar_t* text) {
    Append(text);
    return *this;
}

CSkinString& CSkinString::operator+=(wchar_t ch) {
    Append(&ch, 1);
    return *this;
}

CSkinString CSkinString::operator+(const CSkinString& other) const {
    CSkinString result(*this);
    result += other;
    return result;
}

CSkinString CSkinString::operator+(const wchar_t* text) const {
    CSkinString result(*this);
    result += text;
    return result;
}

// Indices outside 0..length-1 are ignored, so the terminator at length cannot be overwritten.
void CSkinString::SetAt(int index, wchar_t ch) {
    if (index >= 0 && index < length)
        data[index] = ch;
}

// Unlike assigning "", this frees a heap buffer and returns to the inline one.
void CSkinString::Empty() {
    if (IsOnHeap())
        delete[] data;
    data = inlineBuffer;
    capacity = kInlineLength;
    length = 0;
    data[0] = 0;
}

int CSkinString::Compare(const wchar_t* text) const {
    return std::wcscmp(data, text ? text : L"");
}

int CSkinString::CompareNoCase(const wchar_t* text) const {
    if (!text)
        text = L"";
    // Stops at the first differing folded character, so a string that is a prefix of the other
    // compares less; equal only when both end together.
    for (const wchar_t* p = data;; ++p, ++text) {
        wchar_t a = FoldCase(*p);
        wchar_t b = FoldCase(*text);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return 0;
    }
}

// Case maps one character at a time under the current C locale.
void CSkinString::MakeUpper() {
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(data[i])));
}

void CSkinString::MakeLower() {
    for (int i = 0; i < length; ++i)
        data[i] = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(data[i])));
}

// Being Mid from 0, a negative count returns the whole string.
CSkinString CSkinString::Left(int count) const {
    return Mid(0, count);
}

// For "abcdef", Mid(4, 10) keeps start 4 and cuts count to 2, giving "ef".
CSkinString CSkinString::Mid(int start, int count) const {
    start = std::clamp(start, 0, length);
    if (count < 0 || count > length - start)
        count = length - start;
    return CSkinString(data + start, count);
}

CSkinString CSkinString::Right(int count) const {
    count = std::clamp(count, 0, length);
    return CSkinString(data + length - count, count);
}

int CSkinString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= length)
        return -1;
    const wchar_t* found = std::wmemchr(data + start, ch, length - start);
    return found ? static_cast<int>(found - data) : -1;
}

// start may equal length; wcsstr stops at the first zero character.
int CSkinString::Find(const wchar_t* text, int start) const {
    if (!text || start < 0 || start > length)
        return -1;
    const wchar_t* found = std::wcsstr(data + start, text);
    return found ? static_cast<int>(found - data) : -1;
}

int CSkinString::ReverseFind(wchar_t ch) const {
    for (int i = length - 1; i >= 0; --i)
        if (data[i] == ch)
            return i;
    return -1;
}

int CSkinString::Replace(const wchar_t* from, const wchar_t* to) {
    int fromLength = TextLength(from, -1);
    // An empty pattern would match at the same position forever, so it replaces nothing.
    if (fromLength == 0)
        return 0;
    int toLength = TextLength(to, -1);
    CSkinString result;
    int replaced = 0;
    int position = 0;
    // Matches are taken left to right without overlap: "aaa" with "aa" to "b" gives "ba" and
    // returns 1.
    for (int found = Find(from, 0); found >= 0; found = Find(from, position)) {
        result.Append(data + position, found - position);
        result.Append(to, toLength);
        position = found + fromLength;
        ++replaced;
    }
    // With no match the string is untouched; otherwise the built copy is moved in.
    if (replaced > 0) {
        result.Append(data + position, length - position);
        *this = std::move(result);
    }
    return replaced;
}

int CSkinString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = FormatInto(*this, format, args);
    va_end(args);
    // On failure the string is emptied, so the return value is 0.
    if (!ok)
        Empty();
    return length;
}

int CSkinString::SmallFormat(const wchar_t* format, ...) {
    wchar_t buffer[kSmallFormatLength + 1];
    va_list args;
    va_start(args, format);
    va_list attempt;
    va_copy(attempt, args);
    // Formatting from a copy leaves args unread for the FormatInto fallback.
    int written = std::vswprintf(buffer, std::size(buffer), format, attempt);
    va_end(attempt);
    if (written >= 0) {
        Assign(buffer, written);
    } else if (FormatInto(*this, format, args)) {
        // Too long for the short buffer: keep the first kSmallFormatLength characters.
        if (length > kSmallFormatLength) {
            // Only the length is cut; the buffer keeps its size.
            length = kSmallFormatLength;
            data[length] = 0;
        }
    } else {
        Empty();
    }
    va_end(args);
    return length;
}

} // namespace Vellum
