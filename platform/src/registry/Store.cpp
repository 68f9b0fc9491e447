// The settings store's SQLite files. A store is recognised by its application id; a file
// that is anything else is reported as damaged and left alone. Writes use the rollback
// journal with full synchronisation: a transaction that has returned is on the disk, and
// one cut off by a crash is rolled back by the next process that opens the file. The
// journal mode also lets users read a machine store in a folder they cannot write.

#include "Store.h"

#include "../core/Internal.h"
#include "../shell/UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <locale.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace platform::registry {
namespace {

// Written into the SQLite header's application id when a store is created. CheckSchema accepts a
// file only when its header holds this value, or when the file is a new, empty database.
constexpr int kApplicationId = 0x51565247;
// Long enough for other processes' writes, each a few milliseconds, to finish.
constexpr int kBusyMilliseconds = 10000;

// Run by CheckSchema inside a writer's open transaction on a new file. Keys form a tree through
// parent, where parent 0 means directly under the root, which has no row. Names are stored as
// given in name and matched through folded, the Fold form, so the UNIQUE and PRIMARY KEY
// constraints make names that differ only in letter case collide. The CHECK accepts REG_SZ (1)
// only as text and REG_DWORD (4) only as an integer that fits 32 unsigned bits.
const char* const kSchema = R"(
CREATE TABLE keys (
    id INTEGER PRIMARY KEY,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    UNIQUE (parent, folded)
);
CREATE TABLE key_values (
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data NOT NULL,
    PRIMARY KEY (key, folded),
    CHECK ((type = 1 AND typeof(data) = 'text') OR
           (type = 4 AND typeof(data) = 'integer' AND data BETWEEN 0 AND 4294967295))
);
PRAGMA user_version = 1;
)";

// The mask keeps the primary code, because Begin turns on extended result codes and those carry
// the primary code in the low byte. For example, SQLITE_BUSY_SNAPSHOT (517) masks to SQLITE_BUSY
// (5) and gives ERROR_BUSY. Codes not listed here, such as SQLITE_CONSTRAINT, become
// ERROR_REGISTRY_IO_FAILED.
LONG StatusOf(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_ERROR: // a store with our id but without our tables
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_SCHEMA:
        return ERROR_BADDB;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// Owns one prepared statement and finalizes it on destruction. A failed prepare is kept rather
// than reported: the Bind calls then do nothing and Step returns that error, so callers can chain
// Bind calls and check only the result of Step.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        prepared = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, sqlite3_int64 number) {
        if (prepared == SQLITE_OK)
            sqlite3_bind_int64(statement, index, number);
        return *this;
    }
    Statement& Bind(int index, const std::wstring& text) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes. That copy is needed because utf8 is
        // destroyed when this method returns.
        std::string utf8 = ToUtf8(text);
        if (prepared == SQLITE_OK)
            sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int Step() { return prepared == SQLITE_OK ? sqlite3_step(statement) : prepared; }

    sqlite3_int64 Number(int column) const { return sqlite3_column_int64(statement, column); }
    std::wstring Text(int column) const {
        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The byte count is requested after sqlite3_column_text, so that it counts the UTF-8 text
        // that call returned. A NULL column gives an empty string.
        int size = sqlite3_column_bytes(statement, column);
        return text ? FromUtf8(std::string(text, static_cast<size_t>(size))) : std::wstring();
    }

private:
    sqlite3_stmt* statement = nullptr;
    // The prepare's result; any value other than SQLITE_OK makes the statement inert.
    int prepared = SQLITE_OK;
};

// One connection holding one transaction; closing it without Commit rolls back.
class Connection {
public:
    // sqlite3_close_v2 rolls back any transaction that is still open, and this is how every early
    // return in the callers abandons its changes. db may also be set after a failed
    // sqlite3_open_v2, so that handle is released here too.
    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }

    // Opens root's store and starts a read or write transaction, finishing with the schema check.
    // On a successful read of a store that has no file, db stays null and Empty() is true. Callers
    // therefore check Empty() before they prepare anything on Db().
    LONG Begin(Root root, bool write) {
        std::string path = StorePath(root);
        // An empty path means that no config folder or no usable program path was found.
        if (path.empty())
            return ERROR_ACCESS_DENIED;
        struct stat st {};
        bool exists = stat(path.c_str(), &st) == 0;
        // errno is captured at once, before later calls can change it.
        int statError = exists ? 0 : errno;
        // A folder or device at the store's path is refused before SQLite sees it.
        if (exists && !S_ISREG(st.st_mode))
            return ERROR_ACCESS_DENIED;
        int flags = SQLITE_OPEN_NOMUTEX;
        if (write) {
            // Only the store's folder is created here, and SQLite creates the file itself. Mode
            // 0700 keeps a user's folder to that user; 0755 lets every user enter the machine
            // store's folder.
            if (!folders::MakeFolders(path.substr(0, path.rfind('/')),
                                      root == Root::User ? 0700 : 0755))
                return ERROR_ACCESS_DENIED;
            flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        } else {
            // Reading never creates the file. It opens it for writing where it may, so that
            // the first reader after a crash rolls the cut-off write back; where it may not,
            // SQLite opens it read-only.
            if (!exists) {
                // A missing file, or a missing folder on the way to it, means there is no store
                // yet. Any other stat failure, such as EACCES on a folder that cannot be searched,
                // is reported as denied.
                if (statError != ENOENT && statError != ENOTDIR)
                    return ERROR_ACCESS_DENIED;
                empty = true;
                return ERROR_SUCCESS;
            }
            flags |= SQLITE_OPEN_READWRITE;
        }
        if (int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr); rc != SQLITE_OK)
            return StatusOf(rc);
        // StatusOf masks these codes back to their primary code.
        sqlite3_extended_result_codes(db, 1);
        // A locked file is retried for up to this long before the call gives up with SQLITE_BUSY,
        // which becomes ERROR_BUSY.
        sqlite3_busy_timeout(db, kBusyMilliseconds);
        // SQLite may have opened the file read-only, as for a machine store in a folder the user
        // cannot write. A writer is refused in that case before any transaction starts.
        if (write && sqlite3_db_readonly(db, "main") == 1)
            return ERROR_ACCESS_DENIED;
        // FULL makes each COMMIT sync the journal and the database before it returns.
        if (LONG status = Execute("PRAGMA synchronous = FULL"); status != ERROR_SUCCESS)
            return status;
        // A writer takes the write lock first, so that two writers never both hold a read
        // lock that each would have to upgrade.
        if (LONG status = Execute(write ? "BEGIN IMMEDIATE" : "BEGIN"); status != ERROR_SUCCESS)
            return status;
        // The check runs inside the transaction, so a schema created on a new file commits or
        // rolls back together with the caller's writes.
        return CheckSchema(write);
    }

    LONG Commit() { return Execute("COMMIT"); }
    LONG Execute(const char* sql) {
        return StatusOf(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
    }

    // A store with no file, or a new empty file, holds nothing.
    bool Empty() const { return empty; }
    sqlite3* Db() const { return db; }

private:
    // A file whose application id is not ours is accepted only if it has id 0 and nothing in
    // sqlite_schema, that is, if it is new. A reader then treats it as empty; a writer creates the
    // tables and then sets the id. Both steps happen in the open transaction, so a crash before
    // commit leaves id 0 and no tables, and the next writer starts over.
    LONG CheckSchema(bool write) {
        Statement id(db, "PRAGMA application_id");
        int rc = id.Step();
        if (rc != SQLITE_ROW)
            return StatusOf(rc);
        if (id.Number(0) == kApplicationId)
            return ERROR_SUCCESS;
        Statement count(db, "SELECT count(*) FROM sqlite_schema");
        rc = count.Step();
        if (rc != SQLITE_ROW)
            return StatusOf(rc);
        // Any other database is someone else's file: it is not ours to write.
        if (id.Number(0) != 0 || count.Number(0) != 0)
            return ERROR_BADDB;
        if (!write) {
            empty = true;
            return ERROR_SUCCESS;
        }
        if (LONG status = Execute(kSchema); status != ERROR_SUCCESS)
            return status;
        // The id is set last, after the tables exist, and still inside the same transaction.
        return Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    }

    sqlite3* db = nullptr;
    bool empty = false;
};

// Stands for the root key, which has no row. The rowids SQLite assigns to keys are positive, so 0
// never matches a stored key.
constexpr sqlite3_int64 kRootId = 0;

// The key's row id, or ERROR_FILE_NOT_FOUND.
LONG FindKeyId(Connection& connection, const KeyPath& path, sqlite3_int64& id) {
    id = kRootId;
    // db may be null here, so the result is decided without preparing any statement.
    if (connection.Empty())
        return path.empty() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    // Each lookup uses the id found for the previous name as its parent. Example: {L"Software",
    // L"App"} looks up (0, L"SOFTWARE") and then (that row's id, L"APP").
    for (const auto& name : path) {
        Statement find(connection.Db(), "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        find.Bind(1, id).Bind(2, Fold(name));
        int rc = find.Step();
        if (rc == SQLITE_DONE)
            return ERROR_FILE_NOT_FOUND;
        if (rc != SQLITE_ROW)
            return StatusOf(rc);
        id = find.Number(0);
    }
    return ERROR_SUCCESS;
}

// Walks the path like FindKeyId, but inserts each missing key under the id reached so far and
// continues from the new row. created is true if any key was inserted. Db() is used without
// checking Empty(); that is valid because a write Connection never sets empty.
LONG MakeKeyId(Connection& connection, const KeyPath& path, sqlite3_int64& id, bool& created) {
    id = kRootId;
    created = false;
    for (const auto& name : path) {
        Statement find(connection.Db(), "SELECT id FROM keys WHERE parent = ? AND folded = ?");
        find.Bind(1, id).Bind(2, Fold(name));
        int rc = find.Step();
        if (rc == SQLITE_ROW) {
            id = find.Number(0);
            continue;
        }
        if (rc != SQLITE_DONE)
            return StatusOf(rc);
        Statement insert(connection.Db(),
                         "INSERT INTO keys (parent, name, folded) VALUES (?, ?, ?)");
        // The name is stored as given, and only folded takes part in matching.
        insert.Bind(1, id).Bind(2, name).Bind(3, Fold(name));
        if (rc = insert.Step(); rc != SQLITE_DONE)
            return StatusOf(rc);
        // The new row's id becomes the parent of the next name.
        id = sqlite3_last_insert_rowid(connection.Db());
        created = true;
    }
    return ERROR_SUCCESS;
}

// Reads name, type and data from consecutive columns starting at first. Any type other than REG_SZ
// is read as a number. The table's CHECK allows only REG_DWORD besides REG_SZ and keeps it within
// 32 bits, so the cast loses nothing.
StoredValue ReadRow(const Statement& row, int first) {
    StoredValue value;
    value.name = row.Text(first);
    value.type = static_cast<DWORD>(row.Number(first + 1));
    if (value.type == REG_SZ)
        value.text = row.Text(first + 2);
    else
        value.number = static_cast<DWORD>(row.Number(first + 2));
    return value;
}

} // namespace

// ASCII letters are raised directly. Other characters at 0x80 or above go through towupper_l in a
// C.UTF-8 locale that is made once. If that locale cannot be made, those characters stay as they
// are and only ASCII case folds. Example: L"Run" gives L"RUN".
std::wstring Fold(const std::wstring& name) {
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::wstring folded(name);
    for (auto& c : folded) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
        else if (c >= 0x80 && unicode)
            c = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), unicode));
    }
    return folded;
}

// A user store lives under the XDG config folder. The machine store's folder comes from
// QUORVAN_MACHINE_STORE_DIR when that is set and not empty, and otherwise from where the program
// is installed.
std::string StorePath(Root root) {
    if (root == Root::User) {
        std::string config = folders::ConfigHome();
        return config.empty() ? std::string() : config + "/quorvan/registry.db";
    }
    if (const char* folder = std::getenv("QUORVAN_MACHINE_STORE_DIR"); folder && *folder)
        return std::string(folder) + "/registry.db";
    // The install prefix: programs live in <prefix>/lib/quorvan or <prefix>/bin; anywhere
    // else (a build tree) it is the folder above the program's. /usr keeps its settings in /etc.
    std::string program = folders::ProgramPath();
    std::string folder = program.substr(0, program.rfind('/'));
    // A program path with no folder part, or a program directly in /, gives no machine store.
    if (folder.empty() || folder == program)
        return {};
    const std::string libFolder = "/lib/quorvan";
    std::string prefix;
    // Example: /usr/lib/quorvan/prog gives prefix /usr and therefore /etc/quorvan/registry.db.
    // /opt/q/bin/prog gives folder /opt/q/bin, prefix /opt/q and /opt/q/etc/quorvan/registry.db.
    if (folder.size() > libFolder.size() &&
        folder.compare(folder.size() - libFolder.size(), libFolder.size(), libFolder) == 0)
        prefix = folder.substr(0, folder.size() - libFolder.size());
    else
        prefix = folder.substr(0, folder.rfind('/'));
    std::string etc = prefix == "/usr" ? "/etc" : prefix + "/etc";
    return etc + "/quorvan/registry.db";
}

namespace {

// Starts a transaction on the store and finds an existing key in it.
LONG BeginOnKey(Connection& connection, Root root, const KeyPath& path, bool write,
                sqlite3_int64& id) {
    if (LONG status = connection.Begin(root, write); status != ERROR_SUCCESS)
        return status;
    return FindKeyId(connection, path, id);
}

} // namespace

// A read transaction whose only result is the key lookup; the id that is found is not used.
LONG FindKey(Root root, const KeyPath& path) {
    Connection connection;
    sqlite3_int64 id = 0;
    return BeginOnKey(connection, root, path, false, id);
}

LONG CreateKey(Root root, const KeyPath& path, bool& created) {
    created = false;
    Connection connection;
    if (LONG status = connection.Begin(root, true); status != ERROR_SUCCESS)
        return status;
    sqlite3_int64 id = 0;
    if (LONG status = MakeKeyId(connection, path, id, created); status != ERROR_SUCCESS)
        return status;
    // created is cleared when the commit fails, because the inserted keys were rolled back.
    LONG status = connection.Commit();
    if (status != ERROR_SUCCESS)
        created = false;
    return status;
}

LONG QueryValue(Root root, const KeyPath& path, const std::wstring& name, StoredValue& value) {
    Connection connection;
    sqlite3_int64 id = 0;
    if (LONG status = BeginOnKey(connection, root, path, false, id); status != ERROR_SUCCESS)
        return status;
    // The root key exists here but holds no values, and db may be null, so nothing is prepared.
    if (connection.Empty())
        return ERROR_FILE_NOT_FOUND;
    Statement find(connection.Db(),
                   "SELECT name, type, data FROM key_values WHERE key = ? AND folded = ?");
    find.Bind(1, id).Bind(2, Fold(name));
    int rc = find.Step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return StatusOf(rc);
    value = ReadRow(find, 0);
    return ERROR_SUCCESS;
}

// Uses MakeKeyId rather than FindKeyId, so a key missing from the store is created in the same
// transaction as the value.
LONG SetValue(Root root, const KeyPath& path, const StoredValue& value) {
    Connection connection;
    if (LONG status = connection.Begin(root, true); status != ERROR_SUCCESS)
        return status;
    sqlite3_int64 id = 0;
    bool created = false;
    if (LONG status = MakeKeyId(connection, path, id, created); status != ERROR_SUCCESS)
        return status;
    // A name set again in other letter case keeps the spelling it was first given.
    Statement write(connection.Db(),
                    "INSERT INTO key_values (key, name, folded, type, data) VALUES (?, ?, ?, ?, ?)"
                    " ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type,"
                    " data = excluded.data");
    write.Bind(1, id).Bind(2, value.name).Bind(3, Fold(value.name)).Bind(4, value.type);
    // The SQL type of the data follows value.type. A type other than REG_SZ or REG_DWORD fails the
    // table's CHECK, and StatusOf reports that as ERROR_REGISTRY_IO_FAILED.
    if (value.type == REG_SZ)
        write.Bind(5, value.text);
    else
        write.Bind(5, static_cast<sqlite3_int64>(value.number));
    if (int rc = write.Step(); rc != SQLITE_DONE)
        return StatusOf(rc);
    return connection.Commit();
}

LONG DeleteValue(Root root, const KeyPath& path, const std::wstring& name) {
    Connection connection;
    sqlite3_int64 id = 0;
    if (LONG status = BeginOnKey(connection, root, path, true, id); status != ERROR_SUCCESS)
        return status;
    Statement remove(connection.Db(), "DELETE FROM key_values WHERE key = ? AND folded = ?");
    remove.Bind(1, id).Bind(2, Fold(name));
    if (int rc = remove.Step(); rc != SQLITE_DONE)
        return StatusOf(rc);
    // If no row was deleted there was no such value. Returning here skips Commit, so the
    // transaction is rolled back.
    if (sqlite3_changes(connection.Db()) == 0)
        return ERROR_FILE_NOT_FOUND;
    return connection.Commit();
}

LONG ListKeys(Root root, const KeyPath& path, std::vector<std::wstring>& names) {
    names.clear();
    Connection connection;
    sqlite3_int64 id = 0;
    if (LONG status = BeginOnKey(connection, root, path, false, id); status != ERROR_SUCCESS)
        return status;
    if (connection.Empty())
        return ERROR_SUCCESS;
    // Ordering by folded keeps the listing order independent of the letter case each name was
    // written in.
    Statement list(connection.Db(), "SELECT name FROM keys WHERE parent = ? ORDER BY folded");
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW)
        names.push_back(list.Text(0));
    // The loop stops at SQLITE_DONE, which maps to success, or at the error that ended it. Names
    // read before an error stay in the vector.
    return StatusOf(rc);
}

LONG ListValues(Root root, const KeyPath& path, std::vector<StoredValue>& values) {
    values.clear();
    Connection connection;
    sqlite3_int64 id = 0;
    if (LONG status = BeginOnKey(connection, root, path, false, id); status != ERROR_SUCCESS)
        return status;
    if (connection.Empty())
        return ERROR_SUCCESS;
    Statement list(connection.Db(),
                   "SELECT name, type, data FROM key_values WHERE key = ? ORDER BY rowid");
    list.Bind(1, id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW)
        values.push_back(ReadRow(list, 0));
    return StatusOf(rc);
}

} // namespace platform::registry
