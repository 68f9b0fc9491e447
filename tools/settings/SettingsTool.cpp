// quorvan-settings: lists, reads, writes and deletes values of the settings store, for the
// installer, scripts and people. Messages go to standard error; the exit status says what
// happened (see Usage).

#include "platform/registry.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Exit statuses, listed in kUsage. Report and BadInput choose among them, and main returns them
// unchanged.
enum Exit { kOk = 0, kNotFound = 1, kBadInput = 2, kStoreFailed = 3 };

const char* const kUsage =
    "usage:\n"
    "  quorvan-settings list [ROOT [KEY]]            every key and value below KEY\n"
    "  quorvan-settings get ROOT KEY NAME            print one value's data\n"
    "  quorvan-settings set ROOT KEY NAME TYPE DATA  write one value (creating KEY)\n"
    "  quorvan-settings delete ROOT KEY NAME         remove one value\n"
    "  quorvan-settings paths                        where the two stores are\n"
    "ROOT: HKCU (HKEY_CURRENT_USER) or HKLM (HKEY_LOCAL_MACHINE)\n"
    "KEY:  names separated by \\, e.g. 'Software\\TarselTech\\QuorvanBrowser'\n"
    "NAME: a value's name; '' is the key's default value\n"
    "TYPE: REG_SZ (text) or REG_DWORD (0 to 4294967295, or hexadecimal 0x0 to 0xFFFFFFFF)\n"
    "exit status: 0 done, 1 no such key or value, 2 bad input, 3 the store failed\n";

// A store root paired with its long name. The name is used in listings and messages; `key` is the
// handle passed to the registry calls.
struct Root {
    HKEY key;
    const char* name;
};

// ParseRoot copies one of these two entries, and List and Paths go through both of them in this
// order.
const Root kRoots[] = {{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                       {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}};

void Fail(const std::string& message) {
    std::fprintf(stderr, "quorvan-settings: %s\n", message.c_str());
}

// Prints the message and the full usage to standard error, then gives kBadInput so callers can
// return it directly.
int BadInput(const std::string& message) {
    Fail(message);
    std::fputs(kUsage, stderr);
    return kBadInput;
}

// Converts through the current locale, which main sets to UTF-8. The first call only measures the
// length and the second fills the buffer, so `source` and `state` are reset between them. Invalid
// input gives false and leaves `wide` untouched.
bool ToWide(const std::string& text, std::wstring& wide) {
    std::mbstate_t state{};
    const char* source = text.c_str();
    size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
    if (length == static_cast<size_t>(-1))
        return false;
    // The buffer holds exactly `length` characters. mbsrtowcs adds no terminator when the limit is
    // reached, and std::wstring supplies its own.
    wide.assign(length, L'\0');
    source = text.c_str();
    state = {};
    std::mbsrtowcs(wide.data(), &source, length, &state);
    return true;
}

// Converts one character at a time with a fresh state. A character the locale cannot encode
// becomes '?', so listings still print something instead of failing.
std::string ToUtf8(const std::wstring& wide) {
    std::string text;
    char buffer[MB_LEN_MAX];
    for (wchar_t c : wide) {
        std::mbstate_t state{};
        size_t length = std::wcrtomb(buffer, c, &state);
        if (length == static_cast<size_t>(-1))
            text += '?';
        else
            text.append(buffer, length);
    }
    return text;
}

// Accepts the short or long root name in any letter case. For example, "hkcu" and
// "Hkey_Current_User" both select kRoots[0].
bool ParseRoot(const std::string& text, Root& root) {
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (upper == "HKCU" || upper == "HKEY_CURRENT_USER")
        root = kRoots[0];
    else if (upper == "HKLM" || upper == "HKEY_LOCAL_MACHINE")
        root = kRoots[1];
    else
        return false;
    return true;
}

// Accepts decimal or 0x/0X hexadecimal. The length limits (10 decimal or 8 hex digits) keep stoull
// within range before the 32-bit check. For example, "0x1F" gives 31 and "4294967296" passes the
// digit check but fails the range check.
bool ParseNumber(const std::string& text, DWORD& number) {
    // "0x" alone has only two characters, so it is not taken as hex, and the digit check then
    // rejects it.
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u) ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
            std::string::npos)
        return false;
    // The characters are already checked, so stoull cannot throw here.
    unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (value > 0xFFFFFFFFull)
        return false;
    number = static_cast<DWORD>(value);
    return true;
}

// Explains a failed call; returns the exit status it calls for.
int Report(LONG status, const Root& root, const std::string& key, const std::string& name,
           bool aboutValue) {
    // The store's file path is only used in messages about the store itself.
    std::string store = platform::SettingsStorePath(root.key);
    std::string where = std::string(root.name) + (key.empty() ? "" : "\\" + key);
    // Maps each store error to a message and an exit status. Missing keys and values give 1, input
    // the store rejects gives 2, and every other failure gives 3.
    switch (static_cast<DWORD>(status)) {
    case ERROR_FILE_NOT_FOUND:
        // `aboutValue` tells whether the key was opened and the value was missing, or whether the
        // key itself was missing.
        Fail(aboutValue ? "no value \"" + name + "\" under " + where : "no key " + where);
        return kNotFound;
    case ERROR_BADKEY:
        return BadInput("malformed key \"" + key +
                        "\": names are separated by single \\, none is empty or longer than 255 "
                        "characters");
    case ERROR_INVALID_PARAMETER:
        return BadInput("the store refused the value; under the Run key a value is a command: "
                        "a program and its arguments separated by single spaces, an argument "
                        "with spaces or shell characters in double quotes, no control "
                        "characters");
    case ERROR_BADDB:
        Fail("the settings store " + store +
             " is damaged or is not a settings store; it was left as it is (move it away to "
             "start an empty one)");
        return kStoreFailed;
    case ERROR_ACCESS_DENIED:
        Fail("the settings store " + store +
             " cannot be read or written (no permission, or it is not a file)");
        return kStoreFailed;
    case ERROR_BUSY:
        Fail("the settings store " + store + " is busy: other programs kept it locked; try again");
        return kStoreFailed;
    case ERROR_DISK_FULL:
        Fail("the disk holding the settings store " + store + " is full");
        return kStoreFailed;
    default:
        Fail("the settings store " + store + " failed (error " + std::to_string(status) + ")");
        return kStoreFailed;
    }
}

// Reads one value whole, whatever its size.
LONG ReadValue(HKEY key, const std::wstring& name, DWORD& type, std::vector<BYTE>& data) {
    // The first query only asks for the size. A missing value ends here with its status, and
    // `data` stays unchanged.
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    while (status == ERROR_SUCCESS) {
        data.resize(size);
        // The value can grow between the size query and the read. ERROR_MORE_DATA updates `size`,
        // and the loop tries again with the bigger buffer.
        status = RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
        if (status != ERROR_MORE_DATA) {
            // Shrinks the buffer to the size actually returned, which may be smaller than the
            // earlier estimate.
            data.resize(size);
            break;
        }
        status = ERROR_SUCCESS;
    }
    return status;
}

// A four-byte REG_DWORD prints as decimal for get. For list it prints as hex and decimal, so 1
// appears as "0x00000001 (1)". Any other data is read as wide text with its trailing NULs removed.
std::string FormatData(DWORD type, const std::vector<BYTE>& data, bool forListing) {
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        if (!forListing)
            return std::to_string(number);
        char text[40];
        std::snprintf(text, sizeof text, "0x%08x (%u)", number, number);
        return text;
    }
    // Leftover bytes beyond a whole wide character are dropped.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return ToUtf8(text);
}

// Prints the key's path, then its values, then each subkey recursively. The first error stops the
// whole walk and its exit status is returned.
int ListKey(const Root& root, const std::wstring& path) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(root.key, path.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return Report(status, root, ToUtf8(path), "", false);
    std::printf("%s%s%s\n", root.name, path.empty() ? "" : "\\", ToUtf8(path).c_str());
    // One name buffer is shared by the value loop and the subkey loop. Each call resets `nameSize`
    // to the full capacity, because the enumeration calls overwrite it with the length of the
    // name.
    std::vector<wchar_t> name(16384);
    int result = kOk;
    for (DWORD i = 0; result == kOk; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        // Only the name is enumerated. ReadValue then fetches the data, so data of any size is
        // read whole.
        status = RegEnumValueW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        DWORD type = 0;
        std::vector<BYTE> data;
        if (status == ERROR_SUCCESS)
            status = ReadValue(key, name.data(), type, data);
        if (status != ERROR_SUCCESS) {
            result = Report(status, root, ToUtf8(path), ToUtf8(name.data()), true);
            break;
        }
        // A name of length zero is the key's default value.
        std::string shown = nameSize ? ToUtf8(name.data()) : "(default)";
        std::printf("    %s    %s    %s\n", shown.c_str(), type == REG_SZ ? "REG_SZ" : "REG_DWORD",
                    FormatData(type, data, true).c_str());
    }
    // Subkey names are collected first and the handle is closed before recursing, so the descent
    // never keeps a handle open for each level.
    std::vector<std::wstring> children;
    for (DWORD i = 0; result == kOk; ++i) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        status = RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS) {
            result = Report(status, root, ToUtf8(path), "", false);
            break;
        }
        children.emplace_back(name.data());
    }
    RegCloseKey(key);
    for (const auto& child : children) {
        if (result != kOk)
            break;
        // The child's path is joined with a single backslash. Under the root's empty path, the
        // child's name is used alone.
        result = ListKey(root, path.empty() ? child : path + L"\\" + child);
    }
    return result;
}

int List(const std::vector<std::string>& args) {
    if (args.size() > 2)
        return BadInput("list takes at most ROOT and KEY");
    // With no arguments both roots are listed in full. Both are always tried, and the status of
    // the later failure is the one returned.
    if (args.empty()) {
        int result = kOk;
        for (const auto& root : kRoots)
            if (int listed = ListKey(root, L""); listed != kOk)
                result = listed;
        return result;
    }
    Root root{};
    if (!ParseRoot(args[0], root))
        return BadInput("unknown root \"" + args[0] + "\" (use HKCU or HKLM)");
    std::wstring path;
    // A root without a key lists from the root itself, using the empty path.
    if (args.size() == 2 && !ToWide(args[1], path))
        return BadInput("the key is not valid UTF-8 text");
    return ListKey(root, path);
}

// Checks ROOT KEY NAME, the arguments every value command starts with.
int ValueArguments(const std::vector<std::string>& args, Root& root, std::wstring& key,
                   std::wstring& name) {
    // Callers have already checked the argument count, so args[0] to args[2] exist.
    if (!ParseRoot(args[0], root))
        return BadInput("unknown root \"" + args[0] + "\" (use HKCU or HKLM)");
    if (!ToWide(args[1], key) || !ToWide(args[2], name))
        return BadInput("the key and the name must be UTF-8 text");
    return kOk;
}

int Get(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return BadInput("get needs ROOT KEY NAME");
    Root root{};
    std::wstring key;
    std::wstring name;
    if (int checked = ValueArguments(args, root, key, name); checked != kOk)
        return checked;
    HKEY handle = nullptr;
    // Read access is enough to read one value. Messages use the original UTF-8 arguments, not the
    // converted text.
    LONG status = RegOpenKeyExW(root.key, key.c_str(), 0, KEY_READ, &handle);
    if (status != ERROR_SUCCESS)
        return Report(status, root, args[1], args[2], false);
    DWORD type = 0;
    std::vector<BYTE> data;
    status = ReadValue(handle, name, type, data);
    // The handle is closed before the status is checked, so it is released on both paths.
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return Report(status, root, args[1], args[2], true);
    std::printf("%s\n", FormatData(type, data, false).c_str());
    return kOk;
}

int Set(const std::vector<std::string>& args) {
    if (args.size() != 5)
        return BadInput("set needs ROOT KEY NAME TYPE DATA");
    Root root{};
    std::wstring key;
    std::wstring name;
    if (int checked = ValueArguments(args, root, key, name); checked != kOk)
        return checked;
    std::string type;
    // The type name is case-insensitive. For example, "reg_sz" is accepted as REG_SZ.
    for (char c : args[3])
        type += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::wstring text;
    DWORD number = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    DWORD valueType = 0;
    if (type == "REG_SZ") {
        if (!ToWide(args[4], text))
            return BadInput("the data is not valid UTF-8 text");
        valueType = REG_SZ;
        data = reinterpret_cast<const BYTE*>(text.c_str());
        // The size counts the terminating NUL. For example, "ab" takes (2 + 1) * sizeof(wchar_t)
        // bytes.
        size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    } else if (type == "REG_DWORD") {
        if (!ParseNumber(args[4], number))
            return BadInput("\"" + args[4] +
                            "\" is not a REG_DWORD number (0 to 4294967295, or 0x0 to "
                            "0xFFFFFFFF)");
        valueType = REG_DWORD;
        data = reinterpret_cast<const BYTE*>(&number);
        size = sizeof number;
    } else {
        return BadInput("unknown type \"" + args[3] + "\" (use REG_SZ or REG_DWORD)");
    }
    HKEY handle = nullptr;
    // Opens the key, creating any missing part of the path, so set works on a key that does not
    // exist yet.
    LONG status = RegCreateKeyExW(root.key, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE, nullptr, &handle, nullptr);
    if (status != ERROR_SUCCESS)
        return Report(status, root, args[1], args[2], false);
    status = RegSetValueExW(handle, name.c_str(), 0, valueType, data, size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? kOk : Report(status, root, args[1], args[2], true);
}

int Delete(const std::vector<std::string>& args) {
    if (args.size() != 3)
        return BadInput("delete needs ROOT KEY NAME");
    Root root{};
    std::wstring key;
    std::wstring name;
    if (int checked = ValueArguments(args, root, key, name); checked != kOk)
        return checked;
    HKEY handle = nullptr;
    // Only the right to change values is requested, which is all that deleting one needs.
    LONG status = RegOpenKeyExW(root.key, key.c_str(), 0, KEY_SET_VALUE, &handle);
    if (status != ERROR_SUCCESS)
        return Report(status, root, args[1], args[2], false);
    status = RegDeleteValueW(handle, name.c_str());
    RegCloseKey(handle);
    return status == ERROR_SUCCESS ? kOk : Report(status, root, args[1], args[2], true);
}

// Prints each root's long name with the file that backs it.
int Paths(const std::vector<std::string>& args) {
    if (!args.empty())
        return BadInput("paths takes no arguments");
    for (const auto& root : kRoots)
        std::printf("%s    %s\n", root.name, platform::SettingsStorePath(root.key).c_str());
    return kOk;
}

} // namespace

// Sends the first argument to one command handler, passes it the remaining arguments, and returns
// that handler's status.
int main(int argc, char** argv) {
    // Arguments and output are UTF-8 whatever the user's locale.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        std::setlocale(LC_ALL, "");
    if (argc < 2)
        return BadInput("no command given");
    std::string command = argv[1];
    // Holds the arguments after the command name, which can be empty.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "list")
        return List(args);
    if (command == "get")
        return Get(args);
    if (command == "set")
        return Set(args);
    if (command == "delete")
        return Delete(args);
    if (command == "paths")
        return Paths(args);
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kOk;
    }
    // An unknown command gets the same usage output and status 2 as any other bad input.
    return BadInput("unknown command \"" + command + "\"");
}
