/*
 * Converts between wide strings and UTF-8, upper-cases wide text and keeps the error value behind
 * GetLastError and SetLastError. Every invalid code point or malformed byte sequence becomes
 * U+FFFD. Each wide character is handled as one whole code point in both directions, so no
 * surrogate pairs are read or written.
 */
#include "Internal.h"

#include <cwctype>

namespace platform {

namespace {
// thread_local gives each thread its own error value, starting at ERROR_SUCCESS.
thread_local DWORD lastError = ERROR_SUCCESS;
}

// Example: U+00E9 is below 0x800, so it becomes 0xC0 | 3 = 0xC3 followed by 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
        AppendUtf8(out, static_cast<char32_t>(wc));
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= text.size()) {
                ok = false;
                break;
            }
            auto cont = static_cast<unsigned char>(text[i + k]);
            if ((cont & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are malformed input.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // The ok test comes first, so minimum is never indexed with the -1 of a bad lead byte.
        // Each entry is the smallest value a sequence of that length may encode.
        if (ok && (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            ok = false;
        // A bad sequence costs one replacement character and one byte, so decoding picks up again
        // at the very next byte.
        if (!ok) {
            out += L'\uFFFD';
            ++i;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

// Takes its argument by value and upper-cases it in place, one wide character at a time, under the
// current C locale.
std::wstring UpperCase(std::wstring text) {
    for (auto& c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

} // namespace platform

DWORD GetLastError() {
    return platform::lastError;
}
void SetLastError(DWORD error) {
    platform::lastError = error;
}
