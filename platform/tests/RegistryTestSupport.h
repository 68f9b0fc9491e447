/*
 * Turns each registry operation into one call: the helper opens or creates the key, does one value
 * operation and closes the handle before it returns. Status codes pass through unchanged, so if
 * the key cannot be opened the caller gets that code and the value call never runs. A read returns
 * a ReadResult with status, type and raw bytes, which Text and Number decode afterwards.
 */
#pragma once
// Short forms of the registry calls for tests: one call per value, every handle closed.

#include "platform/registry.h"

#include <optional>
#include <string>
#include <vector>

// RegCreateKeyExW creates any missing key on the path, so a write needs no earlier create. The
// set's status is returned after the handle is closed.
inline LONG WriteValue(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                       const void* data, DWORD size) {
    HKEY handle = nullptr;
    LONG status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                  nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
    return status;
}

inline LONG WriteString(HKEY root, const std::wstring& key, const std::wstring& name,
                        const std::wstring& text) {
    // The size includes the terminator. L"abc" gives (3 + 1) * sizeof(wchar_t), which is 16 bytes
    // where wchar_t is four, and an empty string still stores one terminator.
    return WriteValue(root, key, name, REG_SZ, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

inline LONG WriteDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value) {
    return WriteValue(root, key, name, REG_DWORD, &value, sizeof value);
}

struct ReadResult {
    LONG status = ERROR_SUCCESS;
    DWORD type = 0;
    std::vector<BYTE> data;

    // Only whole wide characters are kept, because the division drops a trailing odd byte. Every
    // trailing null is stripped, so the stored terminator never appears in the result.
    std::wstring Text() const {
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()),
                          data.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0')
            text.pop_back();
        return text;
    }
    // Any length other than four bytes gives 0, including the empty data of a failed read. Only
    // status and data can tell a stored zero from a bad read.
    DWORD Number() const {
        DWORD value = 0;
        if (data.size() == sizeof value)
            value = *reinterpret_cast<const DWORD*>(data.data());
        return value;
    }
};

inline ReadResult ReadValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    ReadResult result;
    HKEY handle = nullptr;
    result.status = RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle);
    if (result.status != ERROR_SUCCESS)
        return result;
    // The first query passes no buffer and only learns the size. The second fetches into a buffer
    // of exactly that size.
    DWORD size = 0;
    result.status = RegQueryValueExW(handle, name.c_str(), nullptr, &result.type, nullptr, &size);
    if (result.status == ERROR_SUCCESS) {
        result.data.resize(size);
        result.status = RegQueryValueExW(handle, name.c_str(), nullptr, &result.type,
                                         result.data.data(), &size);
    }
    RegCloseKey(handle);
    return result;
}

// Opens with only KEY_SET_VALUE. A missing key returns the open's status, and a missing value
// returns the delete's status.
inline LONG DeleteValue(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY handle = nullptr;
    LONG status = RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, &handle);
    if (status != ERROR_SUCCESS)
        return status;
    status = RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
    return status;
}
