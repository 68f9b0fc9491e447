#pragma once

#include "PortalServer.h"

#include <string>
#include <vector>

namespace Portal {

struct CommandLine {
    PortalOptions options;
    bool inspect = false;
    bool help = false;
};

// Reads the command line; the manifest file (when given) is read first and the single
// update options override it, whatever their order.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& result,
                      std::string& error);

std::string UsageText();

// Defaults that depend on the machine: the data folder under the user's data home, the
// content folder beside the program (or in the installed share folder).
std::filesystem::path DefaultDataDirectory();
std::filesystem::path DefaultContentDirectory();

} // namespace Portal
