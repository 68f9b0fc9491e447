// Autostart entries as desktop entry files. The file's name comes from the value's name
// (folded, with everything but letters, digits and "-" written as "_" and six hexadecimal
// digits), so it cannot leave the folder, and the "quorvan-run-" prefix keeps other programs'
// entries out of reach. Files are replaced atomically: a crash leaves the old entry or the new.

#include "Autostart.h"

#include "../core/Internal.h"
#include "../shell/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::registry::autostart {
namespace {

// Stored in the folded form, because IsRunKey and IsAboveRunKey compare it against Fold of each
// path name.
const KeyPath& RunKey() {
    static const KeyPath path{L"SOFTWARE", L"MICROSOFT", L"WINDOWS", L"CURRENTVERSION", L"RUN"};
    return path;
}

const std::string kPrefix = "quorvan-run-";
const std::string kSuffix = ".desktop";
// A longer file name is refused by CheckedFile. The prefix and suffix together use 20 of these 255
// characters.
constexpr size_t kMaxFileName = 255;
// ReadEntryFile stops appending once the text reaches this size. The last 4096-byte chunk can take
// it slightly past the limit.
constexpr off_t kMaxFileSize = 64 * 1024;

// Empty when the config home is unknown. Every caller reports that as ERROR_ACCESS_DENIED.
std::string Folder() {
    std::string config = folders::ConfigHome();
    return config.empty() ? std::string() : config + "/autostart";
}

bool HasControlCharacter(const std::wstring& text) {
    // Refuses the C0 controls, DEL and the C1 range 0x80 to 0x9F. Any newline among them could
    // otherwise start a new key or group in the file.
    return std::any_of(text.begin(), text.end(),
                       [](wchar_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); });
}

// The name is folded first, so names that differ only in what Fold ignores share one file. A to Z
// become a to z, digits and '-' stay, and every other character becomes '_' plus six lowercase
// hexadecimal digits. For example, a folded "MY APP" becomes "quorvan-run-my_000020app.desktop".
std::string FileNameFor(const std::wstring& name) {
    std::string file = kPrefix;
    for (wchar_t c : Fold(name)) {
        if (c >= L'A' && c <= L'Z')
            file += static_cast<char>(c - L'A' + 'a');
        else if ((c >= L'0' && c <= L'9') || c == L'-')
            file += static_cast<char>(c);
        else {
            char code[8];
            // The code buffer holds '_', six digits and the terminator. The mask keeps the digit
            // count at six.
            std::snprintf(code, sizeof code, "_%06x", static_cast<unsigned>(c) & 0xFFFFFF);
            file += code;
        }
    }
    return file + kSuffix;
}

// The name a file stands for, in compare form, when it is one of ours.
bool NameOfFile(const std::string& file, std::wstring& folded) {
    // This reverses FileNameFor. A '_' needs six more characters after it, or the else branch
    // rejects the name.
    if (file.size() < kPrefix.size() + kSuffix.size() || file.compare(0, kPrefix.size(), kPrefix) ||
        file.compare(file.size() - kSuffix.size(), kSuffix.size(), kSuffix))
        return false;
    std::string code = file.substr(kPrefix.size(), file.size() - kPrefix.size() - kSuffix.size());
    folded.clear();
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (c >= 'a' && c <= 'z')
            folded += static_cast<wchar_t>(c - 'a' + 'A');
        else if ((c >= '0' && c <= '9') || c == '-')
            folded += static_cast<wchar_t>(c);
        else if (c == '_' && i + 7 <= code.size()) {
            std::string hex = code.substr(i + 1, 6);
            if (hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                return false;
            folded += static_cast<wchar_t>(std::stoul(hex, nullptr, 16));
            i += 6;
        } else
            return false;
    }
    // Re-encoding and comparing accepts only the exact form FileNameFor writes. For example,
    // "quorvan-run-_000041.desktop" decodes to 'A', but 'A' encodes as "a", so that file is not
    // treated as one of ours.
    return FileNameFor(folded) == file;
}

// The general escapes of a desktop entry value.
std::string EscapeValue(const std::wstring& value) {
    // Only backslashes and a leading space are escaped. Control characters never get here, because
    // CheckedFile and CommandToExec refuse them. For example, " a\b" becomes "\sa\\b".
    std::string out;
    std::string utf8 = ToUtf8(value);
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && i == 0)
            out += "\\s"; // a leading space would be taken for layout
        else
            out += c;
    }
    return out;
}

std::wstring UnescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // The backslash doubled by EscapeValue comes back single here. An Exec "\$" written as
        // "\\$" therefore reaches ExecToCommand as "\$".
        char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default: // not a general escape: left for the Exec quoting rules
            out += '\\';
            out += next;
            break;
        }
    }
    return FromUtf8(out);
}

bool IsReserved(wchar_t c) {
    // These characters are refused anywhere in a bare argument. They include both quote marks, so
    // a quote can only open a quoted argument.
    return std::wstring_view(L" \t\n\"'\\><~|&;$*?#()`").find(c) != std::wstring_view::npos;
}

// found is set only when an Exec key is read. A file without one counts as no entry.
struct Entry {
    bool found = false;
    bool hidden = false;
    std::wstring name;
    std::wstring exec;
};

// Only keys inside the [Desktop Entry] group count. Blank lines, '#' comments and lines without
// '=' are skipped, and spaces around '=' are trimmed. A repeated key keeps its last value. Hidden
// counts only when its value is exactly "true".
LONG ReadEntryFile(const std::string& path, Entry& entry) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 &&
           text.size() < static_cast<size_t>(kMaxFileSize))
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    // Only a read error fails. Reaching end of file and stopping at the size limit both lead on to
    // parsing.
    if (got < 0)
        return ERROR_ACCESS_DENIED;

    bool inEntryGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        size_t equals = line.find('=');
        if (!inEntryGroup || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        std::string value = line.substr(equals + 1);
        value.erase(0, value.find_first_not_of(' ') == std::string::npos
                           ? value.size()
                           : value.find_first_not_of(' '));
        if (key == "Exec") {
            entry.exec = UnescapeValue(value);
            entry.found = true;
        } else if (key == "Name")
            entry.name = UnescapeValue(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    return ERROR_SUCCESS;
}

// Syncing the folder makes the rename or unlink itself durable. Callers ignore the result, because
// the file operation has already happened.
bool SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

LONG WriteFileAtomically(const std::string& folder, const std::string& file,
                         const std::string& content) {
    if (!folders::MakeFolders(folder, 0700))
        return ERROR_ACCESS_DENIED;
    std::string target = folder + "/" + file;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + file + "." + std::to_string(getpid()) + "-" +
                    std::to_string(attempt) + ".tmp";
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno != EEXIST)
            return errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED;
    }
    if (fd < 0)
        return ERROR_ACCESS_DENIED;
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so the target is never replaced with content that is
    // not on disk.
    bool ok = written == content.size() && fsync(fd) == 0;
    // close is always called. Its result counts as well, because write errors can show up there.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        // errno is saved before unlink, which could overwrite it.
        int error = errno;
        unlink(temporary.c_str());
        return error == ENOSPC ? ERROR_DISK_FULL : ERROR_REGISTRY_IO_FAILED;
    }
    SyncFolder(folder);
    return ERROR_SUCCESS;
}

// The folder is checked first, so a missing config home reports access denied even for a bad name.
// The length limit bites early on names that need escaping, since each such character costs seven.
// For example, 34 spaces give 20 + 238 = 258 characters, which is refused.
LONG CheckedFile(const std::wstring& name, std::string& folder, std::string& file) {
    folder = Folder();
    if (folder.empty())
        return ERROR_ACCESS_DENIED;
    if (name.empty() || HasControlCharacter(name))
        return ERROR_INVALID_PARAMETER;
    file = FileNameFor(name);
    return file.size() > kMaxFileName ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

} // namespace

bool IsRunKey(const KeyPath& path) {
    // Name by name, the folded path must equal the folded Run key, so any capitalisation matches.
    if (path.size() != RunKey().size())
        return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (Fold(path[i]) != RunKey()[i])
            return false;
    return true;
}

bool IsAboveRunKey(const KeyPath& path) {
    // A proper prefix of the Run key, including the empty path.
    if (path.size() >= RunKey().size())
        return false;
    for (size_t i = 0; i < path.size(); ++i)
        if (Fold(path[i]) != RunKey()[i])
            return false;
    return true;
}

std::wstring NextTowardsRunKey(const KeyPath& path) {
    static const KeyPath spelling{L"Software", L"Microsoft", L"Windows", L"CurrentVersion", L"Run"};
    // Returns the mixed-case spelling for listing. For example, {"software"} gives "Microsoft",
    // and a path not above the Run key gives an empty string.
    return IsAboveRunKey(path) ? spelling[path.size()] : std::wstring();
}

bool CommandToExec(const std::wstring& command, std::wstring& exec) {
    exec.clear();
    if (command.empty() || HasControlCharacter(command))
        return false;
    size_t i = 0;
    while (i < command.size()) {
        std::wstring argument;
        if (command[i] == L'"') {
            size_t close = command.find(L'"', i + 1);
            if (close == std::wstring::npos)
                return false;
            argument += L'"';
            for (size_t k = i + 1; k < close; ++k) {
                wchar_t c = command[k];
                if (c == L'`' || c == L'$' || c == L'\\')
                    argument += L'\\';
                argument += c;
            }
            argument += L'"';
            i = close + 1;
        } else {
            size_t end = command.find(L' ', i);
            if (end == std::wstring::npos)
                end = command.size();
            if (end == i)
                return false;
            for (size_t k = i; k < end; ++k) {
                if (IsReserved(command[k]))
                    return false;
                argument += command[k];
            }
            i = end;
        }
        // Field codes are the launcher's: a percent sign of the command is a literal one.
        for (wchar_t c : argument) {
            exec += c;
            if (c == L'%')
                exec += L'%';
        }
        if (i == command.size())
            break;
        // Arguments must be separated by exactly one space. A trailing space, a doubled space, or
        // text right after a closing quote is refused. For example, "C:\Tools\run" --level 50%
        // becomes "C:\\Tools\\run" --level 50%%.
        if (command[i] != L' ' || i + 1 == command.size() || command[i + 1] == L' ')
            return false;
        exec += L' ';
        ++i;
    }
    return true;
}

std::wstring ExecToCommand(const std::wstring& exec) {
    std::wstring command;
    size_t i = 0;
    while (i < exec.size()) {
        if (exec[i] == L' ') {
            ++i;
            continue;
        }
        std::wstring argument;
        bool quoted = exec[i] == L'"';
        if (quoted) {
            size_t k = i + 1;
            for (; k < exec.size() && exec[k] != L'"'; ++k) {
                if (exec[k] == L'\\' && k + 1 < exec.size() &&
                    std::wstring_view(L"\"`$\\").find(exec[k + 1]) != std::wstring_view::npos)
                    ++k;
                argument += exec[k];
            }
            if (k == exec.size() || (k + 1 < exec.size() && exec[k + 1] != L' '))
                return exec; // not an Exec line we can read: shown as it stands
            i = k + 1;
        } else {
            size_t end = exec.find(L' ', i);
            if (end == std::wstring::npos)
                end = exec.size();
            argument = exec.substr(i, end - i);
            i = end;
        }
        std::wstring literal;
        for (size_t k = 0; k < argument.size(); ++k) {
            literal += argument[k];
            if (argument[k] == L'%' && k + 1 < argument.size() && argument[k + 1] == L'%')
                ++k;
        }
        if (!command.empty())
            command += L' ';
        command += quoted ? L'"' + literal + L'"' : literal;
    }
    return command;
}

// Name keeps the caller's spelling, not the folded one. The whole file is replaced, so writing
// over a hidden entry makes it active again.
LONG Write(const std::wstring& name, const std::wstring& command) {
    std::string folder;
    std::string file;
    if (LONG status = CheckedFile(name, folder, file); status != ERROR_SUCCESS)
        return status;
    std::wstring exec;
    if (!CommandToExec(command, exec))
        return ERROR_INVALID_PARAMETER;
    std::string content = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=" +
                          EscapeValue(name) +
                          "\n"
                          "Exec=" +
                          EscapeValue(exec) +
                          "\n"
                          "X-GNOME-Autostart-enabled=true\n";
    return WriteFileAtomically(folder, file, content);
}

LONG Read(const std::wstring& name, std::wstring& command) {
    std::string folder;
    std::string file;
    if (LONG status = CheckedFile(name, folder, file); status != ERROR_SUCCESS)
        return status == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : status;
    Entry entry;
    if (LONG status = ReadEntryFile(folder + "/" + file, entry); status != ERROR_SUCCESS)
        return status;
    // A hidden entry is one the user switched off: as if it were not there.
    if (!entry.found || entry.hidden)
        return ERROR_FILE_NOT_FOUND;
    command = ExecToCommand(entry.exec);
    return ERROR_SUCCESS;
}

LONG Remove(const std::wstring& name) {
    std::string folder;
    std::string file;
    if (LONG status = CheckedFile(name, folder, file); status != ERROR_SUCCESS)
        return status == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : status;
    // An already missing file reports ERROR_FILE_NOT_FOUND, as a missing value does.
    if (unlink((folder + "/" + file).c_str()) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    SyncFolder(folder);
    return ERROR_SUCCESS;
}

LONG List(std::vector<StoredValue>& values) {
    values.clear();
    std::string folder = Folder();
    if (folder.empty())
        return ERROR_ACCESS_DENIED;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    std::vector<std::string> files;
    while (dirent* item = readdir(dir))
        files.emplace_back(item->d_name);
    closedir(dir);
    // Sorting by file name keeps the order the same between calls, so the indexes in RegEnumValueW
    // stay stable. Files that are not ours, unreadable, hidden or without Exec are skipped.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::wstring folded;
        if (!NameOfFile(file, folded))
            continue;
        Entry entry;
        if (ReadEntryFile(folder + "/" + file, entry) != ERROR_SUCCESS || !entry.found ||
            entry.hidden)
            continue;
        StoredValue value;
        // The spelling the value was given, unless the file was edited to another name.
        value.name = Fold(entry.name) == folded ? entry.name : folded;
        value.type = REG_SZ;
        value.text = ExecToCommand(entry.exec);
        values.push_back(std::move(value));
    }
    return ERROR_SUCCESS;
}

} // namespace platform::registry::autostart
