// libOstrel.so as the installer uses it: loaded with dlopen, pointed at disk image files and at a
// statistics server on 127.0.0.1 through its environment variables. Digests are checked against
// md5sum, an implementation of its own.

#include "ostrel/Ostrel.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorvan-ostrel-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string CommandOutput(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), got);
        ::pclose(pipe);
    }
    return output;
}

std::string Md5Sum(const std::string& bytes) {
    TempDir dir;
    WriteFile(dir.path / "input", bytes);
    return CommandOutput("md5sum '" + (dir.path / "input").string() + "'").substr(0, 32);
}

// A fresh copy of the library for each use, so that its per-process cache starts empty.
class LoadedOstrel {
public:
    LoadedOstrel() {
        const fs::path copy = dir.path / "libOstrel.so";
        fs::copy_file(OSTREL_LIBRARY, copy);
        handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw std::runtime_error(::dlerror());
        getClientId = reinterpret_cast<GetClientIdFunction>(::dlsym(handle, "GetClientId"));
        ostrel = reinterpret_cast<OstrelFunction>(::dlsym(handle, "Ostrel"));
    }
    ~LoadedOstrel() { ::dlclose(handle); }

    GetClientIdFunction getClientId = nullptr;
    OstrelFunction ostrel = nullptr;

private:
    TempDir dir;
    void* handle = nullptr;
};

// ---- disk images ----

constexpr size_t kSector = 512;

std::string Sector(unsigned seed) {
    std::string sector(kSector, '\0');
    for (size_t i = 0; i < kSector; ++i)
        sector[i] = static_cast<char>((i * 31 + seed * 17 + (i >> 3)) & 0xff);
    return sector;
}

// Sector 0 with a partition table whose entries have the given types, then the given sectors.
std::string DiskImage(unsigned char firstType, unsigned char secondType,
                      const std::vector<std::string>& following) {
    std::string mbr = Sector(1);
    mbr[0x1C2] = static_cast<char>(firstType);
    mbr[0x1D2] = static_cast<char>(secondType);
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    std::string image = mbr;
    for (const std::string& sector : following)
        image += sector;
    return image;
}

std::string GptHeader() {
    std::string header = Sector(2);
    header.replace(0, 8, "EFI PART");
    return header;
}

// The identity block as the library must build it: the serial in a 128-byte field, then one
// sector of the disk.
std::string IdentityBlock(const std::string& serial, const std::string& sector) {
    std::string block(128, '\0');
    block.replace(0, serial.size(), serial);
    return block + sector;
}

struct DiskEnvironment {
    explicit DiskEnvironment(const fs::path& folder) {
        ::setenv("OSTREL_DISK_DEVICE", (folder / "disk.img").c_str(), 1);
        ::setenv("OSTREL_DISK_SERIAL_FILE", (folder / "serial").c_str(), 1);
    }
    ~DiskEnvironment() {
        ::unsetenv("OSTREL_DISK_DEVICE");
        ::unsetenv("OSTREL_DISK_SERIAL_FILE");
    }
};

TEST(OstrelExports, OnlyTheTwoFunctions) {
    const std::string listing =
        CommandOutput(std::string("nm -D --defined-only '") + OSTREL_LIBRARY + "'");
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        names.insert(line.substr(line.rfind(' ') + 1));
    EXPECT_EQ(names, (std::set<std::string>{"GetClientId", "Ostrel"})) << listing;

    LoadedOstrel library;
    EXPECT_NE(library.getClientId, nullptr);
    EXPECT_NE(library.ostrel, nullptr);
}

struct ClientIdCase {
    const char* name;
    std::optional<std::string> image; // absent: no file at the device path
    std::optional<std::string> serialFile;
    int result;
    std::string block = {}; // expected identity block when the result is 0
};

TEST(GetClientId, DigestOfTheDiskIdentityBlock) {
    const std::string longSerial(200, 'S');
    const std::vector<ClientIdCase> cases = {
        {"MBR disk, serial with surrounding blanks and line ends",
         DiskImage(0x83, 0x00, {GptHeader(), Sector(3)}), " WD-WCC4N0123456 \t\r\n", 0,
         IdentityBlock("WD-WCC4N0123456", DiskImage(0x83, 0x00, {}))},
        {"GPT disk: its header sector replaces the protective MBR",
         DiskImage(0xEE, 0x00, {GptHeader(), Sector(3)}), "S3Z9NB0K123456A\n", 0,
         IdentityBlock("S3Z9NB0K123456A", GptHeader())},
        {"type 0xEE in the second entry does not make a GPT disk",
         DiskImage(0x07, 0xEE, {GptHeader()}), "X", 0,
         IdentityBlock("X", DiskImage(0x07, 0xEE, {}))},
        {"no serial number leaves the field empty", DiskImage(0x83, 0x00, {}), std::nullopt, 0,
         IdentityBlock("", DiskImage(0x83, 0x00, {}))},
        {"serial longer than 126 characters is cut", DiskImage(0x83, 0x00, {}), longSerial, 0,
         IdentityBlock(longSerial.substr(0, 126), DiskImage(0x83, 0x00, {}))},
        {"disk shorter than one sector", std::string(300, 'x'), "X", EIO},
        {"GPT disk without its header sector", DiskImage(0xEE, 0x00, {}), "X", EIO},
        {"no disk at the path", std::nullopt, "X", ENOENT},
    };
    for (const ClientIdCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        DiskEnvironment environment(dir.path);
        if (c.image)
            WriteFile(dir.path / "disk.img", *c.image);
        if (c.serialFile)
            WriteFile(dir.path / "serial", *c.serialFile);
        LoadedOstrel library;
        std::array<char, 40> buffer;
        buffer.fill('#');
        EXPECT_EQ(library.getClientId(buffer.data()), c.result);
        if (c.result == 0) {
            ASSERT_EQ(c.block.size(), 640u);
            EXPECT_EQ(std::string(buffer.data()), Md5Sum(c.block));
            EXPECT_EQ(buffer[32], '\0');
            EXPECT_EQ(buffer[33], '#') << "nothing written past the terminator";
        } else {
            EXPECT_EQ(std::string(buffer.data(), buffer.size()), std::string(40, '#'))
                << "a failure leaves the buffer untouched";
        }
    }
}

TEST(GetClientId, ReadingFailuresCarryTheirErrno) {
    TempDir dir;
    DiskEnvironment environment(dir.path);
    fs::create_directory(dir.path / "disk.img"); // opens, but cannot be read
    LoadedOstrel library;
    char buffer[33];
    EXPECT_EQ(library.getClientId(buffer), EISDIR);
    EXPECT_EQ(library.getClientId(nullptr), EINVAL);
}

TEST(GetClientId, SecondCallReadsNothingFromTheDisk) {
    TempDir dir;
    DiskEnvironment environment(dir.path);
    const std::string image = DiskImage(0xEE, 0x00, {GptHeader()});
    WriteFile(dir.path / "disk.img", image);
    WriteFile(dir.path / "serial", "SER-1\n");
    LoadedOstrel library;
    char first[33] = {};
    ASSERT_EQ(library.getClientId(first), 0);
    EXPECT_EQ(std::string(first), Md5Sum(IdentityBlock("SER-1", GptHeader())));

    fs::remove(dir.path / "disk.img");
    fs::remove(dir.path / "serial");
    char second[33] = {};
    EXPECT_EQ(library.getClientId(second), 0);
    EXPECT_STREQ(second, first);
}

// The real system disk: whatever the machine allows, the answer is an identifier or an errno.
TEST(GetClientId, SystemDiskGivesAnIdentifierOrAnErrno) {
    LoadedOstrel library;
    char id[33] = {};
    const int result = library.getClientId(id);
    if (result == 0) {
        EXPECT_EQ(std::string(id).find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(std::string(id).size(), 32u);
        char again[33] = {};
        EXPECT_EQ(library.getClientId(again), 0);
        EXPECT_STREQ(again, id);
    } else {
        EXPECT_GT(result, 0);
        EXPECT_TRUE(std::string(id).empty());
        std::printf("system disk not readable here: %s\n", std::strerror(result));
    }
}

// With no MD5 available (here: OpenSSL configured with only its null provider) the identifier
// cannot be made, and that is a failure, not an empty success.
TEST(GetClientIdDeathTest, MissingDigestIsAFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    WriteFile(dir.path / "disk.img", DiskImage(0x83, 0x00, {}));
    WriteFile(dir.path / "openssl.cnf", "openssl_conf = init\n"
                                        "[init]\nproviders = providers\n"
                                        "[providers]\nnull = null\n"
                                        "[null]\nactivate = 1\n");
    const auto run = [&] {
        ::setenv("OPENSSL_CONF", (dir.path / "openssl.cnf").c_str(), 1);
        DiskEnvironment environment(dir.path);
        LoadedOstrel library;
        char buffer[33] = "untouched";
        const int result = library.getClientId(buffer);
        std::_Exit(result == ENOTSUP && std::string(buffer) == "untouched" ? 0 : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// ---- reports ----

constexpr int kTime = 1700000000;

struct StatisticsService {
    LoopbackReply timeReply = {HttpAnswer(200, R"({"status":1,"time":1700000000})")};
    LoopbackReply reportReply = {HttpAnswer(200, R"({"status":1})")};
};

// A statistics server, a disk image with a known identifier, and the library's environment
// pointed at both. The virtual-machine check reads an empty DMI folder unless a test fills it.
class OstrelReport : public testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir.path / "disk.img", DiskImage(0x83, 0x00, {}));
        WriteFile(dir.path / "serial", "  SERIAL-77\r\n");
        clientId = Md5Sum(IdentityBlock("SERIAL-77", DiskImage(0x83, 0x00, {})));
        fs::create_directory(dir.path / "dmi");
        ::setenv("OSTREL_DMI_DIR", (dir.path / "dmi").c_str(), 1);
        ::setenv("OSTREL_STALL_SECONDS", "1", 1);
        ::setenv("OSTREL_MACHINE_ID_FILE", (dir.path / "machine-id").c_str(), 1);
        ::unsetenv("OSTREL_VM_CHECK");
    }
    void TearDown() override {
        for (const char* name : {"OSTREL_DMI_DIR", "OSTREL_STALL_SECONDS", "OSTREL_VM_CHECK",
                                 "OSTREL_STATISTICS_BASE", "OSTREL_MACHINE_ID_FILE"})
            ::unsetenv(name);
    }

    // Runs one report against a fresh server and library; the requests it received are kept.
    int Report(const StatisticsService& service, const char* productId, const char* version,
               const char* packageName, int install) {
        LoopbackHttpServer server([&](const LoopbackRequest& request) {
            return request.target == "/time.php" ? service.timeReply : service.reportReply;
        });
        ::setenv("OSTREL_STATISTICS_BASE", server.BaseUrl().c_str(), 1);
        LoadedOstrel library;
        const int result = library.ostrel(productId, version, packageName, install);
        requests = server.Requests();
        return result;
    }
    int Report(const StatisticsService& service) {
        return Report(service, "1001", "1.0.3.7", "QuorvanSetup_1.0.3.7", 1);
    }

    std::string ExpectedToken(const std::string& signedFields) const {
        std::string token = Md5Sum(signedFields + OSTREL_TEST_SALT + OSTREL_TEST_SUFFIX);
        std::swap(token.front(), token.back());
        return token;
    }

    bool ReportSent() const { return requests.size() == 2; }

    TempDir dir;
    DiskEnvironment environment{dir.path};
    std::string clientId;
    std::vector<LoopbackRequest> requests;
};

TEST_F(OstrelReport, ParametersInOrderWithTheToken) {
    struct Case {
        const char* name;
        const char* productId;
        const char* version;
        const char* packageName;
        int install;
        const char* path;
        std::string query; // what follows clientId's value up to "&time="
    };
    const Case cases[] = {
        {"install", "1001", "1.0.3.7", "QuorvanSetup_1.0.3.7", 1,
         "/?r=api/statistics/install/windows", "&packageName=QuorvanSetup_1.0.3.7&version=1.0.3.7"},
        {"uninstall", "1001", "1.0.3.7", "QuorvanSetup_1.0.3.7", 0,
         "/?r=api/statistics/uninstall/windows",
         "&packageName=QuorvanSetup_1.0.3.7&version=1.0.3.7"},
        {"any non-zero value installs", "1001", "2.0", "pkg", -7,
         "/?r=api/statistics/install/windows", "&packageName=pkg&version=2.0"},
        {"empty values keep their names", "", "", "", 1, "/?r=api/statistics/install/windows",
         "&packageName=&version="},
        {"values go as they stand", "1001", "1.0+x", "setup&b=c/d?e", 1,
         "/?r=api/statistics/install/windows", "&packageName=setup&b=c/d?e&version=1.0+x"},
        {"only what cannot stand in an address is escaped", "10 01", "1.0\t", "a#b", 1,
         "/?r=api/statistics/install/windows", "&packageName=a%23b&version=1.0%09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Report({}, c.productId, c.version, c.packageName, c.install), 0);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].target, "/time.php");
        // The token signs the values as sent.
        const std::string product = c.productId == std::string("10 01") ? "10%2001" : c.productId;
        const size_t versionAt = c.query.find("&version=");
        const std::string package = c.query.substr(13, versionAt - 13); // after "&packageName="
        const std::string version = c.query.substr(versionAt + 9);
        const std::string token =
            ExpectedToken(product + clientId + package + version + "1700000000");
        EXPECT_EQ(requests[1].target, std::string(c.path) + "&productId=" + product + "&clientId=" +
                                          clientId + c.query + "&time=1700000000&token=" + token);
        for (const LoopbackRequest& request : requests) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.Header("User-Agent"), "Ostrelmeter");
            EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
        }
    }
}

TEST_F(OstrelReport, TokenIsTheDigestWithItsEndsExchanged) {
    ASSERT_EQ(Report({}), 0);
    ASSERT_TRUE(ReportSent());
    const std::string& target = requests[1].target;
    const std::string token = target.substr(target.find("&token=") + 7);
    const std::string digest =
        Md5Sum("1001" + clientId + "QuorvanSetup_1.0.3.7" + "1.0.3.7" + std::to_string(kTime) +
               OSTREL_TEST_SALT + OSTREL_TEST_SUFFIX);
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.front(), digest.back());
    EXPECT_EQ(token.back(), digest.front());
    EXPECT_EQ(token.substr(1, 30), digest.substr(1, 30));
}

TEST_F(OstrelReport, ServerTimeAnswers) {
    struct Case {
        const char* name;
        LoopbackReply reply;
        int result;
        const char* reportedTime = nullptr; // the report's "time", when one is sent
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<Case> cases = {
        {"status 1 and a time", {HttpAnswer(200, R"({"status":1,"time":42})")}, 0, "42"},
        {"no time reads as 0", {HttpAnswer(200, R"({"status":1})")}, 0, "0"},
        {"negative time", {HttpAnswer(200, R"({"time":-5,"status":1})")}, 0, "-5"},
        {"comments are allowed",
         {HttpAnswer(200, "{\"status\":1, /* server */ \"time\":7}")},
         0,
         "7"},
        {"status 0", {HttpAnswer(200, R"({"status":0,"time":42})")}, -1},
        {"status 2", {HttpAnswer(200, R"({"status":2,"time":42})")}, -1},
        {"no status", {HttpAnswer(200, R"({"time":42})")}, -1},
        {"status as text", {HttpAnswer(200, R"({"status":"1","time":42})")}, -1},
        {"status as a fraction", {HttpAnswer(200, R"({"status":1.5,"time":42})")}, -1},
        {"status true", {HttpAnswer(200, R"({"status":true,"time":42})")}, -1},
        {"time as text", {HttpAnswer(200, R"({"status":1,"time":"42"})")}, -1},
        {"time null", {HttpAnswer(200, R"({"status":1,"time":null})")}, -1},
        {"time beyond 32 bits", {HttpAnswer(200, R"({"status":1,"time":4294967296})")}, -1},
        {"time as an object", {HttpAnswer(200, R"({"status":1,"time":{}})")}, -1},
        {"array instead of an object", {HttpAnswer(200, R"([1,2])")}, -1},
        {"a bare number", {HttpAnswer(200, "1")}, -1},
        {"not JSON", {HttpAnswer(200, "<html>maintenance</html>")}, -1},
        {"cut JSON", {HttpAnswer(200, R"({"status":1,"ti)")}, -1},
        {"empty answer", {HttpAnswer(200, "")}, -1},
        {"zero byte ends the text",
         {HttpAnswer(200, std::string("{\"status\":1}\0junk", 17))},
         0,
         "0"},
        {"nested beyond reason", {HttpAnswer(200, deep)}, -1},
        {"huge answer that is not JSON", {HttpAnswer(200, std::string(20 << 20, 'x'))}, -1},
        {"error page", {HttpAnswer(500, "<h1>Internal Server Error</h1>")}, -1},
        {"error page with a JSON body counts as an answer",
         {HttpAnswer(404, R"({"status":1,"time":9})")},
         0,
         "9"},
        {"server closes without answering", {""}, 52},
        {"server closes in the middle of the answer",
         {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"status\":1"},
         18},
        {"server stalls", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{", 0ms, 4000ms}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsService service;
        service.timeReply = c.reply;
        EXPECT_EQ(Report(service), c.result);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].target, "/time.php");
        if (c.reportedTime == nullptr) {
            EXPECT_EQ(requests.size(), 1u) << "no report after an unusable time answer";
        } else {
            ASSERT_EQ(requests.size(), 2u);
            const std::string& target = requests[1].target;
            const size_t at = target.find("&time=") + 6;
            EXPECT_EQ(target.substr(at, target.find('&', at) - at), c.reportedTime);
        }
    }
}

TEST_F(OstrelReport, AnswersToTheReportAreNotInterpreted) {
    struct Case {
        const char* name;
        LoopbackReply reply;
        int result;
    };
    const std::vector<Case> cases = {
        {"plain success", {HttpAnswer(200, "ok")}, 0},
        {"error page", {HttpAnswer(404, "<h1>Not Found</h1>")}, 0},
        {"server error", {HttpAnswer(500, "")}, 0},
        {"not JSON", {HttpAnswer(200, "\x01\x02 garbage")}, 0},
        {"huge answer", {HttpAnswer(200, std::string(20 << 20, 'y'))}, 0},
        {"server closes without answering", {""}, 52},
        {"server closes in the middle of the answer",
         {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npart"},
         18},
        {"server stalls", {"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n", 0ms, 4000ms}, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatisticsService service;
        service.reportReply = c.reply;
        EXPECT_EQ(Report(service), c.result);
        EXPECT_TRUE(ReportSent());
    }
}

TEST_F(OstrelReport, UnreachableServerGivesTheLibcurlCode) {
    RefusingPort closed;
    ::setenv("OSTREL_STATISTICS_BASE", closed.BaseUrl().c_str(), 1);
    LoadedOstrel library;
    EXPECT_EQ(library.ostrel("1001", "1.0", "pkg", 1), 7);
}

// Without rights to the raw disk the report still goes out, under the machine id's digest.
TEST_F(OstrelReport, UnreadableDiskReportsTheMachineId) {
    fs::remove(dir.path / "disk.img");
    WriteFile(dir.path / "machine-id", " 3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    EXPECT_EQ(Report({}), 0);
    ASSERT_TRUE(ReportSent());
    const std::string machineClientId = Md5Sum("3d1219c7c4c5404aaa1f6d2a48adfda4");
    EXPECT_NE(requests[1].target.find("&clientId=" + machineClientId + "&"), std::string::npos)
        << requests[1].target;
}

TEST_F(OstrelReport, NoIdentifierSendsNoReport) {
    // No disk and no machine id. ENOENT would read as 2, the virtual-machine answer; the
    // missing disk is reported as ENODEV.
    fs::remove(dir.path / "disk.img");
    EXPECT_EQ(Report({}), ENODEV);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/time.php");

    WriteFile(dir.path / "disk.img", "short");
    WriteFile(dir.path / "machine-id", " \n");
    EXPECT_EQ(Report({}), EIO);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(OstrelReport, VirtualMachineSendsNothing) {
    struct Case {
        const char* name;
        const char* vendor;
        const char* product;
        bool checkOff;
        int result;
    };
    const Case cases[] = {
        {"QEMU", "QEMU", "Standard PC (Q35 + ICH9, 2009)", false, 2},
        {"VirtualBox", "innotek GmbH", "VirtualBox", false, 2},
        {"Hyper-V", "Microsoft Corporation", "Virtual Machine", false, 2},
        {"VMware", "VMware, Inc.", "VMware7,1", false, 2},
        {"a real machine", "Dell Inc.", "OptiPlex 7090", false, 0},
        {"check switched off", "QEMU", "Standard PC", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.path / "dmi" / "sys_vendor", std::string(c.vendor) + "\n");
        WriteFile(dir.path / "dmi" / "product_name", std::string(c.product) + "\n");
        if (c.checkOff)
            ::setenv("OSTREL_VM_CHECK", "off", 1);
        EXPECT_EQ(Report({}), c.result);
        EXPECT_EQ(requests.size(), c.result == 2 ? 0u : 2u);
        ::unsetenv("OSTREL_VM_CHECK");
    }
}

} // namespace
