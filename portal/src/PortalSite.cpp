// The portal web site: the pages the browser's sidebar, new-tab button and search box open.
#include "PortalServer.h"

#include "Catalogue.h"
#include "PortalPages.h"
#include "UrlCoding.h"

#include <httplib.h>

#include <charconv>

namespace Portal {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// The body is always set here, so the server's error handler leaves the page alone even for error
// statuses.
void SendPage(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, kHtml);
}

void SendError(httplib::Response& res, int status, std::string_view message) {
    SendPage(res, status, ErrorPage(status, message));
}

// Accepts 1 to 9 characters that from_chars reads completely. Nine digits stay below the int
// maximum, so no overflow case arises. "12a" fails because end stops at 'a', and a null pointer
// for an absent parameter gives nullopt. A leading '-' still parses, so callers must range-check
// the value or look it up.
std::optional<int> ParseId(const std::string* text) {
    if (!text || text->empty() || text->size() > 9)
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// An absent parameter and an empty one both read as "".
std::string ParamOrEmpty(const QueryParams& params, std::string_view name) {
    const std::string* value = FindParam(params, name);
    return value ? *value : std::string();
}

// "/?<package name>": a bare query without "=" is the name of the installation package.
std::optional<std::string> PackageNameOf(const std::string& rawQuery) {
    // A query containing "=" or "&" is treated as ordinary parameters and yields an empty name
    // rather than an error, so "/?r=x" shows the plain home page.
    if (rawQuery.find('=') != std::string::npos || rawQuery.find('&') != std::string::npos)
        return std::string();
    auto name = PercentDecode(rawQuery, false);
    // Bad escapes or non-UTF-8 bytes give nullopt, which HandleSite answers with 400.
    if (!name || !IsValidUtf8(*name))
        return std::nullopt;
    return name;
}

} // namespace

void PortalServer::HandleSite(const httplib::Request& req, httplib::Response& res) {
    // The pre-routing hook already rejects targets that SplitTarget cannot split, so this branch
    // repeats that check.
    const auto target = SplitTarget(req.target);
    if (!target) {
        SendError(res, 400, "请求格式不正确。");
        return;
    }
    const std::string& path = target->path;

    if (path == "/") {
        const auto packageName = PackageNameOf(target->rawQuery);
        if (!packageName) {
            SendError(res, 400, "安装包名称的编码不正确。");
            return;
        }
        SendPage(res, 200, HomePage(*packageName));
        return;
    }
    if (path == "/start.html") {
        SendPage(res, 200, StartPage());
        return;
    }
    if (path == "/favicon.ico") {
        ServeContent("favicon.ico", res);
        return;
    }
    if (path.starts_with("/static/")) {
        ServeContent(std::string_view(path).substr(8), res);
        return;
    }
    if (path.starts_with("/poster/") && path.ends_with(".svg")) {
        // For "/poster/12.svg", the 8 characters of the prefix and the 4 of ".svg" are dropped,
        // leaving "12". "/poster/.svg" leaves an empty string, which ParseId refuses.
        const std::string digits = path.substr(8, path.size() - 12);
        const auto id = ParseId(&digits);
        const Video* video = id ? FindVideo(*id) : nullptr;
        if (!video) {
            SendError(res, 404, "海报不存在。");
            return;
        }
        res.set_content(PosterSvg(*video), "image/svg+xml; charset=utf-8");
        return;
    }

    // Every remaining page lives under one of these two paths and is chosen by the "r" parameter.
    if (path != "/index.php" && path != "/index.phtm") {
        SendError(res, 404, "页面不存在。");
        return;
    }
    const auto params = ParseQuery(target->rawQuery);
    if (!params) {
        SendError(res, 400, "请求参数的编码不正确。");
        return;
    }
    const std::string route = ParamOrEmpty(*params, "r");

    // The ".phtm" path serves only the word search; any other route there is a 404.
    if (path == "/index.phtm") {
        if (route != "search/index") {
            SendError(res, 404, "页面不存在。");
            return;
        }
        const std::string word = ParamOrEmpty(*params, "word");
        SendPage(res, 200, SearchPage(word, SearchVideos(word)));
        return;
    }

    if (route.empty()) {
        SendPage(res, 200, HomePage(""));
    } else if (route == "search/index") {
        const auto channel = ParseId(FindParam(*params, "channelId"));
        // The value is checked against 1..4 before the cast, so only those four values ever become
        // a Channel.
        if (!channel || *channel < 1 || *channel > 4) {
            SendError(res, 404, "频道不存在。");
            return;
        }
        SendPage(res, 200, ChannelPage(static_cast<Channel>(*channel)));
    } else if (route == "live/index") {
        SendPage(res, 200, LivePage());
    } else if (route == "favorite/list") {
        const std::string clientId = ParamOrEmpty(*params, "clientId");
        // Without a client id, no database lookup is made and the page gets an empty list.
        const auto ids = clientId.empty() ? std::vector<int>() : database->Favorites(clientId);
        SendPage(res, 200, FavoritesPage(clientId, ids));
    } else if (route == "history/list") {
        // Views from all clients, limited to 60 entries.
        SendPage(res, 200, HistoryPage(database->RecentViews(60)));
    } else if (route == "video/detail") {
        const auto id = ParseId(FindParam(*params, "id"));
        const Video* video = id ? FindVideo(*id) : nullptr;
        if (!video) {
            SendError(res, 404, "影片不存在。");
            return;
        }
        const std::string clientId = ParamOrEmpty(*params, "clientId");
        // Opening the page is what counts as viewing it; a HEAD request opens nothing.
        if (req.method == "GET")
            database->RecordView(video->id, clientId);
        // The favorite state is looked up only when a client id was given.
        const bool favorite = !clientId.empty() && database->IsFavorite(clientId, video->id);
        SendPage(res, 200, DetailPage(*video, clientId, favorite));
    } else {
        SendError(res, 404, "页面不存在。");
    }
}

void PortalServer::HandleSitePost(const httplib::Request& req, httplib::Response& res) {
    const auto target = SplitTarget(req.target);
    // A target or query that fails to parse gives the same 400.
    const auto query = target ? ParseQuery(target->rawQuery) : std::nullopt;
    if (!query) {
        SendError(res, 400, "请求格式不正确。");
        return;
    }
    const std::string route = ParamOrEmpty(*query, "r");
    // Any other POST, on any path or route, is answered with 405.
    if (target->path != "/index.php" || (route != "favorite/add" && route != "favorite/remove")) {
        SendError(res, 405, "不支持该请求方法。");
        return;
    }
    const std::string contentType = req.get_header_value("Content-Type");
    // Only URL-encoded forms are parsed. starts_with lets a "; charset=..." suffix through. Any
    // other type, or a missing header, gives 400.
    const auto form = contentType.starts_with("application/x-www-form-urlencoded")
                          ? ParseQuery(req.body)
                          : std::nullopt;
    if (!form) {
        SendError(res, 400, "表单内容不正确。");
        return;
    }
    const std::string clientId = ParamOrEmpty(*form, "clientId");
    const auto id = ParseId(FindParam(*form, "id"));
    if (clientId.empty()) {
        SendError(res, 400, "缺少客户端标识，无法修改收藏。");
        return;
    }
    // The id must name a catalogue video, so no favorite can point at an unknown id.
    if (!id || !FindVideo(*id)) {
        SendError(res, 400, "影片不存在。");
        return;
    }
    // The check above leaves only these two routes, so the other branch is removal.
    const bool stored = route == "favorite/add" ? database->AddFavorite(clientId, *id)
                                                : database->RemoveFavorite(clientId, *id);
    if (!stored) {
        SendError(res, 500, "收藏没有保存成功，请稍后再试。");
        return;
    }
    // A 303 makes the browser follow with a GET to the favorites list, so reloading that page does
    // not repeat the POST.
    res.set_redirect(FavoritesUrl(clientId), 303);
}

} // namespace Portal
