// The portal web site as the browser sees it: every address it opens, the pages' texts and
// look, escaping of what came from the request, favourites and the viewing history.
#include "PortalTestSupport.h"

#include "Catalogue.h"
#include "UrlCoding.h"

#include <gtest/gtest.h>

#include <memory>

using namespace PortalTest;

namespace {

// The content type expected for every HTML answer, error pages included.
constexpr const char* kHtml = "text/html; charset=utf-8";

// One server is shared by every test in this suite, so favourites and history written by one test
// remain for the others. The tests therefore use distinct client ids or check only what no other
// test adds.
class SiteTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = std::make_unique<TempFolder>();
        server = std::make_unique<PortalProcess>();
        std::string error;
        ASSERT_TRUE(server->Start(folder->Path() / "data", {}, error)) << error;
    }
    // The server is stopped and released before the folder it uses.
    static void TearDownTestSuite() {
        EXPECT_EQ(server->Terminate(), 0);
        server.reset();
        folder.reset();
    }

    static HttpReply Get(const std::string& target) { return HttpGet(server->PortalUrl(target)); }

    // Static, so the process spans the whole suite; both pointers are defined just below the
    // class.
    static std::unique_ptr<TempFolder> folder;
    static std::unique_ptr<PortalProcess> server;
};

std::unique_ptr<TempFolder> SiteTest::folder;
std::unique_ptr<PortalProcess> SiteTest::server;

struct PageCase {
    const char* what;
    std::string target;
    std::vector<std::string> texts;
};

// The addresses the browser builds: bases plus the literal paths, values inserted as stored,
// the search word in upper-case percent groups with every non-alphanumeric byte encoded.
const std::vector<PageCase> kPages = {
    {"home", "/", {"<title>首页 - 趣看视频</title>", "今日推荐", "电影", "更多 ›"}},
    {"home with package", "/?QuorvanSetup_demo", {"安装渠道：QuorvanSetup_demo"}},
    {"home with Chinese package", "/?%E6%B5%8B%E8%AF%95%E5%8C%85", {"安装渠道：测试包"}},
    {"movie", "/index.php?r=search/index&channelId=1", {"<h1>电影</h1>", "共 6 部", "星河彼岸"}},
    {"tv", "/index.php?r=search/index&channelId=2", {"<h1>电视剧</h1>", "青梅时节"}},
    {"ent", "/index.php?r=search/index&channelId=3", {"<h1>综艺</h1>", "歌声里的城市"}},
    {"commic", "/index.php?r=search/index&channelId=4", {"<h1>动漫</h1>", "小龙历险记"}},
    {"live", "/index.php?r=live/index", {"<h1>直播</h1>", "直播中", "新闻直播间"}},
    {"favourites",
     "/index.php?r=favorite/list&clientId=0123abcd",
     {"<h1>我的收藏</h1>", "客户端标识：0123abcd", "还没有收藏任何内容"}},
    {"favourites without id",
     "/index.php?r=favorite/list&clientId=",
     {"<h1>我的收藏</h1>", "未获得客户端标识"}},
    {"history", "/index.php?r=history/list", {"<h1>观看历史</h1>"}},
    {"search Chinese",
     "/index.phtm?r=search/index&word=%E6%98%9F%E6%B2%B3",
     {"“星河”的搜索结果", "共找到 1 个结果", "星河彼岸", "<title>搜索：星河 - 趣看视频</title>"}},
    {"search with space and dash",
     "/index.phtm?r=search/index&word=a%20b%2Dc%2E",
     {"“a b-c.”的搜索结果", "没有找到与“a b-c.”相关的内容"}},
    {"search by tag",
     "/index.phtm?r=search/index&word=%E7%A7%91%E5%B9%BB",
     {"“科幻”的搜索结果", "星河彼岸", "星际猫侦探"}},
    {"search empty", "/index.phtm?r=search/index&word=", {"请输入搜索关键字"}},
    {"start page", "/start.html", {"<h1>新标签页</h1>", "热门推荐", "搜索"}},
};

// Every address must give a 200 UTF-8 page with the shared skeleton: doctype, charset meta,
// stylesheet, client-id span and page script. Each must also contain its own texts from kPages.
TEST_F(SiteTest, EveryAddressIsAUtf8PageInTheSharedLook) {
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.what);
        const HttpReply reply = Get(page.target);
        // An ASSERT, so a transport error ends the whole test at the first unreachable address.
        ASSERT_EQ(reply.error, "");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, kHtml);
        // The check matters most for pages that echo decoded request bytes, such as the Chinese
        // package name on the home page.
        EXPECT_TRUE(Portal::IsValidUtf8(reply.body));
        EXPECT_TRUE(reply.body.starts_with("<!DOCTYPE html>"));
        EXPECT_NE(reply.body.find("<meta charset=\"utf-8\">"), std::string::npos);
        EXPECT_NE(reply.body.find("<link rel=\"stylesheet\" href=\"/static/style.css\">"),
                  std::string::npos);
        EXPECT_NE(reply.body.find("<span id=\"client-id\""), std::string::npos);
        EXPECT_NE(reply.body.find("<script src=\"/static/portal.js\"></script>"),
                  std::string::npos);
        for (const auto& text : page.texts)
            EXPECT_NE(reply.body.find(text), std::string::npos) << text;
    }
}

// Goes through every video in the catalogue. Each one's title must appear in its detail page
// heading and in its generated SVG poster.
TEST_F(SiteTest, EveryVideoHasADetailPageAndAGeneratedPoster) {
    for (const auto& video : Portal::AllVideos()) {
        const std::string id = std::to_string(video.id);
        SCOPED_TRACE(id);
        const HttpReply page = Get("/index.php?r=video/detail&id=" + id);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, kHtml);
        EXPECT_NE(page.body.find("<h1>" + std::string(video.title) + "</h1>"), std::string::npos);

        const HttpReply poster = Get("/poster/" + id + ".svg");
        EXPECT_EQ(poster.status, 200);
        EXPECT_EQ(poster.contentType, "image/svg+xml; charset=utf-8");
        EXPECT_TRUE(poster.body.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\""));
        EXPECT_NE(poster.body.find("linearGradient"), std::string::npos);
        EXPECT_NE(poster.body.find(std::string(video.title)), std::string::npos);
    }
}

TEST_F(SiteTest, SharedFilesAreServedWithTheirTypes) {
    const HttpReply css = Get("/static/style.css");
    EXPECT_EQ(css.status, 200);
    EXPECT_EQ(css.contentType, "text/css; charset=utf-8");
    EXPECT_NE(css.body.find(".card"), std::string::npos);

    const HttpReply icon = Get("/favicon.ico");
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.contentType, "image/x-icon");
    // The first four bytes 00 00 01 00 are the ICO header: reserved zero, then type 1.
    EXPECT_EQ(icon.body.substr(0, 4), std::string("\0\0\1\0", 4));

    // The page script asks the hosting browser for its identifier and says when it is missing.
    const HttpReply script = Get("/static/portal.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
    for (const char* text : {"window.external", "getClientId()", "未检测到客户端标识",
                             "客户端标识为空", "window.open(", "data-favorites-link"})
        EXPECT_NE(script.body.find(text), std::string::npos) << text;
}

// A link carries both target="_blank" and a data-open-window attribute. The "&" in the address
// appears as &amp; inside attributes.
TEST_F(SiteTest, PagesOpenNewWindows) {
    const HttpReply home = Get("/");
    EXPECT_NE(home.body.find("href=\"/index.php?r=video/detail&amp;id=1\" target=\"_blank\""),
              std::string::npos);
    EXPECT_NE(home.body.find("data-open-window=\"/index.php?r=video/detail&amp;id=1\""),
              std::string::npos);
    const HttpReply detail = Get("/index.php?r=video/detail&id=8");
    EXPECT_NE(detail.body.find("data-open-window=\"/index.php?r=video/detail&amp;id=8\""),
              std::string::npos);
    EXPECT_NE(detail.body.find("target=\"_blank\""), std::string::npos);
    // The detail page also carries the add-favourite form.
    EXPECT_NE(detail.body.find("action=\"/index.php?r=favorite/add\""), std::string::npos);
}

TEST_F(SiteTest, RequestTextIsShownEscaped) {
    // <script>alert("x")</script>&' percent-encoded byte by byte.
    const std::string evil = "%3Cscript%3Ealert%28%22x%22%29%3C%2Fscript%3E%26%27";
    // The expected shown form: all five special characters escaped, with the apostrophe as &#39;.
    const std::string shown = "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;&#39;";
    // The four places where request text is echoed: search word, home-page package, favourites
    // clientId and detail clientId.
    const std::vector<std::string> targets = {
        "/index.phtm?r=search/index&word=" + evil,
        "/?" + evil,
        "/index.php?r=favorite/list&clientId=" + evil,
        "/index.php?r=video/detail&id=2&clientId=" + evil,
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        const HttpReply reply = Get(target);
        EXPECT_EQ(reply.status, 200);
        // The raw tag must never appear, only its escaped form.
        EXPECT_EQ(reply.body.find("<script>alert"), std::string::npos);
        EXPECT_NE(reply.body.find(shown), std::string::npos);
    }
}

// Covers unknown or missing channels, non-numeric and unknown ids, unknown routes, and .phtm used
// for a route other than search. Missing posters, static files and pages are included too. Each
// one must get 404 with the HTML error page.
TEST_F(SiteTest, UnknownThingsAreNotFound) {
    const std::vector<std::string> targets = {
        "/index.php?r=search/index&channelId=5",
        "/index.php?r=search/index&channelId=abc",
        "/index.php?r=search/index",
        "/index.php?r=video/detail&id=999",
        "/index.php?r=video/detail&id=1x",
        "/index.php?r=nothing/here",
        "/index.phtm?r=live/index",
        "/poster/999.svg",
        "/static/missing.css",
        "/nowhere.html",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        const HttpReply reply = Get(target);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.contentType, kHtml);
        EXPECT_NE(reply.body.find("出错了"), std::string::npos);
    }
}

// Id 21 is added twice but must be listed once, so client-A's list shows 2 items.
TEST_F(SiteTest, FavouritesAreKeptPerClientAndCanBeRemoved) {
    const std::string list = "/index.php?r=favorite/list&clientId=";
    HttpReply added =
        HttpPostForm(server->PortalUrl("/index.php?r=favorite/add"), "clientId=client-A&id=3");
    EXPECT_EQ(added.status, 303);
    // The add redirects to that client's own favourites list.
    EXPECT_EQ(added.location, server->PortalUrl(list + "client-A"));
    HttpPostForm(server->PortalUrl("/index.php?r=favorite/add"), "clientId=client-A&id=21");
    HttpPostForm(server->PortalUrl("/index.php?r=favorite/add"), "clientId=client-A&id=21");

    HttpReply mine = Get(list + "client-A");
    EXPECT_NE(mine.body.find("共 2 项"), std::string::npos);
    EXPECT_NE(mine.body.find("海风的约定"), std::string::npos);
    EXPECT_NE(mine.body.find("机甲少年"), std::string::npos);
    EXPECT_NE(mine.body.find("取消收藏"), std::string::npos);
    // The detail page, when opened with the same clientId, marks the video as favourited.
    EXPECT_NE(Get("/index.php?r=video/detail&id=3&clientId=client-A").body.find("已收藏"),
              std::string::npos);

    // Favourites are kept per client: client-B sees none of client-A's.
    const HttpReply other = Get(list + "client-B");
    EXPECT_EQ(other.body.find("海风的约定"), std::string::npos);
    EXPECT_NE(other.body.find("还没有收藏任何内容"), std::string::npos);

    const HttpReply removed =
        HttpPostForm(server->PortalUrl("/index.php?r=favorite/remove"), "clientId=client-A&id=3");
    EXPECT_EQ(removed.status, 303);
    mine = Get(list + "client-A");
    EXPECT_NE(mine.body.find("共 1 项"), std::string::npos);
    EXPECT_EQ(mine.body.find("海风的约定"), std::string::npos);
}

// Missing or empty client, unknown or undecodable video and missing id give 400. Posting to pages
// that only take GET gives 405. Every answer is HTML.
TEST_F(SiteTest, FavouriteChangesNeedAClientAndAVideo) {
    const struct {
        const char* target;
        const char* form;
        long status;
    } cases[] = {
        {"/index.php?r=favorite/add", "id=3", 400},
        {"/index.php?r=favorite/add", "clientId=&id=3", 400},
        {"/index.php?r=favorite/add", "clientId=c&id=999", 400},
        {"/index.php?r=favorite/add", "clientId=c&id=%zz", 400},
        {"/index.php?r=favorite/remove", "clientId=c", 400},
        {"/index.php?r=history/list", "clientId=c&id=3", 405},
        {"/start.html", "clientId=c&id=3", 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.form);
        const HttpReply reply = HttpPostForm(server->PortalUrl(c.target), c.form);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, kHtml);
    }
    // Adding is a form post; the address alone changes nothing.
    EXPECT_EQ(Get("/index.php?r=favorite/add&clientId=c&id=3").status, 404);
    EXPECT_EQ(Get("/index.php?r=favorite/list&clientId=c").body.find("海风的约定"),
              std::string::npos);
}

// Uses its own server, because the suite's shared server already has views recorded by other
// tests.
TEST(SiteHistoryTest, OpeningADetailPageRecordsAView) {
    TempFolder folder;
    PortalProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(folder.Path(), {}, error)) << error;
    const std::string history = server.PortalUrl("/index.php?r=history/list");
    // A fresh server shows the empty-history text.
    EXPECT_NE(HttpGet(history).body.find("还没有观看记录"), std::string::npos);

    EXPECT_EQ(HttpGet(server.PortalUrl("/index.php?r=video/detail&id=23")).status, 200);
    EXPECT_EQ(HttpGet(server.PortalUrl("/index.php?r=video/detail&id=5")).status, 200);
    const std::string page = HttpGet(history).body;
    // Id 23 was opened after id 5, so its title must come first: the newest view is listed first.
    const size_t newest = page.find("雪落无声");
    const size_t older = page.find("熊猫面馆");
    ASSERT_NE(newest, std::string::npos);
    ASSERT_NE(older, std::string::npos);
    EXPECT_LT(newest, older);
    EXPECT_NE(page.find("观看于 "), std::string::npos);
    // A title whose detail page was never opened here must not appear.
    EXPECT_EQ(page.find("星河彼岸"), std::string::npos);
}

} // namespace
