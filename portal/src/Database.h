#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace Portal {

struct HistoryEntry {
    int videoId = 0;
    std::int64_t viewedAt = 0; // seconds since the epoch
};

struct ReportRecord {
    std::int64_t id = 0;
    std::int64_t receivedAt = 0;
    std::string kind; // "install" or "uninstall"
    std::string productId;
    std::string clientId;
    std::string packageName;
    std::string version;
    std::string time;
    std::string token;
    bool accepted = false;
    std::string reason; // why it was refused; empty when accepted
    std::string query;  // the query text as received
    std::string peer;
};

// The portal's persistent records: favourites per client identifier, the viewing history and
// every install report. One connection shared by the server's worker threads.
class Database {
public:
    static std::unique_ptr<Database> Open(const std::filesystem::path& file, std::string& error);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool AddFavorite(const std::string& clientId, int videoId);
    bool RemoveFavorite(const std::string& clientId, int videoId);
    bool IsFavorite(const std::string& clientId, int videoId);
    std::vector<int> Favorites(const std::string& clientId); // newest first

    bool RecordView(int videoId, const std::string& clientId);
    std::vector<HistoryEntry> RecentViews(int limit); // newest first

    bool AddReport(const ReportRecord& report);
    std::vector<ReportRecord> Reports(int limit); // newest first

private:
    explicit Database(sqlite3* db) : db(db) {}

    std::mutex lock;
    sqlite3* db;
};

} // namespace Portal
