/*
 * Finds the user's home, config and data folders and the running program's path, and creates
 * chains of folders. BaseFolder applies the XDG rule to one environment variable and otherwise
 * falls back to a folder under Home(), which prefers $HOME over the password database. Every
 * lookup returns an empty string when it has no answer, and callers treat empty as failure.
 */
#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::folders {
namespace {

// The XDG conventions ignore a base folder that is not an absolute path.
std::string BaseFolder(const char* variable, const char* underHome) {
    // Example: XDG_CONFIG_HOME=relative/dir is ignored, so ConfigHome() gives Home() + "/.config".
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    std::string home = Home();
    return home.empty() ? std::string() : home + underHome;
}

} // namespace

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // sysconf can return -1 when there is no fixed limit, so 16384 bytes are used instead.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A home entry that is not absolute is treated like a missing one.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

std::string ConfigHome() {
    return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string DataHome() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink writes no terminator and cuts a long result short without saying so. A result
        // that fills the whole buffer may be cut off, so the buffer is doubled and the read is
        // tried again.
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty())
        return false;
    // The search starts at index 1 so that the leading '/' of an absolute path does not yield an
    // empty first part. Example: "/a/b" makes "/a" and then "/a/b".
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // EEXIST is accepted at every level, even where the existing entry is a file, which is why
        // the final stat checks that the result is a folder.
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform::folders
