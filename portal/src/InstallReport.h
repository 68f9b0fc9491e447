#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Portal {

// What the install statistics library sends: the report path, then six parameters in a
// fixed order, each value inserted unescaped.
struct ReportFields {
    bool install = true;
    std::string productId;
    std::string clientId;
    std::string packageName;
    std::string version;
    std::string time;
    std::string token;
};

// The shared secret both sides sign with; the defaults come from the build.
struct ReportSecret {
    std::string salt;
    std::string suffix;
};
ReportSecret BuiltInReportSecret();

// True when the raw query names a report path ("r=api/statistics/install/windows..." or the
// uninstall form), whatever follows it.
bool IsReportQuery(std::string_view rawQuery);

// Reads the parameters by position rather than by splitting at "&", because the sender does
// not escape its values: a package name holding "&" or "%" still reads back byte for byte.
// Fails (with the reason) when the parameters are missing or out of order.
std::optional<ReportFields> ParseReportQuery(std::string_view rawQuery, std::string& reason);

// MD5 over the fields, salt and suffix, with the first and last hexadecimal digit exchanged.
std::string ReportToken(const ReportFields& fields, const ReportSecret& secret);

} // namespace Portal
