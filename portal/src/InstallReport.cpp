/*
 * Recognises and parses the statistics library's install and uninstall report queries and computes
 * the token they should carry. IsReportQuery checks only the path prefix, ParseReportQuery then
 * walks the six markers of kMarkers in their fixed order, and ReportToken hashes the parsed fields
 * with a ReportSecret such as BuiltInReportSecret's.
 */
#include "InstallReport.h"

#include "Hashing.h"

#include <array>
#include <utility>

namespace Portal {

namespace {

constexpr std::string_view kInstallPath = "r=api/statistics/install/windows";
constexpr std::string_view kUninstallPath = "r=api/statistics/uninstall/windows";

constexpr std::array<std::string_view, 6> kMarkers = {
    "&productId=", "&clientId=", "&packageName=", "&version=", "&time=", "&token="};

} // namespace

ReportSecret BuiltInReportSecret() {
    return {QUORVAN_OSTREL_SALT, QUORVAN_OSTREL_SUFFIX};
}

bool IsReportQuery(std::string_view rawQuery) {
    return rawQuery.starts_with(kInstallPath) || rawQuery.starts_with(kUninstallPath);
}

std::optional<ReportFields> ParseReportQuery(std::string_view rawQuery, std::string& reason) {
    ReportFields fields;
    size_t pos = 0;
    if (rawQuery.starts_with(kInstallPath)) {
        pos = kInstallPath.size();
    } else if (rawQuery.starts_with(kUninstallPath)) {
        fields.install = false;
        pos = kUninstallPath.size();
    } else {
        reason = "not a report path";
        return std::nullopt;
    }
    std::array<std::string*, 6> values = {&fields.productId, &fields.clientId, &fields.packageName,
                                          &fields.version,   &fields.time,     &fields.token};
    for (size_t i = 0; i < kMarkers.size(); ++i) {
        // Only the first marker can fail here, because each later one was already found at pos by
        // the previous step.
        if (rawQuery.substr(pos, kMarkers[i].size()) != kMarkers[i]) {
            // The reason drops the leading "&" and the trailing "=", so "&clientId=" is reported
            // as "clientId".
            reason = "missing or misplaced parameter " +
                     std::string(kMarkers[i].substr(1, kMarkers[i].size() - 2));
            return std::nullopt;
        }
        const size_t start = pos + kMarkers[i].size();
        size_t end = rawQuery.size();
        if (i + 1 < kMarkers.size()) {
            // A value ends where the next marker first appears, so "&packageName=a&b&version=1"
            // yields "a&b". The last value, token, runs to the end of the query.
            end = rawQuery.find(kMarkers[i + 1], start);
            if (end == std::string_view::npos) {
                reason = "missing or misplaced parameter " +
                         std::string(kMarkers[i + 1].substr(1, kMarkers[i + 1].size() - 2));
                return std::nullopt;
            }
        }
        *values[i] = std::string(rawQuery.substr(start, end - start));
        pos = end;
    }
    return fields;
}

std::string ReportToken(const ReportFields& fields, const ReportSecret& secret) {
    std::string token = Md5Hex(fields.productId + fields.clientId + fields.packageName +
                               fields.version + fields.time + secret.salt + secret.suffix);
    if (!token.empty())
        std::swap(token.front(), token.back());
    return token;
}

} // namespace Portal
