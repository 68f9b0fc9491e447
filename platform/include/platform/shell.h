#pragma once
// The shell and kernel calls of the program's own files and folders: the program's path, the
// per-user special folders and folder creation. Paths use "/" and narrow text is UTF-8.

#include "platform/types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD MAX_PATH = 260;

// Special folders. The per-user data folder is $XDG_DATA_HOME (default ~/.local/share).
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;

// The path of a module; null (or the program's own instance) names the running program,
// whose path is that of /proc/self/exe. A path that does not fit is cut to size - 1
// characters, the result is size, and the last error ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);

// Writes the folder's path into `path`, which holds MAX_PATH characters; a longer path fails.
// With `create`, a missing folder is made.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);

// Makes one folder, private to the user. The last error tells why it failed:
// ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED...
BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES* security);
