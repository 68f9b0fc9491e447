// The program's path, the per-user special folders and folder creation.

#include "../core/Internal.h"
#include "UserFolders.h"
#include "platform/shell.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace platform;

// Only the main program's module is known, and any other handle fails. On success the path is
// converted from UTF-8 and the return value is its length without the terminator.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module && module != GetModuleHandleW(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    std::string program = folders::ProgramPath();
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wstring path = FromUtf8(program);
    // A path that does not fit is cut to size - 1 characters, terminated, and size is returned.
    // Example: a 10-character path with size 8 gives 7 characters and a NUL, and the call returns
    // 8.
    if (path.size() >= size) {
        path.copy(buffer, size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL create) {
    // CSIDL_LOCAL_APPDATA is the only folder answered; it maps to the XDG data folder.
    if (!path || csidl != CSIDL_LOCAL_APPDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string folder = folders::DataHome();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The caller's buffer holds MAX_PATH characters and nothing says otherwise.
    if (folder.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // The folder is created only when asked, with the same 0700 mode a user store's folder gets.
    if (create && !folders::MakeFolders(folder, 0700)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The terminator is copied too; the length check above keeps size + 1 within MAX_PATH.
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, SECURITY_ATTRIBUTES*) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Created with mode 0700. An existing folder fails with ERROR_ALREADY_EXISTS, so callers can
    // tell that case from real failures.
    if (mkdir(path, 0700) == 0) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    switch (errno) {
    case EEXIST:
        SetLastError(ERROR_ALREADY_EXISTS);
        break;
    case ENOENT:
    case ENOTDIR:
        SetLastError(ERROR_PATH_NOT_FOUND);
        break;
    case ENAMETOOLONG:
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        break;
    case ENOSPC:
        SetLastError(ERROR_DISK_FULL);
        break;
    // Every other errno, such as EACCES or EROFS, is reported as access denied.
    default:
        SetLastError(ERROR_ACCESS_DENIED);
        break;
    }
    return FALSE;
}
