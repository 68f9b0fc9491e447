// The service host as the updater and the statistics library see it: update answers,
// installer downloads, the server time and install reports with their token check.
#include "PortalTestSupport.h"

#include "Hashing.h"
#include "InstallReport.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

using namespace PortalTest;

namespace {

// The exact Content-Type, charset included, that every JSON answer is compared against.
constexpr const char* kJson = "application/json; charset=utf-8";

// Parses the text with the jsoncpp CharReader. A parse failure is a non-fatal expectation that
// prints the text, and the caller goes on with the value as the reader left it.
Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string error;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &error))
        << error << " in " << text;
    return value;
}

// The update query as the updater sends it. productId is fixed at 1 and only the client version
// varies.
std::string UpdateTarget(const std::string& version) {
    return "/?r=api/update/windows&productId=1&version=" + version;
}

// How a JSON member must look on the wire: its type as well as its value.
enum class Kind { Int, String, Bool };
// text holds the expected value as a string. The JSON value is converted to a string before the
// comparison, so "1" matches an integer only when kind is Int, and a string only when kind is
// String.
struct Expected {
    Kind kind;
    const char* text;
};

// Each type check is an ASSERT, so a wrong type returns from this helper before the value is read
// as that type. The calling test then continues with the failure recorded.
void ExpectMember(const Json::Value& value, const Expected& expected) {
    switch (expected.kind) {
    case Kind::Int:
        ASSERT_TRUE(value.isInt()) << value.toStyledString();
        EXPECT_EQ(std::to_string(value.asInt()), expected.text);
        break;
    case Kind::String:
        ASSERT_TRUE(value.isString()) << value.toStyledString();
        EXPECT_EQ(value.asString(), expected.text);
        break;
    case Kind::Bool:
        ASSERT_TRUE(value.isBool()) << value.toStyledString();
        // A boolean is turned into "true" or "false" and compared with text.
        EXPECT_EQ(value.asBool() ? "true" : "false", std::string(expected.text));
        break;
    }
}

// Describes one case: the start options, the client version sent, the expected status, whether a
// recordset must appear, and its forceUpdate. When hasRecord is false, forceUpdate is left empty
// and never read.
struct UpdateCase {
    const char* what;
    std::vector<std::string> args;
    std::string clientVersion;
    Expected status;
    bool hasRecord;
    Expected forceUpdate;
};

TEST(ServiceHostTest, UpdateAnswersCarryTheConfiguredShapes) {
    // "numeric parts" shows that versions are compared part by part as numbers. Since 10 > 9,
    // 2.10.0 counts as newer than 2.9.1 and gets status 0. The status and forceUpdate options keep
    // the JSON type they are written in: "\"1\"" becomes a string, 1 a number and true a boolean.
    const std::vector<UpdateCase> cases = {
        {"older client",
         {"--latest-version", "2.1.0"},
         "2.0.9",
         {Kind::Int, "1"},
         true,
         {Kind::Int, "0"}},
        {"same version", {"--latest-version", "2.1.0"}, "2.1.0", {Kind::Int, "0"}, false, {}},
        {"numeric parts", {"--latest-version", "2.9.1"}, "2.10.0", {Kind::Int, "0"}, false, {}},
        {"status as string",
         {"--update-status", "\"1\""},
         "1.0.0",
         {Kind::String, "1"},
         true,
         {Kind::Int, "0"}},
        {"status as number",
         {"--update-status", "1"},
         "1.0.0",
         {Kind::Int, "1"},
         true,
         {Kind::Int, "0"}},
        {"forced with 1",
         {"--latest-version", "3.0", "--force-update", "1"},
         "1.0",
         {Kind::Int, "1"},
         true,
         {Kind::Int, "1"}},
        {"optional with 2",
         {"--latest-version", "3.0", "--force-update", "2"},
         "1.0",
         {Kind::Int, "1"},
         true,
         {Kind::Int, "2"}},
        {"forced with true",
         {"--latest-version", "3.0", "--force-update", "true"},
         "1.0",
         {Kind::Int, "1"},
         true,
         {Kind::Bool, "true"}},
        {"forceUpdate as string",
         {"--latest-version", "3.0", "--force-update", "\"1\""},
         "1.0",
         {Kind::Int, "1"},
         true,
         {Kind::String, "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder and server are declared inside the loop, so each case gets a fresh server
        // that is stopped at the end of its iteration.
        TempFolder folder;
        PortalProcess server;
        std::string error;
        ASSERT_TRUE(server.Start(folder.Path(), c.args, error)) << error;
        const HttpReply reply = HttpGet(server.ServiceUrl(UpdateTarget(c.clientVersion)));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, kJson);
        const Json::Value answer = ParseJson(reply.body);
        ExpectMember(answer["status"], c.status);
        // This is an ASSERT inside the test body, so a wrong recordset presence ends the whole
        // test and the remaining cases are not run.
        ASSERT_EQ(answer.isMember("recordset"), c.hasRecord);
        if (c.hasRecord) {
            const Json::Value& record = answer["recordset"];
            ExpectMember(record["forceUpdate"], c.forceUpdate);
            // Whatever their values, these five members must be strings.
            for (const char* member :
                 {"version", "releaseDate", "updateLog", "installerUrl", "sha256"})
                EXPECT_TRUE(record[member].isString()) << member;
        }
        EXPECT_EQ(server.Terminate(), 0);
    }
}

// The manifest supplies the offer, and --release-date on the command line must replace the
// manifest's date.
TEST(ServiceHostTest, ManifestFileDescribesTheOfferAndOptionsOverrideIt) {
    TempFolder folder;
    const auto manifest = folder.Path() / "manifest.json";
    const auto installerFile = folder.Path() / "my-installer.bin";
    // The 19 bytes are written with an explicit length so that the embedded NUL and high bytes are
    // kept. The char* constructor alone would stop at the NUL.
    std::ofstream(installerFile, std::ios::binary) << std::string("installer bytes\0\x01\xff", 19);
    std::ofstream(manifest) << R"({
        "version": "5.2.0",
        "releaseDate": "2025-01-31",
        "updateLog": "1. 全新的播放器\n2. 修复崩溃",
        "installerFile": "my-installer.bin",
        "forceUpdate": true
    })";
    PortalProcess server;
    std::string error;
    // Data go to a subfolder, so the manifest and installer sit beside the data folder rather than
    // inside it.
    ASSERT_TRUE(server.Start(folder.Path() / "data",
                             {"--manifest", manifest.string(), "--release-date", "2025-02-01"},
                             error))
        << error;

    const Json::Value answer = ParseJson(HttpGet(server.ServiceUrl(UpdateTarget("5.1.9"))).body);
    ASSERT_EQ(answer["status"].asInt(), 1);
    const Json::Value& record = answer["recordset"];
    EXPECT_EQ(record["version"].asString(), "5.2.0");
    // The command-line date wins over the manifest's "2025-01-31".
    EXPECT_EQ(record["releaseDate"].asString(), "2025-02-01");
    EXPECT_EQ(record["updateLog"].asString(), "1. 全新的播放器\n2. 修复崩溃");
    EXPECT_TRUE(record["forceUpdate"].isBool());
    // The installer is published under a name built from the version, not under its file name
    // my-installer.bin.
    EXPECT_EQ(record["installerUrl"].asString(), server.ServiceUrl("/download/setup-5.2.0.exe"));

    const HttpReply download = HttpGet(record["installerUrl"].asString());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.contentType, "application/octet-stream");
    EXPECT_EQ(download.body, std::string("installer bytes\0\x01\xff", 19));
    // The length header must match the 19 bytes actually sent.
    EXPECT_EQ(download.contentLength, 19);
    // The digest in the update answer is checked against the bytes actually downloaded.
    EXPECT_EQ(record["sha256"].asString(), Portal::Sha256Hex(download.body));
}

// Both modes run in one test, each with its own folder and server.
TEST(ServiceHostTest, InstallerDownloadsWithALengthDirectOrBehindOneRedirect) {
    for (const bool redirect : {false, true}) {
        SCOPED_TRACE(redirect ? "redirect" : "direct");
        TempFolder folder;
        PortalProcess server;
        std::string error;
        std::vector<std::string> args = {"--latest-version", "1.4.0"};
        if (redirect)
            args.push_back("--installer-redirect");
        ASSERT_TRUE(server.Start(folder.Path(), args, error)) << error;
        const Json::Value record =
            ParseJson(HttpGet(server.ServiceUrl(UpdateTarget("1.0.0"))).body)["recordset"];
        const std::string address = record["installerUrl"].asString();
        // The versioned address, which in redirect mode is where the Location header must point.
        const std::string direct = server.ServiceUrl("/download/setup-1.4.0.exe");

        const HttpReply first = HttpGet(address);
        if (redirect) {
            EXPECT_EQ(address, server.ServiceUrl("/download/latest"));
            EXPECT_EQ(first.status, 302);
            EXPECT_EQ(first.location, direct);
        } else {
            EXPECT_EQ(address, direct);
            EXPECT_EQ(first.status, 200);
        }
        // The second fetch follows one redirect. In direct mode there is none to follow, so both
        // modes must end at 200 with the file.
        const HttpReply download = HttpGet(address, Redirects::FollowOne);
        EXPECT_EQ(download.status, 200);
        // Without a manifest, the served installer must be over 100000 bytes, and its length
        // header must equal the body size.
        EXPECT_GT(download.body.size(), 100000u);
        EXPECT_EQ(download.contentLength, static_cast<long long>(download.body.size()));
        EXPECT_EQ(record["sha256"].asString(), Portal::Sha256Hex(download.body));

        // Only the offered version can be downloaded; an older version's file name is 404.
        EXPECT_EQ(HttpGet(server.ServiceUrl("/download/setup-0.9.0.exe")).status, 404);
    }
}

// Starts one server per test on a fresh folder. The server member comes after the folder, so it is
// destroyed first and the folder outlives it.
class ReportTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(server.Start(folder.Path(), {}, error)) << error;
    }

    // The report address as the statistics library builds it, values unescaped.
    static std::string ReportTarget(const Portal::ReportFields& f) {
        // Values are concatenated unescaped in a fixed order: productId, clientId, packageName,
        // version, time, token. The cases below show that a different order is refused.
        return std::string("/?r=api/statistics/") + (f.install ? "install" : "uninstall") +
               "/windows&productId=" + f.productId + "&clientId=" + f.clientId +
               "&packageName=" + f.packageName + "&version=" + f.version + "&time=" + f.time +
               "&token=" + f.token;
    }

    // Takes the fields by value and returns them with the token computed over them using the
    // built-in secret.
    static Portal::ReportFields Signed(Portal::ReportFields fields) {
        fields.token = Portal::ReportToken(fields, Portal::BuiltInReportSecret());
        return fields;
    }

    // Sends the target exactly as given, with a fixed User-Agent. Characters such as "&", "%" or
    // raw UTF-8 in a value therefore reach the server unaltered by a client library.
    std::string RawGet(const std::string& target) {
        return RawExchange(server.ServicePort(), "GET " + target +
                                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: "
                                                     "Ostrelmeter\r\nConnection: close\r\n\r\n");
    }

    TempFolder folder;
    PortalProcess server;
};

TEST_F(ReportTest, ServerTimeIsNowAsAnInteger) {
    const HttpReply reply = HttpGet(server.ServiceUrl("/time.php"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, kJson);
    const Json::Value answer = ParseJson(reply.body);
    ExpectMember(answer["status"], {Kind::Int, "1"});
    ASSERT_TRUE(answer["time"].isInt());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // The server's time must lie within 60 seconds of the test's own clock.
    EXPECT_NEAR(static_cast<double>(answer["time"].asInt()), static_cast<double>(now), 60.0);
}

// Six reports are sent. Each one is recorded, whatever its answer.
TEST_F(ReportTest, SignedReportsAreAcceptedAndOthersRefusedAndAllRecorded) {
    const auto install = Signed({true, "1", "0123456789abcdef0123456789abcdef", "QuorvanSetup_demo",
                                 "1.0.0", "1700000000", ""});
    const auto uninstall = Signed({false, "1", "0123456789abcdef0123456789abcdef",
                                   "QuorvanSetup_demo", "1.0.0", "1700000100", ""});
    // forged keeps install's valid token but changes the package, so the token no longer matches
    // the fields.
    auto forged = install;
    forged.packageName = "QuorvanSetup_other"; // signed for another package
    auto unswapped = install;
    // A plain MD5 over the fields, salt and suffix. The assertion shows ReportToken yields
    // something else, and the server must refuse this plain digest.
    unswapped.token = Portal::Md5Hex(
        install.productId + install.clientId + install.packageName + install.version +
        install.time + Portal::BuiltInReportSecret().salt + Portal::BuiltInReportSecret().suffix);
    ASSERT_NE(unswapped.token, install.token);

    // A missing token or misplaced parameters get 400, while a well-formed report with a wrong
    // token gets 403.
    const struct {
        const char* what;
        std::string target;
        long status;
    } cases[] = {
        {"install", ReportTarget(install), 200},
        {"uninstall", ReportTarget(uninstall), 200},
        {"wrong token", ReportTarget(forged), 403},
        {"digest without the exchange", ReportTarget(unswapped), 403},
        {"no token",
         "/?r=api/statistics/install/windows&productId=1&clientId=c&packageName=p"
         "&version=1&time=5",
         400},
        {"parameters out of order",
         "/?r=api/statistics/install/windows&clientId=c&productId=1&packageName=p"
         "&version=1&time=5&token=t",
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply reply = HttpGet(server.ServiceUrl(c.target));
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, kJson);
        // Every answer, accepted or refused, is JSON whose status is 1 only for accepted reports
        // and 0 otherwise.
        ExpectMember(ParseJson(reply.body)["status"], {Kind::Int, c.status == 200 ? "1" : "0"});
    }

    const std::string page = HttpGet(server.ServiceUrl("/inspect")).body;
    // Six reports in all: the install and uninstall accepted, the other four refused.
    EXPECT_NE(page.find("共 6 条，接受 2 条，拒绝 4 条"), std::string::npos);
    // A refused report keeps its fields, so the forged package name appears on the page.
    EXPECT_NE(page.find("QuorvanSetup_other"), std::string::npos);
    EXPECT_NE(page.find("token mismatch"), std::string::npos);
    // In the last case clientId stands where productId belongs, so the reason names productId.
    EXPECT_NE(page.find("missing or misplaced parameter token"), std::string::npos);
    EXPECT_NE(page.find("missing or misplaced parameter productId"), std::string::npos);
    EXPECT_NE(page.find("<td>卸载</td>"), std::string::npos);
    // The shared secret is never shown.
    EXPECT_EQ(page.find(Portal::BuiltInReportSecret().salt), std::string::npos);

    int status = -1;
    // The same records can be read without HTTP, by running the program with --inspect on the data
    // folder while the server is still up.
    const std::string text =
        RunPortalCommand({"--data", folder.Path().string(), "--inspect"}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(text.find("Reports (6, newest first)"), std::string::npos);
    // One line of the text output names the outcome, the reason and all the fields of the forged
    // report.
    EXPECT_NE(text.find("install refused (token mismatch) productId=1 clientId="
                        "0123456789abcdef0123456789abcdef packageName=QuorvanSetup_other"),
              std::string::npos);
    EXPECT_NE(text.find("uninstall accepted"), std::string::npos);
}

TEST_F(ReportTest, UnescapedValuesAreCheckedByteForByte) {
    // The library inserts values as they are: "&", "%41" and raw UTF-8 reach the server
    // unchanged, and an empty value still has its name.
    const auto odd = Signed({true, "1", "0123456789abcdef0123456789abcdef",
                             "Setup&channel=%41_\xE6\xB5\x8B\xE8\xAF\x95", "", "0", ""});
    // The token was computed over the literal bytes. Acceptance therefore shows the server neither
    // decoded %41 nor split at the inner "&" (a split would leave parameters out of order, giving
    // 400).
    const std::string answer = RawGet(ReportTarget(odd));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;

    const std::string page = HttpGet(server.ServiceUrl("/inspect")).body;
    // The page escapes the "&" for HTML, shows the UTF-8 text as characters, and leaves %41
    // literal.
    EXPECT_NE(page.find("<td>Setup&amp;channel=%41_测试</td>"), std::string::npos);
    EXPECT_NE(page.find("接受 1 条"), std::string::npos);
}

TEST_F(ReportTest, InspectionShowsTheCurrentManifest) {
    const HttpReply page = HttpGet(server.ServiceUrl("/inspect"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    for (const char* text : {"更新清单", "最新版本", "安装统计报告", "共 0 条",
                             "/download/setup-1.0.0.exe", "对旧版本客户端的回答"})
        EXPECT_NE(page.body.find(text), std::string::npos) << text;
}

} // namespace
