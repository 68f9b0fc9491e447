// Loading skin files by name: from the skin folder, from a zip archive on disk (kept open or
// opened per load) and from an archive in memory; the size limits and every failure text; the
// process-wide skin settings that decide where a name is looked up.

#include "MarkupDump.h"
#include "TestZip.h"
#include "vellum/SkinArchive.h"
#include "vellum/SkinWindowManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

using Vellum::SkinArchiveMode;
using Vellum::SkinMarkup;
using Vellum::SkinWindowManager;
using VellumTest::DumpMarkup;
using VellumTest::WriteZip;
using VellumTest::ZipFileEntry;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLimit = SkinMarkup::kMaxFileSize;

// A well-formed skin of exactly `size` bytes: one element whose text pads it out.
std::string SkinOfSize(std::size_t size) {
    const std::string open = "<Window>";
    const std::string close = "</Window>";
    return open + std::string(size - open.size() - close.size(), 'x') + close;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::vector<ZipFileEntry>& SkinEntries() {
    static const std::vector<ZipFileEntry> entries = {
        {"UISkin.xml", "<Window><Button name=\"btnClose\"/></Window>"},
        {"dialogs/About.xml", "<Window caption=\"0,0,0,30\"/>", true},
        {"empty.xml", ""},
        {"limit.xml", SkinOfSize(kLimit)},
        {"over.xml", SkinOfSize(kLimit + 1)},
    };
    return entries;
}

class SkinLoad : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vellum-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kOpenPerLoad);
        SkinWindowManager::SetSkinFolder(folder.wstring().c_str());
    }
    void TearDown() override {
        SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kOpenPerLoad);
        SkinWindowManager::Term();
        SkinWindowManager::SetSkinFolder(L"");
        fs::remove_all(folder);
    }

    // Loads and returns the tree, or "error: " and the message.
    std::wstring Load(const wchar_t* name) {
        SkinMarkup markup;
        if (!markup.LoadFromFile(name))
            return std::wstring(L"error: ") + markup.GetLastErrorMessage();
        return DumpMarkup(markup);
    }

    fs::path folder;
};

TEST_F(SkinLoad, FromFolder) {
    WriteAll(folder / "UISkin.xml", "\xEF\xBB\xBF<Window size=\"400,300\"/>");
    WriteAll(folder / "empty.xml", "");
    WriteAll(folder / "limit.xml", SkinOfSize(kLimit));
    WriteAll(folder / "over.xml", SkinOfSize(kLimit + 1));

    EXPECT_EQ(Load(L"UISkin.xml"), L"Window[size=400,300]");
    EXPECT_EQ(Load(L"missing.xml"), L"error: Error opening file");
    EXPECT_EQ(Load(L"empty.xml"), L"error: File is empty");
    EXPECT_EQ(Load(L"limit.xml").substr(0, 8), L"Window'x");
    EXPECT_EQ(Load(L"over.xml"), L"error: File too large");
}

TEST_F(SkinLoad, UnreadableFile) {
    // A folder opens for reading but gives no bytes.
    fs::create_directory(folder / "dir.xml");
    struct stat info;
    ASSERT_EQ(stat((folder / "dir.xml").c_str(), &info), 0);
    if (info.st_size == 0)
        GTEST_SKIP() << "folders have no size on this file system";
    EXPECT_EQ(Load(L"dir.xml"), L"error: Could not read file");
}

struct ArchiveCase {
    const wchar_t* name;
    const wchar_t* result; // tree or "error: " + message; nullptr: the 4 MiB skin
};

const ArchiveCase kArchiveCases[] = {
    {L"UISkin.xml", L"Window{Button[name=btnClose]}"},
    // Letter case does not matter; a folder inside the archive is part of the name.
    {L"uiskin.XML", L"Window{Button[name=btnClose]}"},
    {L"DIALOGS/about.xml", L"Window[caption=0,0,0,30]"},
    {L"About.xml", L"error: Could not find ziped file"},
    {L"UISkin.xml ", L"error: Could not find ziped file"},
    {L"empty.xml", L"error: File is empty"},
    {L"limit.xml", nullptr},
    {L"over.xml", L"error: File too large"},
};

void ExpectArchiveCases(const std::function<std::wstring(const wchar_t*)>& load) {
    for (const auto& c : kArchiveCases) {
        std::wstring result = load(c.name);
        if (c.result)
            EXPECT_EQ(result, c.result) << c.name;
        else
            EXPECT_EQ(result.substr(0, 8), L"Window'x") << c.name;
    }
}

TEST_F(SkinLoad, FromArchiveOpenedPerLoad) {
    WriteZip(folder / "skin.zip", SkinEntries());
    SkinWindowManager::SetSkinArchive(L"skin.zip", SkinArchiveMode::kOpenPerLoad);
    EXPECT_EQ(SkinWindowManager::GetSkinArchive(), nullptr);
    ExpectArchiveCases([&](const wchar_t* name) { return Load(name); });
}

TEST_F(SkinLoad, FromKeptArchive) {
    WriteZip(folder / "skin.zip", SkinEntries());
    SkinWindowManager::SetSkinArchive(L"skin.zip", SkinArchiveMode::kKeepOpen);
    ASSERT_NE(SkinWindowManager::GetSkinArchive(), nullptr);
    // Kept open: the file on disk is no longer needed.
    fs::remove(folder / "skin.zip");
    ExpectArchiveCases([&](const wchar_t* name) { return Load(name); });

    // Program end closes it; later loads look for the file again.
    SkinWindowManager::Term();
    EXPECT_EQ(SkinWindowManager::GetSkinArchive(), nullptr);
    EXPECT_EQ(Load(L"UISkin.xml"), L"error: Error opening zip file");
}

TEST_F(SkinLoad, FromArchiveInMemory) {
    WriteZip(folder / "skin.zip", SkinEntries());
    static std::string archive; // lives as long as the process-wide archive may read it
    archive = ReadAll(folder / "skin.zip");
    fs::remove(folder / "skin.zip");
    SkinWindowManager::SetSkinArchive(archive.data(), archive.size());
    EXPECT_EQ(SkinWindowManager::GetSkinArchiveName(), L"membuffer");
    Vellum::CSkinArchive* kept = SkinWindowManager::GetSkinArchive();
    ASSERT_NE(kept, nullptr);
    ExpectArchiveCases([&](const wchar_t* name) { return Load(name); });

    // A second buffer is ignored while one is set.
    SkinWindowManager::SetSkinArchive("garbage", 7);
    EXPECT_EQ(SkinWindowManager::GetSkinArchive(), kept);
}

TEST_F(SkinLoad, DamagedArchives) {
    // Not a zip file at all, or a zip cut short before its directory.
    WriteAll(folder / "noise.zip", std::string(5000, '\x5A'));
    WriteZip(folder / "skin.zip", SkinEntries());
    std::string good = ReadAll(folder / "skin.zip");
    WriteAll(folder / "cut.zip", good.substr(0, good.size() / 2));
    for (const wchar_t* name : {L"noise.zip", L"cut.zip", L"absent.zip"}) {
        SkinWindowManager::SetSkinArchive(name, SkinArchiveMode::kOpenPerLoad);
        EXPECT_EQ(Load(L"UISkin.xml"), L"error: Error opening zip file") << name;
    }

    // Entry data damaged behind an intact directory: deflated and stored entries alike.
    WriteZip(folder / "damaged.zip", {{"UISkin.xml", std::string(3000, 'a') + "<Window/>"},
                                      {"Stored.xml", "<Window caption=\"0,0,0,30\"/>", true}});
    std::string bytes = ReadAll(folder / "damaged.zip");
    auto flipData = [&](std::size_t header) {
        std::size_t nameLength = static_cast<unsigned char>(bytes[header + 26]) |
                                 static_cast<unsigned char>(bytes[header + 27]) << 8;
        std::size_t extraLength = static_cast<unsigned char>(bytes[header + 28]) |
                                  static_cast<unsigned char>(bytes[header + 29]) << 8;
        std::size_t data = header + 30 + nameLength + extraLength;
        for (std::size_t i = data + 2; i < data + 8; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    };
    flipData(0);
    flipData(bytes.find("PK\x03\x04", 4));
    WriteAll(folder / "damaged.zip", bytes);
    SkinWindowManager::SetSkinArchive(L"damaged.zip", SkinArchiveMode::kKeepOpen);
    EXPECT_EQ(Load(L"UISkin.xml"), L"error: Could not unzip file");
    EXPECT_EQ(Load(L"Stored.xml"), L"error: Could not unzip file");
    EXPECT_EQ(Vellum::GetLastZipResult(), Vellum::ZipResult::kCorrupt);
}

TEST_F(SkinLoad, ArchiveSettingChangesOnlyWhenNameOrModeChanges) {
    WriteZip(folder / "skin.zip", SkinEntries());
    SkinWindowManager::SetSkinArchive(L"skin.zip", SkinArchiveMode::kKeepOpen);
    Vellum::CSkinArchive* kept = SkinWindowManager::GetSkinArchive();
    ASSERT_NE(kept, nullptr);
    SkinWindowManager::SetSkinArchive(L"skin.zip", SkinArchiveMode::kKeepOpen);
    EXPECT_EQ(SkinWindowManager::GetSkinArchive(), kept);

    // Another mode closes the kept archive; loads then open the file each time.
    SkinWindowManager::SetSkinArchive(L"skin.zip", SkinArchiveMode::kOpenPerLoad);
    EXPECT_EQ(SkinWindowManager::GetSkinArchive(), nullptr);
    EXPECT_EQ(Load(L"UISkin.xml"), L"Window{Button[name=btnClose]}");

    // No archive name: names are files in the skin folder again.
    SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kKeepOpen);
    EXPECT_EQ(Load(L"UISkin.xml"), L"error: Error opening file");
}

TEST(SkinArchive, ExtractIntoSmallerBufferReportsMoreData) {
    char pattern[] = "/tmp/vellum-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fs::path path = fs::path(pattern) / "a.zip";
    WriteZip(path, {{"a.xml", "0123456789"}});
    auto archive = Vellum::CSkinArchive::Open(path.wstring().c_str());
    ASSERT_NE(archive, nullptr);
    Vellum::ZipEntry entry;
    ASSERT_TRUE(archive->LocateEntry(L"A.XML", entry));
    EXPECT_EQ(entry.index, 0);
    EXPECT_EQ(entry.uncompressedSize, 10u);
    char buffer[4];
    std::size_t written = 0;
    EXPECT_EQ(archive->Extract(entry.index, buffer, sizeof buffer, &written),
              Vellum::ZipResult::kMoreData);
    EXPECT_EQ(std::string(buffer, written), "0123");
    EXPECT_EQ(archive->Extract(5, buffer, sizeof buffer), Vellum::ZipResult::kNotFound);
    EXPECT_EQ(Vellum::GetLastZipResult(), Vellum::ZipResult::kNotFound);
    fs::remove_all(pattern);
}

TEST(SkinWindowManagerStatic, SkinFolderEndsWithOneSeparator) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/opt/quorvan/skin", L"/opt/quorvan/skin/"},
        {L"/opt/quorvan/skin/", L"/opt/quorvan/skin/"},
        {L"C:\\skin\\", L"C:\\skin\\"},
        {L"", L""},
    };
    for (const auto& [path, expected] : cases) {
        SkinWindowManager::SetSkinFolder(path);
        EXPECT_EQ(SkinWindowManager::GetSkinFolder(), expected) << path;
    }
}

TEST(SkinWindowManagerStatic, ProgramFolderHoldsTheProgram) {
    Vellum::CSkinString folder = SkinWindowManager::GetInstancePath();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder.GetAt(folder.GetLength() - 1), L'/');
    EXPECT_TRUE(fs::exists(fs::path(folder.GetData()) / "vellum_markup_tests"));
}

} // namespace
