// The rules the portal shares with its peers, checked without a server: the report token,
// reading a report whose values are unescaped, and the order of versions.
#include "InstallReport.h"
#include "UpdateManifest.h"

#include <gtest/gtest.h>

namespace {

// Skips when the build uses another shared secret, because the expected tokens only hold for one
// secret. The second case covers an uninstall report with empty package name and version.
TEST(ReportTokenTest, MatchesAnIndependentlyComputedToken) {
    const Portal::ReportSecret secret = Portal::BuiltInReportSecret();
    if (secret.salt != "qmTaRo" || secret.suffix != "7305")
        GTEST_SKIP() << "built with another shared secret";
    const struct {
        Portal::ReportFields fields;
        const char* token;
    } cases[] = {
        // md5 6d2e62c1...63e0fada: first and last digit exchanged.
        {{true, "1", "0123456789abcdef0123456789abcdef", "QuorvanSetup_demo", "1.0.0", "1700000000",
          ""},
         "ad2e62c1f3b9ffd98b013d8163e0fad6"},
        {{false, "7", "ffffffffffffffffffffffffffffffff", "", "", "0", ""},
         "6669dc6f402f64161846f5baee1d76e2"},
    };
    // Tokens are compared as complete lowercase hex strings.
    for (const auto& c : cases)
        EXPECT_EQ(Portal::ReportToken(c.fields, secret), c.token);
}

// The expected reasons show that names are checked in a fixed order by position: swapping clientId
// and productId fails on productId, and leaving out token fails on token. The second case shows
// packageName taking everything up to "&version=", including '&', '=', a "%41" left undecoded and
// a raw space.
TEST(ReportQueryTest, ReadsParametersByPosition) {
    const struct {
        const char* query;
        bool ok;
        bool install;
        const char* packageName;
        const char* token;
        const char* reason;
    } cases[] = {
        {"r=api/statistics/install/windows&productId=1&clientId=c&packageName=p&version=v"
         "&time=9&token=t",
         true, true, "p", "t", ""},
        {"r=api/statistics/uninstall/windows&productId=1&clientId=c&packageName=a&b=%41 x"
         "&version=v&time=9&token=t",
         true, false, "a&b=%41 x", "t", ""},
        {"r=api/statistics/install/windows&productId=&clientId=&packageName=&version=&time="
         "&token=",
         true, true, "", "", ""},
        {"r=api/statistics/install/windows&productId=1&clientId=c&packageName=p&version=v"
         "&time=9",
         false, true, "", "", "missing or misplaced parameter token"},
        {"r=api/statistics/install/windows&clientId=c&productId=1&packageName=p&version=v"
         "&time=9&token=t",
         false, true, "", "", "missing or misplaced parameter productId"},
        {"r=api/statistics/install/windows&productId=1&clientId=c&version=v&packageName=p"
         "&time=9&token=t",
         false, true, "", "", "missing or misplaced parameter version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::string reason;
        const auto fields = Portal::ParseReportQuery(c.query, reason);
        // ASSERT_EQ ends the whole test on a mismatch. On success the reason must stay empty.
        ASSERT_EQ(fields.has_value(), c.ok);
        EXPECT_EQ(reason, c.reason);
        if (fields) {
            EXPECT_EQ(fields->install, c.install);
            EXPECT_EQ(fields->packageName, c.packageName);
            EXPECT_EQ(fields->token, c.token);
        }
    }
}

// "1.0" equals "1.0.0" because missing parts count as 0, "010" equals "10" as numbers, and "beta"
// against "alpha" compares as text.
TEST(VersionOrderTest, ComparesDottedPartsAsNumbers) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0.0", "1.0.0", 0},        {"1.0", "1.0.0", 0},  {"1.9", "1.10", -1},
        {"2.0", "1.99.99", 1},        {"", "0.0.1", -1},    {"1.0.0.1", "1.0.0", 1},
        {"1.0.beta", "1.0.alpha", 1}, {"010.0", "10.0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Portal::CompareVersions(c.a, c.b), c.order);
        // Each case is also checked with the arguments swapped and the result negated, so results
        // must be exactly -1, 0 or 1, not just of the right sign.
        EXPECT_EQ(Portal::CompareVersions(c.b, c.a), -c.order);
    }
}

} // namespace
