// The values of the current user's Run key as XDG autostart entries: what the files say, how
// a desktop reads them back, and that no value can change their shape.

#include "ChildProcess.h"
#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include <algorithm>
#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Written in its usual letter case; the tests also reach it through other spellings.
const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Skips every name that starts with '.', which covers '.', '..' and hidden files. The names are
// sorted so that comparisons do not depend on readdir order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                files.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Treats each wchar_t as one UCS-4 code point and gives an empty string when conversion fails. It
// is used only to label failures.
std::string Utf8(const std::wstring& text) {
    gchar* utf8 = g_ucs4_to_utf8(reinterpret_cast<const gunichar*>(text.c_str()),
                                 static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    std::string out = utf8 ? utf8 : "";
    g_free(utf8);
    return out;
}

// The arguments a desktop starts from an entry: the key file's own unescaping, then the Exec
// quoting, which for these entries is the shell's double-quote rule.
std::vector<std::string> ArgumentsOf(const std::string& path) {
    std::vector<std::string> arguments;
    GKeyFile* file = g_key_file_new();
    // Gives an empty vector when the file does not load or its Exec line does not parse.
    // g_strfreev does nothing for a null argv.
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr))
            for (gchar** arg = argv; *arg; ++arg)
                arguments.emplace_back(*arg);
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return arguments;
}

// A well-formed entry ends every line with '\n', so five lines give 5. A value that slipped a line
// break into the file would raise the count.
size_t LineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// gtest builds a new fixture for each test, so each test gets its own TemporaryHome.
class AutostartTest : public ::testing::Test {
protected:
    TemporaryHome home;
    std::string EntryPath(const std::string& file) const {
        return home.AutostartFolder() + "/" + file;
    }
};

// Covers one value end to end: the exact file text, the validator, the argument split, reading
// back in another letter case, enumeration and deletion.
TEST_F(AutostartTest, RunValuesAreDesktopEntries) {
    const std::wstring command = L"\"/opt/quorvan/bin/QuorvanBrowser\" /hide";
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser", command), ERROR_SUCCESS);
    // The Run key is not kept in the store: nothing was written there.
    struct stat st {};
    EXPECT_NE(stat(home.UserStore().c_str(), &st), 0);

    // The file name is the prefix plus the value name in lower case.
    const std::string path = EntryPath("quorvan-run-quorvanbrowser.desktop");
    EXPECT_EQ(TemporaryHome::ReadFile(path), "[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=QuorvanBrowser\n"
                                             "Exec=\"/opt/quorvan/bin/QuorvanBrowser\" /hide\n"
                                             "X-GNOME-Autostart-enabled=true\n");
    // The freedesktop validator must accept the file, exiting with status 0.
    ChildResult check = RunChild({"desktop-file-validate", path});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(ArgumentsOf(path),
              (std::vector<std::string>{"/opt/quorvan/bin/QuorvanBrowser", "/hide"}));

    // Read back in any letter case, listed, and removed with the file.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"SOFTWARE\\microsoft\\windows\\currentversion\\RUN",
                        L"quorvanbrowser")
                  .Text(),
              command);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD nameSize = 64;
    DWORD type = 0;
    // Enumeration gives the name in the case it was written, with type REG_SZ.
    EXPECT_EQ(RegEnumValueW(key, 0, name, &nameSize, nullptr, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"QuorvanBrowser");
    EXPECT_EQ(type, REG_SZ);
    nameSize = 64;
    // Index 1 is past the end, so the Run key holds exactly one value.
    EXPECT_EQ(RegEnumValueW(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
    // Deleting with an upper-case name still removes the entry and its file.
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, kRun, L"QUORVANBROWSER"), ERROR_SUCCESS);
    EXPECT_TRUE(FilesIn(home.AutostartFolder()).empty());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser").status, ERROR_FILE_NOT_FOUND);
    // A second delete finds nothing.
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser"), ERROR_FILE_NOT_FOUND);
}

// Commands with characters that mean something to the file or to a launcher still start
// exactly the program and the arguments they name, and read back as they were written.
TEST_F(AutostartTest, CommandsKeepTheirArgumentsExactly) {
    struct Case {
        std::wstring command;
        std::vector<std::string> arguments;
    };
    // Covers spaces, shell metacharacters, a backslash, non-ASCII text, percent signs, an unquoted
    // path and a quoted argument.
    const Case cases[] = {
        {L"\"/home/u/my apps/QuorvanBrowser\" /hide", {"/home/u/my apps/QuorvanBrowser", "/hide"}},
        {L"\"/opt/$HOME/`id`/a\\b\" /hide", {"/opt/$HOME/`id`/a\\b", "/hide"}},
        {L"\"/opt/100%/浏览器\" /hide", {"/opt/100%/浏览器", "/hide"}},
        {L"\"/opt/a;b|c&d>e<f'g\" /hide", {"/opt/a;b|c&d>e<f'g", "/hide"}},
        {L"/usr/bin/QuorvanBrowser", {"/usr/bin/QuorvanBrowser"}},
        {L"/usr/bin/prog \"two words\" /hide", {"/usr/bin/prog", "two words", "/hide"}},
        {L"/usr/bin/prog %u", {"/usr/bin/prog", "%u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.command));
        // Each case rewrites the same value, so every case is checked against one file.
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"Entry", c.command), ERROR_SUCCESS);
        const std::string path = EntryPath("quorvan-run-entry.desktop");
        std::string text = TemporaryHome::ReadFile(path);
        // Five lines means nothing in the command split the file.
        EXPECT_EQ(LineCount(text), 5u) << text;
        ChildResult check = RunChild({"desktop-file-validate", path});
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kRun, L"Entry").Text(), c.command);
        // Only commands without '%' are compared argument by argument.
        if (c.command.find(L'%') == std::wstring::npos)
            EXPECT_EQ(ArgumentsOf(path), c.arguments);
        else // field codes are the launcher's: a literal percent sign is doubled
            EXPECT_NE(text.find("%%"), std::string::npos);
    }
}

TEST_F(AutostartTest, NoValueCanChangeTheShapeOfTheFile) {
    // The good entry is written first, so each refusal can be shown to leave it untouched.
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"Entry", L"\"/usr/bin/good\" /hide"),
              ERROR_SUCCESS);
    const std::string path = EntryPath("quorvan-run-entry.desktop");
    const std::string good = TemporaryHome::ReadFile(path);
    struct Case {
        const char* what;
        std::wstring command;
    };
    // Every one of these commands is expected to fail with ERROR_INVALID_PARAMETER.
    const Case refused[] = {
        {"a new line and a key", L"\"/usr/bin/x\" /hide\nHidden=true"},
        {"a new group", L"/usr/bin/x\n[Desktop Action evil]\nExec=/bin/evil"},
        {"a carriage return", L"/usr/bin/x\r/hide"},
        {"a tab", L"/usr/bin/x\t/hide"},
        {"a NEL line break", L"/usr/bin/x\u0085/hide"},
        {"a second command", L"/usr/bin/x;/bin/evil"},
        {"command substitution", L"/usr/bin/x $(evil)"},
        {"a backtick", L"/usr/bin/x `evil`"},
        {"a pipe", L"/usr/bin/x|evil"},
        {"an unclosed quote", L"\"/usr/bin/x /hide"},
        {"a quote inside a word", L"/usr/bin/x\"y\" /hide"},
        {"text glued to a quote", L"\"/usr/bin/x\"/hide"},
        {"two spaces", L"\"/usr/bin/x\"  /hide"},
        {"a leading space", L" /usr/bin/x"},
        {"a trailing space", L"/usr/bin/x "},
        {"nothing", L""},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"Entry", c.command),
                  ERROR_INVALID_PARAMETER)
            << c.what;
        // A refused write must leave the existing file byte for byte as it was.
        EXPECT_EQ(TemporaryHome::ReadFile(path), good) << c.what;
    }
    // Value names containing line breaks, and the empty name, are refused as well.
    for (const wchar_t* name : {L"Entry\nExec=/bin/evil", L"", L"Entry\r"})
        EXPECT_EQ(WriteString(HKEY_CURRENT_USER, kRun, name, L"/usr/bin/x"),
                  ERROR_INVALID_PARAMETER);
    // The Run key holds text only.
    EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, kRun, L"Entry", 1), ERROR_INVALID_PARAMETER);
    // After all the refusals, no other file has appeared in the folder.
    EXPECT_EQ(FilesIn(home.AutostartFolder()),
              (std::vector<std::string>{"quorvan-run-entry.desktop"}));
}

TEST_F(AutostartTest, FileNamesStayInTheFolderAndApart) {
    struct Case {
        std::wstring name;
        std::string file;
    };
    // Each name maps to one file inside the folder, with letters lowered and other characters
    // escaped. As 'A_b' shows, an underscore is escaped too, so 'A_b' and 'a-B' stay apart.
    const Case cases[] = {
        {L"../../.bashrc", "quorvan-run-_00002e_00002e_00002f_00002e_00002e_00002f_00002ebashrc"
                           ".desktop"},
        {L"/etc/passwd", "quorvan-run-_00002fetc_00002fpasswd.desktop"},
        {L"org.gnome.Shell", "quorvan-run-org_00002egnome_00002eshell.desktop"},
        {L"影视", "quorvan-run-_005f71_0089c6.desktop"},
        {L"A_b", "quorvan-run-a_00005fb.desktop"},
        {L"a-B", "quorvan-run-a-b.desktop"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, c.name, L"/usr/bin/x"), ERROR_SUCCESS);
        expected.push_back(c.file);
    }
    // Sorted to match FilesIn, which sorts its result.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(home.AutostartFolder()), expected);
    // The config folder has no quorvan folder, so these writes left the store alone.
    EXPECT_TRUE(FilesIn(home.Root() + "/config").size() == 1); // only autostart/
    // Each reads back under its own name, spelled as it was written.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::wstring> names;
    wchar_t name[128];
    for (DWORD i = 0;; ++i) {
        // size is reset on each pass because RegEnumValueW both reads and writes it.
        DWORD size = 128;
        if (RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name);
    }
    RegCloseKey(key);
    // Both lists are sorted because the test does not assert the enumeration order.
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> written;
    for (const auto& c : cases)
        written.push_back(c.name);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(names, written);
    // Other programs' entries in the folder are not Run values.
    TemporaryHome::WriteFile(home.AutostartFolder() + "/other.desktop",
                             "[Desktop Entry]\nType=Application\nName=o\nExec=/bin/o\n");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kRun, L"other").status, ERROR_FILE_NOT_FOUND);
}

TEST_F(AutostartTest, AnEntryTheUserSwitchedOffIsAbsent) {
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser", L"/usr/bin/q"),
              ERROR_SUCCESS);
    const std::string path = EntryPath("quorvan-run-quorvanbrowser.desktop");
    // Adds Hidden=true to the entry's own file, the way a desktop marks an entry switched off.
    TemporaryHome::WriteFile(path, TemporaryHome::ReadFile(path) + "Hidden=true\n");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser").status, ERROR_FILE_NOT_FOUND);
}

// The Run key and the keys above it exist whatever the store holds, so that an entry can be
// read and removed even when the store is damaged.
TEST_F(AutostartTest, TheRunKeyDoesNotDependOnTheStore) {
    // The folders are made first so the garbage file can sit where the user store belongs.
    mkdir((home.Root() + "/config").c_str(), 0700);
    mkdir((home.Root() + "/config/quorvan").c_str(), 0700);
    TemporaryHome::WriteFile(home.UserStore(), "garbage");
    HKEY key = nullptr;
    // Opening the Run key succeeds even though the store file cannot be read.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser", L"/usr/bin/q"),
              ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser").Text(), L"/usr/bin/q");
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, kRun, L"QuorvanBrowser"), ERROR_SUCCESS);
    // None of these calls touched the damaged store.
    EXPECT_EQ(TemporaryHome::ReadFile(home.UserStore()), "garbage");
}

TEST_F(AutostartTest, TheKeysAboveRunAreListed) {
    // Writing App puts a key in the store under CurrentVersion. Run is expected next to it without
    // ever having been written.
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\App",
                         L"x", 1),
              ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<std::wstring> names;
    wchar_t name[64];
    for (DWORD i = 0;; ++i) {
        DWORD size = 64;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name);
    }
    RegCloseKey(key);
    // App comes first, so the list is in name order.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"App", L"Run"}));
}

} // namespace
