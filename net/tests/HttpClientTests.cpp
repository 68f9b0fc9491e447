/*
 * Drives HttpClient against a RoutedServer, a path-keyed wrapper around the loopback server, and
 * checks what each call returns, writes and sends. Get and DownloadToFile are run through tables
 * of cases. Every case gets a fresh server and client, and each download case also gets a fresh
 * temporary folder. Each case then compares the result or exception, the file content, the exact
 * list of request targets the server saw and, for downloads, what the progress callback received.
 * The remaining tests cover a refused port, a missing folder, optional request headers, and one
 * client used for several operations in a row.
 */
#include "net/HttpClient.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Answers by path (the target without its query); "{base}" in an answer becomes the server's
// own address, so redirects can point back at it.
class RoutedServer {
public:
    // routes is declared before server, so the map exists before the serving thread starts and is
    // destroyed only after the server's destructor has joined that thread.
    explicit RoutedServer(std::map<std::string, LoopbackReply> routes)
        : routes(std::move(routes)), server([this](const LoopbackRequest& request) {
              // Routing ignores the query: a request for "/real?v=2" looks up "/real", while
              // Targets still reports the full "/real?v=2".
              const std::string path = request.target.substr(0, request.target.find('?'));
              auto it = this->routes.find(path);
              // The reply is a copy, so the substitution below never alters the stored route, and
              // a route served twice starts from the same text.
              LoopbackReply reply = it != this->routes.end()
                                        ? it->second
                                        : LoopbackReply{HttpAnswer(404, "no route")};
              // Each pass replaces the first "{base}" (six characters) with the address; the
              // address holds no such placeholder, so the loop ends once none are left.
              for (size_t at; (at = reply.bytes.find("{base}")) != std::string::npos;)
                  reply.bytes.replace(at, 6, server.BaseUrl());
              return reply;
          }) {}

    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }
    // Targets in arrival order, queries included; the tests compare this whole list to prove how
    // many requests were made and to which addresses.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const LoopbackRequest& request : server.Requests())
            targets.push_back(request.target);
        return targets;
    }
    std::vector<LoopbackRequest> Requests() const { return server.Requests(); }

private:
    std::map<std::string, LoopbackReply> routes;
    LoopbackHttpServer server;
};

class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed, and
        // a new uniquely named folder is created for every case.
        std::string pattern = (fs::temp_directory_path() / "quorvan-net-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    // Deletes the folder together with whatever the download wrote into it.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Deterministic filler where byte i is letter (i*7 + i/251) % 26, so bytes 0..4 are a, h, o, v, c;
// the i/251 term shifts the sequence so it does not simply repeat every 26 bytes.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// The server closes right after the given bytes.
LoopbackReply Raw(std::string bytes) {
    return {std::move(bytes)};
}

// Builds the reply with HttpAnswer; withLength false leaves out Content-Length, so the body ends
// only when the server closes.
LoopbackReply Answer(int status, std::string_view body, std::string_view headers = {},
                     bool withLength = true) {
    return {HttpAnswer(status, body, headers, withLength)};
}

// Twelve MiB, far more than a single libcurl write callback carries, so the body must be assembled
// from many pieces.
const std::string kHuge = Pattern(12 * 1024 * 1024);
// The explicit length keeps the zero byte and the three letters after it; the literal alone would
// stop at "abc".
const std::string kZeroByteBody("abc\0def", 7);

// ---- Get ----

struct GetCase {
    const char* name;
    LoopbackReply reply = {};
    std::string query = {};
    // 0 is passed to SetTimeout as well; the last case shows that a reply delayed by 1.5 s is
    // still waited for then.
    int timeoutSeconds = 0;
    std::optional<std::string> body = {}; // absent: an exception is expected
    // Expected Code(); the refusals built from the response status expect 0 here.
    int errorCode = 0;
    std::string errorMessage = {};
    // The only target the server may see; a non-empty query is appended after "?".
    std::string target = "/page";
};

TEST(HttpClientGet, AnswersAndFailures) {
    const std::vector<GetCase> cases = {
        {.name = "empty query asks the base address",
         .reply = Answer(200, "hello"),
         .body = "hello"},
        {.name = "query follows a question mark",
         .reply = Answer(200, "hello"),
         .query = "a=1",
         .body = "hello",
         .target = "/page?a=1"},
        {.name = "query is sent as it stands",
         .reply = Answer(200, "x"),
         .query = "a=%41&b=c/d",
         .body = "x",
         .target = "/page?a=%41&b=c/d"},
        {.name = "302 returns its own body and is not followed",
         .reply = Answer(302, "moved here", "Location: {base}/elsewhere\r\n"),
         .body = "moved here"},
        {.name = "404 is refused with code 0",
         .reply = Answer(404, "missing"),
         .errorMessage = "http response error. response code is 404"},
        {.name = "500 is refused with code 0",
         .reply = Answer(500, "boom"),
         .errorMessage = "http response error. response code is 500"},
        {.name = "201 is refused too",
         .reply = Answer(201, "made"),
         .errorMessage = "http response error. response code is 201"},
        {.name = "body is cut at a zero byte", .reply = Answer(200, kZeroByteBody), .body = "abc"},
        {.name = "empty body gives empty text", .reply = Answer(200, ""), .body = ""},
        {.name = "body ended by the connection",
         .reply = Answer(200, "until close", {}, false),
         .body = "until close"},
        {.name = "chunked body",
         .reply = Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"),
         .body = "hello world"},
        {.name = "huge body arrives whole", .reply = Answer(200, kHuge), .body = kHuge},
        {.name = "server closes without answering",
         .reply = Raw(""),
         .errorCode = 52,
         .errorMessage = "CURL Error Code: 52"},
        {.name = "server closes in the middle of the body",
         .reply = Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"),
         .errorCode = 18,
         .errorMessage = "CURL Error Code: 18"},
        {.name = "answer that is not HTTP",
         .reply = Raw("hello there\r\n\r\n"),
         .errorCode = 1,
         .errorMessage = "CURL Error Code: 1"},
        {.name = "malformed status line",
         .reply = Raw("HTTP/1.1 abc\r\n\r\n"),
         .errorCode = 1,
         .errorMessage = "CURL Error Code: 1"},
        {.name = "malformed content length",
         .reply = Raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nbody"),
         .errorCode = 8,
         .errorMessage = "CURL Error Code: 8"},
        {.name = "slow server beyond the time-out",
         .reply = {HttpAnswer(200, "late"), 3000ms},
         .timeoutSeconds = 1,
         .errorCode = 28,
         .errorMessage = "CURL Error Code: 28"},
        {.name = "slow server within the time-out",
         .reply = {HttpAnswer(200, "in time"), 200ms},
         .timeoutSeconds = 5,
         .body = "in time"},
        {.name = "no time-out by default: a slow server is waited for",
         .reply = {HttpAnswer(200, "patient"), 1500ms},
         .body = "patient"},
    };
    // Each case runs against its own server and client, so no request, option or timeout carries
    // over between cases.
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedServer server({{"/page", c.reply}});
        HttpClient client;
        client.SetTimeout(c.timeoutSeconds);
        // Seeded so a failing Get can be seen to leave result untouched: Get assigns it only after
        // every check has passed.
        std::string result = "previous";
        if (c.body) {
            // Get copies the body up to its first zero byte, so "abc\0def" comes back as "abc",
            // and the size check below catches any bytes past it.
            EXPECT_NO_THROW(client.Get(server.Url("/page"), c.query, result));
            // Sizes first, then EXPECT_TRUE on equality, so a mismatch of the 12 MiB body does not
            // print both strings in the failure message.
            EXPECT_EQ(result.size(), c.body->size());
            EXPECT_TRUE(result == *c.body);
        } else {
            try {
                client.Get(server.Url("/page"), c.query, result);
                ADD_FAILURE() << "no exception";
            } catch (const CHttpException& e) {
                EXPECT_EQ(e.Code(), c.errorCode);
                EXPECT_STREQ(e.what(), c.errorMessage.c_str());
            }
            EXPECT_EQ(result, "previous") << "a failure leaves no partial result";
        }
        // Exactly one request per case, including the refusals and the 302, whose Location Get
        // never follows.
        EXPECT_EQ(server.Targets(), std::vector<std::string>{c.target});
    }
}

TEST(HttpClientGet, RefusedConnectionCarriesTheLibcurlCode) {
    // RefusingPort binds a port but never listens on it, so the connection attempt is refused
    // before any HTTP is exchanged.
    RefusingPort closed;
    HttpClient client;
    std::string result;
    try {
        client.Get(closed.BaseUrl() + "/page", "", result);
        FAIL() << "no exception";
    } catch (const CHttpException& e) {
        EXPECT_EQ(e.Code(), 7);
        EXPECT_STREQ(e.what(), "CURL Error Code: 7");
    }
}

TEST(HttpClientGet, UserAgentAndCookieOnlyWhenSet) {
    struct Case {
        const char* name;
        std::string userAgent;
        std::string cookie;
    };
    const Case cases[] = {
        {"neither", "", ""},
        {"both", "QuorvanTest/1.0", "session=abc; lang=zh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedServer server({{"/page", Answer(200, "ok")}});
        // The user agent goes in through the constructor and the cookie through SetCookie; Get
        // adds each only when it is non-empty.
        HttpClient client(c.userAgent);
        client.SetCookie(c.cookie);
        std::string result;
        client.Get(server.Url("/page"), "", result);
        const std::vector<LoopbackRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        // Each header must be absent when its setting is empty and carry the value verbatim when
        // set; Header returns an empty string for a missing header, so both checks agree in the
        // empty case.
        EXPECT_EQ(requests[0].HasHeader("User-Agent"), !c.userAgent.empty());
        EXPECT_EQ(requests[0].Header("User-Agent"), c.userAgent);
        EXPECT_EQ(requests[0].HasHeader("Cookie"), !c.cookie.empty());
        EXPECT_EQ(requests[0].Header("Cookie"), c.cookie);
    }
}

// ---- DownloadToFile ----

struct ProgressLog {
    int calls = 0;
    // Starts below 0 so the first call, even one at 0 percent, raises it.
    double highest = -1;
    bool outOfRange = false;
    // Returned to the transfer on each call; the case that sets it to 1 expects the download to
    // stop with 42.
    int answer = 0;
};

// userData is the ProgressLog the DownloadRequest carries; every call is counted and its
// percentage range-checked.
int RecordProgress(void* userData, double percentage) {
    auto* log = static_cast<ProgressLog*>(userData);
    ++log->calls;
    log->highest = std::max(log->highest, percentage);
    if (percentage < 0 || percentage > 100)
        log->outOfRange = true;
    return log->answer;
}

// Any skips the progress check, Never requires zero calls, and ReachesHundred requires at least
// one call and a highest value of exactly 100.
enum class Progress { Any, Never, ReachesHundred };

struct DownloadCase {
    const char* name;
    std::map<std::string, LoopbackReply> routes;
    // Return value of DownloadToFile: 0 for a final 200, the HTTP status for other answers, a
    // libcurl code when the transfer fails, and -1 when the file cannot be opened.
    int result;
    std::optional<std::string> file; // expected content
    // Every target the server saw, in order; a followed redirect adds a second entry.
    std::vector<std::string> targets;
    Progress progress = Progress::Any;
    // Copied into ProgressLog::answer before the download starts.
    int progressAnswer = 0;
};

const std::string kPayload = Pattern(300 * 1024);

TEST(HttpClientDownload, AnswersRedirectsAndFailures) {
    // After "{base}" is replaced, the Location value is well over 256 bytes, so DownloadToFile's
    // header routine clears the target and the 302 is returned as is.
    const std::string longTarget = "{base}/" + std::string(300, 'x');
    const std::vector<DownloadCase> cases = {
        {"200 with a length",
         {{"/setup", Answer(200, kPayload)}},
         0,
         kPayload,
         {"/setup"},
         Progress::ReachesHundred},
        {"one redirect to the trimmed Location",
         {{"/setup", Answer(302, "redirect page", "Location: \t{base}/real?v=2 \t\r\n")},
          {"/real", Answer(200, kPayload)}},
         0,
         kPayload,
         {"/setup", "/real?v=2"},
         Progress::ReachesHundred},
        {"302 without Location", {{"/setup", Answer(302, "nowhere")}}, 302, "nowhere", {"/setup"}},
        {"a second 302 is not followed",
         {{"/setup", Answer(302, "", "Location: {base}/second\r\n")},
          {"/second", Answer(302, "", "Location: {base}/third\r\n")},
          {"/third", Answer(200, "never")}},
         302,
         std::nullopt,
         {"/setup", "/second"}},
        {"lower-case location is not recognised",
         {{"/setup", Answer(302, "", "location: {base}/real\r\n")},
          {"/real", Answer(200, "never")}},
         302,
         std::nullopt,
         {"/setup"}},
        {"redirect to a missing file",
         {{"/setup", Answer(302, "", "Location: {base}/gone\r\n")}},
         404,
         "no route",
         {"/setup", "/gone"}},
        {"Location too long for the target buffer is not followed",
         {{"/setup", Answer(302, "", "Location: " + longTarget + "\r\n")}},
         302,
         std::nullopt,
         {"/setup"}},
        {"Location naming a local file is refused",
         {{"/setup", Answer(302, "", "Location: file:///etc/hostname\r\n")}},
         1,
         "",
         {"/setup"}},
        {"progress callback stops the transfer",
         {{"/setup", Answer(200, kPayload)}},
         42,
         std::nullopt,
         {"/setup"},
         Progress::Any,
         1},
        {"no progress without a content length",
         {{"/setup", Answer(200, kPayload, {}, false)}},
         0,
         kPayload,
         {"/setup"},
         Progress::Never},
        {"no progress for a chunked body",
         {{"/setup", Raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         "4\r\nab\0d\r\n0\r\n\r\n"s)}},
         0,
         std::string("ab\0d", 4),
         {"/setup"},
         Progress::Never},
        {"404 keeps the error page and returns the status",
         {{"/setup", Answer(404, "sorry")}},
         404,
         "sorry",
         {"/setup"}},
        {"server closes before answering", {{"/setup", Raw("")}}, 52, "", {"/setup"}},
        {"server closes in the middle of the body",
         {{"/setup", Raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nsome")}},
         18,
         "some",
         {"/setup"}},
        {"huge download",
         {{"/setup", Answer(200, kHuge)}},
         0,
         kHuge,
         {"/setup"},
         Progress::ReachesHundred},
    };
    for (const DownloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoutedServer server(c.routes);
        TempDir dir;
        ProgressLog log;
        log.answer = c.progressAnswer;
        // The same file name in a fresh folder each time, with the progress callback recording
        // into log.
        const DownloadRequest request{server.Url("/setup"), (dir.path / "setup.bin").string(),
                                      RecordProgress, &log};
        HttpClient client;
        // "Location:" is matched case-sensitively, so "location:" leaves the 302 in place; only
        // one hop is taken, so a second 302 comes back as 302.
        EXPECT_EQ(client.DownloadToFile(request), c.result);
        // nullopt skips the content check, as for the aborted download, whose partial file has no
        // fixed content.
        if (c.file) {
            const std::string content = ReadFile(dir.path / "setup.bin");
            EXPECT_EQ(content.size(), c.file->size());
            EXPECT_TRUE(content == *c.file);
        }
        EXPECT_EQ(server.Targets(), c.targets);
        // Checked for every case: no reported percentage may fall outside 0..100.
        EXPECT_FALSE(log.outOfRange);
        switch (c.progress) {
        case Progress::Never:
            EXPECT_EQ(log.calls, 0);
            break;
        case Progress::ReachesHundred:
            EXPECT_GT(log.calls, 0);
            // Exactly 100 is reachable because the last call sees the downloaded count equal to
            // the content length.
            EXPECT_EQ(log.highest, 100.0);
            break;
        case Progress::Any:
            break;
        }
    }
}

// fopen fails on the missing folder, so DownloadToFile returns -1 before libcurl is used; no
// request reaches the server, and the folder is not created.
TEST(HttpClientDownload, MissingFolderMakesNoRequest) {
    RoutedServer server({{"/setup", Answer(200, "data")}});
    TempDir dir;
    const DownloadRequest request{server.Url("/setup"),
                                  (dir.path / "absent" / "setup.bin").string(), nullptr, nullptr};
    HttpClient client;
    EXPECT_EQ(client.DownloadToFile(request), -1);
    EXPECT_TRUE(server.Targets().empty());
    EXPECT_FALSE(fs::exists(dir.path / "absent"));
}

TEST(HttpClientDownload, RefusedConnectionAndRefusedRedirectTarget) {
    RefusingPort closed;
    // The redirect points at the refused port, so the first transfer succeeds with a 302 and the
    // followed one fails to connect.
    RoutedServer server({{"/setup", Answer(302, "", "Location: " + closed.BaseUrl() + "/x\r\n")}});
    TempDir dir;
    HttpClient client;
    // A direct request to the refused port: the libcurl code 7 is returned as an int, not thrown.
    EXPECT_EQ(client.DownloadToFile(
                  {closed.BaseUrl() + "/setup", (dir.path / "a.bin").string(), nullptr, nullptr}),
              7);
    // Through the redirect the same code comes back, so the failure of the second transfer takes
    // precedence over the first one's 302.
    EXPECT_EQ(client.DownloadToFile(
                  {server.Url("/setup"), (dir.path / "b.bin").string(), nullptr, nullptr}),
              7);
}

// Options of one operation must not leak into the next on the same client: a Get after a
// download would otherwise report progress into a request that no longer exists.
TEST(HttpClientReuse, OperationsOnOneClientStayApart) {
    RoutedServer server({{"/setup", Answer(200, kPayload)}, {"/page", Answer(200, "text")}});
    TempDir dir;
    HttpClient client;
    {
        // first is destroyed at the end of this block, before Get runs.
        ProgressLog first;
        EXPECT_EQ(client.DownloadToFile({server.Url("/setup"), (dir.path / "1.bin").string(),
                                         RecordProgress, &first}),
                  0);
    }
    std::string result;
    client.Get(server.Url("/page"), "", result);
    EXPECT_EQ(result, "text");
    // The second download must still report progress, so resetting between operations does not
    // drop the options DownloadToFile sets itself.
    ProgressLog second;
    EXPECT_EQ(client.DownloadToFile(
                  {server.Url("/setup"), (dir.path / "2.bin").string(), RecordProgress, &second}),
              0);
    EXPECT_EQ(ReadFile(dir.path / "2.bin"), kPayload);
    EXPECT_EQ(second.highest, 100.0);
}

} // namespace
