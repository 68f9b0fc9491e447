// The browser-emulation number written under the program's file name.

#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include "app/BrowserEmulation.h"
#include "app/Settings.h"
#include "app/Testing.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

class EmulationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAppCachesForTesting(); }
    void TearDown() override { ResetAppCachesForTesting(); }

    TemporaryHome home;
};

TEST_F(EmulationTest, MajorVersionTimesAThousand) {
    struct Case {
        std::optional<std::wstring> svcVersion;
        std::optional<std::wstring> version;
        std::optional<DWORD> written; // none: nothing is written
    };
    // svcVersion is used when present and non-empty, and only the part before the first dot
    // counts, after leading blanks and a sign: " \t+7.0" gives 7, "12abc.1" gives 12, and "-1.0"
    // gives -1000, stored as 4294966296.
    const Case cases[] = {
        {L"11.0.9600.18537", L"9.11.9600.18537", 11000},
        {std::nullopt, L"8.0.6001.18702", 8000},
        {L"", L"9.0.8112.16421", 9000}, // an empty svcVersion counts as missing
        {L"10", std::nullopt, 10000},   // no dot: all of it
        {L" \t+7.0", std::nullopt, 7000},
        {L"12abc.1", std::nullopt, 12000},
        {L"-1.0", std::nullopt, static_cast<DWORD>(-1000)},
        {L"abc", std::nullopt, std::nullopt},       // no digits: 0, which is what "absent" reads as
        {std::nullopt, std::nullopt, std::nullopt}, // no engine: nothing to write
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.svcVersion.value_or(L"(absent)")));
        TemporaryHome fresh;
        ResetAppCachesForTesting();
        if (c.svcVersion) {
            ASSERT_EQ(
                WriteString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"svcVersion", *c.svcVersion),
                ERROR_SUCCESS);
        }
        if (c.version) {
            ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"Version", *c.version),
                      ERROR_SUCCESS);
        }
        // Even the cases with nothing to write expect ERROR_SUCCESS: the number is 0, equal to the
        // read's fallback 0, so ConfigureBrowserEmulation returns 0 without writing, and 0 is
        // ERROR_SUCCESS.
        EXPECT_EQ(ConfigureBrowserEmulation(), ERROR_SUCCESS);
        ReadResult stored = ReadValue(HKEY_CURRENT_USER, kBrowserEmulationKey, GetExeFileName());
        if (c.written) {
            EXPECT_EQ(stored.status, ERROR_SUCCESS);
            EXPECT_EQ(stored.type, REG_DWORD);
            EXPECT_EQ(stored.Number(), *c.written);
        } else {
            EXPECT_EQ(stored.status, ERROR_FILE_NOT_FOUND);
            struct stat st {};
            // The user store file does not exist at all, so the early return also skipped creating
            // the key.
            EXPECT_NE(stat(fresh.UserStore().c_str(), &st), 0); // not even a key was made
        }
    }
}

TEST_F(EmulationTest, AnEqualNumberIsNotWrittenAgain) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"svcVersion", L"11.0.9600.1"),
              ERROR_SUCCESS);
    struct Case {
        std::optional<DWORD> before;
        bool rewritten;
    };
    // An absent value and a different number are both rewritten to 11000, while an equal 11000 is
    // left alone.
    const Case cases[] = {{std::nullopt, true}, {8000, true}, {11000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before ? std::to_string(*c.before) : "absent");
        // Each case has a user store of its own; the machine store is shared.
        TemporaryHome fresh;
        // Points this home's machine store at the outer home's, where the engine version from the
        // start of the test is kept.
        fresh.Set("QUORVAN_MACHINE_STORE_DIR", home.Root() + "/machine");
        ResetAppCachesForTesting();
        if (c.before) {
            ASSERT_EQ(
                WriteDword(HKEY_CURRENT_USER, kBrowserEmulationKey, GetExeFileName(), *c.before),
                ERROR_SUCCESS);
        }
        // Comparing the store file's bytes before and after the call shows whether any write
        // happened.
        const std::string before = TemporaryHome::ReadFile(fresh.UserStore());
        EXPECT_EQ(ConfigureBrowserEmulation(), ERROR_SUCCESS);
        // The value is 11000 in every case, whether it was kept or written.
        EXPECT_EQ(ReadRegDword(kBrowserEmulationKey, GetExeFileName(), 0), 11000u);
        // Every write changes the file (its change counter at least).
        EXPECT_EQ(TemporaryHome::ReadFile(fresh.UserStore()) != before, c.rewritten);
    }
}

TEST_F(EmulationTest, AFailedWriteIsReported) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kEngineVersionKey, L"svcVersion", L"11.0"),
              ERROR_SUCCESS);
    // This first write creates the user store file, so that there is something to damage.
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, L"Software\\Other", L"x", 1), ERROR_SUCCESS);
    std::string damaged = TemporaryHome::ReadFile(home.UserStore());
    // Overwriting the first six bytes leaves a store that cannot be read, so
    // ConfigureBrowserEmulation reads the fallback 0, tries to write 11000 and returns the store's
    // ERROR_BADDB.
    damaged.replace(0, 6, "XXXXXX");
    TemporaryHome::WriteFile(home.UserStore(), damaged);
    EXPECT_EQ(ConfigureBrowserEmulation(), static_cast<LONG>(ERROR_BADDB));
    // The failed write left the damaged file byte for byte as it was.
    EXPECT_EQ(TemporaryHome::ReadFile(home.UserStore()), damaged);
}

} // namespace
