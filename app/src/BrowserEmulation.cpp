// The browser-emulation number of this program.

#include "app/BrowserEmulation.h"

#include "app/Settings.h"

#include <climits>
#include <cstdint>

namespace {

// The leading decimal number of a text: blanks and a sign may come first, reading stops at the
// first non-digit, no digits give 0, and a number past the 32-bit range stops at its limit.
std::int32_t LeadingInteger(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

LONG ConfigureBrowserEmulation() {
    std::wstring version = ReadRegString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"svcVersion");
    if (version.empty())
        version = ReadRegString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"Version");
    std::wstring major = version.substr(0, version.find(L'.'));
    // Major version times 1000, wrapping as a 32-bit number would.
    auto number = static_cast<DWORD>(static_cast<std::int64_t>(LeadingInteger(major)) * 1000);
    std::wstring exeName = GetExeFileName();
    if (ReadRegDword(kBrowserEmulationKey, exeName, 0) == number)
        return 0;
    return WriteRegDword(kBrowserEmulationKey, exeName, number);
}
