/*
 * Installs and removes the browser for one user. RunInstall reads a tab-separated payload list,
 * checks the built sources and obtains a client identifier before writing anything. It then copies
 * programs, files, links and icons under the prefix and the user's data folder, writes a desktop
 * entry and an install record of every file and created folder, and stores the version, client id
 * and package name through the registry-style settings calls. Last, it reports the installation
 * from a child process. RunUninstall works from that record: it reports the removal while the
 * statistics library is still present, removes the recorded files and then the emptied folders,
 * and deletes the settings the installer wrote.
 */
#include "Setup.h"

#include "ostrel/Ostrel.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Passed to Ostrel as the product argument in every report.
constexpr char kProductId[] = "1";
constexpr char kVersion[] = QUORVAN_VERSION;
constexpr wchar_t kSettingsKey[] = L"Software\\TarselTech\\QuorvanBrowser";
// Read only by the uninstaller, to delete an autostart value that points into this installation.
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kAutostartName[] = L"QuorvanBrowser";

// Kept inside the program folder; RunUninstall treats its presence as the mark of an installation
// at that prefix.
constexpr char kRecordName[] = "install-record";
// Matched by file name among the payload sources to find the build's copy for the identifier;
// reports use the copy installed in the program folder.
constexpr char kStatisticsLibrary[] = "libOstrel.so";
constexpr char kBrowserProgram[] = "QuorvanBrowser";
constexpr char kDesktopFileName[] = "quorvan-browser.desktop";
constexpr char kIconName[] = "quorvan-browser";
constexpr char kDataFolderName[] = "QuorvanBrowser";

// ---- text ----

std::wstring Widen(const std::string& text) {
    std::wstring wide;
    // Decodes UTF-8 from the lead byte's continuation count. For "é" (C3 A9): C3 gives extra 1,
    // code = C3 & (0x3F >> 1) = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80    ? 0
                          : lead >= 0xF0 ? 3
                          : lead >= 0xE0 ? 2
                          : lead >= 0xC0 ? 1
                                         : -1;
        // A stray continuation byte (80 to BF), or a sequence cut off by the end of the text,
        // becomes U+FFFD and consumes one byte.
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
            wide += L'\uFFFD';
            ++i;
            continue;
        }
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = valid && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        wide += valid ? static_cast<wchar_t>(code) : L'\uFFFD';
        // After a bad continuation byte only the lead byte is skipped, so the bytes that follow
        // are decoded again from scratch.
        i += valid ? extra + 1 : 1;
    }
    return wide;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) {
        // Encodes by code point range, the inverse of Widen: 0xE9 falls below 0x800 and becomes C3
        // A9.
        const auto code = static_cast<char32_t>(c);
        if (code < 0x80) {
            narrow += static_cast<char>(code);
        } else if (code < 0x800) {
            narrow += static_cast<char>(0xC0 | (code >> 6));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            narrow += static_cast<char>(0xE0 | (code >> 12));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | (code >> 18));
            narrow += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return narrow;
}

std::string Trim(const std::string& text) {
    static constexpr char kBlanks[] = " \r\n\t";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    // "  abc\n" becomes "abc"; text made only of blanks becomes empty.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// An unreadable file yields an empty string, which ObtainClientId treats as no machine id.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// ---- settings store ----

bool WriteSetting(const wchar_t* name, const std::string& value) {
    HKEY key = nullptr;
    // The key is created when absent, and opened for writing only.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring wide = Widen(value);
    const LONG status =
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                       static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::string ReadSetting(const wchar_t* subKey, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    std::wstring value;
    // The first query asks only for the type and size; values that are not strings, or are empty,
    // read as empty.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size >= sizeof(wchar_t)) {
        // The extra element leaves a terminator even when the stored data lacks one.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) == ERROR_SUCCESS)
            value = buffer.data();
    }
    RegCloseKey(key);
    // A missing key or value gives an empty string, which RunUninstall passes on to Report
    // unchanged.
    return Narrow(value);
}

void DeleteSettings(const wchar_t* subKey, std::initializer_list<const wchar_t*> names) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    // Failures are ignored, so names that were never written cause no error.
    for (const wchar_t* name : names)
        RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// ---- folders ----

fs::path UserDataHome() {
    // An empty path on failure is fatal to RunInstall and makes the uninstaller's purge skip the
    // data folder.
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_LOCAL_APPDATA, TRUE))
        return {};
    return path;
}

fs::path DesktopEntryPath(const fs::path& dataHome) {
    return dataHome / "applications" / kDesktopFileName;
}

// ---- payload and install record ----

enum class EntryKind { Program, File, Link, Icon };

// required decides whether a missing source stops the installation or is skipped with a note.
struct PayloadEntry {
    EntryKind kind;
    bool required;
    fs::path source;      // for a link: the target, relative to the link's folder
    fs::path destination; // relative to the prefix; for an icon: the icon theme size folder
};

// One entry a line: kind, "required" or "optional", source, destination, separated by tabs.
std::optional<std::vector<PayloadEntry>> ReadManifest(const fs::path& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    static const std::map<std::string, EntryKind> kinds = {{"program", EntryKind::Program},
                                                           {"file", EntryKind::File},
                                                           {"link", EntryKind::Link},
                                                           {"icon", EntryKind::Icon}};
    std::vector<PayloadEntry> entries;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with "#" are comments.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // Any line that lacks exactly four fields or names an unknown kind fails the whole list.
        // Any value other than "required" in the second field counts as optional.
        const auto kind = fields.size() == 4 ? kinds.find(fields[0]) : kinds.end();
        if (kind == kinds.end()) {
            std::cerr << "Unreadable payload line: " << line << "\n";
            return std::nullopt;
        }
        // Sources are kept as written, so relative ones resolve against the working directory.
        entries.push_back({kind->second, fields[1] == "required", fields[2], fields[3]});
    }
    return entries;
}

// What an installation put on disk: files and links, and the folders it had to create.
struct InstallRecord {
    // Sets keep each path once, so a reinstall over an earlier record adds no duplicates.
    std::set<fs::path> files;
    std::set<fs::path> folders;
};

InstallRecord ReadRecord(const fs::path& path) {
    InstallRecord record;
    std::ifstream in(path);
    // Unknown lines are ignored, and a missing record file gives an empty record.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("file\t", 0) == 0)
            record.files.insert(line.substr(5));
        else if (line.rfind("folder\t", 0) == 0)
            record.folders.insert(line.substr(7));
    }
    return record;
}

bool WriteRecord(const fs::path& path, const InstallRecord& record) {
    // The record is rewritten whole each time; success is judged when the stream is flushed.
    std::ofstream out(path, std::ios::trunc);
    for (const fs::path& file : record.files)
        out << "file\t" << file.string() << "\n";
    for (const fs::path& folder : record.folders)
        out << "folder\t" << folder.string() << "\n";
    return static_cast<bool>(out.flush());
}

// Creates the folder and the missing ones above it, noting each one made.
bool MakeFolders(const fs::path& folder, InstallRecord& record) {
    std::vector<fs::path> missing;
    // The ancestors that do not exist yet are collected before anything is created, so the record
    // learns which folders this run made. With only /home/u present, /home/u/.local/lib/quorvan
    // collects quorvan, lib and .local. The loop stops at the root, whose parent is itself.
    for (fs::path at = folder; !at.empty() && !fs::exists(at); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::cerr << "Cannot create " << folder << ": " << error.message() << "\n";
        return false;
    }
    // Folders are recorded only after creation succeeds.
    record.folders.insert(missing.begin(), missing.end());
    return true;
}

// Copies through a temporary file and a rename, so that a running copy of the old file keeps
// working and a failed copy leaves no half-written file under the real name.
bool CopyInto(const fs::path& source, const fs::path& destination, fs::perms mode) {
    // The temporary sits beside the destination, so the rename stays within one file system.
    const fs::path temporary = destination.string() + ".part";
    std::error_code error;
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::permissions(temporary, mode, error);
    if (!error)
        fs::rename(temporary, destination, error);
    if (error) {
        // Only the temporary is removed; an existing file at the destination is left as it was.
        fs::remove(temporary);
        std::cerr << "Cannot install " << destination << ": " << error.message() << "\n";
        return false;
    }
    return true;
}

// Desktop entry values are strings in which "\" is escaped; Exec arguments are quoted when
// they hold blanks or the characters a shell would read, with ", `, $ and \ escaped inside, and
// a literal "%" is doubled.
std::string DesktopExecArgument(const std::string& argument) {
    // Any of these characters makes the argument quoted.
    static constexpr char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (argument.find_first_of(kReserved) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        quoted += "\"";
    }
    // Desktop-string escaping is applied on top of the shell quoting. For a\b c: quoting gives
    // "a\\b c" with one added backslash, then each backslash is doubled again, leaving four.
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '%')
            escaped += "%%";
        else
            escaped += c;
    }
    return escaped;
}

// TryExec holds a plain string, in which only the backslash is escaped.
std::string DesktopString(const std::string& value) {
    std::string escaped;
    for (const char c : value)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}

// program is the absolute path of the browser inside the program folder.
std::string DesktopEntry(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvan Browser\n"
           "GenericName=Web Browser\n"
           "Comment=Browse the Quorvan video portal\n"
           // Menus hide the entry while the program itself is not installed.
           "TryExec=" +
           DesktopString(program.string()) +
           "\n"
           "Exec=" +
           DesktopExecArgument(program.string()) +
           "\n"
           "Icon=" +
           kIconName +
           "\n"
           "Terminal=false\n"
           "Categories=Network;WebBrowser;\n"
           "StartupNotify=true\n";
}

// ---- client identifier and reports ----

std::string Md5Hex(const std::string& text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Empty on failure or on any digest length other than 16; the 16 bytes become 32 lowercase hex
    // characters.
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1 ||
        length != 16)
        return {};
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0f];
    }
    return hex;
}

// The statistics library's identifier of this machine; when it cannot read the system disk
// (a user without rights to the raw device, a container without one), the MD5 of the machine
// id's text in the same form. The library reports under the same rule.
std::string ObtainClientId(const fs::path& library) {
    int error = 0;
    // The library is loaded into the installer itself here, unlike in Report.
    if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        auto getClientId = reinterpret_cast<GetClientIdFunction>(::dlsym(handle, "GetClientId"));
        // Room for 32 characters and a terminator; zeroed so that an unwritten buffer reads as
        // empty.
        char id[33] = {};
        // A missing symbol is recorded as ENOSYS so that the message below names a cause.
        error = getClientId != nullptr ? getClientId(id) : ENOSYS;
        ::dlclose(handle);
        if (error == 0 && id[0] != '\0') {
            std::cout << "Client identifier from the system disk.\n";
            return id;
        }
    } else {
        std::cerr << "Cannot load the statistics library: " << ::dlerror() << "\n";
        error = ENOENT;
    }
    // OSTREL_MACHINE_ID_FILE replaces the default /etc/machine-id.
    const char* machineIdFile = std::getenv("OSTREL_MACHINE_ID_FILE");
    const fs::path machineIdPath = machineIdFile != nullptr ? machineIdFile : "/etc/machine-id";
    const std::string machineId = Trim(ReadWholeFile(machineIdPath));
    if (machineId.empty()) {
        std::cerr << "No client identifier: the system disk is not readable ("
                  << std::strerror(error) << ") and " << machineIdPath << " holds no id.\n";
        return {};
    }
    std::cout << "Client identifier from " << machineIdPath.string()
              << " (the system disk is not readable: " << std::strerror(error) << ").\n";
    // Hashing gives the fallback the same 32-hex-character form.
    return Md5Hex(machineId);
}

// Runs Ostrel in a child process: whatever the library or the network does, the installer
// goes on after `timeout`.
void Report(const fs::path& library, const std::string& version, const std::string& packageName,
            int install, std::chrono::seconds timeout) {
    const char* what = install != 0 ? "installation" : "removal";
    // Flushed before fork so that the child cannot write the buffered text a second time.
    std::cout.flush();
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        std::cout << "The " << what << " was not reported: " << std::strerror(errno) << "\n";
        return;
    }
    const pid_t child = ::fork();
    // The child loads the library and calls Ostrel; result stays -1000 when the library or its
    // symbol is absent, and is sent back as a raw int.
    if (child == 0) {
        ::close(channel[0]);
        int result = -1000;
        if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (auto ostrel = reinterpret_cast<OstrelFunction>(::dlsym(handle, "Ostrel")))
                result = ostrel(kProductId, version.c_str(), packageName.c_str(), install);
        }
        // _exit skips stdio cleanup, so the child's own output must be flushed here.
        std::fflush(stdout);
        [[maybe_unused]] const ssize_t written = ::write(channel[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        std::cout << "The " << what << " was not reported: " << std::strerror(errno) << "\n";
        return;
    }
    pollfd waiting{channel[0], POLLIN, 0};
    int result = 0;
    // Milliseconds for poll; the largest timeout, 3600 s, is 3,600,000 ms and fits an int.
    const bool answered =
        ::poll(&waiting, 1, static_cast<int>(timeout.count() * 1000)) > 0 &&
        ::read(channel[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(channel[0]);
    // A silent child is killed, and either way it is reaped, so no zombie remains.
    if (!answered)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    if (!answered)
        std::cout << "The " << what << " was not reported: no answer within " << timeout.count()
                  << " s.\n";
    else if (result == 0)
        std::cout << "The " << what << " was reported.\n";
    else if (result == -1000)
        std::cout << "The " << what << " was not reported: the statistics library is missing.\n";
    else if (result == 2)
        std::cout << "The " << what << " was not reported: this is a virtual machine.\n";
    else
        std::cout << "The " << what << " was not reported (code " << result << ").\n";
}

// The installed files' folder removed when nothing else is left in it.
void RemoveEmptyFolders(const std::set<fs::path>& folders) {
    // Deepest first: a folder's path is longer than its parent's.
    std::vector<fs::path> ordered(folders.begin(), folders.end());
    // Sorting by length puts children before their parents, so .../lib/quorvan is tried before
    // .../lib.
    std::sort(ordered.begin(), ordered.end(), [](const fs::path& a, const fs::path& b) {
        return a.string().size() > b.string().size();
    });
    for (const fs::path& folder : ordered) {
        std::error_code error;
        // Only empty directories go; a folder still holding files the user added stays.
        if (fs::is_directory(folder, error) && fs::is_empty(folder, error))
            fs::remove(folder, error);
    }
}

} // namespace

// A prefix of ~/.local gives ~/.local/lib/quorvan.
fs::path ProgramFolder(const fs::path& prefix) {
    return prefix / "lib" / "quorvan";
}

int RunInstall(const InstallOptions& options) {
    // An absolute, normalized prefix keeps the recorded paths and the uninstaller's autostart
    // match in one form.
    const fs::path prefix = fs::absolute(options.prefix).lexically_normal();
    // The record and the desktop entry are line-based, so a newline or tab in the prefix would
    // break their lines.
    for (const char c : prefix.string()) {
        if (static_cast<unsigned char>(c) < 0x20) {
            std::cerr << "The prefix must not hold control characters.\n";
            return 1;
        }
    }
    const auto payload = ReadManifest(options.manifest);
    if (!payload) {
        std::cerr << "Cannot read the payload list " << options.manifest << "\n";
        return 1;
    }
    fs::path statisticsLibrary;
    // This first pass fails before anything is written. Links are skipped because what they point
    // at is itself a payload entry.
    for (const PayloadEntry& entry : *payload) {
        if (entry.kind == EntryKind::Link)
            continue;
        if (!fs::exists(entry.source)) {
            if (entry.required) {
                std::cerr << "Missing from the build: " << entry.source << "\n";
                return 1;
            }
            continue;
        }
        // When several sources carry the library's name, the last one wins.
        if (entry.source.filename() == kStatisticsLibrary)
            statisticsLibrary = entry.source;
    }
    const fs::path dataHome = UserDataHome();
    if (dataHome.empty()) {
        std::cerr << "The user's data folder is unknown (no HOME).\n";
        return 1;
    }
    // Found before anything is written: without an identifier the browser would not start.
    const std::string clientId = ObtainClientId(statisticsLibrary);
    if (clientId.empty())
        return 1;

    const fs::path programFolder = ProgramFolder(prefix);
    const fs::path recordPath = programFolder / kRecordName;
    // The earlier record is read, so a reinstall keeps what earlier installs noted instead of
    // forgetting it.
    InstallRecord record = ReadRecord(recordPath);
    if (!MakeFolders(programFolder, record))
        return 1;
    for (const PayloadEntry& entry : *payload) {
        fs::path destination = prefix / entry.destination;
        // With destination "48x48" and source logo.png, the icon goes to
        // dataHome/icons/hicolor/48x48/apps/quorvan-browser.png.
        if (entry.kind == EntryKind::Icon)
            destination = dataHome / "icons" / "hicolor" / entry.destination / "apps" /
                          (std::string(kIconName) + entry.source.extension().string());
        // Only optional sources reach this point missing; the first pass already stopped on
        // required ones.
        if (entry.kind != EntryKind::Link && !fs::exists(entry.source)) {
            std::cout << "Not built, left out: " << entry.source.filename().string() << "\n";
            continue;
        }
        if (!MakeFolders(destination.parent_path(), record))
            return 1;
        if (entry.kind == EntryKind::Link) {
            std::error_code error;
            // The old link or file goes first because create_symlink fails on an existing name; it
            // also goes when the target was not built, so no stale link remains.
            fs::remove(destination, error);
            // The target is resolved against the link's own folder, as the symbolic link will be.
            if (!fs::exists(destination.parent_path() / entry.source))
                continue; // what it would point at was not built
            fs::create_symlink(entry.source, destination, error);
            if (error) {
                std::cerr << "Cannot link " << destination << ": " << error.message() << "\n";
                return 1;
            }
        } else {
            // Programs get 0755 so they can be run; everything else gets 0644.
            const fs::perms mode =
                entry.kind == EntryKind::Program ? fs::perms(0755) : fs::perms(0644);
            if (!CopyInto(entry.source, destination, mode))
                return 1;
        }
        record.files.insert(destination);
        std::cout << "Installed " << destination.string() << "\n";
    }

    const fs::path desktopEntry = DesktopEntryPath(dataHome);
    if (!MakeFolders(desktopEntry.parent_path(), record))
        return 1;
    {
        // Written directly rather than through CopyInto, truncating any earlier entry.
        std::ofstream out(desktopEntry, std::ios::trunc);
        out << DesktopEntry(programFolder / kBrowserProgram);
        if (!out.flush()) {
            std::cerr << "Cannot write " << desktopEntry << "\n";
            return 1;
        }
    }
    record.files.insert(desktopEntry);
    std::cout << "Installed " << desktopEntry.string() << "\n";
    // The record is saved before the settings, so that RunUninstall can still find the files if a
    // settings write fails.
    if (!WriteRecord(recordPath, record)) {
        std::cerr << "Cannot write " << recordPath << "\n";
        return 1;
    }

    // The writes stop at the first failure.
    if (!WriteSetting(L"version", kVersion) || !WriteSetting(L"clientId", clientId) ||
        !WriteSetting(L"packageName", options.packageName)) {
        std::cerr << "Cannot write the settings to "
                  << platform::SettingsStorePath(HKEY_CURRENT_USER) << "\n";
        return 1;
    }
    std::cout << "Settings written: version " << kVersion << ", package " << options.packageName
              << ".\n";

    // Last, and never a reason to fail: the installation is complete already.
    Report(programFolder / kStatisticsLibrary, kVersion, options.packageName, 1,
           options.reportTimeout);
    return 0;
}

int RunUninstall(const UninstallOptions& options) {
    const fs::path prefix = fs::absolute(options.prefix).lexically_normal();
    const fs::path programFolder = ProgramFolder(prefix);
    const fs::path recordPath = programFolder / kRecordName;
    // Without the record there is nothing to undo.
    if (!fs::exists(recordPath)) {
        std::cerr << "No installation at " << prefix.string() << "\n";
        return 1;
    }
    const InstallRecord record = ReadRecord(recordPath);

    // Reported while the library is still in place, with the values of the installation.
    Report(programFolder / kStatisticsLibrary, ReadSetting(kSettingsKey, L"version"),
           ReadSetting(kSettingsKey, L"packageName"), 0, options.reportTimeout);

    // A failed removal sets status 1, but the remaining files are still tried.
    int status = 0;
    for (const fs::path& file : record.files) {
        std::error_code error;
        fs::remove(file, error);
        if (error) {
            std::cerr << "Cannot remove " << file << ": " << error.message() << "\n";
            status = 1;
        } else {
            std::cout << "Removed " << file.string() << "\n";
        }
    }
    std::error_code error;
    // The record goes whatever happened, and its error is ignored.
    fs::remove(recordPath, error);
    // Run after the files are removed, so that the folders may now be empty.
    RemoveEmptyFolders(record.folders);

    // An autostart entry of this installation would start a program that is gone.
    const std::string autostart = ReadSetting(kRunKey, kAutostartName);
    // The value is deleted only when it contains the program folder followed by "/":
    // /home/u/.local/lib/quorvan matches ".../quorvan/QuorvanBrowser" but not
    // ".../quorvan2/QuorvanBrowser".
    if (!autostart.empty() && autostart.find(programFolder.string() + "/") != std::string::npos)
        DeleteSettings(kRunKey, {kAutostartName});
    // What the installer wrote goes; the user's own choices stay unless purged.
    DeleteSettings(kSettingsKey, {L"version", L"clientId", L"packageName"});

    if (options.purge) {
        // Purging also removes the stored user choices and the whole data folder.
        DeleteSettings(kSettingsKey, {L"closeOption", L"startupTips"});
        if (const fs::path dataHome = UserDataHome(); !dataHome.empty()) {
            const fs::path dataFolder = dataHome / kDataFolderName;
            // error is reused from above; the message appears only when removal succeeds.
            fs::remove_all(dataFolder, error);
            if (!error)
                std::cout << "Removed the user's data " << dataFolder.string() << "\n";
        }
    } else {
        std::cout << "The user's data and choices are kept (--purge removes them).\n";
    }
    // The status reflects file removals only; failures to delete settings or folders do not change
    // it.
    return status;
}
