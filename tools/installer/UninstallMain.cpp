// quorvan-uninstall: removes the browser installed by quorvan-install.

#include "Options.h"
#include "Setup.h"

#include <iostream>

namespace fs = std::filesystem;

namespace {

void Usage() {
    std::cout << "Usage: quorvan-uninstall [--prefix DIR] [--purge] [--report-timeout SECONDS]\n"
                 "Reports the removal, then removes what quorvan-install put into DIR (by\n"
                 "default the installation this program belongs to, else ~/.local). The user's\n"
                 "data folder and choices are kept unless --purge is given.\n";
}

// An installed uninstaller sits in <prefix>/lib/quorvan and removes that installation.
fs::path OwnPrefix() {
    // The folder this program is running from; for an installed copy that is the program folder
    // inside its prefix.
    const fs::path folder = OwnPath().parent_path();
    // Takes the prefix from the program's own location only when that folder is exactly
    // ProgramFolder of its grandparent and holds an install record. For example,
    // /home/u/.local/lib/quorvan/quorvan-uninstall gives /home/u/.local.
    if (!folder.empty() && ProgramFolder(folder.parent_path().parent_path()) == folder &&
        fs::exists(folder / "install-record"))
        return folder.parent_path().parent_path();
    // A copy run from any other place removes the installation under the default prefix.
    return DefaultPrefix();
}

} // namespace

int main(int argc, char** argv) {
    UninstallOptions options;
    // This is set before the arguments are read, so a later --prefix replaces it.
    options.prefix = OwnPrefix();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Help returns at once, so arguments after it are never checked and nothing is reported or
        // removed.
        if (argument == "--help" || argument == "-h") {
            Usage();
            return 0;
        }
        if (argument == "--purge") {
            options.purge = true;
        } else if (auto value = OptionValue(argc, argv, i, "--prefix")) {
            options.prefix = *value;
        } else if (auto timeout = OptionValue(argc, argv, i, "--report-timeout")) {
            const auto seconds = ParseSeconds(*timeout);
            // A bad timeout ends with status 2 before anything is reported or removed.
            if (!seconds) {
                std::cerr << "--report-timeout takes 1 to 3600 seconds\n";
                return 2;
            }
            options.reportTimeout = *seconds;
        } else {
            std::cerr << "Unknown argument: " << argument << "\n";
            Usage();
            return 2;
        }
    }
    // The report, the removal and the exit status all come from RunUninstall.
    return RunUninstall(options);
}
