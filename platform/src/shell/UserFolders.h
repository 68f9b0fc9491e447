#pragma once
// The per-user base folders of the XDG conventions and the program's own path, shared by the
// special folders and the settings store.

#include <string>
#include <sys/types.h>

namespace platform::folders {

// The user's home folder: $HOME, else the password database; empty when neither knows.
std::string Home();
// $XDG_CONFIG_HOME, else ~/.config; empty without a home folder.
std::string ConfigHome();
// $XDG_DATA_HOME, else ~/.local/share; empty without a home folder.
std::string DataHome();
// The running program's path (/proc/self/exe); empty when it cannot be read.
std::string ProgramPath();
// Makes the folder and any missing folders above it. True when it exists afterwards.
bool MakeFolders(const std::string& path, mode_t mode);

} // namespace platform::folders
