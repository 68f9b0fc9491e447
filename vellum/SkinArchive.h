#pragma once
// Read access to the skin's zip archive (stored or deflated entries), from a file or from a
// buffer in memory. Only what loading skins needs: find an entry by name, extract it, close.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vellum {

enum class ZipResult {
    kOk = 0,
    kMoreData,    // the caller's buffer filled before the entry ended
    kNotFound,    // no entry of that name or index
    kBadArgument, // null name or buffer
    kOpenFailed,  // the file cannot be opened or holds no readable zip directory
    kCorrupt,     // the entry cannot be read: damaged data, checksum mismatch, unknown method
};

// The result of the most recent archive operation in this process.
ZipResult GetLastZipResult();

struct ZipEntry {
    int index = -1;
    std::uint64_t uncompressedSize = 0;
};

class CSkinArchive final {
public:
    // Null when the archive cannot be opened (GetLastZipResult says why).
    static std::unique_ptr<CSkinArchive> Open(const wchar_t* path);
    // Reads the archive from the caller's buffer, which must outlive the archive.
    static std::unique_ptr<CSkinArchive> OpenMemory(const void* data, std::size_t length);
    ~CSkinArchive();

    CSkinArchive(const CSkinArchive&) = delete;
    CSkinArchive& operator=(const CSkinArchive&) = delete;

    // Names compare without regard to letter case; entry names are read as UTF-8, folder part
    // included.
    bool LocateEntry(const wchar_t* name, ZipEntry& entry);
    // Inflates the entry into the buffer; *written (optional) gets the number of bytes stored.
    ZipResult Extract(int index, void* buffer, std::size_t length, std::size_t* written = nullptr);

private:
    struct MemoryStream;

    CSkinArchive(void* handle, std::unique_ptr<MemoryStream> memory);
    bool GoToEntry(int index);

    void* handle;
    std::unique_ptr<MemoryStream> memory;
    // Where the last located entry sits in the directory, so extracting it needs no new walk.
    int locatedIndex = -1;
    std::uint64_t locatedDirectoryOffset = 0;
};

} // namespace Vellum
