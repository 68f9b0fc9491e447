/*
 * Keeps favorites, view history and received reports in an SQLite file. Open creates the
 * connection and the tables, and the returned Database owns the handle until it is destroyed. Each
 * public method takes the member lock, then prepares, binds and steps a short-lived Statement, so
 * no statement outlives a call. Write methods return a bool for success. Read methods return an
 * empty vector when preparation fails or nothing matches.
 */
#include "Database.h"

#include <sqlite3.h>

#include <chrono>

namespace Portal {

namespace {

// IF NOT EXISTS lets every Open run this against an existing file. The favorites key makes each
// (client_id, video_id) pair unique. history and reports use INTEGER PRIMARY KEY as the rowid, so
// ordering by id follows insertion order.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS favorites (
    client_id TEXT NOT NULL,
    video_id INTEGER NOT NULL,
    added_at INTEGER NOT NULL,
    PRIMARY KEY (client_id, video_id)
);
CREATE TABLE IF NOT EXISTS history (
    id INTEGER PRIMARY KEY,
    video_id INTEGER NOT NULL,
    client_id TEXT NOT NULL,
    viewed_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reports (
    id INTEGER PRIMARY KEY,
    received_at INTEGER NOT NULL,
    kind TEXT NOT NULL,
    product_id TEXT NOT NULL,
    client_id TEXT NOT NULL,
    package_name TEXT NOT NULL,
    version TEXT NOT NULL,
    report_time TEXT NOT NULL,
    token TEXT NOT NULL,
    accepted INTEGER NOT NULL,
    reason TEXT NOT NULL,
    query TEXT NOT NULL,
    peer TEXT NOT NULL
);
)sql";

// Whole seconds since the Unix epoch, stored in added_at, viewed_at and received_at.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A prepared statement that finalizes itself; values are only ever bound, never spliced.
class Statement {
public:
    // If preparation fails, stmt stays null. Bind then does nothing, and Step and Run return
    // false, so a bad statement reads as "no rows" or "failed".
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return stmt != nullptr; }

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go away before the
    // step. Indexes are 1-based, matching ?1, ?2 and so on.
    Statement& Bind(int index, const std::string& text) {
        if (stmt)
            sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
        return *this;
    }
    // Plain int arguments such as videoId and limit come here, widened to 64 bits.
    Statement& Bind(int index, std::int64_t value) {
        if (stmt)
            sqlite3_bind_int64(stmt, index, value);
        return *this;
    }

    // True when a row is ready.
    bool Step() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
    // SQLITE_ROW also counts as success, so a statement that yields rows still reports that it
    // ran. Only the first step is taken.
    bool Run() {
        if (!stmt)
            return false;
        const int rc = sqlite3_step(stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(stmt, column);
        // The byte count is read after sqlite3_column_text so that it measures the text form. A
        // NULL column comes back as an empty string.
        const int size = sqlite3_column_bytes(stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

} // namespace

std::unique_ptr<Database> Database::Open(const std::filesystem::path& file, std::string& error) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLite can hand back a handle even when opening fails, so it is closed here. A null handle
    // means it could not be allocated at all.
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // Another process (an inspection command) may read while the server writes.
    sqlite3_busy_timeout(db, 2000);
    char* message = nullptr;
    // The error message is allocated by SQLite, so it is copied into error before sqlite3_free
    // releases it.
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : "cannot create the tables";
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(db));
}

Database::~Database() {
    sqlite3_close(db);
}

bool Database::AddFavorite(const std::string& clientId, int videoId) {
    std::lock_guard guard(lock);
    // OR IGNORE turns a repeat of an existing pair into a successful no-op that keeps the first
    // added_at.
    Statement s(db, "INSERT OR IGNORE INTO favorites (client_id, video_id, added_at) "
                    "VALUES (?1, ?2, ?3)");
    return s.Bind(1, clientId).Bind(2, videoId).Bind(3, Now()).Run();
}

bool Database::RemoveFavorite(const std::string& clientId, int videoId) {
    std::lock_guard guard(lock);
    // Deleting a pair that is not stored still finishes with SQLITE_DONE, so it also returns true.
    Statement s(db, "DELETE FROM favorites WHERE client_id = ?1 AND video_id = ?2");
    return s.Bind(1, clientId).Bind(2, videoId).Run();
}

bool Database::IsFavorite(const std::string& clientId, int videoId) {
    std::lock_guard guard(lock);
    Statement s(db, "SELECT 1 FROM favorites WHERE client_id = ?1 AND video_id = ?2");
    return s.Bind(1, clientId).Bind(2, videoId).Step();
}

std::vector<int> Database::Favorites(const std::string& clientId) {
    std::lock_guard guard(lock);
    // Newest first. rowid breaks ties between favorites added in the same second, so the later
    // insert comes first.
    Statement s(db, "SELECT video_id FROM favorites WHERE client_id = ?1 "
                    "ORDER BY added_at DESC, rowid DESC");
    s.Bind(1, clientId);
    std::vector<int> ids;
    while (s.Step())
        ids.push_back(static_cast<int>(s.Int(0)));
    return ids;
}

bool Database::RecordView(int videoId, const std::string& clientId) {
    std::lock_guard guard(lock);
    // Each view appends a row, so repeated views of one video are all kept.
    Statement s(db, "INSERT INTO history (video_id, client_id, viewed_at) VALUES (?1, ?2, ?3)");
    return s.Bind(1, videoId).Bind(2, clientId).Bind(3, Now()).Run();
}

std::vector<HistoryEntry> Database::RecentViews(int limit) {
    std::lock_guard guard(lock);
    // Not filtered by client: it returns the latest views across all clients. In SQLite a negative
    // LIMIT removes the bound.
    Statement s(db, "SELECT video_id, viewed_at FROM history ORDER BY id DESC LIMIT ?1");
    s.Bind(1, limit);
    std::vector<HistoryEntry> entries;
    while (s.Step())
        entries.push_back({static_cast<int>(s.Int(0)), s.Int(1)});
    return entries;
}

bool Database::AddReport(const ReportRecord& r) {
    std::lock_guard guard(lock);
    Statement s(db, "INSERT INTO reports (received_at, kind, product_id, client_id, "
                    "package_name, version, report_time, token, accepted, reason, query, peer) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    // A receivedAt of zero means the caller left it unset, so the current time is stored.
    s.Bind(1, r.receivedAt ? r.receivedAt : Now())
        .Bind(2, r.kind)
        .Bind(3, r.productId)
        .Bind(4, r.clientId)
        .Bind(5, r.packageName)
        .Bind(6, r.version)
        .Bind(7, r.time)
        .Bind(8, r.token)
        .Bind(9, std::int64_t{r.accepted ? 1 : 0})
        .Bind(10, r.reason)
        .Bind(11, r.query)
        .Bind(12, r.peer);
    return s.Run();
}

std::vector<ReportRecord> Database::Reports(int limit) {
    std::lock_guard guard(lock);
    Statement s(db, "SELECT id, received_at, kind, product_id, client_id, package_name, "
                    "version, report_time, token, accepted, reason, query, peer "
                    "FROM reports ORDER BY id DESC LIMIT ?1");
    s.Bind(1, limit);
    std::vector<ReportRecord> reports;
    while (s.Step()) {
        ReportRecord r;
        r.id = s.Int(0);
        r.receivedAt = s.Int(1);
        r.kind = s.Text(2);
        r.productId = s.Text(3);
        r.clientId = s.Text(4);
        r.packageName = s.Text(5);
        r.version = s.Text(6);
        r.time = s.Text(7);
        r.token = s.Text(8);
        // Stored as 0 or 1 by AddReport, and any nonzero value reads back as true.
        r.accepted = s.Int(9) != 0;
        r.reason = s.Text(10);
        r.query = s.Text(11);
        r.peer = s.Text(12);
        reports.push_back(std::move(r));
    }
    return reports;
}

} // namespace Portal
