// quorvan-install: installs the browser for the current user.

#include "Options.h"
#include "Setup.h"

#include <iostream>

namespace {

void Usage() {
    std::cout << "Usage: quorvan-install [--prefix DIR] [--package-name NAME] [--payload FILE]\n"
                 "                       [--report-timeout SECONDS]\n"
                 "Installs the browser into DIR/lib/quorvan (DIR defaults to ~/.local), adds it\n"
                 "to the menu, writes its settings and reports the installation.\n";
}

} // namespace

int main(int argc, char** argv) {
    InstallOptions options;
    // Defaults are set before the loop so that any flag overrides them; when a flag is repeated,
    // the last one wins.
    options.prefix = DefaultPrefix();
    options.manifest = QUORVAN_PAYLOAD_MANIFEST;
    // The package name defaults to the installer's own file name, and is empty if /proc/self/exe
    // cannot be read.
    options.packageName = OwnPath().filename().string();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Arguments are handled in order, so an unknown argument placed before --help ends the run
        // with 2 before help is seen.
        if (argument == "--help" || argument == "-h") {
            Usage();
            return 0;
        }
        // On the two-word form OptionValue advances i past the value; a flag given last with no
        // value falls through to the unknown-argument branch.
        if (auto value = OptionValue(argc, argv, i, "--prefix")) {
            options.prefix = *value;
        } else if (auto name = OptionValue(argc, argv, i, "--package-name")) {
            options.packageName = *name;
        } else if (auto payload = OptionValue(argc, argv, i, "--payload")) {
            options.manifest = *payload;
        } else if (auto timeout = OptionValue(argc, argv, i, "--report-timeout")) {
            const auto seconds = ParseSeconds(*timeout);
            if (!seconds) {
                std::cerr << "--report-timeout takes 1 to 3600 seconds\n";
                // Command-line errors exit with 2, apart from RunInstall's failure status of 1.
                return 2;
            }
            options.reportTimeout = *seconds;
        } else {
            std::cerr << "Unknown argument: " << argument << "\n";
            Usage();
            return 2;
        }
    }
    // RunInstall's result becomes the exit status.
    return RunInstall(options);
}
