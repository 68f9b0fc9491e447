// GUIDs as text: the braced, hyphenated form of the registry and of skin attributes.

#include "platform/com.h"

namespace {

constexpr int kGuidTextLength = 38; // "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}"

// Accepts both letter cases; -1 marks any other character so that ReadHex can reject it.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `text`; false on anything else.
bool ReadHex(const wchar_t* text, int digits, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = HexValue(text[i]);
        if (digit < 0)
            return false;
        // Most significant digit first: "1A" gives 0x1, then (0x1 << 4) | 0xA = 0x1A. Eight digits
        // fill exactly 32 bits.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

// On failure guid may be partly written; both callers parse into a local and copy it out only on
// success.
bool ParseGuid(const wchar_t* text, GUID& guid) {
    // Fixed layout: check every separator position first, so that the digit reads below never
    // run past the terminator of a short text.
    for (int i = 0; i < kGuidTextLength; ++i) {
        if (text[i] == L'\0')
            return false;
    }
    // Index 38 must be the terminator, so trailing characters are rejected. Braces sit at 0 and
    // 37, and hyphens at 9, 14, 19 and 24.
    if (text[kGuidTextLength] != L'\0' || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
        text[14] != L'-' || text[19] != L'-' || text[24] != L'-')
        return false;
    std::uint32_t value = 0;
    if (!ReadHex(text + 1, 8, value))
        return false;
    guid.Data1 = value;
    if (!ReadHex(text + 10, 4, value))
        return false;
    guid.Data2 = static_cast<WORD>(value);
    if (!ReadHex(text + 15, 4, value))
        return false;
    guid.Data3 = static_cast<WORD>(value);
    // Data4 takes two bytes from the fourth group (20, 22) and six from the last group (25 through
    // 35, in steps of two).
    static constexpr int kByteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + kByteOffsets[i], 2, value))
            return false;
        guid.Data4[i] = static_cast<BYTE>(value);
    }
    return true;
}

void WriteHex(wchar_t*& out, std::uint32_t value, int digits) {
    // Output uses uppercase hex digits; ParseGuid reads either case back.
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *out++ = kDigits[(value >> shift) & 0xF];
}

} // namespace

// The buffer must hold 38 characters plus the terminator. The return value counts the terminator
// (39), and 0 means the buffer was null or too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size) {
    if (!buffer || size < kGuidTextLength + 1)
        return 0;
    wchar_t* out = buffer;
    *out++ = L'{';
    WriteHex(out, guid.Data1, 8);
    *out++ = L'-';
    WriteHex(out, guid.Data2, 4);
    *out++ = L'-';
    WriteHex(out, guid.Data3, 4);
    *out++ = L'-';
    WriteHex(out, guid.Data4[0], 2);
    WriteHex(out, guid.Data4[1], 2);
    *out++ = L'-';
    for (int i = 2; i < 8; ++i)
        WriteHex(out, guid.Data4[i], 2);
    *out++ = L'}';
    *out = L'\0';
    return kGuidTextLength + 1;
}

// A null text gives CLSID_NULL with S_OK. Malformed text gives CO_E_CLASSSTRING and leaves *clsid
// as CLSID_NULL.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_NULL;
    if (!text)
        return S_OK;
    GUID parsed{};
    if (!ParseGuid(text, parsed))
        return CO_E_CLASSSTRING;
    *clsid = parsed;
    return S_OK;
}

// Same rules as CLSIDFromString, but malformed text fails with E_INVALIDARG.
HRESULT IIDFromString(LPCOLESTR text, LPIID iid) {
    if (!iid)
        return E_POINTER;
    *iid = IID_NULL;
    if (!text)
        return S_OK;
    GUID parsed{};
    if (!ParseGuid(text, parsed))
        return E_INVALIDARG;
    *iid = parsed;
    return S_OK;
}
