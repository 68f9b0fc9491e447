/*
 * Turns UTF-8, UTF-16 and locale-encoded bytes into wide characters in a caller's buffer, writing
 * at most one character per byte (per two bytes for UTF-16). The UTF-8 path widens runs of ASCII
 * 16 or 8 bytes at a time and falls back to per-sequence decoding at the first byte with the high
 * bit set. Utf8ToWide relies on that bound: it sizes its string to the byte count, then shrinks it
 * to the count written.
 */
#include "vellum/TextConvert.h"

#include "platform/text.h"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <cwchar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vellum {

namespace {

// Decodes one sequence starting at a non-ASCII lead byte. Returns the bytes consumed; a
// malformed sequence consumes its longest valid prefix (at least one byte) and yields U+FFFD.
std::size_t DecodeUtf8Sequence(const unsigned char* p, std::size_t available, wchar_t& out) {
    out = kReplacementCharacter;
    unsigned char lead = p[0];
    std::size_t need;
    std::uint32_t code;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms and F5 to FF lie beyond U+10FFFF; they, and stray
    // continuation bytes, consume one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        code = lead & 0x0F;
        // E0 80 80 would be an overlong U+0000, so E0 requires a second byte of A0 to BF.
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        code = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 1;
    }
    std::size_t used = 1;
    for (std::size_t i = 0; i < need; ++i) {
        // A cut sequence keeps U+FFFD, so E2 82 at the end consumes 2 bytes and writes one U+FFFD.
        if (used >= available)
            return used;
        unsigned char byte = p[used];
        if (byte < low || byte > high)
            return used;
        // Only the second byte has a narrowed range; later bytes take 80 to BF.
        low = 0x80;
        high = 0xBF;
        // E2 82 AC: code 2, then (2<<6)|2 = 130, then (130<<6)|0x2C = 8364, which is U+20AC.
        code = (code << 6) | (byte & 0x3F);
        ++used;
    }
    out = static_cast<wchar_t>(code);
    return used;
}

bool IsCLocale() {
    // Passing null queries the locale without changing it.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

} // namespace

std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t length, wchar_t* out) {
    const unsigned char* p = bytes;
    const unsigned char* end = bytes + length;
    wchar_t* o = out;
    while (p < end) {
        // Skins are almost all ASCII: widen whole blocks while no high bit is set.
#if defined(__SSE2__)
        static_assert(sizeof(wchar_t) == 4, "wide characters are 32-bit here");
        while (end - p >= 16) {
            __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // movemask gathers each byte's top bit, so any nonzero result means a non-ASCII byte
            // in the block.
            if (_mm_movemask_epi8(bytes16) != 0)
                break;
            const __m128i zero = _mm_setzero_si128();
            // Unpacking against zero twice widens each byte to 32 bits; four stores write the 16
            // characters.
            __m128i low = _mm_unpacklo_epi8(bytes16, zero);
            __m128i high = _mm_unpackhi_epi8(bytes16, zero);
            auto* target = reinterpret_cast<__m128i*>(o);
            _mm_storeu_si128(target, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(target + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(target + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(target + 3, _mm_unpackhi_epi16(high, zero));
            p += 16;
            o += 16;
        }
#endif
        while (end - p >= 8) {
            std::uint64_t word;
            // memcpy reads the 8 bytes without assuming alignment.
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            for (int i = 0; i < 8; ++i)
                o[i] = p[i];
            p += 8;
            o += 8;
        }
        if (p >= end)
            break;
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        p += DecodeUtf8Sequence(p, static_cast<std::size_t>(end - p), *o++);
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t DecodeUtf16(const unsigned char* bytes, std::size_t length, bool bigEndian,
                        wchar_t* out) {
    auto unit = [&](std::size_t i) -> std::uint32_t {
        std::uint32_t a = bytes[2 * i];
        std::uint32_t b = bytes[2 * i + 1];
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    std::size_t units = length / 2; // a trailing odd byte is no character
    wchar_t* o = out;
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = unit(i);
        // A high surrogate in the last unit cannot pair and becomes U+FFFD below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            std::uint32_t next = unit(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                *o++ = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        *o++ = (u >= 0xD800 && u <= 0xDFFF) ? kReplacementCharacter : static_cast<wchar_t>(u);
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t DecodeAnsi(const unsigned char* bytes, std::size_t length, wchar_t* out) {
    wchar_t* o = out;
    // Each byte becomes the code point of its value, 0 to 255.
    if (IsCLocale()) {
        for (std::size_t i = 0; i < length; ++i)
            *o++ = bytes[i];
        return length;
    }
    std::mbstate_t state{};
    std::size_t i = 0;
    while (i < length) {
        wchar_t ch;
        std::size_t used =
            std::mbrtowc(&ch, reinterpret_cast<const char*>(bytes + i), length - i, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            // Invalid or cut short: one byte becomes U+FFFD and decoding starts afresh.
            *o++ = kReplacementCharacter;
            // The state is reset so that an error cannot spoil decoding of the bytes that follow.
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        *o++ = ch;
        // mbrtowc returns 0 for a null byte; stepping one byte keeps the loop moving and writes
        // L'\0'.
        i += used == 0 ? 1 : used; // 0: a null byte was read
    }
    return static_cast<std::size_t>(o - out);
}

std::wstring Utf8ToWide(const char* text, std::size_t length) {
    std::wstring result(length, L'\0');
    result.resize(DecodeUtf8(reinterpret_cast<const unsigned char*>(text), length, result.data()));
    return result;
}

std::string WideToUtf8(const wchar_t* text) {
    // A null pointer gives an empty string.
    return text ? platform::ToUtf8(text) : std::string();
}

} // namespace Vellum
