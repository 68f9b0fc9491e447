#pragma once
// The SQLite files behind the two roots. Every function is one transaction on its own
// connection, so that a call sees the store as other processes left it and a crash leaves
// either all of a write or none of it.

#include "platform/registry.h"

#include <string>
#include <vector>

namespace platform::registry {

enum class Root { User, Machine };

using KeyPath = std::vector<std::wstring>;

struct StoredValue {
    std::wstring name;
    DWORD type = 0;
    std::wstring text; // REG_SZ
    DWORD number = 0;  // REG_DWORD
};

// The form in which names are compared: upper case by the Unicode tables, whatever the
// process's locale, so that every process agrees on which names are equal.
std::wstring Fold(const std::wstring& name);

std::string StorePath(Root root);

// ERROR_SUCCESS when the key exists, ERROR_FILE_NOT_FOUND when it (or the store) does not.
LONG FindKey(Root root, const KeyPath& path);
// Creates the key and any missing keys above it.
LONG CreateKey(Root root, const KeyPath& path, bool& created);
LONG QueryValue(Root root, const KeyPath& path, const std::wstring& name, StoredValue& value);
// Creates the key when it has gone (a store removed while the handle was open).
LONG SetValue(Root root, const KeyPath& path, const StoredValue& value);
LONG DeleteValue(Root root, const KeyPath& path, const std::wstring& name);
// Subkey names ordered by their compare form; values in the order they were first set.
LONG ListKeys(Root root, const KeyPath& path, std::vector<std::wstring>& names);
LONG ListValues(Root root, const KeyPath& path, std::vector<StoredValue>& values);

} // namespace platform::registry
