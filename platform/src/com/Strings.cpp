// BSTR: a counted wide string. The character count sits in front of the characters, so the
// length is known without scanning and embedded nulls survive copies.

#include "platform/com.h"

#include <cstdlib>
#include <cwchar>
#include <limits>

namespace {

struct BstrHeader {
    UINT length; // characters, without the terminator
};
static_assert(sizeof(BstrHeader) % alignof(OLECHAR) == 0);

BstrHeader* HeaderOf(BSTR text) {
    return reinterpret_cast<BstrHeader*>(reinterpret_cast<char*>(text) - sizeof(BstrHeader));
}

} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    constexpr std::size_t kMaxLength =
        (std::numeric_limits<std::size_t>::max() - sizeof(BstrHeader)) / sizeof(OLECHAR) - 1;
    if (length > kMaxLength)
        return nullptr;
    void* block = std::malloc(sizeof(BstrHeader) + (std::size_t{length} + 1) * sizeof(OLECHAR));
    if (!block)
        return nullptr;
    auto* header = static_cast<BstrHeader*>(block);
    header->length = length;
    BSTR result = reinterpret_cast<BSTR>(header + 1);
    if (text)
        std::memcpy(result, text, std::size_t{length} * sizeof(OLECHAR));
    else
        std::memset(result, 0, std::size_t{length} * sizeof(OLECHAR));
    result[length] = L'\0';
    return result;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    std::size_t length = std::wcslen(text);
    if (length > std::numeric_limits<UINT>::max())
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(HeaderOf(text));
}

UINT SysStringLen(BSTR text) {
    return text ? HeaderOf(text)->length : 0;
}
