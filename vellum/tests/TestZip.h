/*
 * A test lists ZipFileEntry values and calls WriteZip once. Each entry becomes one member of a new
 * archive at the given path, written in list order, and the status of every minizip call is
 * asserted.
 */
#pragma once
// Writes zip archives for tests with minizip's writer: deflated entries unless asked to store.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace VellumTest {

struct ZipFileEntry {
    std::string name;
    std::string content;
    bool stored = false;
};

// ASSERT_* only returns from this helper, so a caller keeps running after a failure unless it
// checks HasFatalFailure.
inline void WriteZip(const std::filesystem::path& path, const std::vector<ZipFileEntry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        // Compression method 0 stores the bytes unchanged; the zeroed zip_fileinfo carries no date
        // or attributes.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                        nullptr, entry.stored ? 0 : Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zip, entry.content.data(),
                                      static_cast<unsigned>(entry.content.size())),
                  ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

} // namespace VellumTest
