/*
 * Reads zip archives through minizip, either from a path converted to UTF-8 or from a caller's
 * buffer served by a table of read-only file callbacks. It finds entries by a case-insensitive
 * name and inflates them into caller buffers. Every public operation records its outcome in one
 * process-wide result, which GetLastZipResult returns. LocateEntry walks the central directory and
 * remembers where its match sits, so a following Extract of that index can jump straight there.
 * Extract positions minizip on the entry, reads until the buffer fills or the entry ends, then
 * closes it.
 */
#include "vellum/SkinArchive.h"

#include "vellum/TextConvert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <string>
#include <unzip.h>

namespace Vellum {

namespace {

// Shared by every archive in the process; it holds whatever the most recent Report call stored.
ZipResult lastResult = ZipResult::kOk;

ZipResult Report(ZipResult result) {
    lastResult = result;
    return result;
}

// Longer names than this cannot be a skin file's name; such entries are skipped, not cut.
constexpr std::size_t kMaxEntryName = 1024;

// ASCII folds by a fixed offset, independent of the C locale ('Q' 0x51 + 32 = 'q' 0x71); other
// characters go through towlower.
wchar_t FoldCase(wchar_t ch) {
    if (ch < 0x80)
        return ch >= L'A' && ch <= L'Z' ? static_cast<wchar_t>(ch + 32) : ch;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
}

// The wanted name b must end exactly where the entry name a ends, so "skin.xml" matches neither
// "skin.xml.bak" nor "skin.x".
bool SameNameIgnoringCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return b[i] == 0;
}

} // namespace

ZipResult GetLastZipResult() {
    return lastResult;
}

// minizip reads through a table of file functions; this one serves a caller's buffer.
struct CSkinArchive::MemoryStream {
    const unsigned char* data;
    std::size_t length;
    std::size_t position = 0;

    // Any open for writing yields null; a read open returns the stream itself, which minizip
    // passes back as the stream argument of the other callbacks.
    static voidpf ZCALLBACK OpenFile(voidpf opaque, const void*, int mode) {
        return (mode & ZLIB_FILEFUNC_MODE_WRITE) ? nullptr : opaque;
    }

    static uLong ZCALLBACK ReadFile(voidpf, voidpf stream, void* buffer, uLong size) {
        auto* self = static_cast<MemoryStream*>(stream);
        // A position at or past the end reads 0 bytes, which minizip treats as end of data.
        std::size_t available = self->position < self->length ? self->length - self->position : 0;
        std::size_t count = std::min<std::size_t>(size, available);
        if (count > 0)
            std::memcpy(buffer, self->data + self->position, count);
        self->position += count;
        return static_cast<uLong>(count);
    }

    static uLong ZCALLBACK WriteFile(voidpf, voidpf, const void*, uLong) { return 0; }

    static ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
        return static_cast<MemoryStream*>(stream)->position;
    }

    // The offset is unsigned, so every seek moves forward from its base. With length 100, SEEK_END
    // with offset 0 lands on 100, while offset 1 is refused. Checking the offset alone first keeps
    // base + offset from wrapping around.
    static long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* self = static_cast<MemoryStream*>(stream);
        ZPOS64_T base;
        switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = self->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = self->length;
            break;
        default:
            return -1;
        }
        // Offsets come from the archive's own headers: refuse any that leave the buffer.
        if (offset > self->length || base + offset > self->length)
            return -1;
        self->position = static_cast<std::size_t>(base + offset);
        return 0;
    }

    static int ZCALLBACK CloseFile(voidpf, voidpf) { return 0; }
    static int ZCALLBACK TestError(voidpf, voidpf) { return 0; }
};

CSkinArchive::CSkinArchive(void* handle, std::unique_ptr<MemoryStream> memory)
    : handle(handle), memory(std::move(memory)) {}

CSkinArchive::~CSkinArchive() {
    // This runs before the members are destroyed, so a memory stream still exists while minizip
    // closes through its callbacks.
    unzClose(handle);
}

std::unique_ptr<CSkinArchive> CSkinArchive::Open(const wchar_t* path) {
    if (!path || !*path) {
        Report(ZipResult::kBadArgument);
        return nullptr;
    }
    // minizip takes a narrow path, so the wide path is converted to UTF-8.
    unzFile file = unzOpen64(WideToUtf8(path).c_str());
    if (!file) {
        Report(ZipResult::kOpenFailed);
        return nullptr;
    }
    Report(ZipResult::kOk);
    return std::unique_ptr<CSkinArchive>(new CSkinArchive(file, nullptr));
}

std::unique_ptr<CSkinArchive> CSkinArchive::OpenMemory(const void* data, std::size_t length) {
    if (!data) {
        Report(ZipResult::kBadArgument);
        return nullptr;
    }
    auto memory = std::make_unique<MemoryStream>();
    memory->data = static_cast<const unsigned char*>(data);
    memory->length = length;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &MemoryStream::OpenFile;
    functions.zread_file = &MemoryStream::ReadFile;
    functions.zwrite_file = &MemoryStream::WriteFile;
    functions.ztell64_file = &MemoryStream::TellFile;
    functions.zseek64_file = &MemoryStream::SeekFile;
    functions.zclose_file = &MemoryStream::CloseFile;
    functions.zerror_file = &MemoryStream::TestError;
    functions.opaque = memory.get();
    // The "path" only has to be non-null; the stream is the opaque pointer.
    unzFile file = unzOpen2_64(memory.get(), &functions);
    if (!file) {
        Report(ZipResult::kOpenFailed);
        return nullptr;
    }
    Report(ZipResult::kOk);
    // The archive takes the stream, so the callbacks' opaque pointer lives exactly as long as the
    // minizip handle.
    return std::unique_ptr<CSkinArchive>(new CSkinArchive(file, std::move(memory)));
}

bool CSkinArchive::LocateEntry(const wchar_t* name, ZipEntry& entry) {
    if (!name) {
        Report(ZipResult::kBadArgument);
        return false;
    }
    // One more than the limit, so an over-long name is detected by its reported size_filename and
    // skipped rather than matched truncated.
    char rawName[kMaxEntryName + 1];
    int index = 0;
    for (int status = unzGoToFirstFile(handle); status == UNZ_OK;
         status = unzGoToNextFile(handle), ++index) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(handle, &info, rawName, sizeof rawName, nullptr, 0, nullptr,
                                    0) != UNZ_OK)
            break;
        if (info.size_filename > kMaxEntryName)
            continue;
        if (!SameNameIgnoringCase(Utf8ToWide(rawName, info.size_filename), name))
            continue;
        unz64_file_pos position;
        // If the position cannot be read, the entry is still returned; a later Extract then walks
        // to it instead of jumping.
        if (unzGetFilePos64(handle, &position) == UNZ_OK) {
            locatedIndex = index;
            locatedDirectoryOffset = position.pos_in_zip_directory;
        }
        entry.index = index;
        entry.uncompressedSize = info.uncompressed_size;
        Report(ZipResult::kOk);
        return true;
    }
    Report(ZipResult::kNotFound);
    return false;
}

bool CSkinArchive::GoToEntry(int index) {
    if (index < 0)
        return false;
    // Only the most recently located entry has a cached directory offset; any other index is
    // reached by stepping from the first entry. An index past the last entry ends the walk with a
    // non-OK status.
    if (index == locatedIndex) {
        unz64_file_pos position{locatedDirectoryOffset, static_cast<ZPOS64_T>(index)};
        return unzGoToFilePos64(handle, &position) == UNZ_OK;
    }
    int status = unzGoToFirstFile(handle);
    for (int i = 0; i < index && status == UNZ_OK; ++i)
        status = unzGoToNextFile(handle);
    return status == UNZ_OK;
}

ZipResult CSkinArchive::Extract(int index, void* buffer, std::size_t length, std::size_t* written) {
    if (written)
        *written = 0;
    // A null buffer with length 0 is allowed: nothing is read, and a non-empty entry then reports
    // kMoreData.
    if (!buffer && length > 0)
        return Report(ZipResult::kBadArgument);
    if (!GoToEntry(index))
        return Report(ZipResult::kNotFound);
    if (unzOpenCurrentFile(handle) != UNZ_OK)
        return Report(ZipResult::kCorrupt);
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    bool failed = false;
    while (done < length) {
        // unzReadCurrentFile returns an int count, so each request is capped at INT_MAX bytes.
        auto chunk = static_cast<unsigned>(std::min<std::size_t>(length - done, INT_MAX));
        int got = unzReadCurrentFile(handle, out + done, chunk);
        if (got < 0)
            failed = true;
        // Zero means the entry ended before the buffer filled. For example, a 10-byte entry in a
        // 16-byte buffer gives written = 10, and the close below checks its checksum.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (written)
        *written = done;
    if (failed) {
        unzCloseCurrentFile(handle);
        return Report(ZipResult::kCorrupt);
    }
    // Filled before the entry ended: its checksum cannot be checked, and the rest is the
    // caller's to ask for.
    if (done == length && !unzeof(handle)) {
        unzCloseCurrentFile(handle);
        return Report(ZipResult::kMoreData);
    }
    // Closing after the whole entry was read verifies its checksum.
    if (unzCloseCurrentFile(handle) != UNZ_OK)
        return Report(ZipResult::kCorrupt);
    return Report(ZipResult::kOk);
}

} // namespace Vellum
