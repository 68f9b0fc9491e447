// The installer and uninstaller as a user runs them: real processes with their own home, XDG
// folders and prefix, the real settings store, and a statistics server on 127.0.0.1.

#include "LoopbackHttpServer.h"
#include "app/Settings.h"
#include "app/Testing.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// The test in UnprivilegedUserOnTheRealDisk runs the installer and uninstaller as this user ID and
// group ID.
constexpr uid_t kUnprivilegedUser = 65534; // "nobody"

class TempDir {
public:
    // Creates a new, unique folder under the system temporary folder. The destructor removes it
    // with everything inside.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvan-install-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Writes in binary mode so the bytes land unchanged, which the disk image depends on.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs a program with these environment changes (an empty value removes the variable),
// optionally as another user, and collects what it writes.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& changes,
                      std::optional<uid_t> user = std::nullopt) {
    // Copies this process's environment, leaving out every variable named in `changes`. Changes
    // with a value are then added, so a change with an empty value removes that variable.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (changes.count(text.substr(0, text.find('='))) == 0)
            environment.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (!value.empty())
            environment.push_back(name + "=" + value);
    }
    std::vector<std::string> command;
    // To run as another user, the command is started through setpriv, which first changes the real
    // and effective IDs and drops the extra groups.
    if (user)
        command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(*user),
                   "--regid=" + std::to_string(*user), "--clear-groups"};
    command.insert(command.end(), arguments.begin(), arguments.end());

    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // Standard output and standard error share this one pipe, so `output` holds both, interleaved,
    // for failure messages.
    int output[2];
    if (::pipe(output) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(output[0]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    ProgramRun run;
    std::array<char, 4096> buffer{};
    // Reads until end of file, which arrives once the child and anything it started have closed
    // the write end.
    for (ssize_t got; (got = ::read(output[0], buffer.data(), buffer.size())) > 0;)
        run.output.append(buffer.data(), static_cast<size_t>(got));
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal counts as -1, so it fails every status check the tests make.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Returns the first 32 characters of md5sum's output, which are the hex digest without the file
// name.
std::string Md5Sum(const std::string& bytes) {
    TempDir dir;
    WriteFile(dir.path / "input", bytes);
    const std::string command = "md5sum '" + (dir.path / "input").string() + "'";
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 64> buffer{};
        output.assign(buffer.data(), std::fread(buffer.data(), 1, 32, pipe));
        ::pclose(pipe);
    }
    return output;
}

std::wstring Widen(const std::string& text) {
    // Each byte becomes one wide character, so the result matches stored text only for ASCII, such
    // as the hex IDs and the version.
    return {text.begin(), text.end()};
}

void WriteUserValue(const wchar_t* subKey, const wchar_t* name, DWORD type,
                    const std::wstring& text, DWORD number = 0) {
    HKEY key = nullptr;
    // ASSERT_EQ inside a void helper only returns from the helper. The test itself keeps running
    // after a failure here.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (type == REG_SZ)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    else
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       sizeof number);
    RegCloseKey(key);
}

// Lists every entry that is not a directory. Symbolic links are counted even when they point to a
// directory, so a leftover link still shows up.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory() || entry.is_symlink())
            files.push_back(entry.path());
    }
    return files;
}

std::string QueryValue(const std::string& target, const std::string& name) {
    // Matches only parameters that follow '&'. The report paths end in '&', so every report
    // parameter follows one. For example, "...&clientId=ab&x=1" gives "ab".
    const std::string marker = "&" + name + "=";
    const size_t start = target.find(marker);
    if (start == std::string::npos)
        return "<absent>";
    const size_t from = start + marker.size();
    // For the last parameter, find gives npos, and substr then takes the rest of the target.
    return target.substr(from, target.find('&', from) - from);
}

constexpr char kInstallPath[] = "/?r=api/statistics/install/windows&";
constexpr char kUninstallPath[] = "/?r=api/statistics/uninstall/windows&";
constexpr char kMachineId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// One user's world: home, XDG folders, a prefix, a machine id and a disk image, and the
// variables that point the installer and the statistics library at them.
class InstallerTest : public testing::Test {
protected:
    // Each test gets a fresh temporary root, because `root` is constructed anew for every test.
    void SetUp() override {
        for (const char* folder : {"home", "config", "data", "cache", "prefix", "dmi"})
            fs::create_directory(root.path / folder);
        WriteFile(root.path / "machine-id", std::string(kMachineId) + "\n");
        std::string sector(512, '\x5a');
        sector[0x1C2] = '\x83';
        WriteFile(root.path / "disk.img", sector);
        // These are the identifiers the tests expect. The disk ID is the MD5 of 128 zero bytes
        // followed by the 512-byte image. The machine ID is the MD5 of the ID text without the
        // newline the file carries.
        diskClientId = Md5Sum(std::string(128, '\0') + sector);
        machineClientId = Md5Sum(kMachineId);
        // This process reads the same store as the programs it starts.
        ::setenv("XDG_CONFIG_HOME", (root.path / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root.path / "data").c_str(), 1);
        // The environment was just changed, so cached settings are dropped and this process reads
        // the same store as the programs it starts.
        ResetAppCachesForTesting();
    }

    // An empty OSTREL_VM_CHECK removes that variable from the started program's environment, as
    // RunProgram does for every empty value.
    std::map<std::string, std::string> Environment(const std::string& statisticsBase) const {
        return {{"HOME", (root.path / "home").string()},
                {"XDG_CONFIG_HOME", (root.path / "config").string()},
                {"XDG_DATA_HOME", (root.path / "data").string()},
                {"XDG_CACHE_HOME", (root.path / "cache").string()},
                {"OSTREL_STATISTICS_BASE", statisticsBase},
                {"OSTREL_DMI_DIR", (root.path / "dmi").string()},
                {"OSTREL_MACHINE_ID_FILE", (root.path / "machine-id").string()},
                {"OSTREL_DISK_DEVICE", (root.path / "disk.img").string()},
                {"OSTREL_STALL_SECONDS", "2"},
                {"OSTREL_VM_CHECK", ""}};
    }

    fs::path Prefix() const { return root.path / prefixName; }
    fs::path ProgramFolder() const { return Prefix() / "lib" / "quorvan"; }

    // Clears the caches before each check, so the result reflects what the installer or
    // uninstaller last wrote.
    bool InstallCheckPasses() {
        ResetAppCachesForTesting();
        return CheckInstallAndLoadSettings();
    }

    TempDir root;
    std::string prefixName = "prefix";
    std::string diskClientId;
    std::string machineClientId;
};

LoopbackReply StatisticsAnswer(const LoopbackRequest& request) {
    // The first request a run makes is expected to be /time.php, and every other request gets a
    // plain success. That is why one install makes two requests.
    if (request.target == "/time.php")
        return {HttpAnswer(200, R"({"status":1,"time":1700000000})")};
    return {HttpAnswer(200, R"({"status":1})")};
}

TEST_F(InstallerTest, InstallThenUninstallReportsBoth) {
    struct Case {
        const char* name;
        bool diskReadable;
        bool purge;
        const char* prefixName;
    };
    const Case cases[] = {
        {"disk readable, user data kept", true, false, "prefix"},
        {"disk unreadable: machine id, purge, blank in the prefix", false, true, "my prefix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefixName = c.prefixName;
        // Created ahead of each run, because the second case uses a prefix name the fixture did
        // not create.
        fs::create_directories(Prefix());
        LoopbackHttpServer server(StatisticsAnswer);
        auto environment = Environment(server.BaseUrl());
        if (!c.diskReadable)
            environment["OSTREL_DISK_DEVICE"] = (root.path / "no-disk").string();
        const std::string expectedId = c.diskReadable ? diskClientId : machineClientId;

        const ProgramRun install =
            RunProgram({QUORVAN_INSTALL_PROGRAM, "--prefix", Prefix().string(), "--package-name",
                        "QuorvanSetup_site7.exe"},
                       environment);
        // ASSERT ends the whole test here, so a failed install skips the remaining cases.
        ASSERT_EQ(install.status, 0) << install.output;

        // The browser's own start-up check accepts what the installer wrote.
        EXPECT_TRUE(InstallCheckPasses()) << install.output;
        EXPECT_EQ(GetClientIdSetting(), Widen(expectedId));
        EXPECT_EQ(GetVersionSetting(), Widen(QUORVAN_TEST_VERSION));
        EXPECT_EQ(GetPackageBaseName(), L"QuorvanSetup_site7");

        for (const fs::path& file :
             {ProgramFolder() / "libOstrel.so", ProgramFolder() / "quorvan-uninstall",
              Prefix() / "bin" / "quorvan-uninstall",
              root.path / "data" / "applications" / "quorvan-browser.desktop",
              root.path / "data" / "icons" / "hicolor" / "scalable" / "apps" /
                  "quorvan-browser.svg"})
            EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(::access((ProgramFolder() / "quorvan-uninstall").c_str(), X_OK), 0);
        const std::string entry =
            ReadFile(root.path / "data" / "applications" / "quorvan-browser.desktop");
        const std::string program = (ProgramFolder() / "QuorvanBrowser").string();
        // A program path that contains a space must appear in double quotes in the desktop entry's
        // Exec line, as in the "my prefix" case.
        const std::string exec = program.find(' ') == std::string::npos
                                     ? "Exec=" + program + "\n"
                                     : "Exec=\"" + program + "\"\n";
        EXPECT_NE(entry.find(exec), std::string::npos) << entry;
        // The entry is checked against desktop-file-validate only where that tool is installed.
        if (fs::exists("/usr/bin/desktop-file-validate")) {
            const ProgramRun valid = RunProgram(
                {"/usr/bin/desktop-file-validate",
                 (root.path / "data" / "applications" / "quorvan-browser.desktop").string()},
                {});
            EXPECT_EQ(valid.status, 0) << valid.output;
        }

        std::vector<LoopbackRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u) << install.output;
        // requests[0] is the time request, so the install report is the second one.
        EXPECT_EQ(requests[1].target.rfind(kInstallPath, 0), 0u) << requests[1].target;
        EXPECT_EQ(QueryValue(requests[1].target, "clientId"), expectedId);
        EXPECT_EQ(QueryValue(requests[1].target, "productId"), "1");
        EXPECT_EQ(QueryValue(requests[1].target, "version"), QUORVAN_TEST_VERSION);
        EXPECT_EQ(QueryValue(requests[1].target, "packageName"), "QuorvanSetup_site7.exe");

        // The user's own data and choices, and an autostart entry of this installation.
        fs::create_directories(root.path / "data" / "QuorvanBrowser");
        WriteFile(root.path / "data" / "QuorvanBrowser" / "searchHistory.json", "[]");
        WriteUserValue(kSettingsKey, L"closeOption", REG_DWORD, L"", 1);
        WriteUserValue(kRunKey, kAutostartValueName, REG_SZ,
                       L"\"" + Widen((ProgramFolder() / "QuorvanBrowser").string()) + L"\" /hide");
        // An autostart file must exist before uninstalling, so that the later check that the
        // autostart folder is empty actually proves it was removed.
        ASSERT_FALSE(FilesBelow(root.path / "config" / "autostart").empty());

        // The installed uninstaller finds its own installation.
        std::vector<std::string> uninstallCommand = {
            (ProgramFolder() / "quorvan-uninstall").string()};
        if (c.purge)
            uninstallCommand.push_back("--purge");
        // The uninstaller runs from the program folder with no --prefix, which tests that it finds
        // its own prefix.
        const ProgramRun uninstall = RunProgram(uninstallCommand, environment);
        ASSERT_EQ(uninstall.status, 0) << uninstall.output;

        requests = server.Requests();
        // The uninstall makes two requests of its own, so the uninstall report is the fourth one
        // overall.
        ASSERT_EQ(requests.size(), 4u) << uninstall.output;
        EXPECT_EQ(requests[3].target.rfind(kUninstallPath, 0), 0u) << requests[3].target;
        EXPECT_EQ(QueryValue(requests[3].target, "clientId"), expectedId);
        EXPECT_EQ(QueryValue(requests[3].target, "version"), QUORVAN_TEST_VERSION);
        EXPECT_EQ(QueryValue(requests[3].target, "packageName"), "QuorvanSetup_site7.exe");

        EXPECT_TRUE(FilesBelow(Prefix()).empty());
        // The prefix itself stays, but every folder the install made inside it must be gone.
        EXPECT_TRUE(fs::is_empty(Prefix())) << "the folders the install made are gone";
        EXPECT_FALSE(fs::exists(root.path / "data" / "applications"));
        EXPECT_FALSE(fs::exists(root.path / "data" / "icons"));
        EXPECT_TRUE(FilesBelow(root.path / "config" / "autostart").empty());
        EXPECT_FALSE(InstallCheckPasses());
        EXPECT_EQ(ReadRegString(HKEY_CURRENT_USER, kSettingsKey, L"packageName"), L"");
        EXPECT_EQ(fs::exists(root.path / "data" / "QuorvanBrowser" / "searchHistory.json"),
                  !c.purge);
        // 0xFFFFFFFF is the default returned for a missing value. Purge must remove closeOption,
        // and a plain uninstall must keep its value 1.
        EXPECT_EQ(ReadRegDword(kSettingsKey, L"closeOption", 0xFFFFFFFF),
                  c.purge ? 0xFFFFFFFF : 1u);
    }
}

// The report comes last and may fail or hang in any way: the installation stands.
TEST_F(InstallerTest, FailedReportLeavesAWorkingInstallation) {
    struct Case {
        const char* name;
        LoopbackReply timeReply;
        const char* vendor;
        const char* expectedOutput;
    };
    const Case cases[] = {
        {"time answer unusable", {HttpAnswer(200, "<html>busy</html>")}, "", "(code -1)"},
        {"virtual machine", {HttpAnswer(200, "{}")}, "QEMU", "virtual machine"},
        {"server never answers", {"", 0ms, 30000ms}, "", "no answer within 1 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server([&](const LoopbackRequest&) { return c.timeReply; });
        auto environment = Environment(server.BaseUrl());
        // The stall setting is far longer than the one-second report timeout used below, so the
        // installer must end the report itself and still exit 0.
        environment["OSTREL_STALL_SECONDS"] = "30";
        WriteFile(root.path / "dmi" / "sys_vendor", std::string(c.vendor) + "\n");
        const ProgramRun install = RunProgram(
            {QUORVAN_INSTALL_PROGRAM, "--prefix", Prefix().string(), "--report-timeout", "1"},
            environment);
        EXPECT_EQ(install.status, 0) << install.output;
        EXPECT_NE(install.output.find(c.expectedOutput), std::string::npos) << install.output;
        EXPECT_TRUE(InstallCheckPasses());
        EXPECT_TRUE(fs::exists(ProgramFolder() / "libOstrel.so"));
        for (const LoopbackRequest& request : server.Requests())
            EXPECT_EQ(request.target.rfind(kInstallPath, 0), std::string::npos);

        const ProgramRun uninstall =
            RunProgram({(ProgramFolder() / "quorvan-uninstall").string(), "--report-timeout", "1"},
                       environment);
        EXPECT_EQ(uninstall.status, 0) << uninstall.output;
        EXPECT_TRUE(FilesBelow(Prefix()).empty());
    }
}

TEST_F(InstallerTest, WithoutAnyIdentifierNothingIsInstalled) {
    LoopbackHttpServer server(StatisticsAnswer);
    auto environment = Environment(server.BaseUrl());
    // With neither a disk nor a machine ID, no identifier can be formed. The installer must then
    // stop with status 1 before it writes or reports anything.
    environment["OSTREL_DISK_DEVICE"] = (root.path / "no-disk").string();
    environment["OSTREL_MACHINE_ID_FILE"] = (root.path / "no-machine-id").string();
    const ProgramRun install =
        RunProgram({QUORVAN_INSTALL_PROGRAM, "--prefix", Prefix().string()}, environment);
    EXPECT_EQ(install.status, 1) << install.output;
    EXPECT_TRUE(FilesBelow(Prefix()).empty());
    EXPECT_FALSE(InstallCheckPasses());
    EXPECT_TRUE(server.Requests().empty());
}

// A user without rights to the raw disk, as a person installing for themselves is: the
// identifier comes from the machine id, and both reports still go out under it.
TEST_F(InstallerTest, UnprivilegedUserOnTheRealDisk) {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root to start a process as another user";
    // The whole test root is handed to the unprivileged user, so that user can write the prefix,
    // home and settings store.
    for (const auto& entry : fs::recursive_directory_iterator(root.path))
        ::chown(entry.path().c_str(), kUnprivilegedUser, kUnprivilegedUser);
    ::chown(root.path.c_str(), kUnprivilegedUser, kUnprivilegedUser);
    // This probe checks that the unprivileged user can run the installer program at all. If not,
    // the test is skipped instead of failing.
    const ProgramRun probe = RunProgram({QUORVAN_INSTALL_PROGRAM, "--help"}, {}, kUnprivilegedUser);
    if (probe.status != 0)
        GTEST_SKIP() << "the build folder is not open to other users: " << probe.output;

    LoopbackHttpServer server(StatisticsAnswer);
    auto environment = Environment(server.BaseUrl());
    // Removing the variable makes the library use its default disk. The unprivileged user cannot
    // read that disk, so the machine ID must be used.
    environment["OSTREL_DISK_DEVICE"] = ""; // the machine's own system disk
    const ProgramRun install = RunProgram({QUORVAN_INSTALL_PROGRAM, "--prefix", Prefix().string()},
                                          environment, kUnprivilegedUser);
    ASSERT_EQ(install.status, 0) << install.output;
    EXPECT_TRUE(InstallCheckPasses());
    EXPECT_EQ(GetClientIdSetting(), Widen(machineClientId)) << install.output;

    const ProgramRun uninstall = RunProgram({(ProgramFolder() / "quorvan-uninstall").string()},
                                            environment, kUnprivilegedUser);
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;
    const std::vector<LoopbackRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u) << install.output << uninstall.output;
    EXPECT_EQ(QueryValue(requests[1].target, "clientId"), machineClientId);
    EXPECT_EQ(requests[3].target.rfind(kUninstallPath, 0), 0u);
    EXPECT_EQ(QueryValue(requests[3].target, "clientId"), machineClientId);
    EXPECT_TRUE(FilesBelow(Prefix()).empty());
}

} // namespace
