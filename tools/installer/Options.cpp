/*
 * Provides the command-line helpers: the running program's own path, the default prefix under the
 * user's home, a flag's value in either the "--name value" or the "--name=value" form, and a count
 * of seconds limited to 1 to 3600.
 */
#include "Options.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path OwnPath() {
    std::error_code error;
    // The error_code overload makes a failure return an empty path instead of throwing.
    return fs::read_symlink("/proc/self/exe", error);
}

fs::path DefaultPrefix() {
    const char* home = std::getenv("HOME");
    // A HOME that is unset or relative is replaced by the password database entry; with no entry
    // either, the prefix becomes "/.local".
    if (home == nullptr || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : "/";
    }
    return fs::path(home) / ".local";
}

std::optional<std::string> OptionValue(int argc, char** argv, int& index, const std::string& name) {
    const std::string argument = argv[index];
    if (argument == name) {
        // A flag given as the last argument has no value: nullopt is returned and index stays
        // where it was.
        if (index + 1 >= argc)
            return std::nullopt;
        index += 1;
        return std::string(argv[index]);
    }
    // rfind at position 0 is a starts-with test, so "--prefix=/opt" gives "/opt", and "--prefix="
    // gives an empty string rather than nullopt.
    if (argument.rfind(name + "=", 0) == 0)
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

std::optional<std::chrono::seconds> ParseSeconds(const std::string& text) {
    char* end = nullptr;
    const long seconds = std::strtol(text.c_str(), &end, 10);
    // end must reach the terminator, so "12s" is rejected; "0" and "3601" fall outside the range.
    if (text.empty() || *end != '\0' || seconds <= 0 || seconds > 3600)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}
