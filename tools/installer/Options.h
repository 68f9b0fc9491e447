#pragma once
// Command-line reading shared by the installer and the uninstaller.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

// The running program's own path.
std::filesystem::path OwnPath();

// ~/.local, the usual prefix of a user's own programs.
std::filesystem::path DefaultPrefix();

// "--name value" or "--name=value" at argv[index]; advances index past what it used.
std::optional<std::string> OptionValue(int argc, char** argv, int& index, const std::string& name);

std::optional<std::chrono::seconds> ParseSeconds(const std::string& text);
