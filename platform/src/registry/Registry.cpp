// The registry calls: key handles and their access rights, checked once here, then the
// current user's Run key goes to its autostart entries and everything else to the store.

#include "Autostart.h"
#include "Store.h"

#include "../core/Internal.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

using namespace platform;
using namespace platform::registry;

namespace {

// What a handle stands for: the root, the path of names as given, and the rights granted at open.
// A child handle does not inherit its parent's rights.
struct OpenKey {
    Root root = Root::User;
    KeyPath path;
    REGSAM access = 0;
};

constexpr size_t kMaxKeyName = 255;

// keysMutex guards openKeys. Resolve and RegCloseKey take it, and Register takes it while nextKey
// is advanced.
std::mutex keysMutex;
std::unordered_map<ULONG_PTR, OpenKey> openKeys;
// Handles count up by 4 from 0x10000, so each open gets a new number.
ULONG_PTR nextKey = 0x10000;

bool Resolve(HKEY key, OpenKey& out) {
    // The two predefined roots need no lookup. They resolve to the empty path with full access,
    // and no lock is taken.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        out = {key == HKEY_CURRENT_USER ? Root::User : Root::Machine, {}, KEY_ALL_ACCESS};
        return true;
    }
    std::lock_guard lock(keysMutex);
    auto it = openKeys.find(reinterpret_cast<ULONG_PTR>(key));
    if (it == openKeys.end())
        return false;
    // A copy is returned, so a close on another thread cannot change it while the call runs.
    out = it->second;
    return true;
}

HKEY Register(OpenKey key) {
    std::lock_guard lock(keysMutex);
    ULONG_PTR handle = nextKey;
    nextKey += 4;
    openKeys.emplace(handle, std::move(key));
    return reinterpret_cast<HKEY>(handle);
}

// Appends the names of a "\"-separated subkey path; false when a name is empty or too long.
bool Extend(KeyPath& path, LPCWSTR subKey) {
    // A null or empty subKey leaves the path as it is, which reopens the same key. A leading,
    // trailing or doubled backslash gives an empty name. For example, "A\\" fails with
    // ERROR_BADKEY.
    if (!subKey || !*subKey)
        return true;
    std::wstring_view rest(subKey);
    for (;;) {
        size_t slash = rest.find(L'\\');
        std::wstring_view part = rest.substr(0, slash);
        if (part.empty() || part.size() > kMaxKeyName)
            return false;
        path.emplace_back(part);
        if (slash == std::wstring_view::npos)
            return true;
        rest.remove_prefix(slash + 1);
    }
}

bool IsRunKey(const OpenKey& key) {
    // Only the current user's Run key goes to autostart. The machine Run key stays in the store.
    return key.root == Root::User && autostart::IsRunKey(key.path);
}

// Keys that exist whatever the store holds: the roots, the Run key and the keys above it.
bool AlwaysExists(const OpenKey& key) {
    // The store may hold no entry for these keys, so opening them must not ask FindKey.
    return key.path.empty() || (key.root == Root::User && (autostart::IsRunKey(key.path) ||
                                                           autostart::IsAboveRunKey(key.path)));
}

std::wstring NameOf(LPCWSTR name) {
    // A null value name is the same as the empty name.
    return name ? std::wstring(name) : std::wstring();
}

LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD size) {
    // On entry *size counts characters including the terminator. On success it holds the length
    // without it. For example, "Run" needs 4. With a size of 3 the call fails with ERROR_MORE_DATA
    // and leaves *size unchanged.
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    name.copy(buffer, name.size());
    buffer[name.size()] = L'\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Hands a value's data over as the query calls do: the size needed always, the bytes when
// they fit.
LONG CopyData(const StoredValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (type)
        *type = value.type;
    if (!dataSize)
        return ERROR_SUCCESS;
    const void* bytes = &value.number;
    DWORD size = sizeof value.number;
    // Every type other than REG_SZ is handed out as the number.
    if (value.type == REG_SZ) {
        bytes = value.text.c_str();
        // The terminator is counted, so "abc" takes (3 + 1) * sizeof(wchar_t) bytes.
        size = static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t));
    }
    DWORD capacity = *dataSize;
    *dataSize = size;
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < size)
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes, size);
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // The result is nulled first, so every failure leaves the caller with no handle. The requested
    // rights are recorded without being checked against the parent handle.
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    if (!Extend(target.path, subKey))
        return ERROR_BADKEY;
    if (!AlwaysExists(target))
        if (LONG status = FindKey(target.root, target.path); status != ERROR_SUCCESS)
            return status;
    target.access = desired;
    *result = Register(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired,
                     const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    // Creating needs KEY_CREATE_SUB_KEY on the parent handle. The roots always have it.
    if (!(target.access & KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    if (!Extend(target.path, subKey))
        return ERROR_BADKEY;
    // Keys that always exist never reach CreateKey, so they report REG_OPENED_EXISTING_KEY.
    bool created = false;
    if (!AlwaysExists(target))
        if (LONG status = CreateKey(target.root, target.path, created); status != ERROR_SUCCESS)
            return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    target.access = desired;
    *result = Register(std::move(target));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    if (!(target.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    StoredValue value;
    value.name = NameOf(valueName);
    LONG status;
    // Values of the Run key are always strings read from the autostart files.
    if (IsRunKey(target)) {
        value.type = REG_SZ;
        status = autostart::Read(value.name, value.text);
    } else {
        status = QueryValue(target.root, target.path, value.name, value);
    }
    if (status != ERROR_SUCCESS)
        return status;
    return CopyData(value, type, data, dataSize);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) {
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    if (!(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (dataSize && !data)
        return ERROR_INVALID_PARAMETER;
    StoredValue value;
    value.name = NameOf(valueName);
    value.type = type;
    if (type == REG_SZ) {
        // The byte count must be a whole number of characters. Trailing NULs are then stripped, so
        // L"ab\0" with dataSize 3 * sizeof(wchar_t) stores "ab".
        if (dataSize % sizeof(wchar_t))
            return ERROR_INVALID_PARAMETER;
        value.text.resize(dataSize / sizeof(wchar_t));
        if (dataSize)
            std::memcpy(value.text.data(), data, dataSize);
        // The terminator is not part of the text.
        while (!value.text.empty() && value.text.back() == L'\0')
            value.text.pop_back();
    } else if (type == REG_DWORD) {
        // Only REG_SZ and REG_DWORD are accepted. A DWORD must be exactly four bytes.
        if (dataSize != sizeof(DWORD))
            return ERROR_INVALID_PARAMETER;
        std::memcpy(&value.number, data, sizeof(DWORD));
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    if (IsRunKey(target))
        return type == REG_SZ ? autostart::Write(value.name, value.text) : ERROR_INVALID_PARAMETER;
    return SetValue(target.root, target.path, value);
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    // Deleting needs the same right as setting.
    if (!(target.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (IsRunKey(target))
        return autostart::Remove(NameOf(valueName));
    return DeleteValue(target.root, target.path, NameOf(valueName));
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass,
                   LPDWORD classSize, FILETIME* lastWriteTime) {
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    if (!(target.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::wstring> names;
    // The list is built afresh on every call, so an index refers to the sorted list at the time of
    // that call.
    LONG status = ListKeys(target.root, target.path, names);
    if (status == ERROR_FILE_NOT_FOUND && AlwaysExists(target))
        status = ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    // Above the Run key, the next name on the way to it is added when the store lacks it. The list
    // is then re-sorted by folded name, so enumeration reaches the Run key.
    if (target.root == Root::User && autostart::IsAboveRunKey(target.path)) {
        std::wstring next = autostart::NextTowardsRunKey(target.path);
        bool listed = std::any_of(names.begin(), names.end(),
                                  [&](const std::wstring& n) { return Fold(n) == Fold(next); });
        if (!listed) {
            names.push_back(next);
            std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
                return Fold(a) < Fold(b);
            });
        }
    }
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    if (LONG copied = CopyName(names[index], name, nameSize); copied != ERROR_SUCCESS)
        return copied;
    // No class or write time is kept, so they come back empty and zero.
    if (keyClass && classSize && *classSize > 0)
        keyClass[0] = L'\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD dataSize) {
    OpenKey target;
    if (!Resolve(key, target))
        return ERROR_INVALID_HANDLE;
    if (!(target.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    std::vector<StoredValue> values;
    // A missing store entry for a key that always exists counts as an empty list.
    LONG status =
        IsRunKey(target) ? autostart::List(values) : ListValues(target.root, target.path, values);
    if (status == ERROR_FILE_NOT_FOUND && AlwaysExists(target))
        status = ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    if (LONG copied = CopyName(values[index].name, name, nameSize); copied != ERROR_SUCCESS)
        return copied;
    return CopyData(values[index], type, data, dataSize);
}

LONG RegCloseKey(HKEY key) {
    // The roots are not in the table, so closing them always succeeds and removes nothing.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    std::lock_guard lock(keysMutex);
    return openKeys.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::string platform::SettingsStorePath(HKEY root) {
    OpenKey key;
    // An unknown handle gives an empty path. Any known handle gives the store path of its root,
    // whatever its subkey.
    if (!Resolve(root, key))
        return {};
    return StorePath(key.root);
}
