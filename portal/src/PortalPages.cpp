/*
 * Builds every HTML page of the portal and the SVG posters as strings, from the Video records
 * reached through FindVideo and VideosOf. Each page function assembles a body from small pieces
 * (headings, notices, poster cards in grids, the search form) and wraps it with Layout. Layout
 * adds the shared head, navigation bar, client bar and footer script. Video fields and request
 * text go through HtmlEscape before entering markup. PageHeading, Notice and Layout insert their
 * arguments as given, so callers escape first. Stored data such as favourites or history comes in
 * as parameters.
 */
#include "PortalPages.h"

#include "UrlCoding.h"

#include <array>
#include <ctime>

namespace Portal {

namespace {

// One link of the top navigation. key is compared with Layout's activeNav argument, caption is the
// shown text, and href is the target.
struct NavItem {
    std::string_view key;
    std::string_view caption;
    std::string_view href;
};

// The order here is the order of the navigation bar and of StartPage's quick links. The favourites
// href ends with an empty clientId, and Layout marks that link with data-favorites-link.
constexpr std::array<NavItem, 8> kNav = {{
    {"home", "首页", "/"},
    {"movie", "电影", "/index.php?r=search/index&channelId=1"},
    {"tv", "电视剧", "/index.php?r=search/index&channelId=2"},
    {"ent", "综艺", "/index.php?r=search/index&channelId=3"},
    {"commic", "动漫", "/index.php?r=search/index&channelId=4"},
    {"live", "直播", "/index.php?r=live/index"},
    {"favorite", "我的收藏", "/index.php?r=favorite/list&clientId="},
    {"history", "观看历史", "/index.php?r=history/list"},
}};

// Live has its own page; every other channel links to the search page with its enum value as
// channelId.
std::string ChannelHref(Channel channel) {
    if (channel == Channel::Live)
        return "/index.php?r=live/index";
    return "/index.php?r=search/index&channelId=" + std::to_string(static_cast<int>(channel));
}

// Gives the kNav key to highlight for a channel, so these keys must match kNav exactly, including
// "commic". A value outside the enum yields "", which highlights nothing.
std::string_view ChannelNavKey(Channel channel) {
    switch (channel) {
    case Channel::Movie:
        return "movie";
    case Channel::Tv:
        return "tv";
    case Channel::Entertainment:
        return "ent";
    case Channel::Comic:
        return "commic";
    case Channel::Live:
        return "live";
    }
    return "";
}

// Joins caption, year and tags with " · " and leaves the year out when it is empty. The tags part
// is always appended, even when empty.
std::string Meta(const Video& video) {
    std::string meta(ChannelCaption(video.channel));
    if (!video.year.empty())
        meta += " · " + std::string(video.year);
    meta += " · " + std::string(video.tags);
    return meta;
}

// A poster card that opens the detail page in a new window.
std::string Card(const Video& video, std::string_view extra = {}) {
    // Live videos get an extra "live" class on the badge.
    const bool live = video.channel == Channel::Live;
    std::string html = "<div class=\"card\">";
    // DetailUrl holds "&", so it is escaped before going into the href attribute.
    html += "<a class=\"card-link\" href=\"" + HtmlEscape(DetailUrl(video.id)) +
            "\" target=\"_blank\">";
    html += "<img class=\"poster\" src=\"/poster/" + std::to_string(video.id) + ".svg\" alt=\"" +
            HtmlEscape(video.title) + "\">";
    html += std::string("<span class=\"badge") + (live ? " live" : "") + "\">" +
            HtmlEscape(video.note) + "</span>";
    html += "<span class=\"card-title\">" + HtmlEscape(video.title) + "</span>";
    html += "<span class=\"card-meta\">" + HtmlEscape(Meta(video)) + "</span></a>";
    // extra goes in unescaped after the link, so callers pass ready markup such as a form or a
    // timestamp.
    html += extra;
    html += "</div>";
    return html;
}

// Each pointer is dereferenced without a check, so callers pass only videos that were found.
std::string Grid(const std::vector<const Video*>& videos) {
    std::string html = "<div class=\"grid\">";
    for (const Video* video : videos)
        html += Card(*video);
    html += "</div>";
    return html;
}

// Title and subtitle are inserted as given, and an empty subtitle drops the paragraph.
std::string PageHeading(std::string_view title, std::string_view subtitle) {
    std::string html = "<section class=\"page-head\"><h1>" + std::string(title) + "</h1>";
    if (!subtitle.empty())
        html += "<p class=\"subtitle\">" + std::string(subtitle) + "</p>";
    html += "</section>";
    return html;
}

std::string Notice(std::string_view text) {
    return "<p class=\"notice\">" + std::string(text) + "</p>";
}

// The hidden r=search/index field sends the search route alongside word on GET submission.
std::string SearchForm(std::string_view cssClass, std::string_view word) {
    return "<form class=\"" + std::string(cssClass) +
           "\" action=\"/index.phtm\" method=\"get\">"
           "<input type=\"hidden\" name=\"r\" value=\"search/index\">"
           "<input type=\"search\" name=\"word\" value=\"" +
           HtmlEscape(word) +
           "\" placeholder=\"搜索影片、剧集、综艺、动漫\" aria-label=\"搜索\">"
           "<button type=\"submit\">搜索</button></form>";
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx); for example, "星河" is six
// bytes but counts as 2.
size_t CodePoints(std::string_view text) {
    size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace

std::string DetailUrl(int videoId) {
    return "/index.php?r=video/detail&id=" + std::to_string(videoId);
}

std::string FavoritesUrl(std::string_view clientId) {
    // clientId is percent-encoded because it becomes a query parameter value.
    return "/index.php?r=favorite/list&clientId=" + PercentEncode(clientId);
}

// Formats in the server's local time zone as "YYYY-MM-DD HH:MM", a 16-character result that fits
// the 32-byte buffer.
std::string FormatTime(std::int64_t secondsSinceEpoch) {
    const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// title and body are inserted as given, so callers escape them. activeNav picks the kNav link that
// gets class active, and "" picks none.
std::string Layout(std::string_view title, std::string_view activeNav, std::string_view body) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>";
    html += title;
    html += " - 趣看视频</title>\n<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
            "<link rel=\"icon\" href=\"/favicon.ico\">\n</head>\n<body>\n"
            "<header class=\"topbar\">\n<a class=\"brand\" href=\"/\"><span class=\"logo\">"
            "趣</span>趣看视频</a>\n<nav class=\"nav\">";
    for (const auto& item : kNav) {
        // Every href is escaped because the kNav addresses contain "&"; the captions are fixed
        // text.
        html += "<a href=\"" + HtmlEscape(item.href) + "\"";
        if (item.key == "favorite")
            html += " data-favorites-link";
        if (item.key == activeNav)
            html += " class=\"active\"";
        html += ">" + std::string(item.caption) + "</a>";
    }
    // The header search form starts empty on every page, and the client bar begins with
    // placeholder text in the element whose id is client-id.
    html += "</nav>\n" + SearchForm("search", "") +
            "\n</header>\n<div class=\"client-bar\"><span id=\"client-id\" class=\"client-id\">"
            "正在读取客户端标识…</span></div>\n<main>\n";
    html += body;
    html += "\n</main>\n<footer class=\"footer\">趣看视频 · Quorvan 演示门户 · 仅在本机提供服务"
            "</footer>\n<script src=\"/static/portal.js\"></script>\n</body>\n</html>\n";
    return html;
}

// Requires FindVideo(4) to exist. The hero uses that video's hues as CSS custom properties and
// shows its poster, and the package line appears only for a non-empty packageName.
std::string HomePage(std::string_view packageName) {
    const Video& featured = *FindVideo(4);
    std::string body =
        "<section class=\"hero\" style=\"--hue-from:" + std::to_string(featured.hueFrom) +
        ";--hue-to:" + std::to_string(featured.hueTo) + "\">";
    body += "<div class=\"hero-text\"><span class=\"kicker\">今日推荐</span><h1>" +
            HtmlEscape(featured.title) + "</h1><p>" + HtmlEscape(featured.summary) + "</p>";
    body += "<div class=\"actions\"><a class=\"button primary\" href=\"" +
            HtmlEscape(DetailUrl(featured.id)) + "\" target=\"_blank\">立即观看</a>";
    body += "<button class=\"button\" type=\"button\" data-open-window=\"" +
            HtmlEscape(DetailUrl(1)) + "\">在新窗口中打开《星河彼岸》</button></div>";
    if (!packageName.empty())
        body += "<p class=\"package\">安装渠道：" + HtmlEscape(packageName) + "</p>";
    body += "</div><img class=\"hero-poster\" src=\"/poster/" + std::to_string(featured.id) +
            ".svg\" alt=\"" + HtmlEscape(featured.title) + "\"></section>";
    // One row per channel in this fixed order, each with a link to the channel's full page.
    for (const Channel channel :
         {Channel::Movie, Channel::Tv, Channel::Entertainment, Channel::Comic, Channel::Live}) {
        body += "<section class=\"row\"><div class=\"row-head\"><h2>" +
                std::string(ChannelCaption(channel)) + "</h2><a href=\"" +
                HtmlEscape(ChannelHref(channel)) + "\">更多 ›</a></div>";
        body += Grid(VideosOf(channel)) + "</section>";
    }
    return Layout("首页", "home", body);
}

// The subtitle counts the channel's videos, so an empty channel shows 0 and an empty grid.
std::string ChannelPage(Channel channel) {
    const auto videos = VideosOf(channel);
    const std::string caption(ChannelCaption(channel));
    const std::string body =
        PageHeading(caption, "共 " + std::to_string(videos.size()) + " 部") + Grid(videos);
    return Layout(caption, ChannelNavKey(channel), body);
}

std::string LivePage() {
    const auto videos = VideosOf(Channel::Live);
    const std::string body =
        PageHeading("直播", std::to_string(videos.size()) + " 个频道正在直播") + Grid(videos);
    return Layout("直播", "live", body);
}

std::string FavoritesPage(std::string_view clientId, const std::vector<int>& videoIds) {
    std::string body;
    // An empty clientId shows only a notice, whatever videoIds holds.
    if (clientId.empty()) {
        body = PageHeading("我的收藏", "") +
               Notice("未获得客户端标识，无法显示收藏。请在 Quorvan 浏览器中打开本页。");
        return Layout("我的收藏", "favorite", body);
    }
    body = PageHeading("我的收藏", "客户端标识：" + HtmlEscape(clientId) + " · 共 " +
                                       std::to_string(videoIds.size()) + " 项");
    if (videoIds.empty()) {
        body += Notice("还没有收藏任何内容。打开影片详情页，点击“加入收藏”即可收藏。");
        return Layout("我的收藏", "favorite", body);
    }
    body += "<div class=\"grid\">";
    // Ids with no matching video are skipped, so the grid can hold fewer cards than the count in
    // the heading.
    for (const int id : videoIds) {
        const Video* video = FindVideo(id);
        if (!video)
            continue;
        // Each card gets its own POST form to favorite/remove that carries the escaped clientId
        // and the id.
        const std::string remove =
            "<form class=\"card-action\" method=\"post\" action=\"/index.php?r=favorite/remove\">"
            "<input type=\"hidden\" name=\"clientId\" value=\"" +
            HtmlEscape(clientId) + "\"><input type=\"hidden\" name=\"id\" value=\"" +
            std::to_string(id) + "\"><button type=\"submit\">取消收藏</button></form>";
        body += Card(*video, remove);
    }
    body += "</div>";
    return Layout("我的收藏", "favorite", body);
}

std::string HistoryPage(const std::vector<HistoryEntry>& entries) {
    std::string body = PageHeading("观看历史", "最近打开的影片详情");
    if (entries.empty()) {
        body += Notice("还没有观看记录。");
        return Layout("观看历史", "history", body);
    }
    body += "<div class=\"grid\">";
    for (const auto& entry : entries) {
        // Entries whose video is not found are dropped without notice; the others show their view
        // time under the card.
        const Video* video = FindVideo(entry.videoId);
        if (video)
            body += Card(*video, "<span class=\"viewed-at\">观看于 " + FormatTime(entry.viewedAt) +
                                     "</span>");
    }
    body += "</div>";
    return Layout("观看历史", "history", body);
}

std::string SearchPage(std::string_view word, const std::vector<const Video*>& found) {
    // The word is escaped once and reused in the heading, notice and title, because PageHeading,
    // Notice and Layout insert them as given.
    const std::string shown = HtmlEscape(word);
    std::string body;
    // An empty word shows just the form and a prompt, with no result count.
    if (word.empty()) {
        body = PageHeading("搜索", "") + SearchForm("search wide", word) +
               Notice("请输入搜索关键字。");
        return Layout("搜索", "", body);
    }
    body = PageHeading("“" + shown + "”的搜索结果",
                       "共找到 " + std::to_string(found.size()) + " 个结果") +
           SearchForm("search wide", word);
    if (found.empty())
        body += Notice("没有找到与“" + shown + "”相关的内容，换个关键字试试。");
    else
        body += Grid(found);
    return Layout("搜索：" + shown, "", body);
}

std::string StartPage() {
    std::string body = "<section class=\"start\"><div class=\"start-brand\"><span class=\"logo "
                       "big\">趣</span><h1>新标签页</h1></div>";
    body += SearchForm("search wide", "");
    body += "<div class=\"quick\">";
    // Home and favourites are left out of the quick links, and a home link with its own caption is
    // added after the loop.
    for (const auto& item : kNav) {
        if (item.key == "home" || item.key == "favorite")
            continue;
        body += "<a class=\"quick-item\" href=\"" + HtmlEscape(item.href) + "\">" +
                std::string(item.caption) + "</a>";
    }
    body += "<a class=\"quick-item\" href=\"/\">趣看首页</a></div></section>";
    body += "<section class=\"row\"><div class=\"row-head\"><h2>热门推荐</h2></div>";
    // A fixed pick of ids; each must exist, because Grid dereferences every pointer.
    body += Grid(
        {FindVideo(1), FindVideo(8), FindVideo(13), FindVideo(20), FindVideo(4), FindVideo(26)});
    body += "</section>";
    // No nav key is passed, so no navigation link is highlighted.
    return Layout("新标签页", "", body);
}

std::string DetailPage(const Video& video, std::string_view clientId, bool isFavorite) {
    const std::string id = std::to_string(video.id);
    std::string body = "<section class=\"detail\"><img class=\"detail-poster\" src=\"/poster/" +
                       id + ".svg\" alt=\"" + HtmlEscape(video.title) + "\">";
    body += "<div class=\"detail-text\"><h1>" + HtmlEscape(video.title) + "</h1>";
    body +=
        "<p class=\"meta\">" + HtmlEscape(Meta(video)) + " · " + HtmlEscape(video.note) + "</p>";
    body += "<p class=\"summary\">" + HtmlEscape(video.summary) + "</p><div class=\"actions\">";
    body += "<a class=\"button primary\" href=\"#player\">立即播放</a>";
    // The hidden clientId field carries data-client-id, and both favourite forms carry
    // data-needs-client. isFavorite decides whether the form posts to favorite/remove or to
    // favorite/add.
    const std::string clientField = "<input type=\"hidden\" name=\"clientId\" value=\"" +
                                    HtmlEscape(clientId) + "\" data-client-id>";
    const std::string idField = "<input type=\"hidden\" name=\"id\" value=\"" + id + "\">";
    if (isFavorite) {
        body += "<form method=\"post\" action=\"/index.php?r=favorite/remove\" "
                "data-needs-client>" +
                clientField + idField +
                "<button class=\"button\" type=\"submit\">已收藏 · "
                "取消收藏</button></form>";
    } else {
        body += "<form method=\"post\" action=\"/index.php?r=favorite/add\" data-needs-client>" +
                clientField + idField +
                "<button class=\"button\" type=\"submit\">加入收藏</button></form>";
    }
    body += "<button class=\"button\" type=\"button\" data-open-window=\"" +
            HtmlEscape(DetailUrl(video.id)) + "\">在新窗口中打开</button>";
    body += "</div></div></section>";
    body += "<section class=\"player\" id=\"player\" style=\"--hue-from:" +
            std::to_string(video.hueFrom) + ";--hue-to:" + std::to_string(video.hueTo) +
            "\"><div class=\"play\">▶</div><p>正在播放：" + HtmlEscape(video.title) +
            "（演示门户不提供视频内容）</p></section>";
    std::vector<const Video*> related;
    // Related videos are the rest of the same channel in VideosOf order, without the video itself.
    for (const Video* other : VideosOf(video.channel)) {
        if (other->id != video.id)
            related.push_back(other);
    }
    body += "<section class=\"row\"><div class=\"row-head\"><h2>相关推荐</h2></div>" +
            Grid(related) + "</section>";
    // The title is escaped here because Layout inserts it as given.
    return Layout(HtmlEscape(video.title), ChannelNavKey(video.channel), body);
}

std::string ErrorPage(int status, std::string_view message) {
    // message is escaped, and status appears only as a number in the subtitle.
    const std::string body = PageHeading("出错了", "HTTP " + std::to_string(status)) +
                             Notice(HtmlEscape(message)) +
                             "<p class=\"notice\"><a href=\"/\">返回首页</a></p>";
    return Layout("出错了", "", body);
}

std::string PosterSvg(const Video& video) {
    // Longer titles get smaller type: up to 4 code points gives 40, 5 gives 36, and 6 or more
    // gives 30. A seven-character title is therefore drawn at 30.
    const size_t length = CodePoints(video.title);
    const int fontSize = length <= 4 ? 40 : length <= 5 ? 36 : 30;
    const std::string from = std::to_string(video.hueFrom);
    const std::string to = std::to_string(video.hueTo);
    // The two hues build a diagonal gradient from hueFrom to hueTo, with a dark shade over the
    // lower half. The caption, year, title and tags are escaped before going into the text
    // elements.
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"420\" "
        "viewBox=\"0 0 300 420\">"
        "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"hsl(" +
        from + ",72%,52%)\"/><stop offset=\"1\" stop-color=\"hsl(" + to +
        ",68%,24%)\"/></linearGradient>"
        "<linearGradient id=\"shade\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0.45\" stop-color=\"#000\" stop-opacity=\"0\"/>"
        "<stop offset=\"1\" stop-color=\"#000\" stop-opacity=\"0.55\"/></linearGradient></defs>"
        "<rect width=\"300\" height=\"420\" fill=\"url(#g)\"/>"
        "<circle cx=\"250\" cy=\"70\" r=\"130\" fill=\"#fff\" opacity=\"0.10\"/>"
        "<circle cx=\"30\" cy=\"250\" r=\"90\" fill=\"#fff\" opacity=\"0.06\"/>"
        "<rect width=\"300\" height=\"420\" fill=\"url(#shade)\"/>"
        "<g font-family=\"Noto Sans CJK SC, Noto Sans SC, PingFang SC, Microsoft YaHei, "
        "sans-serif\" fill=\"#fff\">"
        "<text x=\"24\" y=\"44\" font-size=\"16\" opacity=\"0.85\">" +
        HtmlEscape(ChannelCaption(video.channel)) +
        (video.year.empty() ? "" : " · " + HtmlEscape(video.year)) +
        "</text><text x=\"24\" y=\"336\" font-size=\"" + std::to_string(fontSize) +
        "\" font-weight=\"700\">" + HtmlEscape(video.title) +
        "</text><text x=\"24\" y=\"370\" font-size=\"15\" opacity=\"0.85\">" +
        HtmlEscape(video.tags) +
        "</text></g><rect x=\"24\" y=\"388\" width=\"44\" height=\"4\" rx=\"2\" "
        "fill=\"#ff6a3d\"/></svg>";
    return svg;
}

} // namespace Portal
