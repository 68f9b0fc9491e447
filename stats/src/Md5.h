#pragma once

#include <cstddef>
#include <string>

namespace ostrel {

// MD5 of the bytes as 32 lower-case hexadecimal digits; empty when the digest is unavailable.
std::string Md5Hex(const void* data, std::size_t length);

} // namespace ostrel
