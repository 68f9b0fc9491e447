#pragma once
// The settings store: keys holding typed values, under two roots, with the calls and status
// codes of the registry API. Key and value names compare without regard to case.
//
// Where the values live:
//  - HKEY_CURRENT_USER: an SQLite file, $XDG_CONFIG_HOME/quorvan/registry.db
//    (XDG_CONFIG_HOME defaults to ~/.config). The values of the key
//    "Software\Microsoft\Windows\CurrentVersion\Run" are not kept there: each is an XDG
//    autostart entry, $XDG_CONFIG_HOME/autostart/quorvan-run-<name>.desktop, whose Exec line
//    is the stored command. That key (and the keys above it) always exist.
//  - HKEY_LOCAL_MACHINE: an SQLite file, <program folder>/../etc/quorvan/registry.db, where the
//    program folder is the folder of the running executable. It can be changed only by whoever
//    may write that file (the installer); everyone else reads it. The environment variable
//    QUORVAN_MACHINE_STORE_DIR, when set, names the folder of the machine store instead.
//
// Every write is one transaction that has reached the disk when the call returns; several
// processes may read and write at once. A store that cannot be read or is damaged answers
// ERROR_ACCESS_DENIED or ERROR_BADDB and is never rewritten, replaced or truncated.

#include "platform/types.h"

#include <string>

DECLARE_HANDLE(HKEY);
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

struct SECURITY_ATTRIBUTES;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The two roots are fixed handle values that are always open.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))

// Value types the store holds: text and 32-bit numbers.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_DWORD = 4;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Options and dispositions of RegCreateKeyExW.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Every call returns ERROR_SUCCESS or the reason it failed: ERROR_FILE_NOT_FOUND (no such key
// or value), ERROR_MORE_DATA (the buffer is too small; the size needed is stored),
// ERROR_ACCESS_DENIED (the handle lacks the right, or the store cannot be opened or written),
// ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER, ERROR_BADKEY (a malformed key path),
// ERROR_BADDB (the store is damaged), ERROR_BUSY (other processes held the store too long),
// ERROR_NO_MORE_ITEMS (enumeration past the end).
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                     LPDWORD disposition);
// Sizes are in bytes. Text is wchar_t units; a stored text is returned with its terminator.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Enumeration by index, from 0 until ERROR_NO_MORE_ITEMS. Name sizes are in characters: on
// input the buffer's capacity including the terminator, on output the name's length without it.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPWSTR keyClass, LPDWORD classSize, FILETIME* lastWriteTime);
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD dataSize);
LONG RegCloseKey(HKEY key);

namespace platform {

// The layer's own: the file that holds a root's values (for messages and tools).
std::string SettingsStorePath(HKEY root);

} // namespace platform
