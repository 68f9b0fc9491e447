// quorvan-settings run as a program, as the installer and people run it, on a temporary home.

#include "ChildProcess.h"
#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Runs the settings tool as a separate program, through Tool, which puts the built tool's path in
// front of the arguments, and checks its exit code, standard output and standard error. Each test
// gets its own fixture and so its own TemporaryHome, whose stores the tool writes to. The exit
// codes checked are 0 for success, 1 for a missing key or value, 2 for refused input and 3 for a
// damaged store. ReadValue reads the stores back directly, to show that what the tool writes is
// what the program itself finds.
const std::string kKey = "Software\\TarselTech\\QuorvanBrowser";

// Takes the arguments by value, so the caller's list is left as it was when the tool path is
// inserted as the first element.
ChildResult Tool(std::vector<std::string> args) {
    args.insert(args.begin(), QUORVAN_SETTINGS_TOOL);
    return RunChild(args);
}

// Google Test builds a new fixture for every TEST_F, so no test sees another test's values.
class SettingsToolTest : public ::testing::Test {
protected:
    TemporaryHome home;
};

TEST_F(SettingsToolTest, ValuesRoundTrip) {
    struct Case {
        std::string root;
        std::string name;
        std::string type;
        std::string data;
        std::string printed;
    };
    // Roots are accepted short, lower-case or long, and type names in any case. Shell
    // metacharacters and non-ASCII text must come back unchanged. 4294967295 is the largest DWORD.
    // A hex DWORD is stored as a number and printed in decimal: 0x2AF8 is 2·4096 + 10·256 + 15·16
    // + 8 = 11000. An empty name addresses the key's default value.
    const Case cases[] = {
        {"HKCU", "version", "REG_SZ", "2.1.0.7", "2.1.0.7"},
        {"hkcu", "clientId", "reg_sz", "a&b c;$(x)", "a&b c;$(x)"},
        {"HKEY_CURRENT_USER", "title", "REG_SZ", "Quorvan影视浏览器", "Quorvan影视浏览器"},
        {"HKCU", "empty", "REG_SZ", "", ""},
        {"HKCU", "closeOption", "REG_DWORD", "1", "1"},
        {"HKCU", "startupTips", "REG_DWORD", "4294967295", "4294967295"},
        {"HKLM", "hex", "REG_DWORD", "0x2AF8", "11000"},
        {"HKEY_LOCAL_MACHINE", "", "REG_SZ", "default value", "default value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root + " " + c.name);
        ChildResult set = Tool({"set", c.root, kKey, c.name, c.type, c.data});
        // ASSERT rather than EXPECT, because a get after a failed set would only add misleading
        // failures.
        ASSERT_EQ(set.exitCode, 0) << set.err;
        // A successful set prints nothing, so scripts can tell output from errors.
        EXPECT_EQ(set.out, "");
        ChildResult get = Tool({"get", c.root, kKey, c.name});
        EXPECT_EQ(get.exitCode, 0) << get.err;
        EXPECT_EQ(get.out, c.printed + "\n");
    }
    // What the tool writes is what the program reads, with its type.
    ReadResult closeOption =
        ReadValue(HKEY_CURRENT_USER, L"software\\tarseltech\\quorvanbrowser", L"closeoption");
    // The key and value were looked up in lower case but written in mixed case, so the store must
    // match names without regard to case. The DWORD must keep its numeric type rather than being
    // stored as text.
    EXPECT_EQ(closeOption.type, REG_DWORD);
    EXPECT_EQ(closeOption.Number(), 1u);
    EXPECT_EQ(
        ReadValue(HKEY_CURRENT_USER, L"Software\\TarselTech\\QuorvanBrowser", L"title").Text(),
        L"Quorvan影视浏览器");
    // The HKLM write lands in the machine store, still as the parsed number.
    EXPECT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, L"Software\\TarselTech\\QuorvanBrowser", L"hex").Number(),
        11000u);

    ChildResult list = Tool({"list", "HKCU"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // list prints the key path on its own line, then one line per value: four spaces, the name,
    // four spaces, the type, four spaces, the data.
    EXPECT_NE(list.out.find("HKEY_CURRENT_USER\\Software\\TarselTech\\QuorvanBrowser\n"
                            "    version    REG_SZ    2.1.0.7\n"),
              std::string::npos)
        << list.out;
    // A DWORD is listed as eight hex digits followed by its decimal value in parentheses.
    EXPECT_NE(list.out.find("    closeOption    REG_DWORD    0x00000001 (1)\n"), std::string::npos);
    EXPECT_EQ(list.out.find("hex"), std::string::npos); // that one is the machine's

    // The name is given in upper case, so a delete must find "version" regardless of case.
    ChildResult removed = Tool({"delete", "HKCU", kKey, "VERSION"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    ChildResult gone = Tool({"get", "HKCU", kKey, "version"});
    // A missing value exits 1, not 2, and names the value on stderr.
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("no value \"version\""), std::string::npos) << gone.err;
    // Deleting a value that is already gone also exits 1, as does reading under a key that was
    // never created.
    EXPECT_EQ(Tool({"delete", "HKCU", kKey, "version"}).exitCode, 1);
    EXPECT_EQ(Tool({"get", "HKCU", "Software\\Nowhere", "version"}).exitCode, 1);
}

// A value under the Run key is stored like any other, and it also produces a .desktop file in the
// temporary home's autostart folder whose Exec line is the data.
TEST_F(SettingsToolTest, TheAutostartEntryIsAValueLikeAnyOther) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string command = "\"/opt/quorvan/bin/QuorvanBrowser\" /hide";
    ASSERT_EQ(Tool({"set", "HKCU", run, "QuorvanBrowser", "REG_SZ", command}).exitCode, 0);
    EXPECT_EQ(Tool({"get", "HKCU", run, "QuorvanBrowser"}).out, command + "\n");
    EXPECT_NE(
        TemporaryHome::ReadFile(home.AutostartFolder() + "/quorvan-run-quorvanbrowser.desktop")
            .find("Exec=" + command + "\n"),
        std::string::npos);
    // Data containing ";" is refused as a command with exit 2, the same code as other bad input.
    ChildResult refused = Tool({"set", "HKCU", run, "QuorvanBrowser", "REG_SZ", "/bin/a;/bin/b"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("command"), std::string::npos) << refused.err;
    EXPECT_EQ(Tool({"delete", "HKCU", run, "QuorvanBrowser"}).exitCode, 0);
}

// Every case must exit 2, with an error prefixed by the tool's name, the expected message and the
// usage text.
TEST_F(SettingsToolTest, BadInputIsRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Only REG_SZ and REG_DWORD are accepted, and only the user and machine roots. A DWORD must be
    // an unsigned decimal or 0x-prefixed hex value that fits in 32 bits, so 4294967296 and
    // 0x100000000 (both 2^32), "-1", "" and a bare "0x" are all refused. An empty key segment, as
    // in a doubled backslash, counts as malformed.
    const Case cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"get", "HKXX", kKey, "version"}, "unknown root \"HKXX\""},
        {{"set", "HKEY_CLASSES_ROOT", kKey, "v", "REG_SZ", "x"}, "unknown root"},
        {{"list", "nowhere"}, "unknown root"},
        {{"set", "HKCU", kKey, "v", "REG_BINARY", "00"}, "unknown type \"REG_BINARY\""},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", "12a"}, "\"12a\" is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", "-1"}, "is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", ""}, "is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", "4294967296"}, "is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", "0x100000000"}, "is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_DWORD", "0x"}, "is not a REG_DWORD number"},
        {{"set", "HKCU", kKey, "v", "REG_SZ"}, "set needs ROOT KEY NAME TYPE DATA"},
        {{"get", "HKCU", kKey}, "get needs ROOT KEY NAME"},
        {{"delete", "HKCU"}, "delete needs ROOT KEY NAME"},
        {{"set", "HKCU", "Software\\\\Twice", "v", "REG_SZ", "x"}, "malformed key"},
        {{"set", "HKCU", kKey, "v", "REG_SZ", "\xff\xfe"}, "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ChildResult result = Tool(c.args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("quorvan-settings: "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
    }
    // Nothing was written by any of them.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"Software\\TarselTech\\QuorvanBrowser", L"v").status,
              ERROR_FILE_NOT_FOUND);
}

// The set first makes sure the user store file exists before it is damaged.
TEST_F(SettingsToolTest, ADamagedStoreIsReportedAndKept) {
    ASSERT_EQ(Tool({"set", "HKCU", kKey, "version", "REG_SZ", "1.0"}).exitCode, 0);
    std::string damaged = TemporaryHome::ReadFile(home.UserStore());
    // The 16-character text replaces exactly 16 bytes, so the file keeps its length and only its
    // header is spoiled.
    damaged.replace(0, 16, "not a database!!");
    TemporaryHome::WriteFile(home.UserStore(), damaged);

    for (const auto& args :
         std::vector<std::vector<std::string>>{{"get", "HKCU", kKey, "version"},
                                               {"set", "HKCU", kKey, "version", "REG_SZ", "2.0"},
                                               {"delete", "HKCU", kKey, "version"},
                                               {"list", "HKCU"}}) {
        SCOPED_TRACE(args[0]);
        ChildResult result = Tool(args);
        // Read-only commands fail with exit 3 just as writes do, and the message names the store's
        // path.
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find("the settings store " + home.UserStore() + " is damaged"),
                  std::string::npos)
            << result.err;
    }
    // The damaged file must be byte-for-byte unchanged: no command rewrites or resets it.
    EXPECT_EQ(TemporaryHome::ReadFile(home.UserStore()), damaged);
    // The other root is not affected.
    EXPECT_EQ(Tool({"set", "HKLM", kKey, "version", "REG_SZ", "1.0"}).exitCode, 0);
}

// Installed, the program and the tool run from <prefix>/lib/quorvan (or <prefix>/bin); the
// machine's store is then <prefix>/etc/quorvan.
TEST_F(SettingsToolTest, TheMachineStoreIsUnderTheInstallPrefix) {
    // Takes the variable out of the test environment, so the machine store has to be found from
    // where the executable sits.
    home.Set("QUORVAN_MACHINE_STORE_DIR", std::nullopt);
    const std::string prefix = home.Root() + "/prefix";
    struct Case {
        std::string folder;
        std::string store;
    };
    // Under prefix/lib/quorvan or prefix/bin the store goes under prefix. From any other folder,
    // such as prefix/build/tools, it goes under that folder's parent, prefix/build.
    const Case cases[] = {
        {prefix + "/lib/quorvan", prefix + "/etc/quorvan/registry.db"},
        {prefix + "/bin", prefix + "/etc/quorvan/registry.db"},
        {prefix + "/build/tools", prefix + "/build/etc/quorvan/registry.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directories(c.folder);
        const std::string copy = c.folder + "/quorvan-settings";
        // The tool is copied because its own location decides the machine store. Each folder is
        // distinct, so copy_file never meets an existing file.
        std::filesystem::copy_file(QUORVAN_SETTINGS_TOOL, copy);
        // RunChild is called directly because Tool would run the original build path, not the
        // copy.
        ChildResult paths = RunChild({copy, "paths"});
        EXPECT_NE(paths.out.find("HKEY_LOCAL_MACHINE    " + c.store + "\n"), std::string::npos)
            << paths.out;
    }
}

TEST_F(SettingsToolTest, PathsNameBothStores) {
    ChildResult paths = Tool({"paths"});
    EXPECT_EQ(paths.exitCode, 0);
    // paths prints exactly two lines, user store first, each with the long root name and four
    // spaces before the path.
    EXPECT_EQ(paths.out, "HKEY_CURRENT_USER    " + home.UserStore() + "\nHKEY_LOCAL_MACHINE    " +
                             home.MachineStore() + "\n");
}

} // namespace
