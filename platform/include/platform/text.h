#pragma once
// Text at the layer's edges: the program's wide text (UTF-32 wchar_t here) and UTF-8.

#include <string>

namespace platform {

// Malformed code points (surrogates, values past Unicode) become U+FFFD.
std::string ToUtf8(const std::wstring& text);
void AppendUtf8(std::string& out, char32_t character);
// Malformed sequences become U+FFFD, one per offending byte.
std::wstring FromUtf8(const std::string& text);

} // namespace platform
