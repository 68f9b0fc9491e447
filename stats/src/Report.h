#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// Reads the server time answer. Returns 0, or -1 when it is not JSON, its "status" is not the
// integer 1, or "time" (0 when absent) is not a 32-bit integer.
int FetchServerTime(const std::string& body, std::int32_t& time);

// MD5 text of the fields, the salt and the suffix, with its first and last characters exchanged.
std::string MakeToken(const std::string& productId, const std::string& clientId,
                      const std::string& packageName, const std::string& version,
                      std::int32_t time);

} // namespace ostrel
