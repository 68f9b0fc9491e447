/*
 * Implements the text coding used on request targets and query text: strict percent-decoding,
 * encoding of everything outside the unreserved set, splitting a target into a decoded path and a
 * raw query, parsing query or form text into ordered name-value pairs, UTF-8 checking and repair,
 * and HTML escaping. IsValidUtf8 and ToValidUtf8 both walk the text with one sequence-length
 * routine, so they agree on what is valid. SplitTarget and ParseQuery both decode with
 * PercentDecode and then check UTF-8, so a decoded path, name or value they return is never
 * invalid UTF-8.
 */
#include "UrlCoding.h"

namespace Portal {

namespace {

// Either case of hex digit is accepted; -1 is what PercentDecode reads as a bad escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned int codePoint = 0;
    // Leads 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    // Bytes 0x80 to 0xBF (continuation bytes) and 0xF5 and above fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as invalid.
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E4 B8 AD: 0x04, then 0x04<<6|0x38 = 0x138,
        // then 0x138<<6|0x2D = 0x4E2D.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Two characters must follow the '%'. For "%41", i=0 and the size is 3, so 2 >= 3 is
            // false and decoding goes on; for "%4" it fails.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // Any byte is produced here, NUL included; SplitTarget rejects a NUL in the path
            // afterwards.
            out.push_back(static_cast<char>(high * 16 + low));
            // Skips both digits; the loop's own increment then moves past the second one.
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Hex digits come out uppercase. A space becomes "%20", and each byte of a multi-byte
        // UTF-8 character is escaped on its own.
        if ((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
            (byte >= 'A' && byte <= 'Z') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

std::optional<RequestTarget> SplitTarget(std::string_view target) {
    // Only origin form is accepted, so "*" and absolute URLs fail.
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    // These checks run on the raw target, before any escape is decoded.
    for (const char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes above 0x7F are let through: the statistics library inserts its values
        // unescaped, so a package name may arrive as raw UTF-8.
        if (byte <= 0x20 || byte == 0x7F || c == '#')
            return std::nullopt;
    }
    // Only the first '?' splits the target; any later '?' stays in rawQuery. With no '?',
    // substr(0, npos) keeps the whole target as the path.
    const size_t question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    auto path = PercentDecode(rawPath, false);
    // The NUL check runs after decoding, so a "%00" in the path is rejected. The UTF-8 check
    // covers raw high bytes and escaped ones alike.
    if (!path || path->find('\0') != std::string::npos || !IsValidUtf8(*path))
        return std::nullopt;
    RequestTarget result;
    result.path = std::move(*path);
    // A trailing '?' leaves rawQuery empty, the same as having no query.
    if (question != std::string_view::npos)
        result.rawQuery = std::string(target.substr(question + 1));
    return result;
}

std::optional<QueryParams> ParseQuery(std::string_view raw) {
    QueryParams params;
    size_t start = 0;
    // The test is <= so the segment after the last '&' is visited. Empty input makes one pass with
    // an empty pair. When end equals the size, start becomes size+1 and the loop stops.
    while (start <= raw.size()) {
        size_t end = raw.find('&', start);
        if (end == std::string_view::npos)
            end = raw.size();
        const std::string_view pair = raw.substr(start, end - start);
        // Empty segments from "&&" or from a leading or trailing '&' are skipped.
        if (!pair.empty()) {
            // Only the first '=' splits, so "a=b=c" gives value "b=c". A pair with no '=' gets an
            // empty value.
            const size_t equals = pair.find('=');
            auto name = PercentDecode(pair.substr(0, equals), true);
            auto value = equals == std::string_view::npos
                             ? std::optional<std::string>(std::string())
                             : PercentDecode(pair.substr(equals + 1), true);
            // One bad pair fails the whole query instead of being dropped.
            if (!name || !value || !IsValidUtf8(*name) || !IsValidUtf8(*value))
                return std::nullopt;
            // Order and duplicate names are kept; FindParam returns the first match.
            params.push_back({std::move(*name), std::move(*value)});
        }
        start = end + 1;
    }
    return params;
}

// The returned pointer points into params and stays valid only while params is not changed.
const std::string* FindParam(const QueryParams& params, std::string_view name) {
    for (const auto& param : params) {
        if (param.name == name)
            return &param.value;
    }
    return nullptr;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string ToValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        // Each bad byte is replaced by itself, so "E4 B8" at the end of the text yields two
        // U+FFFD. The output is always valid UTF-8.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Both kinds of quote are escaped, so the output fits single- or double-quoted attributes.
// Non-ASCII bytes pass through unchanged.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

} // namespace Portal
