#pragma once
// Installs the browser's files for the current user, writes the settings the browser's install
// check needs, and reports the installation; or removes all of it again.

#include <chrono>
#include <filesystem>
#include <string>

struct InstallOptions {
    std::filesystem::path prefix;   // programs go to <prefix>/lib/quorvan
    std::filesystem::path manifest; // the payload list written by the build
    std::string packageName;        // stored as "packageName" and reported
    std::chrono::seconds reportTimeout{60};
};

struct UninstallOptions {
    std::filesystem::path prefix;
    bool purge = false; // also the user's data folder and choices
    std::chrono::seconds reportTimeout{60};
};

// Both return the process exit status and explain on standard output / error.
int RunInstall(const InstallOptions& options);
int RunUninstall(const UninstallOptions& options);

// <prefix>/lib/quorvan, the program folder.
std::filesystem::path ProgramFolder(const std::filesystem::path& prefix);
