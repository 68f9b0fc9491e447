// The portal and service-host addresses and the search-word encoding.

#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include "app/PortalAddresses.h"
#include "app/Settings.h"
#include "app/Testing.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

class AddressTest : public ::testing::Test {
protected:
    // Resetting before and after keeps one test's cached addresses out of the next, since the
    // caches live as long as the test process.
    void SetUp() override { ResetAppCachesForTesting(); }
    void TearDown() override { ResetAppCachesForTesting(); }

    void StoreSetting(const wchar_t* name, const std::wstring& text) {
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kSettingsKey, name, text), ERROR_SUCCESS);
    }

    // A member is constructed before SetUp runs, so each test begins with its own home.
    TemporaryHome home;
};

TEST_F(AddressTest, TheBasesAreThoseOfTheBuild) {
    CheckInstallAndLoadSettings();
    // The expected bases are built from the same build-time literals as kPortalBase and
    // kStatisticsBase.
    EXPECT_EQ(GetAppConfig().portalBase, L"" QUORVAN_PORTAL_BASE);
    EXPECT_EQ(GetAppConfig().statisticsBase, L"" QUORVAN_STATISTICS_BASE);
}

TEST_F(AddressTest, EveryBuilder) {
    StoreSetting(L"packageName", L"QuorvanSetup_1021.exe");
    // The client identifier and the version carry "&", "=" and a space to show that they go into
    // the addresses unencoded.
    StoreSetting(L"clientId", L"a&b=c d");
    StoreSetting(L"version", L"2.1.0.7-beta&x");
    // The settings are stored before the install check, so the first build of each address sees
    // them.
    CheckInstallAndLoadSettings();
    const std::wstring portal = kPortalBase;
    const std::wstring service = kStatisticsBase;
    struct Case {
        const char* builder;
        std::function<std::wstring()> build;
        std::wstring expected;
    };
    const Case cases[] = {
        {"HomeUrl", HomeUrl, portal + L"/?QuorvanSetup_1021"},
        {"ChannelUrl1", ChannelUrl1, portal + L"/index.php?r=search/index&channelId=1"},
        {"ChannelUrl2", ChannelUrl2, portal + L"/index.php?r=search/index&channelId=2"},
        {"ChannelUrl3", ChannelUrl3, portal + L"/index.php?r=search/index&channelId=3"},
        {"ChannelUrl4", ChannelUrl4, portal + L"/index.php?r=search/index&channelId=4"},
        {"LiveUrl", LiveUrl, portal + L"/index.php?r=live/index"},
        // Inserted as stored, unencoded.
        {"FavoriteUrl", FavoriteUrl, portal + L"/index.php?r=favorite/list&clientId=a&b=c d"},
        {"HistoryUrl", HistoryUrl, portal + L"/index.php?r=history/list"},
        {"SearchUrlPrefix", SearchUrlPrefix, portal + L"/index.phtm?r=search/index&word="},
        {"StartPageUrl", StartPageUrl, portal + L"/start.html"},
        // Ends with the version exactly as stored.
        {"UpdateCheckUrl", UpdateCheckUrl,
         service + L"/?r=api/update/windows&productId=1&version=2.1.0.7-beta&x"},
    };
    // Every builder is called here for the first time, which fixes its value for the rest of the
    // test.
    for (const auto& c : cases)
        EXPECT_EQ(c.build(), c.expected) << c.builder;

    // Built once: later changes to the store are not seen.
    StoreSetting(L"packageName", L"Other.exe");
    StoreSetting(L"version", L"9.9");
    EXPECT_EQ(HomeUrl(), portal + L"/?QuorvanSetup_1021");
    EXPECT_EQ(UpdateCheckUrl(),
              service + L"/?r=api/update/windows&productId=1&version=2.1.0.7-beta&x");
}

// Covers no value, a name without ".exe" and an upper-case ".EXE"; each of these gives an empty
// base name and so the bare portal base.
TEST_F(AddressTest, HomeWithoutAPackageNameIsTheBareBase) {
    for (const wchar_t* name : {L"", L"QuorvanSetup", L"QuorvanSetup.EXE"}) {
        // A fresh home and reset caches for each name, so that the previous case's cached home
        // address cannot leak into the next.
        TemporaryHome fresh;
        ResetAppCachesForTesting();
        if (*name)
            StoreSetting(L"packageName", name);
        CheckInstallAndLoadSettings();
        EXPECT_EQ(HomeUrl(), std::wstring(kPortalBase));
    }
}

TEST_F(AddressTest, AValueStillEmptyWhenFirstBuiltStaysEmpty) {
    CheckInstallAndLoadSettings();
    // With no clientId the address ends in "clientId=". It is not empty and so is kept.
    const std::wstring favorite = FavoriteUrl();
    EXPECT_EQ(favorite, std::wstring(kPortalBase) + L"/index.php?r=favorite/list&clientId=");
    StoreSetting(L"clientId", L"late");
    EXPECT_EQ(FavoriteUrl(), favorite);
}

// Even "-", "_", "." and "~" are encoded, and a character outside ASCII gives one group per UTF-8
// byte, for example four for the emoji.
TEST(SearchWordTest, PercentEncodesEveryByteButLettersAndDigits) {
    struct Case {
        std::wstring word;
        std::wstring encoded;
    };
    const Case cases[] = {
        {L"", L""},
        {L"AZaz09", L"AZaz09"},
        {L"a b", L"a%20b"},
        {L"-_.~", L"%2D%5F%2E%7E"},
        {L"影视", L"%E5%BD%B1%E8%A7%86"}, // three groups a character
        {L"é", L"%C3%A9"},
        {L"😀", L"%F0%9F%98%80"},
        {L"a+b&c=d/e?f#g%", L"a%2Bb%26c%3Dd%2Fe%3Ff%23g%25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeSearchWord(c.word), c.encoded);
}

} // namespace
