// The publisher's service host: the update API, installer downloads, the server time and the
// install reports of the statistics library, plus a page to inspect what was recorded.
#include "PortalServer.h"

#include "Hashing.h"
#include "PortalPages.h"
#include "UrlCoding.h"

#include <httplib.h>

#include <chrono>

namespace Portal {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";

// Every JSON reply of the service host goes through here with an explicit HTTP status.
void SendJson(httplib::Response& res, int status, const Json::Value& value) {
    res.status = status;
    res.set_content(ToJsonText(value), kJson);
}

// In this file's replies, "status" is 1 on success and 0 on failure, independent of the HTTP
// status.
Json::Value Message(int status, const std::string& message) {
    Json::Value value(Json::objectValue);
    value["status"] = status;
    value["message"] = message;
    return value;
}

// Whole seconds since the Unix epoch, taken from the system clock.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The service host's own small frame: the shared stylesheet, its own navigation.
std::string ServicePage(std::string_view title, std::string_view body) {
    // Title and body go in unescaped, so callers must pass fixed text or markup whose values they
    // have already escaped.
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>";
    html += title;
    html += " - 趣看服务主机</title>\n<link rel=\"stylesheet\" href=\"/static/style.css\">\n"
            "</head>\n<body>\n<header class=\"topbar\"><a class=\"brand\" href=\"/\"><span "
            "class=\"logo\">趣</span>趣看服务主机</a><nav class=\"nav\">"
            "<a href=\"/inspect\">检查页</a><a href=\"/time.php\">服务器时间</a>"
            "<a href=\"/?r=api/update/windows&amp;productId=1&amp;version=0\">更新接口</a>"
            "</nav></header>\n<main>\n";
    html += body;
    html += "\n</main>\n<footer class=\"footer\">趣看服务主机 · 仅在本机提供服务</footer>\n"
            "</body>\n</html>\n";
    return html;
}

// Only the value is escaped; the name goes in as markup, so it must be fixed text.
std::string Row(std::string_view name, std::string_view value) {
    return "<tr><th>" + std::string(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>";
}

} // namespace

void PortalServer::HandleService(const httplib::Request& req, httplib::Response& res) {
    const auto target = SplitTarget(req.target);
    if (!target) {
        SendJson(res, 400, Message(0, "malformed request"));
        return;
    }
    const std::string& path = target->path;

    // Answers the current server time with status 1, for clients that read the time from here.
    if (path == "/time.php") {
        Json::Value answer(Json::objectValue);
        answer["status"] = 1;
        answer["time"] = static_cast<Json::Int>(Now());
        SendJson(res, 200, answer);
        return;
    }
    // The fixed path redirects to the versioned download, so an address built with
    // installerRedirect always leads to the current file.
    if (path == kLatestInstallerPath) {
        res.set_redirect(ServiceBase() + "/download/" + installer->fileName, 302);
        return;
    }
    // The file name follows the manifest version, so version "2.1" is served at
    // "/download/setup-2.1.exe". The whole installer is sent from memory.
    if (path == "/download/" + installer->fileName) {
        res.set_header("Content-Disposition",
                       "attachment; filename=\"" + installer->fileName + "\"");
        res.set_content(installer->bytes, "application/octet-stream");
        return;
    }
    if (path == "/inspect") {
        // Shows up to 500 stored reports along with the current manifest.
        res.set_content(
            InspectionHtml(options.manifest, *installer, ServiceBase(), database->Reports(500)),
            kHtml);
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
    // Any other path than "/" gets a JSON 404.
    if (path != "/") {
        SendJson(res, 404, Message(0, "not found"));
        return;
    }

    // Reports are read from the raw query: their values arrive unescaped.
    if (IsReportQuery(target->rawQuery)) {
        HandleReport(req, target->rawQuery, res);
        return;
    }
    const auto params = ParseQuery(target->rawQuery);
    if (!params) {
        SendJson(res, 400, Message(0, "malformed query"));
        return;
    }
    // Without "r", the host shows its HTML landing page. An "r" with an unknown value gets the
    // JSON 404 at the end.
    const std::string* route = FindParam(*params, "r");
    if (!route) {
        res.set_content(
            ServicePage("服务主机",
                        "<section class=\"page-head\"><h1>趣看服务主机</h1><p class=\"subtitle\">"
                        "更新接口、安装包下载与安装统计。</p></section><p class=\"notice\">"
                        "<a href=\"/inspect\">查看更新清单与安装统计报告</a></p>"),
            kHtml);
        return;
    }
    if (*route == "api/update/windows") {
        const std::string* productId = FindParam(*params, "productId");
        const std::string* version = FindParam(*params, "version");
        // Missing parameters become "". BuildUpdateAnswer then treats the empty product as not
        // published and answers status 0, unless the manifest sets a status.
        SendJson(res, 200,
                 BuildUpdateAnswer(options.manifest, *installer, ServiceBase(),
                                   productId ? *productId : "", version ? *version : ""));
        return;
    }
    SendJson(res, 404, Message(0, "unknown request"));
}

void PortalServer::HandleReport(const httplib::Request& req, const std::string& rawQuery,
                                httplib::Response& res) {
    // Every report is stored, malformed, refused or accepted, so the inspection page shows
    // refusals as well.
    ReportRecord record;
    record.query = ToValidUtf8(rawQuery);
    record.peer = req.remote_addr;
    // Any report query that does not start with the install route is recorded as an uninstall.
    record.kind = rawQuery.starts_with("r=api/statistics/install/") ? "install" : "uninstall";

    std::string reason;
    const auto fields = ParseReportQuery(rawQuery, reason);
    // Stays 400 when ParseReportQuery fails; in that case the reason has been filled in by it.
    int status = 400;
    if (fields) {
        record.productId = ToValidUtf8(fields->productId);
        record.clientId = ToValidUtf8(fields->clientId);
        record.packageName = ToValidUtf8(fields->packageName);
        record.version = ToValidUtf8(fields->version);
        record.time = ToValidUtf8(fields->time);
        record.token = ToValidUtf8(fields->token);
        // The token is checked over the bytes as sent, before any clean-up for storage.
        record.accepted = ConstantTimeEquals(ReportToken(*fields, options.secret), fields->token);
        reason = record.accepted ? "" : "token mismatch";
        // A well-formed report with a wrong token is stored and answered with 403.
        status = record.accepted ? 200 : 403;
    }
    record.reason = reason;
    // If storage fails, the client gets 500 and no verdict, even when the token was valid.
    if (!database->AddReport(record)) {
        SendJson(res, 500, Message(0, "cannot store the report"));
        return;
    }
    // On refusal, the JSON message carries the reason, such as "token mismatch".
    SendJson(res, status, record.accepted ? Message(1, "ok") : Message(0, reason));
}

std::string InspectionHtml(const UpdateManifest& manifest, const Installer& installer,
                           const std::string& serviceBase,
                           const std::vector<ReportRecord>& reports) {
    std::string body = "<section class=\"page-head\"><h1>检查页</h1><p class=\"subtitle\">"
                       "当前更新清单与收到的安装统计报告</p></section>";
    body += "<section class=\"panel\"><h2>更新清单</h2><table class=\"facts\">";
    body += Row("最新版本", manifest.version);
    body += Row("发布日期", manifest.releaseDate);
    body += Row("更新日志", manifest.updateLog);
    body += Row("强制更新 (forceUpdate)", ToJsonText(manifest.forceUpdate));
    // A null status means BuildUpdateAnswer works the status out from each client's version.
    body += Row("状态 (status)",
                manifest.status.isNull() ? "按客户端版本计算" : ToJsonText(manifest.status));
    body += Row("安装包地址", InstallerAddress(manifest, installer, serviceBase));
    body += Row("安装包文件",
                installer.fileName + "（" + std::to_string(installer.bytes.size()) + " 字节）");
    // A hash given in the manifest takes precedence over the computed one, the same as in the
    // update answer.
    body += Row("SHA-256", manifest.sha256.empty() ? installer.sha256 : manifest.sha256);
    // Shows the answer product 1 at version "0" would receive. "0" sorts below most manifest
    // versions, for example "10.2", so this normally shows an update.
    body += "</table><h3>对旧版本客户端的回答</h3><pre>" +
            HtmlEscape(
                ToJsonText(BuildUpdateAnswer(manifest, installer, serviceBase, "1", "0"), true)) +
            "</pre></section>";

    // Counts the accepted reports; the refused count is the rest of the list.
    size_t accepted = 0;
    for (const auto& report : reports)
        accepted += report.accepted ? 1 : 0;
    body += "<section class=\"panel\"><h2>安装统计报告</h2><p class=\"subtitle\">共 " +
            std::to_string(reports.size()) + " 条，接受 " + std::to_string(accepted) +
            " 条，拒绝 " + std::to_string(reports.size() - accepted) + " 条（最新在前）</p>";
    body += "<table class=\"reports\"><thead><tr><th>编号</th><th>接收时间</th><th>类型</th>"
            "<th>productId</th><th>clientId</th><th>packageName</th><th>version</th>"
            "<th>time</th><th>结果</th><th>原因</th><th>来源</th></tr></thead><tbody>";
    for (const auto& r : reports) {
        body += std::string("<tr class=\"") + (r.accepted ? "accepted" : "refused") + "\">";
        // Any kind other than "install" is shown as an uninstall.
        body += "<td>" + std::to_string(r.id) + "</td><td>" + FormatTime(r.receivedAt) +
                "</td><td>" + (r.kind == "install" ? "安装" : "卸载") + "</td>";
        // These fields come from clients, so each is escaped as it goes into its cell.
        for (const std::string* value :
             {&r.productId, &r.clientId, &r.packageName, &r.version, &r.time})
            body += "<td>" + HtmlEscape(*value) + "</td>";
        body += std::string("<td>") + (r.accepted ? "接受" : "拒绝") + "</td><td>" +
                HtmlEscape(r.reason) + "</td><td>" + HtmlEscape(r.peer) + "</td></tr>";
    }
    body += "</tbody></table></section>";
    return ServicePage("检查页", body);
}

// Plain-text counterpart of the inspection page. Values are written raw, with no escaping.
std::string InspectionText(const UpdateManifest& manifest, const Installer& installer,
                           const std::string& serviceBase,
                           const std::vector<ReportRecord>& reports) {
    std::string text = "Update manifest\n";
    text += "  version:       " + manifest.version + "\n";
    text += "  releaseDate:   " + manifest.releaseDate + "\n";
    text += "  forceUpdate:   " + ToJsonText(manifest.forceUpdate) + "\n";
    text += "  status:        " +
            (manifest.status.isNull() ? std::string("by client version")
                                      : ToJsonText(manifest.status)) +
            "\n";
    text += "  installerUrl:  " + InstallerAddress(manifest, installer, serviceBase) + "\n";
    text += "  installer:     " + installer.fileName + " (" +
            std::to_string(installer.bytes.size()) + " bytes)\n";
    text +=
        "  sha256:        " + (manifest.sha256.empty() ? installer.sha256 : manifest.sha256) + "\n";
    text += "  answer to an older client: " +
            ToJsonText(BuildUpdateAnswer(manifest, installer, serviceBase, "1", "0")) + "\n";
    text += "Reports (" + std::to_string(reports.size()) + ", newest first)\n";
    for (const auto& r : reports) {
        // Refused reports carry their reason in parentheses after the verdict.
        text += "  #" + std::to_string(r.id) + " " + FormatTime(r.receivedAt) + " " + r.kind + " " +
                (r.accepted ? "accepted" : "refused (" + r.reason + ")") +
                " productId=" + r.productId + " clientId=" + r.clientId +
                " packageName=" + r.packageName + " version=" + r.version + " time=" + r.time +
                " peer=" + r.peer + "\n";
    }
    return text;
}

} // namespace Portal
