// The settings store through the registry calls, on real SQLite files in a temporary home.

#include "RegistryTestSupport.h"
#include "TemporaryHome.h"

#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// The key path that most tests write under.
const std::wstring kKey = L"Software\\TarselTech\\QuorvanBrowser";

// Returns true whenever stat succeeds, so a folder at the path also counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class RegistryTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for every test, so each test gets its own home. The tests take
    // the store paths from it through UserStore, MachineStore and Root.
    TemporaryHome home;
};

// Every case is written before any is read back. Each read therefore also checks that later writes
// to the same key left the earlier values intact.
TEST_F(RegistryTest, ValuesKeepTheirTypeAndData) {
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::wstring text;
        DWORD number;
    };
    // The cases cover an empty string, non-ASCII text, the DWORD values 0 and 0xFFFFFFFF, and the
    // empty name, which addresses the key's default value. DWORD cases ignore the text field, and
    // string cases ignore the number field.
    const Case cases[] = {
        {L"version", REG_SZ, L"2.1.0.7", 0},           {L"empty", REG_SZ, L"", 0},
        {L"chinese", REG_SZ, L"Quorvan影视浏览器", 0}, {L"zero", REG_DWORD, L"", 0},
        {L"all-ones", REG_DWORD, L"", 0xFFFFFFFF},     {L"", REG_SZ, L"the key's default value", 0},
    };
    for (const auto& c : cases) {
        LONG written = c.type == REG_SZ ? WriteString(HKEY_CURRENT_USER, kKey, c.name, c.text)
                                        : WriteDword(HKEY_CURRENT_USER, kKey, c.name, c.number);
        ASSERT_EQ(written, ERROR_SUCCESS) << c.name;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult read = ReadValue(HKEY_CURRENT_USER, kKey, c.name);
        ASSERT_EQ(read.status, ERROR_SUCCESS);
        EXPECT_EQ(read.type, c.type);
        if (c.type == REG_SZ) {
            EXPECT_EQ(read.Text(), c.text);
            // Text comes back with its terminator.
            EXPECT_EQ(read.data.size(), (c.text.size() + 1) * sizeof(wchar_t));
        } else {
            // Number would quietly give 0 for a wrong width, so the size check on the next line is
            // what catches a DWORD that was not stored as four bytes.
            EXPECT_EQ(read.Number(), c.number);
            EXPECT_EQ(read.data.size(), sizeof(DWORD));
        }
    }
    // The file holds typed columns that other tools can read.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(home.UserStore().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* row = nullptr;
    // typeof reports the SQLite storage class of the data column. "integer" means the all-ones
    // DWORD was stored as a number, not as text or a blob.
    sqlite3_prepare_v2(db, "SELECT typeof(data) FROM key_values WHERE name = 'all-ones'", -1, &row,
                       nullptr);
    ASSERT_EQ(sqlite3_step(row), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)), "integer");
    sqlite3_finalize(row);
    sqlite3_close(db);
}

// Case folding is checked on both key paths and value names. The accented É/é and Ä/ä pairs need
// folding beyond ASCII.
TEST_F(RegistryTest, NamesCompareWithoutRegardToCase) {
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, L"closeOption", 1), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"Software\\Émile", L"Ärger", L"x"), ERROR_SUCCESS);
    struct Case {
        std::wstring key;
        std::wstring name;
    };
    const Case spellings[] = {
        {L"SOFTWARE\\TARSELTECH\\QUORVANBROWSER", L"CLOSEOPTION"},
        {L"software\\tarseltech\\quorvanbrowser", L"closeoption"},
        {L"sOfTwArE\\TarselTech\\QuorvanBrowser", L"CloseOption"},
    };
    for (const auto& s : spellings) {
        ReadResult read = ReadValue(HKEY_CURRENT_USER, s.key, s.name);
        EXPECT_EQ(read.status, ERROR_SUCCESS);
        EXPECT_EQ(read.Number(), 1u);
    }
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, L"SOFTWARE\\éMILE", L"ärger").Text(), L"x");

    // Writing another spelling replaces the value and keeps its first spelling.
    ASSERT_EQ(
        WriteDword(HKEY_CURRENT_USER, L"SOFTWARE\\TarselTech\\quorvanbrowser", L"CLOSEOPTION", 0),
        ERROR_SUCCESS);
    // Enumerating, instead of reading by name, shows the spelling that was kept. Index 0 must be
    // "closeOption" holding 0, and index 1 must be past the end, so the second write replaced the
    // value rather than adding one.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD nameSize = 64;
    // Starts at 7 so that a call which writes nothing cannot pass as the expected 0.
    DWORD value = 7;
    DWORD valueSize = sizeof value;
    EXPECT_EQ(RegEnumValueW(key, 0, name, &nameSize, nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&value), &valueSize),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"closeOption");
    EXPECT_EQ(value, 0u);
    nameSize = 64;
    EXPECT_EQ(RegEnumValueW(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryReportsTheSizeItNeeds) {
    const std::wstring text = L"abcdef";
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kKey, L"text", text), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    // Six characters plus the terminator: 7 * sizeof(wchar_t), which is 28 bytes where wchar_t is
    // four.
    const DWORD needed = (text.size() + 1) * sizeof(wchar_t);
    struct Case {
        DWORD capacity;
        bool withBuffer;
        LONG status;
    };
    // Without a buffer, the call reports the size and succeeds. With a buffer, any capacity below
    // needed fails with ERROR_MORE_DATA, whether it is one byte short or many. In every case size
    // comes back as needed, even when the buffer was larger.
    const Case cases[] = {
        {0, false, ERROR_SUCCESS},           // size only
        {needed - 1, true, ERROR_MORE_DATA}, // one byte short
        {4, true, ERROR_MORE_DATA},          {needed, true, ERROR_SUCCESS},
        {needed + 100, true, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Filled with '#' so that a partial copy would show in buffer[0]. At 64 wide characters it
        // is larger than any capacity tried, so no call can write past it.
        std::vector<wchar_t> buffer(64, L'#');
        DWORD size = c.capacity;
        DWORD type = 0;
        LONG status = RegQueryValueExW(
            key, L"text", nullptr, &type,
            c.withBuffer ? reinterpret_cast<BYTE*>(buffer.data()) : nullptr, &size);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(size, needed);
        EXPECT_EQ(type, REG_SZ);
        if (c.withBuffer && status == ERROR_SUCCESS) {
            EXPECT_EQ(std::wstring(buffer.data()), text);
        }
        if (status == ERROR_MORE_DATA) {
            EXPECT_EQ(buffer[0], L'#'); // nothing partial is handed over
        }
    }
    RegCloseKey(key);
}

// Opens and reads on both roots must not create either store file. Only the later write brings the
// user store into being.
TEST_F(RegistryTest, MissingKeysAndValuesAndReadsCreateNothing) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // A failed open leaves the handle null.
    EXPECT_EQ(key, nullptr);
    // A well-formed path on the machine root that was never written also reads as not found.
    EXPECT_EQ(
        ReadValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", L"svcVersion")
            .status,
        ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(home.UserStore()));
    EXPECT_FALSE(Exists(home.MachineStore()));

    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, L"present", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"absent").status, ERROR_FILE_NOT_FOUND);
    // A value that exists on the parent key is not found through a subkey that doesn't exist.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey + L"\\Sub", L"present").status,
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, kKey, L"absent"), ERROR_FILE_NOT_FOUND);
    // Delete folds case the same way reads do, so "PRESENT" removes "present".
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, kKey, L"PRESENT"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"present").status, ERROR_FILE_NOT_FOUND);

    // The disposition tells a new key from an existing one. The second create differs only in
    // case, so it must open the key the first create made.
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kKey + L"\\New").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (kKey + L"\\NEW").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesAllowWhatTheyWereOpenedFor) {
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, L"v", 5), ERROR_SUCCESS);
    struct Case {
        REGSAM access;
        bool mayRead;
        bool mayWrite;
    };
    // KEY_QUERY_VALUE alone allows reads and KEY_SET_VALUE alone allows writes. In this table only
    // KEY_ALL_ACCESS allows both.
    const Case cases[] = {
        {KEY_READ, true, false},  {KEY_QUERY_VALUE, true, false}, {KEY_SET_VALUE, false, true},
        {KEY_WRITE, false, true}, {KEY_ALL_ACCESS, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, c.access, &key), ERROR_SUCCESS);
        DWORD value = 0;
        DWORD size = sizeof value;
        EXPECT_EQ(
            RegQueryValueExW(key, L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            c.mayRead ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        DWORD six = 6;
        EXPECT_EQ(RegSetValueExW(key, L"w", 0, REG_DWORD, reinterpret_cast<BYTE*>(&six), 4),
                  c.mayWrite ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        RegCloseKey(key);
        // Once closed, a handle is dead: both a query through it and a second close give
        // ERROR_INVALID_HANDLE.
        EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    }
}

TEST_F(RegistryTest, MalformedRequestsAreRefused) {
    HKEY key = nullptr;
    // Each path has an empty component, from a doubled, leading or trailing backslash. Create and
    // open must both refuse it with ERROR_BADKEY.
    for (const wchar_t* path :
         {L"Software\\\\Quorvan", L"\\Software", L"Software\\", L"Software\\a\\\\"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(path)));
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                  nullptr),
                  ERROR_BADKEY);
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key), ERROR_BADKEY);
    }
    // A single name of 256 characters, with no separator.
    const std::wstring tooLong(256, L'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tooLong.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_BADKEY);

    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Eight bytes long, so every size tried, up to 8, stays inside the array.
    const BYTE bytes[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        DWORD type;
        DWORD size;
    };
    // Three bytes cannot hold whole wide characters, and a DWORD must be exactly four bytes. Type
    // 3 is refused even at a valid-looking four bytes.
    const Case cases[] = {
        {"text of a part of a character", REG_SZ, 3},
        {"a number of eight bytes", REG_DWORD, 8},
        {"a number of two bytes", REG_DWORD, 2},
        {"a type the store does not hold (binary)", 3, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegSetValueExW(key, L"bad", 0, c.type, bytes, c.size), ERROR_INVALID_PARAMETER)
            << c.what;
    RegCloseKey(key);
    // None of the refused sets left a value behind.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"bad").status, ERROR_FILE_NOT_FOUND);
    // A handle value cast from a constant, not returned by any open or create, is refused before
    // the null path matters.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), nullptr, 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
}

// Subkeys come back sorted by name. Values keep the order they were written in (z, a, m), not
// alphabetical order.
TEST_F(RegistryTest, EnumeratesKeysInNameOrderAndValuesInWriteOrder) {
    for (const wchar_t* sub : {L"beta", L"Alpha", L"gamma"})
        ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\Q\\" + std::wstring(sub), L"x", 1),
                  ERROR_SUCCESS);
    for (const wchar_t* name : {L"z", L"a", L"m"})
        ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, L"Software\\Q", name, 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    // Opening in lower case relies on the folding checked earlier.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\q", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::wstring> keys;
    std::vector<std::wstring> values;
    wchar_t name[16];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass, because each call overwrites it with the length it returned.
        DWORD size = 16;
        LONG status = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The returned length excludes the terminator.
        EXPECT_EQ(size, std::wstring(name).size());
        keys.emplace_back(name);
    }
    for (DWORD i = 0;; ++i) {
        DWORD size = 16;
        LONG status = RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        values.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma"}));
    EXPECT_EQ(values, (std::vector<std::wstring>{L"z", L"a", L"m"}));
    DWORD small = 5; // "Alpha" needs six with its terminator
    // A buffer too small for a key name gives ERROR_MORE_DATA instead of a truncated name.
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &small, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    RegCloseKey(key);
}

// The same key and name written under both roots stay two separate values. Each root's path
// resolves to the file this home reports.
TEST_F(RegistryTest, TheTwoRootsAreSeparateFiles) {
    ASSERT_EQ(WriteString(HKEY_LOCAL_MACHINE, kKey, L"where", L"machine"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kKey, L"where", L"user"), ERROR_SUCCESS);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kKey, L"where").Text(), L"machine");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"where").Text(), L"user");
    EXPECT_EQ(platform::SettingsStorePath(HKEY_CURRENT_USER), home.UserStore());
    EXPECT_EQ(platform::SettingsStorePath(HKEY_LOCAL_MACHINE), home.MachineStore());
    EXPECT_TRUE(Exists(home.UserStore()));
    EXPECT_TRUE(Exists(home.MachineStore()));
}

TEST_F(RegistryTest, MachineStoreLivesUnderTheInstallPrefix) {
    // With the variable removed, the machine store's location must follow from where the running
    // program is.
    home.Set("QUORVAN_MACHINE_STORE_DIR", std::nullopt);
    std::string program(4096, '\0');
    // readlink returns the byte count without a terminator, so resizing to it trims the buffer to
    // the path. For /usr/local/bin/tests the prefix is /usr/local, and the expected store sits
    // under /usr/local/etc.
    program.resize(readlink("/proc/self/exe", program.data(), program.size()));
    std::string folder = program.substr(0, program.rfind('/'));
    std::string prefix = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(platform::SettingsStorePath(HKEY_LOCAL_MACHINE), prefix + "/etc/quorvan/registry.db");
}

// A store that cannot be read, or is not a settings store, reads as empty, refuses writes
// and keeps every byte it had.
TEST_F(RegistryTest, DamagedStoresAreReportedAndLeftAlone) {
    // A real store is built in a separate home and its bytes are kept, so the cases below can
    // damage them. The write happens while that home exists.
    std::string realStore;
    {
        TemporaryHome other;
        ASSERT_EQ(WriteString(HKEY_CURRENT_USER, kKey, L"version", L"1.0"), ERROR_SUCCESS);
        realStore = TemporaryHome::ReadFile(other.UserStore());
    }
    struct Case {
        const char* what;
        std::string content; // empty: a folder stands where the file should be
        LONG status;
    };
    // Three contents are not readable stores and give ERROR_BADDB. The first is plain text. The
    // second is the first 1000 bytes of a real store plus 0xff filler. The third keeps only the
    // 100-byte SQLite header and overwrites every later byte. A folder at the file's path gives
    // ERROR_ACCESS_DENIED instead.
    const Case cases[] = {
        {"text instead of a database", std::string(5000, 'x'), ERROR_BADDB},
        {"a store cut short", realStore.substr(0, 1000) + std::string(3000, '\xff'), ERROR_BADDB},
        {"a store whose pages are overwritten",
         realStore.substr(0, 100) + std::string(realStore.size() - 100, '\x5a'), ERROR_BADDB},
        {"a folder", "", ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryHome damaged;
        // The parent folders are created by hand so the damaged content is in place before any
        // registry call runs.
        mkdir((damaged.Root() + "/config").c_str(), 0700);
        mkdir((damaged.Root() + "/config/quorvan").c_str(), 0700);
        if (c.content.empty())
            mkdir(damaged.UserStore().c_str(), 0700);
        else
            TemporaryHome::WriteFile(damaged.UserStore(), c.content);
        // The inode must be the same afterwards, showing the file was neither replaced nor
        // recreated. Its content must also match byte for byte.
        struct stat before {};
        stat(damaged.UserStore().c_str(), &before);

        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, KEY_READ, &key), c.status);
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey.c_str(), 0, nullptr, 0, KEY_WRITE,
                                  nullptr, &key, nullptr),
                  c.status);
        // A write to a different key on the same damaged root must fail as well.
        EXPECT_NE(WriteDword(HKEY_CURRENT_USER, L"Other", L"x", 1), ERROR_SUCCESS);

        struct stat after {};
        stat(damaged.UserStore().c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!c.content.empty()) {
            EXPECT_EQ(TemporaryHome::ReadFile(damaged.UserStore()), c.content);
        }
        // The machine store is untouched by the user's damage.
        EXPECT_EQ(WriteDword(HKEY_LOCAL_MACHINE, kKey, L"x", 1), ERROR_SUCCESS);
    }
}

// A valid SQLite file that lacks the store's tables counts as damaged. Reads and writes both give
// ERROR_BADDB, and the file's bytes stay exactly as they were.
TEST_F(RegistryTest, AnotherProgramsDatabaseIsNotWritten) {
    mkdir((home.Root() + "/config").c_str(), 0700);
    mkdir((home.Root() + "/config/quorvan").c_str(), 0700);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.UserStore().c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE notes(text); INSERT INTO notes VALUES ('mine');", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    std::string before = TemporaryHome::ReadFile(home.UserStore());
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kKey, L"version").status, ERROR_BADDB);
    EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, kKey, L"x", 1), ERROR_BADDB);
    EXPECT_EQ(TemporaryHome::ReadFile(home.UserStore()), before);
}

} // namespace
