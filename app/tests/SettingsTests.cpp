// The program's settings, folders and autostart entry, on a real store in a temporary home.

#include "ChildProcess.h"
#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include "app/Settings.h"
#include "app/Testing.h"

#include <ctime>
#include <cwctype>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Which kind of value Store writes; Absent writes nothing, so the setting stays missing.
enum class Stored { Absent, Number, Text };

struct StoredValue {
    Stored kind = Stored::Absent;
    DWORD number = 0;
    std::wstring text;
};

StoredValue Number(DWORD n) {
    return {Stored::Number, n, {}};
}
StoredValue Text(const std::wstring& t) {
    return {Stored::Text, 0, t};
}
const StoredValue kAbsent{};

// Writes under the settings key only; when a write fails, ASSERT_EQ in this void helper ends the
// helper, not the calling test.
void Store(const wchar_t* name, const StoredValue& value) {
    if (value.kind == Stored::Number) {
        ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kSettingsKey, name, value.number), ERROR_SUCCESS);
    } else if (value.kind == Stored::Text) {
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kSettingsKey, name, value.text), ERROR_SUCCESS);
    }
}

std::string ProgramPath() {
    std::string program(4096, '\0');
    // readlink adds no terminator, so the string is cut to the byte count it returns.
    program.resize(readlink("/proc/self/exe", program.data(), program.size()));
    return program;
}

// Widens byte by byte, so the result is the right text only for ASCII paths.
std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every case starts from an empty home and a process that has cached nothing.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAppCachesForTesting(); }
    void TearDown() override { ResetAppCachesForTesting(); }

    TemporaryHome home;
};

TEST_F(SettingsTest, CloseOption) {
    struct Case {
        const char* what;
        StoredValue stored;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"absent: ask", kAbsent, -1},
        {"hide to the tray", Number(0), 0},
        {"exit", Number(1), 1},
        {"stored as text: as if absent", Text(L"1"), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome fresh;
        ResetAppCachesForTesting();
        Store(L"closeOption", c.stored);
        CheckInstallAndLoadSettings();
        EXPECT_EQ(GetAppConfig().closeOption, c.expected);
    }
    // A choice is stored and seen by the running program in the same step.
    StoreCloseOption(0);
    EXPECT_EQ(GetAppConfig().closeOption, 0);
    // Reading with a fallback of 7 shows that the 0 really reached the store.
    EXPECT_EQ(ReadRegDword(kSettingsKey, L"closeOption", 7), 0u);
}

TEST_F(SettingsTest, PackageBaseName) {
    struct Case {
        StoredValue stored;
        std::wstring expected;
    };
    // The case with "X" before "exe" shows that the pattern's dot matches any character, and
    // ".exe" leaves nothing for the group.
    const Case cases[] = {
        {Text(L"QuorvanSetup_1021.exe"), L"QuorvanSetup_1021"},
        {Text(L"QuorvanSetup_1021"), L""},                      // no ending
        {Text(L"QuorvanSetup_1021.EXE"), L""},                  // the ending is case-sensitive
        {Text(L"QuorvanSetup_1021_exe"), L"QuorvanSetup_1021"}, // any character before "exe"
        {Text(L"QuorvanSetupXexe"), L"QuorvanSetup"},
        {Text(L"a.exe"), L"a"},
        {Text(L".exe"), L""}, // nothing before the ending
        {Text(L"setup.exe.txt"), L""},
        {Text(L"安装包.exe"), L"安装包"},
        {kAbsent, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored.text));
        // Each case gets its own home and reset caches, because an empty result would be looked up
        // again but a non-empty one would be kept.
        TemporaryHome fresh;
        ResetAppCachesForTesting();
        Store(L"packageName", c.stored);
        EXPECT_EQ(GetPackageBaseName(), c.expected);
    }
}

TEST_F(SettingsTest, StartupPromptIsDueAfterSevenDays) {
    // now is taken once, before the cases, so "seven days ago" is 604800 seconds or slightly more
    // before each check and counts as due.
    const auto now = static_cast<std::int32_t>(std::time(nullptr));
    const std::int32_t day = 24 * 60 * 60;
    struct Case {
        const char* what;
        StoredValue stored;
        bool due;
    };
    // "A minute short" leaves 60 seconds of slack for the time the test takes, and a value in the
    // future gives a negative difference that is not due.
    const Case cases[] = {
        {"absent", kAbsent, true},
        {"never again", Number(0), false},
        {"answered now", Number(static_cast<DWORD>(now)), false},
        {"six days ago", Number(static_cast<DWORD>(now - 6 * day)), false},
        {"a minute short of seven days", Number(static_cast<DWORD>(now - 7 * day + 60)), false},
        {"seven days ago", Number(static_cast<DWORD>(now - 7 * day)), true},
        {"a year ago", Number(static_cast<DWORD>(now - 365 * day)), true},
        {"in the future (clock set back)", Number(static_cast<DWORD>(now + day)), false},
        {"stored as text: as if absent", Text(L"0"), true},
    };
    // No cache reset is needed here, because IsStartupPromptDue reads the store on every call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome fresh;
        Store(L"startupTips", c.stored);
        EXPECT_EQ(IsStartupPromptDue(), c.due);
    }
}

TEST_F(SettingsTest, InstallCheckNeedsClientIdAndVersion) {
    // 127 characters plus the terminator fill the 256-byte buffer exactly, while 128 characters
    // need 258 bytes and the read fails.
    const std::wstring longest(127, L'7');
    const std::wstring tooLong(128, L'8');
    struct Case {
        const char* what;
        StoredValue clientId;
        StoredValue version;
        bool installed;
        std::wstring versionRead;
    };
    // In the "version as a number" case the zero bytes of Number(0) read as an empty text.
    const Case cases[] = {
        {"both", Text(L"0123456789abcdef0123456789abcdef"), Text(L"1.0.2"), true, L"1.0.2"},
        {"no client identifier", kAbsent, Text(L"1.0.2"), false, L"1.0.2"},
        {"no version", Text(L"id"), kAbsent, false, L""},
        {"empty version", Text(L"id"), Text(L""), false, L""},
        {"version as a number", Text(L"id"), Number(0), false, L""},
        {"127 characters are read in full", Text(L"id"), Text(longest), true, longest},
        {"128 characters are not read", Text(L"id"), Text(tooLong), false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome fresh;
        ResetAppCachesForTesting();
        Store(L"clientId", c.clientId);
        Store(L"version", c.version);
        EXPECT_EQ(CheckInstallAndLoadSettings(), c.installed);
        EXPECT_EQ(GetVersionSetting(), c.versionRead);
        // The direct read must agree with the cached value.
        EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"version"), c.versionRead);
    }
}

TEST_F(SettingsTest, SettingsAreKeptOnceRead) {
    // There is no reset between the steps, so the steps follow a single process lifetime.
    EXPECT_EQ(GetVersionSetting(), L"");
    Store(L"version", Text(L"1.0"));
    EXPECT_EQ(GetVersionSetting(), L"1.0"); // still empty, so asked again
    Store(L"version", Text(L"2.0"));
    EXPECT_EQ(GetVersionSetting(), L"1.0"); // kept for the life of the process
}

TEST_F(SettingsTest, RegistryHelpersFallBackToTheDefault) {
    Store(L"number", Number(42));
    Store(L"text", Text(L"42"));
    struct Case {
        const wchar_t* key;
        const wchar_t* name;
        DWORD expected;
    };
    // "NUMBER" finds "number": value names are looked up without regard to letter case.
    const Case cases[] = {
        {kSettingsKey, L"number", 42},         {kSettingsKey, L"NUMBER", 42},
        {kSettingsKey, L"text", 99},   // other type
        {kSettingsKey, L"absent", 99}, // no value
        {L"Software\\Nowhere", L"number", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadRegDword(c.key, c.name, 99), c.expected) << c.name;
    EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, L"Software\\Nowhere", L"text"), L"");
    // Values written under the user's root are not visible under HKEY_LOCAL_MACHINE.
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, kSettingsKey, L"text"), L""); // the user's only
    // Neither the key nor its parent exists yet, and WriteRegDword creates them.
    EXPECT_EQ(WriteRegDword(L"Software\\New\\Key", L"n", 5), ERROR_SUCCESS);
    EXPECT_EQ(ReadRegDword(L"Software\\New\\Key", L"n", 0), 5u);
}

TEST_F(SettingsTest, ProgramNameAndAutostartCommand) {
    const std::string program = ProgramPath();
    // The file name is what follows the last "/" of the running test program's path.
    EXPECT_EQ(GetExeFileName(), Wide(program.substr(program.rfind('/') + 1)));
    EXPECT_EQ(GetAutostartCommand(), L"\"" + Wide(program) + L"\" /hide");
}

TEST_F(SettingsTest, AutostartEntry) {
    EXPECT_FALSE(IsAutostartEnabled());
    ASSERT_EQ(SetAutostart(true), ERROR_SUCCESS);
    // SetAutostart(true) shows up as a desktop entry file in the home's autostart folder;
    // desktop-file-validate must accept the file, and its Exec line must hold the quoted program
    // path and " /hide".
    const std::string entry = home.AutostartFolder() + "/quorvan-run-quorvanbrowser.desktop";
    ChildResult check = RunChild({"desktop-file-validate", entry});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(TemporaryHome::ReadFile(entry).find("\nExec=\"" + ProgramPath() + "\" /hide\n"),
              std::string::npos)
        << TemporaryHome::ReadFile(entry);
    EXPECT_TRUE(IsAutostartEnabled());

    // What the Run value holds decides, letter case aside.
    const std::wstring command = GetAutostartCommand();
    std::wstring upper = command;
    for (auto& c : upper)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    std::wstring lower = command;
    for (auto& c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    const std::wstring run = kRunKey;
    struct Case {
        const char* what;
        std::wstring value;
        bool enabled;
    };
    // Changes of letter case pass; dropping the switch or the quotes, or naming another path,
    // fails, since the comparison needs equal length and equal characters.
    const Case cases[] = {
        {"exactly", command, true},
        {"in upper case", upper, true},
        {"in lower case", lower, true},
        {"without the switch", L"\"" + Wide(ProgramPath()) + L"\"", false},
        {"another copy", L"\"/opt/other/QuorvanBrowser\" /hide", false},
        {"unquoted", Wide(ProgramPath()) + L" /hide", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing the Run value directly, without SetAutostart, shows that IsAutostartEnabled
        // judges only the stored text.
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, run, kAutostartValueName, c.value), ERROR_SUCCESS);
        EXPECT_EQ(IsAutostartEnabled(), c.enabled);
    }

    EXPECT_EQ(SetAutostart(false), ERROR_SUCCESS);
    struct stat st {};
    EXPECT_NE(stat(entry.c_str(), &st), 0);
    EXPECT_FALSE(IsAutostartEnabled());
    // A second removal still opens the Run key, so it reports ERROR_FILE_NOT_FOUND from the delete
    // rather than -1.
    EXPECT_EQ(SetAutostart(false), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SettingsTest, DataAndUpdateDirectories) {
    const std::string data = home.DataHome() + "/QuorvanBrowser";
    EXPECT_EQ(GetDataDirectory(), data);
    EXPECT_EQ(GetAppConfig().dataDirectory, data);
    EXPECT_EQ(GetUpdateDirectory(), data + "/Update");
    EXPECT_TRUE(IsFolder(data + "/Update"));
    // Existing folders are fine.
    ResetAppCachesForTesting();
    EXPECT_EQ(GetUpdateDirectory(), data + "/Update");
}

TEST_F(SettingsTest, AnUnknownDataFolderIsAskedForAgain) {
    // The 300 extra characters make a path longer than the MAX_PATH buffer GetDataDirectory passes
    // to the shell, and the test expects that to read as an unknown folder.
    const std::string tooLong = home.Root() + "/" + std::string(300, 'x');
    home.Set("XDG_DATA_HOME", tooLong);
    // Remembered so that the check below proves only that GetUpdateDirectory made no "/Update" of
    // its own.
    const bool rootHadUpdate = IsFolder("/Update");
    EXPECT_EQ(GetDataDirectory(), "");
    EXPECT_EQ(GetUpdateDirectory(), ""); // never a folder at the root of the file system
    EXPECT_EQ(IsFolder("/Update"), rootHadUpdate);

    // The failed attempt cached nothing, so the next call with a usable folder succeeds.
    home.Set("XDG_DATA_HOME", home.DataHome());
    EXPECT_EQ(GetDataDirectory(), home.DataHome() + "/QuorvanBrowser");
    EXPECT_EQ(GetUpdateDirectory(), home.DataHome() + "/QuorvanBrowser/Update");
}

// A damaged store reads as empty, silently; the program neither replaces nor truncates it.
TEST_F(SettingsTest, ADamagedStoreReadsAsDefaults) {
    Store(L"version", Text(L"1.0"));
    Store(L"clientId", Text(L"id"));
    Store(L"closeOption", Number(1));
    std::string damaged = TemporaryHome::ReadFile(home.UserStore());
    // The first 16 bytes are overwritten, and from then on every read in this test fails and gives
    // its default.
    for (size_t i = 0; i < 16; ++i) // the file's signature
        damaged[i] = 'X';
    TemporaryHome::WriteFile(home.UserStore(), damaged);

    EXPECT_FALSE(CheckInstallAndLoadSettings());
    // -1 is the default that an absent closeOption gives, just as an absent startupTips makes the
    // prompt due.
    EXPECT_EQ(GetAppConfig().closeOption, -1);
    EXPECT_TRUE(IsStartupPromptDue());
    EXPECT_EQ(GetPackageBaseName(), L"");
    EXPECT_NE(WriteRegDword(kSettingsKey, L"closeOption", 0), ERROR_SUCCESS);
    // StoreCloseOption ignores the failed write and still sets closeOption.
    StoreCloseOption(0); // the running program still follows the choice
    EXPECT_EQ(GetAppConfig().closeOption, 0);
    // The autostart entry does not live in the store and still works.
    EXPECT_EQ(SetAutostart(true), ERROR_SUCCESS);
    EXPECT_TRUE(IsAutostartEnabled());
    EXPECT_EQ(SetAutostart(false), ERROR_SUCCESS);

    // Neither the reads nor the failed writes changed the damaged file.
    EXPECT_EQ(TemporaryHome::ReadFile(home.UserStore()), damaged);
}

} // namespace
