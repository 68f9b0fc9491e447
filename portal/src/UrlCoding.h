#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Portal {

struct QueryParam {
    std::string name;
    std::string value;
};
using QueryParams = std::vector<QueryParam>;

// The parts of a request target, path decoded, query kept raw for routes that need the bytes
// exactly as the peer sent them.
struct RequestTarget {
    std::string path;
    std::string rawQuery;
};

// Strict percent-decoding: a "%" not followed by two hexadecimal digits fails. With
// plusIsSpace (query and form text) a "+" becomes a space.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// Encodes every byte except ASCII letters, digits and "-._~".
std::string PercentEncode(std::string_view text);

// Splits an origin-form target ("/path?query"). Fails on anything else, on control bytes,
// on a fragment, on a bad escape and on a decoded path that holds NUL or is not UTF-8.
std::optional<RequestTarget> SplitTarget(std::string_view target);

// Decodes "a=1&b=2" form or query text; every name and value must decode and be UTF-8.
std::optional<QueryParams> ParseQuery(std::string_view raw);

// The first value of a parameter, or null when it is absent.
const std::string* FindParam(const QueryParams& params, std::string_view name);

bool IsValidUtf8(std::string_view text);

// Replaces every byte that is not part of a valid UTF-8 sequence with U+FFFD.
std::string ToValidUtf8(std::string_view text);

// Escapes text for HTML and XML element content and quoted attribute values.
std::string HtmlEscape(std::string_view text);

} // namespace Portal
