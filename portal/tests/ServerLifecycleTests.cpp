// The server as a process: clean stop on SIGTERM, records that outlive a restart, malformed
// requests, and a content folder that nothing can be read outside of.
#include "PortalTestSupport.h"

#include "InstallReport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace PortalTest;

namespace {

namespace fs = std::filesystem;

// A client holds a connection open and sends nothing while the stop signal arrives. Terminate must
// still return exit code 0 within 15 seconds.
TEST(ServerLifecycleTest, StopsCleanlyOnSigtermEvenWithAnIdleConnection) {
    TempFolder folder;
    PortalProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), {}, error)) << error;
    EXPECT_EQ(HttpGet(server.PortalUrl("/")).status, 200);

    // A client that connected and said nothing must not keep the server alive.
    const int port = server.PortalPort();
    // The thread passes an empty request. It is joined only after Terminate, so its connection is
    // still open when the stop is sent.
    std::thread idle([port] { RawExchange(port, ""); });
    // The 100 ms pause gives the thread time to connect first. Without it the server could stop
    // before the idle connection exists, and the test would then prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Terminate(std::chrono::seconds(15)), 0);
    idle.join();
}

// Both servers run on the same folder, so whatever the first one records must be read back by the
// second.
TEST(ServerLifecycleTest, FavouritesAndReportsSurviveARestart) {
    TempFolder folder;
    Portal::ReportFields report{
        true, "1", "fedcba9876543210fedcba9876543210", "QuorvanSetup_x", "1.2.3", "1712345678", ""};
    // The token is computed over these fields with the built-in secret, so the server is expected
    // to accept it. The empty last field is only a placeholder that this line overwrites.
    report.token = Portal::ReportToken(report, Portal::BuiltInReportSecret());
    // The target ends at "token=", so the same fields can be sent once with the real token and
    // once with a wrong one.
    const std::string reportTarget =
        "/?r=api/statistics/install/windows&productId=1&clientId=" + report.clientId +
        "&packageName=" + report.packageName + "&version=1.2.3&time=1712345678&token=";
    {
        // The inner block ends the first server before the second starts on the same folder.
        // Terminate must return 0, so the restart reads data left by a cleanly stopped process.
        PortalProcess server;
        std::string error;
        ASSERT_TRUE(server.Start(folder.Path(), {}, error)) << error;
        // A favourite form post is answered with a 303 redirect. The title searched for after the
        // restart belongs to id 13.
        EXPECT_EQ(
            HttpPostForm(server.PortalUrl("/index.php?r=favorite/add"), "clientId=persist-me&id=13")
                .status,
            303);
        EXPECT_EQ(HttpGet(server.ServiceUrl(reportTarget + report.token)).status, 200);
        // A non-matching token gets 403, but this report is still expected in the records: refused
        // reports are kept as well as accepted ones.
        EXPECT_EQ(HttpGet(server.ServiceUrl(reportTarget + "0000")).status, 403);
        EXPECT_EQ(server.Terminate(), 0);
    }
    PortalProcess restarted;
    std::string error;
    ASSERT_TRUE(restarted.Start(folder.Path(), {}, error)) << error;
    const std::string favourites =
        HttpGet(restarted.PortalUrl("/index.php?r=favorite/list&clientId=persist-me")).body;
    EXPECT_NE(favourites.find("歌声里的城市"), std::string::npos);
    const std::string page = HttpGet(restarted.ServiceUrl("/inspect")).body;
    // The inspection page must count two reports in all, one accepted and one refused, which are
    // exactly the two sent before the restart.
    EXPECT_NE(page.find("共 2 条，接受 1 条，拒绝 1 条"), std::string::npos);
    EXPECT_NE(page.find("QuorvanSetup_x"), std::string::npos);
}

// Each request is written over a raw connection, so no client library can repair it before it
// reaches the server.
TEST(ServerLifecycleTest, MalformedRequestsGet400) {
    TempFolder folder;
    PortalProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), {}, error)) << error;
    const int portal = server.PortalPort();
    const int service = server.ServicePort();
    // A well-formed tail: any path plus this makes a complete HTTP/1.1 request whose connection
    // closes after one answer.
    const std::string end = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // Request lines and paths are checked on both hosts; a query where it is read.
    const struct {
        std::vector<int> ports;
        std::string request;
    } cases[] = {
        {{portal, service}, "GARBAGE\r\n\r\n"},
        {{portal, service}, "\r\n\r\n"},
        {{portal, service}, "GET /\r\n\r\n"},
        {{portal, service}, "GET / HTTP/9.9\r\n\r\n"},
        {{portal, service}, "GET index.php" + end},
        {{portal, service}, "GET /%zz" + end},
        {{portal, service}, "GET /%4" + end},
        {{portal, service}, "GET /%00secret" + end},
        {{portal, service}, "GET /a%FFb" + end},
        {{portal, service},
         "GET /a\x01"
         "b" +
             end},
        {{portal, service},
         "POST /index.php?r=favorite/add HTTP/1.1\r\nContent-Length: abc\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n\r\n"},
        {{portal}, "GET /index.phtm?r=search/index&word=%E6%98%9" + end},
        {{portal}, "GET /index.phtm?r=search/index&word=%FF%FE" + end},
        {{portal}, "GET /index.php?r=favorite/list&clientId=%C0%AF" + end},
        {{portal}, "GET /?%E6%B5" + end},
        {{service}, "GET /?r=api/update/windows&version=%G1" + end},
    };
    // Each request is sent to each of its hosts, and the two traces name the request and the host
    // in any failure.
    for (const auto& c : cases) {
        for (const int port : c.ports) {
            SCOPED_TRACE(c.request);
            SCOPED_TRACE(port == portal ? "portal" : "service host");
            const std::string answer = RawExchange(port, c.request);
            // Only the first 200 bytes of a wrong answer are printed, which keeps failure output
            // short.
            EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer.substr(0, 200);
        }
    }
    // And both go on answering.
    for (const int port : {portal, service})
        EXPECT_TRUE(RawExchange(port, "GET /static/style.css" + end).starts_with("HTTP/1.1 200"));
    // After every malformed request, the server must still stop with exit code 0.
    EXPECT_EQ(server.Terminate(), 0);
}

// Secret files sit outside the content folder, and links inside it point out of it. This lets the
// test try escapes through path text and escapes through links.
TEST(ServerLifecycleTest, NothingOutsideTheContentFolderIsServed) {
    TempFolder folder;
    const fs::path content = folder.Path() / "content";
    fs::create_directories(content / "inner");
    std::ofstream(content / "style.css") << "body {}";
    std::ofstream(content / "inner" / "ok.txt") << "inside";
    std::ofstream(folder.Path() / "secret.txt") << "TOP-SECRET";
    // A real directory named with the encoded dots exists. A target that kept %2e%2e undecoded
    // would therefore find a real file rather than a missing one.
    fs::create_directories(folder.Path() / "%2e%2e");
    std::ofstream(folder.Path() / "%2e%2e" / "secret.txt") << "TOP-SECRET";
    // This relative link resolves one level up, to the secret.txt beside the content folder.
    fs::create_symlink("../secret.txt", content / "link.txt");
    // This directory link leads to the whole temp folder, so /static/outside/secret.txt names a
    // real file when reached through the link.
    fs::create_directory_symlink(folder.Path(), content / "outside");

    PortalProcess server;
    std::string error;
    // The data folder and the content folder are both subfolders. That makes the temp folder root,
    // which holds secret.txt, the parent of the content folder.
    ASSERT_TRUE(server.Start(folder.Path() / "data", {"--content", content.string()}, error))
        << error;

    // The targets cover plain dots, dots and slashes encoded in either case, and encoded
    // backslashes. They also cover double encoding (%252e decodes once to %2e), absolute paths
    // with a doubled or encoded slash, both links, and ".." after a file name.
    const std::vector<std::string> targets = {
        "/static/../secret.txt",
        "/static/inner/../../secret.txt",
        "/static/%2e%2e/secret.txt",
        "/static/%2E%2E%2Fsecret.txt",
        "/static/..%2fsecret.txt",
        "/static/.%2e/secret.txt",
        "/static/inner%2f..%2f..%2fsecret.txt",
        "/static/..%5csecret.txt",
        "/static/%5c..%5csecret.txt",
        "/static/%252e%252e/secret.txt",
        "/static//" + (folder.Path() / "secret.txt").string(),
        "/static/%2F" + (folder.Path() / "secret.txt").string().substr(1),
        "/static/link.txt",
        "/static/outside/secret.txt",
        "/static/./inner/ok.txt/../../../secret.txt",
        "/favicon.ico/../secret.txt",
    };
    // The same targets are tried against the portal and against the service host.
    for (const int port : {server.PortalPort(), server.ServicePort()}) {
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        for (const auto& target : targets) {
            SCOPED_TRACE(target);
            const HttpReply reply = HttpGet(base + target);
            // Either refusal code passes. The next check, that the secret text never appears, is
            // what shows nothing leaked.
            EXPECT_TRUE(reply.status == 400 || reply.status == 404) << reply.status;
            EXPECT_EQ(reply.body.find("TOP-SECRET"), std::string::npos);
        }
        // As a control, a file in a content subfolder is still served, so the refusals above are
        // not caused by a broken static route.
        const HttpReply inside = HttpGet(base + "/static/inner/ok.txt");
        EXPECT_EQ(inside.status, 200);
        EXPECT_EQ(inside.body, "inside");
    }
}

} // namespace
