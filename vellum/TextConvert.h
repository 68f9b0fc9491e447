#pragma once
// Conversions between the framework's wide text and the byte encodings that skins, file names
// and zip entry names arrive in. Malformed input never fails: each bad sequence becomes U+FFFD.

#include <cstddef>
#include <string>

namespace Vellum {

constexpr wchar_t kReplacementCharacter = 0xFFFD;

// Each decoder writes at most one character per input byte (UTF-16: per two bytes) and
// returns the number written; no terminator is added.
std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t length, wchar_t* out);
std::size_t DecodeUtf16(const unsigned char* bytes, std::size_t length, bool bigEndian,
                        wchar_t* out);
// The narrow encoding of the current C locale (LC_CTYPE); bytes of the "C" locale are read as
// Latin-1, which is what a program that never called setlocale sees in its files.
std::size_t DecodeAnsi(const unsigned char* bytes, std::size_t length, wchar_t* out);

std::wstring Utf8ToWide(const char* text, std::size_t length);
std::string WideToUtf8(const wchar_t* text);

} // namespace Vellum
