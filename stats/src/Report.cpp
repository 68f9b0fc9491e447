#include "Report.h"

#include "ClientId.h"
#include "HttpGet.h"
#include "Md5.h"
#include "VirtualMachine.h"
#include "ostrel/Ostrel.h"

#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace ostrel {
namespace {

constexpr int kResultVirtualMachine = 2;
constexpr int kResultBadTime = -1;

std::string StatisticsBase() {
    const char* base = std::getenv("OSTREL_STATISTICS_BASE");
    return base != nullptr && *base != '\0' ? base : OSTREL_STATISTICS_BASE;
}

// Values go into the query as they stand ("&" included: the service splits the query at the
// parameter names and checks the token over the raw text). Only what cannot stand in an address
// at all is escaped: blanks and control characters would make the request unsendable, and "#"
// would silently cut off the rest of the report.
std::string EscapeUnsendable(const std::string& value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const unsigned char c : value) {
        if (c <= 0x20 || c == 0x7F || c == '#') {
            escaped += '%';
            escaped += kDigits[c >> 4];
            escaped += kDigits[c & 0x0f];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

bool IsInteger(const Json::Value& value) {
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt();
}

} // namespace

int FetchServerTime(const std::string& body, std::int32_t& time) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    try {
        if (!reader->parse(body.data(), body.data() + body.size(), &root, nullptr))
            return kResultBadTime;
    } catch (const std::exception&) {
        return kResultBadTime; // nested too deeply
    }
    if (!root.isObject())
        return kResultBadTime;
    const Json::Value& document = root; // const access adds no members
    const Json::Value& status = document["status"];
    if (!IsInteger(status) || status.asInt() != 1)
        return kResultBadTime;
    if (!document.isMember("time")) {
        time = 0;
        return 0;
    }
    const Json::Value& serverTime = document["time"];
    if (!IsInteger(serverTime))
        return kResultBadTime;
    time = serverTime.asInt();
    return 0;
}

std::string MakeToken(const std::string& productId, const std::string& clientId,
                      const std::string& packageName, const std::string& version,
                      std::int32_t time) {
    const std::string signedText = productId + clientId + packageName + version +
                                   std::to_string(time) + OSTREL_SALT + OSTREL_SUFFIX;
    std::string token = Md5Hex(signedText.data(), signedText.size());
    if (!token.empty())
        std::swap(token.front(), token.back());
    return token;
}

} // namespace ostrel

extern "C" int Ostrel(const char* productId, const char* version, const char* packageName,
                      int install) {
    using namespace ostrel;
    if (RunsInVirtualMachine())
        return kResultVirtualMachine;
    const std::string base = StatisticsBase();
    std::string body;
    if (const int error = HttpGetText(base + "/time.php", body); error != 0)
        return error;
    std::int32_t time = 0;
    if (FetchServerTime(body, time) != 0)
        return kResultBadTime;
    std::string clientId;
    if (const int error = ObtainReportClientId(clientId); error != 0) {
        // 2 already tells the caller "virtual machine"; a missing disk must not read as that.
        return error == ENOENT ? ENODEV : error;
    }

    // The token signs the values as they travel, so that the service, which checks it over the
    // query's bytes, accepts a value that had to be escaped too.
    const std::string product = EscapeUnsendable(productId != nullptr ? productId : "");
    const std::string versionText = EscapeUnsendable(version != nullptr ? version : "");
    const std::string package = EscapeUnsendable(packageName != nullptr ? packageName : "");
    const std::string token = MakeToken(product, clientId, package, versionText, time);
    if (token.empty())
        return ENOTSUP;
    const std::string url = base +
                            (install != 0 ? "/?r=api/statistics/install/windows"
                                          : "/?r=api/statistics/uninstall/windows") +
                            "&productId=" + product + "&clientId=" + clientId +
                            "&packageName=" + package + "&version=" + versionText +
                            "&time=" + std::to_string(time) + "&token=" + token;
    return HttpGetText(url, body);
}
