#pragma once
// What the stream writer (RegistryWriter.cpp) writes, shared with the tests that check it.

#include "platform/registry.h"

#include <string>

inline constexpr wchar_t kStreamKey[] = L"Software\\Quorvan\\Stream";

inline std::wstring StreamValueName(const std::wstring& tag, long i) {
    return tag + L"-" + std::to_wstring(i);
}

inline std::wstring ExpectedText(long i, long size) {
    std::wstring unit = L"<" + std::to_wstring(i) + L">";
    std::wstring text;
    while (static_cast<long>(text.size()) < size)
        text += unit;
    text.resize(static_cast<size_t>(size));
    return text;
}
