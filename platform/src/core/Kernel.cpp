// Kernel objects: the named mutex that tells a second instance of the program from the first.
// A named mutex is an exclusive lock on a file in the user's runtime folder; the kernel drops
// the lock when its holder ends, however it ends.

#include "Internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

std::mutex handleMutex;
std::unordered_map<ULONG_PTR, int> mutexFiles; // handle to the locked file
ULONG_PTR nextKernelHandle = 0x100;

// The folder is private to the user, so that no one else can hold or fake our lock.
std::string LockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st {};
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            return runtime;
    }
    std::string folder = "/tmp/quorvan-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077))
        return {};
    return folder;
}

// Every character that is not a plain letter or digit is written as %XXXX, so no name can
// reach outside the folder or collide with another.
std::string FileNameFor(const std::wstring& name) {
    std::string out = "mutex-";
    for (wchar_t c : name) {
        if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
            c == L'_' || c == L'-') {
            out += static_cast<char>(c);
        } else {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%%%04X", static_cast<unsigned>(c) & 0x1FFFFF);
            out += buffer;
        }
    }
    return out + ".lock";
}

} // namespace
} // namespace platform

using namespace platform;

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL, LPCWSTR name) {
    // An unnamed mutex only serves this process; the program uses named ones across processes.
    int fd = -1;
    bool exists = false;
    if (name && *name) {
        std::string folder = LockFolder();
        if (folder.empty()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        std::string path = folder + "/" + FileNameFor(name);
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                close(fd);
                SetLastError(ERROR_ACCESS_DENIED);
                return nullptr;
            }
            exists = true; // another holder has it; this handle only refers to it
        }
    }
    std::lock_guard lock(handleMutex);
    ULONG_PTR handle = nextKernelHandle;
    nextKernelHandle += 4;
    mutexFiles[handle] = fd;
    SetLastError(exists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

BOOL CloseHandle(HANDLE handle) {
    std::lock_guard lock(handleMutex);
    auto it = mutexFiles.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == mutexFiles.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (it->second >= 0)
        close(it->second); // closing releases the lock
    mutexFiles.erase(it);
    return TRUE;
}
