#pragma once

#include <string>
#include <string_view>

namespace Portal {

// Digests as lower-case hexadecimal text.
std::string Md5Hex(std::string_view data);
std::string Sha256Hex(std::string_view data);

// Compares without leaking, through its timing, how many leading bytes matched.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

} // namespace Portal
