/*
 * Supplies CStringMap's key hash; null and empty keys hash to 0, and L"ab" gives 98*33+97 = 3331.
 */
#include "vellum/StringMap.h"

#include <cwchar>

namespace Vellum {

std::uint32_t HashSkinKey(const wchar_t* key) {
    std::uint32_t hash = 0;
    if (!key)
        return hash;
    for (std::size_t i = std::wcslen(key); i-- > 0;)
        hash = hash * 33 + static_cast<std::uint32_t>(key[i]);
    return hash;
}

} // namespace Vellum
