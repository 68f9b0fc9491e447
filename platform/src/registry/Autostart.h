#pragma once
// The values of the current user's "Run" key are XDG autostart entries: one desktop entry
// file per value, whose Exec line starts the stored command. The command is a program and its
// arguments separated by single spaces, each argument either quoted ("...", no quote inside)
// or bare (no quote, no space and none of the characters a shell would act on). Anything else,
// and any control character in a name or a command, is refused: no value can add a key, a line
// or a second command to the file.

#include "Store.h"

#include <string>
#include <vector>

namespace platform::registry::autostart {

bool IsRunKey(const KeyPath& path);
// A key above the Run key; those exist whatever the store holds.
bool IsAboveRunKey(const KeyPath& path);
// The name of the key below `path` on the way to the Run key.
std::wstring NextTowardsRunKey(const KeyPath& path);

LONG Write(const std::wstring& name, const std::wstring& command);
LONG Read(const std::wstring& name, std::wstring& command);
LONG Remove(const std::wstring& name);
// Ordered by file name.
LONG List(std::vector<StoredValue>& values);

// The Exec value for a command (before the file's own escaping); false when the command
// cannot be written safely. And back: the command an Exec value starts.
bool CommandToExec(const std::wstring& command, std::wstring& exec);
std::wstring ExecToCommand(const std::wstring& exec);

} // namespace platform::registry::autostart
