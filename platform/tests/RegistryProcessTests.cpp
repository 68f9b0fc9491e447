// The settings store shared by processes: a writer killed in the middle of its writes loses
// none that had returned and leaves a store that opens; writers at the same time lose nothing.

#include "ChildProcess.h"
#include "RegistryTestSupport.h"
#include "RegistryWriter.h"
#include "TemporaryHome.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace {

std::string IntegrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return answer;
}

// Starts the writer with its output on a pipe; returns the read end in `output`.
pid_t StartWriter(const std::string& tag, long count, long size, int& output) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(QUORVAN_REGISTRY_WRITER, QUORVAN_REGISTRY_WRITER, tag.c_str(),
              std::to_string(count).c_str(), std::to_string(size).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    output = fds[0];
    return pid;
}

// Reads acknowledged write numbers until `enough` have come or the writer's output ends;
// returns the last one (-1: none).
long ReadAcknowledged(int output, long enough, std::string& pending) {
    long last = -1;
    char buffer[256];
    for (;;) {
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            last = std::stol(pending.substr(0, newline));
            pending.erase(0, newline + 1);
            if (last + 1 >= enough)
                return last;
        }
        ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0)
            return last;
        pending.append(buffer, static_cast<size_t>(got));
    }
}

std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(RegistryProcessTest, AKilledWriterLosesNoWriteThatHadReturned) {
    TemporaryHome home;
    const long size = 20000; // several pages a value
    std::mt19937 random(20240607);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const std::string tag = "round" + std::to_string(round);
        int output = -1;
        pid_t writer = StartWriter(tag, 1000000, size, output);
        ASSERT_GT(writer, 0);
        std::string pending;
        long acknowledged = ReadAcknowledged(output, 3 + round % 4, pending);
        // Somewhere inside the next write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        // Lines already on their way count too: those writes had returned.
        acknowledged = std::max(acknowledged, ReadAcknowledged(output, 1L << 40, pending));
        close(output);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
        ASSERT_GE(acknowledged, 2);

        // Every round's returned writes, this one's and the earlier ones'.
        for (int earlier = 0; earlier <= round; ++earlier) {
            for (long i = 0; i <= (earlier == round ? acknowledged : 1); ++i) {
                ReadResult read =
                    ReadValue(HKEY_CURRENT_USER, kStreamKey,
                              StreamValueName(Wide("round" + std::to_string(earlier)), i));
                ASSERT_EQ(read.status, ERROR_SUCCESS) << "write " << i << " was lost";
                ASSERT_TRUE(read.Text() == ExpectedText(i, size)) << "write " << i << " is damaged";
            }
        }
        // The store still takes writes, and SQLite finds nothing wrong in it.
        EXPECT_EQ(WriteDword(HKEY_CURRENT_USER, kStreamKey, L"after", 1), ERROR_SUCCESS);
        ASSERT_EQ(IntegrityOf(home.UserStore()), "ok");
    }
}

TEST(RegistryProcessTest, WritersAtTheSameTimeLoseNothing) {
    TemporaryHome home;
    const long count = 150;
    const long size = 10;
    const std::vector<std::string> tags = {"first", "second", "third"};
    std::vector<pid_t> writers;
    std::vector<int> outputs;
    for (const auto& tag : tags) {
        int output = -1;
        writers.push_back(StartWriter(tag, count, size, output));
        outputs.push_back(output);
    }
    for (size_t w = 0; w < writers.size(); ++w) {
        std::string pending;
        EXPECT_EQ(ReadAcknowledged(outputs[w], count, pending), count - 1);
        close(outputs[w]);
        int status = 0;
        waitpid(writers[w], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tags[w];
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kStreamKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD listed = 0;
    wchar_t name[64];
    for (DWORD nameSize = 64; RegEnumValueW(key, listed, name, &nameSize, nullptr, nullptr, nullptr,
                                            nullptr) == ERROR_SUCCESS;
         nameSize = 64)
        ++listed;
    RegCloseKey(key);
    EXPECT_EQ(listed, tags.size() * count);
    for (const auto& tag : tags)
        for (long i = 0; i < count; ++i)
            ASSERT_EQ(
                ReadValue(HKEY_CURRENT_USER, kStreamKey, StreamValueName(Wide(tag), i)).Text(),
                ExpectedText(i, size))
                << tag << " " << i;
}

} // namespace
