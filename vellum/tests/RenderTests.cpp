// The render engine on memory DCs: skin images from the folder, the archive and plain paths;
// image strings with every key; colour and gradient fills; lines and frames; the manager's
// fonts, images and shared colours; plain and formatted text with links.

#include "TestZip.h"
#include "vellum/RenderEngine.h"
#include "vellum/SkinWindowManager.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Vellum::CSkinString;
using Vellum::RenderEngine;
using Vellum::SkinArchiveMode;
using Vellum::SkinImage;
using Vellum::SkinWindowManager;
namespace fs = std::filesystem;

namespace {

// Opaque colours in the 0xAARRGGBB form that Canvas reads back. kGrey is the background of most
// image tests, so a grey probe means nothing was drawn there.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kMagenta = 0xFFFF00FF;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kGrey = 0xFF808080;

// A memory DC on a top-down premultiplied DIB; pixels read back as 0xAARRGGBB.
class Canvas {
public:
    // A negative height makes the DIB top-down, so row y starts at bits[y * width]. With 32 bits
    // per pixel, each pixel is one uint32_t.
    Canvas(int w, int h, std::uint32_t background = kWhite) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* data = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &data, nullptr, 0);
        bits = static_cast<std::uint32_t*>(data);
        old = SelectObject(dc, bitmap);
        // The background is written straight into the bits before any drawing.
        std::fill(bits, bits + w * h, background);
    }
    ~Canvas() {
        // The bitmap is deselected before the DC and the bitmap are deleted, because GDI does not
        // delete a bitmap that is still selected into a DC.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    std::uint32_t At(int x, int y) const { return bits[y * width + x]; }
    // Counts the pixels that lie within tolerance of color on every channel, alpha included.
    int Count(std::uint32_t color, int tolerance = 0) const {
        return static_cast<int>(std::count_if(bits, bits + width * height, [&](std::uint32_t p) {
            return Near(p, color, tolerance);
        }));
    }
    static bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
        // Compares the four 8-bit channels one at a time. 0xFF808080 and 0xFF7F7F7F differ by 1 in
        // three channels, so they are near with tolerance 1 but not with 0.
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                         static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }
    // Leftmost and rightmost columns holding a pixel other than the background, in [top, bottom).
    std::pair<int, int> InkColumns(std::uint32_t background, int top, int bottom) const {
        int first = -1, last = -1;
        // Scans column by column, and the first differing pixel in a column marks it and ends that
        // column's scan. The result is {-1, -1} when nothing differs.
        for (int x = 0; x < width; ++x)
            for (int y = top; y < bottom; ++y)
                if (At(x, y) != background) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }

    HDC dc;
    int width;
    int height;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
    std::uint32_t* bits;
};

// Image pixels as 0xAARRGGBB, row by row, written as PNG.
struct TestImage {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;

    std::string Png() const {
        std::vector<unsigned char> rgba;
        // Splits 0xAARRGGBB into the R, G, B, A byte order that stb_image_write expects for four
        // channels, so 0x80C86432 becomes 0xC8, 0x64, 0x32, 0x80.
        for (std::uint32_t p : pixels)
            rgba.insert(rgba.end(),
                        {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                         static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
        std::string bytes;
        // The callback appends each chunk of encoded data to bytes; the row stride is width * 4
        // bytes.
        stbi_write_png_to_func(
            [](void* out, void* data, int size) {
                static_cast<std::string*>(out)->append(static_cast<char*>(data),
                                                       static_cast<std::size_t>(size));
            },
            &bytes, width, height, 4, rgba.data(), width * 4);
        return bytes;
    }
};

TestImage Solid(int w, int h, std::uint32_t color) {
    return {w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, color)};
}

// A 10x10 image: a 2-pixel blue border around a red centre.
TestImage Grid() {
    TestImage image = Solid(10, 10, kBlue);
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 8; ++x)
            image.pixels[y * 10 + x] = kRed;
    return image;
}

// Columns (or rows, when vertical) of the given colours, each one pixel wide.
TestImage Stripes(const std::vector<std::uint32_t>& colors, int across, bool vertical) {
    int n = static_cast<int>(colors.size());
    // The image is one pixel per colour along the striped axis and across pixels the other way.
    // Colour 0 is written first and overwritten below.
    TestImage image = vertical ? Solid(across, n, 0) : Solid(n, across, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[y * image.width + x] = colors[vertical ? y : x];
    return image;
}

// Frames of 4x4 pixels side by side.
TestImage Strip(const std::vector<std::uint32_t>& frames) {
    TestImage image = Solid(4 * static_cast<int>(frames.size()), 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[y * image.width + x] = frames[x / 4];
    return image;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh skin folder with the test images; no archive unless a test sets one.
class Render : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vellum-render-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The skin folder and the archive are static settings. The archive is cleared so that a
        // test which set one cannot affect the next test.
        SkinWindowManager::SetSkinFolder(folder.wstring().c_str());
        SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kOpenPerLoad);
        for (const auto& [name, image] : Images())
            WriteFile(folder / name, image.Png());
        manager = std::make_unique<SkinWindowManager>();
    }
    void TearDown() override {
        // The manager goes first; then the static settings are cleared and the folder is removed.
        manager.reset();
        SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kOpenPerLoad);
        SkinWindowManager::SetSkinFolder(L"");
        fs::remove_all(folder);
    }

    static const std::vector<std::pair<std::string, TestImage>>& Images() {
        // Built once for all tests; each test writes the same files into its own folder.
        static const std::vector<std::pair<std::string, TestImage>> images = {
            {"quad.png", {2, 2, {kRed, kGreen, kBlue, kYellow}}},
            {"red.png", Solid(4, 4, kRed)},
            {"blue.png", Solid(4, 4, kBlue)},
            {"grid.png", Grid()},
            {"columns.png", Stripes({kRed, kGreen, kBlue, kYellow}, 2, false)},
            {"rows.png", Stripes({kRed, kGreen, kBlue, kYellow}, 2, true)},
            {"masked.png", {4, 1, {kMagenta, kRed, kMagenta, kRed}}},
            {"strip.png", Strip({kRed, kGreen, kBlue})},
        };
        return images;
    }

    fs::path folder;
    std::unique_ptr<SkinWindowManager> manager;
};

// ---- images ----------------------------------------------------------------------------------

TEST_F(Render, DecodesPremultipliedWithAlphaFlagAndMask) {
    // 0x80C86432 is alpha 128 over red 200, green 100 and blue 50. Premultiplied, these become
    // 100, 50 and 25, that is 0x80643219.
    TestImage translucent{2, 1, {0x80C86432, kRed}};
    std::string png = translucent.Png();
    auto image = RenderEngine::DecodeSkinImage(png.data(), png.size(), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_TRUE(image->hasAlpha);
    DIBSECTION section{};
    ASSERT_NE(GetObjectW(image->bitmap, sizeof(section), &section), 0);
    // The decoded bitmap is a DIB section, so its pixels are read straight from bmBits.
    auto* bits = static_cast<std::uint32_t*>(section.dsBm.bmBits);
    ASSERT_NE(bits, nullptr);
    // 200, 100, 50 times 128 / 255, rounded down.
    EXPECT_EQ(bits[0], 0x80643219u);
    EXPECT_EQ(bits[1], kRed);

    std::string opaque = Solid(3, 3, kGreen).Png();
    // Without translucent pixels hasAlpha stays false, while a mask colour sets it even for an
    // opaque image.
    EXPECT_FALSE(RenderEngine::DecodeSkinImage(opaque.data(), opaque.size(), 0)->hasAlpha);
    auto masked = RenderEngine::DecodeSkinImage(opaque.data(), opaque.size(), kGreen);
    EXPECT_TRUE(masked->hasAlpha);
    EXPECT_EQ(masked->mask, kGreen);

    // The PNG signature alone, 100 bytes of text, a PNG cut in half and no bytes at all each give
    // no image.
    for (const std::string& bad : {std::string("\x89PNG\r\n\x1a\n"), std::string(100, 'x'),
                                   png.substr(0, png.size() / 2), std::string()})
        EXPECT_FALSE(RenderEngine::DecodeSkinImage(bad.data(), bad.size(), 0));
}

TEST_F(Render, LoadsFromFolderArchiveAndPlainPath) {
    // A plain name is looked up in the skin folder written in SetUp.
    EXPECT_TRUE(RenderEngine::LoadSkinImage(L"red.png"));
    EXPECT_FALSE(RenderEngine::LoadSkinImage(L"absent.png"));
    // A type turns the name into a resource lookup, and no resources exist.
    EXPECT_FALSE(RenderEngine::LoadSkinImage(L"red.png", L"PNG"));
    EXPECT_FALSE(RenderEngine::LoadSkinImage(101, L"PNG", 0));

    // With an archive set, names are entries (any letter case); a miss falls back to the name
    // as a path of its own.
    fs::path elsewhere = folder / "elsewhere";
    fs::create_directory(elsewhere);
    WriteFile(elsewhere / "own.png", Solid(5, 5, kBlue).Png());
    VellumTest::WriteZip(folder / "skin.zip", {{"images/Zipped.png", Solid(7, 3, kGreen).Png()}});
    // Both archive modes must behave the same. Clearing the archive first starts each mode from no
    // archive.
    for (auto mode : {SkinArchiveMode::kOpenPerLoad, SkinArchiveMode::kKeepOpen}) {
        SkinWindowManager::SetSkinArchive(L"", SkinArchiveMode::kOpenPerLoad);
        SkinWindowManager::SetSkinArchive(L"skin.zip", mode);
        // Entry names match in any letter case, folder part included.
        auto zipped = RenderEngine::LoadSkinImage(L"IMAGES/zipped.PNG");
        ASSERT_TRUE(zipped);
        EXPECT_EQ(zipped->width, 7);
        // While an archive is set, a relative name is not looked up in the skin folder.
        EXPECT_FALSE(RenderEngine::LoadSkinImage(L"red.png")); // only in the folder
        auto own = RenderEngine::LoadSkinImage((elsewhere / "own.png").wstring().c_str());
        ASSERT_TRUE(own);
        EXPECT_EQ(own->width, 5);
    }
}

TEST_F(Render, ManagerKeepsImagesUnderTheirNames) {
    // The manager keeps loaded images by name and hands back the same object on later calls.
    const SkinImage* first = manager->GetImage(L"red.png");
    ASSERT_NE(first, nullptr);
    // A kept image is returned whatever mask a later use asks for.
    EXPECT_EQ(manager->GetImage(L"red.png", nullptr, kRed), first);
    EXPECT_FALSE(first->hasAlpha);
    EXPECT_EQ(manager->GetImage(L"absent.png"), nullptr);
    EXPECT_EQ(manager->AddImage(L"red.png", L"PNG"), nullptr); // a resource needs a number
    EXPECT_EQ(manager->AddImage(L"7", L"PNG"), nullptr);       // and there are no resources
    // Unlike GetImage, AddImage loads the file again, here with the mask.
    const SkinImage* masked = manager->AddImage(L"red.png", nullptr, kRed);
    ASSERT_NE(masked, nullptr);
    EXPECT_TRUE(masked->hasAlpha);
    manager->RemoveAllImages();
    // After RemoveAllImages, GetImage loads the file anew, without a mask.
    EXPECT_FALSE(manager->GetImage(L"red.png")->hasAlpha);
}

// A pixel to check and the colour expected there, compared with a tolerance of 2 per channel.
struct Probe {
    int x;
    int y;
    std::uint32_t color;
};

// One image-string case: control is where the image is laid out, and result is the expected return
// of DrawImageSpec.
struct ImageCase {
    const char* what;
    const wchar_t* image;
    const wchar_t* modifier;
    RECT control;
    bool result;
    std::vector<Probe> probes;
};

TEST_F(Render, ImageStrings) {
    // Traced cases: grid.png has 2-pixel blue corners, so over a 30 by 30 control the edge parts
    // cover pixels 0-1 and 28-29, and with hole set the centre, x 3 included, stays grey.
    // columns.png repeats every 4 pixels over a 10-pixel control, so x 9 is 9 - 8 = 1, green, in a
    // cut last tile. dest='2,2,6,100' is taken from the control's corner 10,10, giving 12,12 to
    // 16,110, cut at the control's bottom edge 30.
    const ImageCase cases[] = {
        {"plain name stretched over the control",
         L"quad.png",
         nullptr,
         {0, 0, 40, 40},
         true,
         {{2, 2, kRed}, {37, 2, kGreen}, {2, 37, kBlue}, {37, 37, kYellow}}},
        {"nine-grid with a hole leaves the centre",
         L"file='grid.png' source='0,0,10,10' corner='2,2,2,2' hole='true'",
         nullptr,
         {0, 0, 30, 30},
         true,
         {{0, 0, kBlue},
          {29, 29, kBlue},
          {15, 0, kBlue},
          {0, 15, kBlue},
          {29, 15, kBlue},
          {15, 29, kBlue},
          {3, 15, kGrey},
          {15, 15, kGrey},
          {26, 26, kGrey}}},
        {"nine-grid without a hole stretches the centre",
         L"file='grid.png' corner='2,2,2,2'",
         nullptr,
         {0, 0, 30, 30},
         true,
         {{1, 1, kBlue}, {15, 15, kRed}, {4, 25, kRed}, {28, 15, kBlue}}},
        {"x tiles: the last one cut, not scaled",
         L"file='columns.png' xtiled='true'",
         nullptr,
         {0, 0, 10, 2},
         true,
         {{0, 0, kRed},
          {3, 1, kYellow},
          {4, 0, kRed},
          {7, 0, kYellow},
          {8, 1, kRed},
          {9, 0, kGreen}}},
        {"y tiles: the last one cut, not scaled",
         L"file='rows.png' ytiled='true'",
         nullptr,
         {0, 0, 2, 10},
         true,
         {{0, 0, kRed}, {1, 7, kYellow}, {0, 8, kRed}, {1, 9, kGreen}}},
        {"tiles in a grid",
         L"file='columns.png' xtiled='true' ytiled='true'",
         nullptr,
         {0, 0, 6, 5},
         true,
         {{4, 0, kRed}, {5, 2, kGreen}, {5, 4, kGreen}, {3, 4, kYellow}}},
        {"dest is relative and cut at the control",
         L"file='red.png' dest='2,2,6,100'",
         nullptr,
         {10, 10, 30, 30},
         true,
         {{12, 12, kRed}, {15, 29, kRed}, {11, 11, kGrey}, {16, 12, kGrey}, {12, 30, kGrey}}},
        {"source picks a part",
         L"file='quad.png' source='1,1,2,2'",
         nullptr,
         {0, 0, 8, 8},
         true,
         {{0, 0, kYellow}, {7, 7, kYellow}}},
        {"mask makes opaque magenta transparent",
         L"file='masked.png' mask='#FFFF00FF'",
         nullptr,
         {0, 0, 4, 1},
         true,
         {{0, 0, kGrey}, {1, 0, kRed}, {2, 0, kGrey}, {3, 0, kRed}}},
        {"fade blends at that strength",
         L"file='red.png' fade='128'",
         nullptr,
         {0, 0, 4, 4},
         true,
         {{1, 1, 0xFFBF4040}}},
        {"an image key after a file draws what was set up so far",
         L"file='red.png' file='blue.png' dest='5,0,10,10'",
         nullptr,
         {0, 0, 10, 10},
         true,
         {{1, 5, kRed}, {8, 5, kBlue}}},
        {"res does not count as an earlier image key",
         L"res='red.png' res='blue.png' dest='5,0,10,10'",
         nullptr,
         {0, 0, 10, 10},
         true,
         {{1, 5, kGrey}, {8, 5, kBlue}}},
        {"the modifier string starts the count again",
         L"file='red.png'",
         L"file='blue.png' dest='5,0,10,10'",
         {0, 0, 10, 10},
         true,
         {{1, 5, kGrey}, {8, 5, kBlue}}},
        {"controls' modifier format",
         L"red.png",
         L"dest='0,0,2,2' source='0,0,4,4'",
         {0, 0, 10, 10},
         true,
         {{1, 1, kRed}, {3, 3, kGrey}}},
        {"an unterminated quote stops parsing without error",
         L"file='red.png' dest='2,2",
         nullptr,
         {0, 0, 10, 10},
         true,
         {{0, 0, kRed}, {9, 9, kRed}}},
        {"no space after a closing quote stops parsing",
         L"file='red.png'dest='2,2,4,4'",
         nullptr,
         {0, 0, 10, 10},
         true,
         {{0, 0, kRed}, {9, 9, kRed}}},
        {"an unterminated file value leaves the whole string as the name",
         L"file='red.png",
         nullptr,
         {0, 0, 10, 10},
         false,
         {{5, 5, kGrey}}},
        {"a missing image", L"absent.png", nullptr, {0, 0, 10, 10}, false, {{5, 5, kGrey}}},
        {"no name", L"", nullptr, {0, 0, 10, 10}, false, {}},
        {"empty values are ignored",
         L"file='red.png' dest='' file=''",
         nullptr,
         {0, 0, 10, 10},
         true,
         {{9, 9, kRed}}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh grey canvas, so a probe that stays grey shows where nothing was
        // drawn.
        Canvas canvas(40, 40, kGrey);
        RECT paint{0, 0, 40, 40};
        // The paint rectangle covers the whole canvas, so only the control and the image string
        // limit drawing.
        EXPECT_EQ(RenderEngine::DrawImageSpec(canvas.dc, manager.get(), c.control, paint, c.image,
                                              c.modifier),
                  c.result);
        // The tolerance of 2 absorbs rounding in blends. fade='128' puts red at 128 / 255 over
        // grey 0x80: red is 255 * 128 / 255 + 128 * 127 / 255, about 191 (0xBF), and green and
        // blue are 128 * 127 / 255, about 64 (0x40).
        for (const Probe& probe : c.probes)
            EXPECT_PRED3(Canvas::Near, canvas.At(probe.x, probe.y), probe.color, 2)
                << "at " << probe.x << "," << probe.y << ": " << std::hex
                << canvas.At(probe.x, probe.y);
    }
}

TEST_F(Render, ImageOutsideThePaintRectangleIsNotDrawn) {
    Canvas canvas(20, 20, kGrey);
    RECT control{0, 0, 20, 20};
    RECT paint{0, 0, 20, 20};
    // Without a manager no image can be looked up, so the call fails.
    EXPECT_FALSE(RenderEngine::DrawImageSpec(canvas.dc, nullptr, control, paint, L"red.png"));
    // A paint rectangle outside the canvas still returns true but draws nothing, so all 20 * 20 =
    // 400 pixels stay grey.
    EXPECT_TRUE(RenderEngine::DrawImageSpec(canvas.dc, manager.get(), control, RECT{30, 30, 40, 40},
                                            L"red.png"));
    EXPECT_EQ(canvas.Count(kGrey), 400);
    // Corner parts outside the paint rectangle are skipped; the ones meeting it are drawn.
    const SkinImage* grid = manager->GetImage(L"grid.png");
    // The paint rectangle covers pixel 0,0 only, so of the nine parts only the top-left corner
    // meets it.
    RenderEngine::DrawSkinImage(canvas.dc, grid->bitmap, control, RECT{0, 0, 1, 1},
                                RECT{0, 0, 10, 10}, RECT{2, 2, 2, 2}, false, 255, true);
    EXPECT_EQ(canvas.At(0, 0), kBlue);
    // The bottom-right corner part misses the paint rectangle, so pixel 19,19 stays grey.
    EXPECT_EQ(canvas.At(19, 19), kGrey);
}

// ---- fills, gradients, lines -----------------------------------------------------------------

TEST_F(Render, FillColor) {
    struct Case {
        std::uint32_t background;
        DWORD color;
        std::uint32_t expected;
    } cases[] = {
        {kWhite, 0xFF00FF00, kGreen},     {kWhite, 0x00FF0000, kWhite},
        {kWhite, 0x80FF0000, 0xFFFF7F7F}, {kBlack, 0x80FF0000, 0xFF800000},
        {kBlack, 0x01FFFFFF, kBlack},
    };
    // Traced: 0x80FF0000 on white keeps red at 255 and gives green and blue 255 * 127 / 255 = 127,
    // that is 0xFFFF7F7F. On black, red is 255 * 128 / 255 = 128, that is 0xFF800000. Alpha 1 on
    // black adds 1 to each channel, which the tolerance of 1 accepts.
    for (const Case& c : cases) {
        Canvas canvas(10, 10, c.background);
        RenderEngine::FillColor(canvas.dc, RECT{2, 2, 8, 8}, c.color);
        EXPECT_PRED3(Canvas::Near, canvas.At(4, 4), c.expected, 1) << std::hex << c.color;
        // The pixels just outside {2, 2, 8, 8} are untouched, because its right and bottom edges
        // are excluded.
        EXPECT_EQ(canvas.At(1, 1), c.background);
        EXPECT_EQ(canvas.At(8, 8), c.background);
    }
}

TEST_F(Render, Gradients) {
    // Two stops each way.
    Canvas across(101, 4);
    // With 101 columns the middle falls on column 50, halfway between black and white, about 0x80.
    RenderEngine::FillGradient(across.dc, RECT{0, 0, 101, 4}, kBlack, kWhite, false, 64);
    EXPECT_PRED3(Canvas::Near, across.At(0, 2), kBlack, 1);
    EXPECT_PRED3(Canvas::Near, across.At(50, 2), 0xFF808080, 2);
    EXPECT_PRED3(Canvas::Near, across.At(100, 2), kWhite, 1);

    Canvas down(4, 101);
    RenderEngine::FillGradient(down.dc, RECT{0, 0, 4, 101}, kRed, kBlue, true, 64);
    EXPECT_PRED3(Canvas::Near, down.At(2, 0), kRed, 1);
    EXPECT_PRED3(Canvas::Near, down.At(2, 50), 0xFF800080, 2);
    EXPECT_PRED3(Canvas::Near, down.At(2, 100), kBlue, 1);

    // Three stops: two fills meeting in the middle, as controls draw them.
    Canvas three(4, 100);
    // Each fill reaches its end colour at its own edge, so rows 49 and 50 are both green.
    RenderEngine::FillGradient(three.dc, RECT{0, 0, 4, 50}, kRed, kGreen, true, 64);
    RenderEngine::FillGradient(three.dc, RECT{0, 50, 4, 100}, kGreen, kBlue, true, 64);
    EXPECT_PRED3(Canvas::Near, three.At(1, 0), kRed, 1);
    EXPECT_PRED3(Canvas::Near, three.At(1, 49), kGreen, 1);
    EXPECT_PRED3(Canvas::Near, three.At(1, 50), kGreen, 1);
    EXPECT_PRED3(Canvas::Near, three.At(1, 99), kBlue, 1);

    // The averaged alpha blends the whole gradient; an average of 0 draws nothing.
    Canvas half(10, 10);
    // Alphas 0xC0 and 0x40 average 0x80, so black is blended at 128 / 255 over white, giving 255 *
    // 127 / 255 = 127, that is 0xFF7F7F7F.
    RenderEngine::FillGradient(half.dc, RECT{0, 0, 10, 10}, 0xC0000000, 0x40000000, true, 8);
    EXPECT_PRED3(Canvas::Near, half.At(5, 5), 0xFF7F7F7F, 2);
    Canvas none(10, 10);
    // Alphas 0 and 1 average to 0 with integer division, so the canvas stays white.
    RenderEngine::FillGradient(none.dc, RECT{0, 0, 10, 10}, 0x00000000, 0x01000000, true, 8);
    EXPECT_EQ(none.Count(kWhite), 100);
}

TEST_F(Render, LinesAndFrames) {
    Canvas canvas(40, 40);
    // The pen stays inside the rectangle: pixel 3,7 lies in its second column, and nothing reaches
    // 12,12.
    RenderEngine::DrawFrameRect(canvas.dc, RECT{2, 2, 12, 12}, 2, kRed);
    EXPECT_EQ(canvas.At(2, 2), kRed);
    EXPECT_EQ(canvas.At(3, 7), kRed); // inside the frame: the pen stays inside
    EXPECT_EQ(canvas.At(11, 11), kRed);
    EXPECT_EQ(canvas.At(7, 7), kWhite); // no brush
    EXPECT_EQ(canvas.At(12, 12), kWhite);

    // A horizontal line along y 20 from x 0 to x 30, one pixel thick.
    RenderEngine::DrawLine(canvas.dc, RECT{0, 20, 30, 20}, 1, kBlue);
    EXPECT_EQ(canvas.At(15, 20), kBlue);
    EXPECT_EQ(canvas.At(15, 22), kWhite);

    // With 6 by 6 rounding, the rectangle's corner pixel 20,24 lies off the curve.
    RenderEngine::DrawRoundFrame(canvas.dc, RECT{20, 24, 40, 40}, 1, 6, 6, kGreen);
    EXPECT_EQ(canvas.At(30, 24), kGreen);
    EXPECT_EQ(canvas.At(30, 32), kWhite);
    EXPECT_NE(canvas.At(20, 24), kGreen); // the rounded corner is cut
}

TEST(RenderColors, AdjustmentIsTheIdentityWithTheProcessValues) {
    // With only a colour given, the adjustment changes nothing, alpha included.
    for (DWORD color : {0xFF123456u, 0x80FF0000u, 0x00000000u, 0xFFFFFFFFu, 0x7F0A0B0Cu})
        EXPECT_EQ(RenderEngine::AdjustColor(color), color);
    // Raising the first value by 120 turns pure red into pure green. A second value of 0 turns
    // half-transparent red into grey 0x80 and keeps its alpha 0x80.
    EXPECT_EQ(RenderEngine::AdjustColor(0xFFFF0000, 180 + 120, 100, 100), 0xFF00FF00u);
    EXPECT_EQ(RenderEngine::AdjustColor(0x80FF0000, 180, 0, 100), 0x80808080u);
    // ToColorRef drops the alpha and gives the COLORREF that RGB builds from the same channels.
    EXPECT_EQ(RenderEngine::ToColorRef(0xFF102030), RGB(0x10, 0x20, 0x30));
}

// ---- manager resources -----------------------------------------------------------------------

TEST_F(Render, ManagerFonts) {
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(stock), &stock);
    // The default font copies the stock GUI font's face, and its size is the negated lfHeight.
    const Vellum::FontInfo& base = manager->GetDefaultFontInfo();
    ASSERT_NE(base.font, nullptr);
    EXPECT_EQ(base.faceName, stock.lfFaceName);
    EXPECT_EQ(base.size, -stock.lfHeight);
    EXPECT_GT(base.metrics.tmHeight, 0);

    HFONT big = manager->AddFont(L"DejaVu Sans", 20, true, false, false);
    HFONT small = manager->AddFont(L"DejaVu Sans", 9, false, true, true);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(manager->GetCustomFontCount(), 2);
    // Custom fonts are indexed in the order they were added. Indexes outside them, here 2 and -1
    // and later 5, give the default font.
    EXPECT_EQ(manager->GetFont(0), big);
    EXPECT_EQ(manager->GetFont(1), small);
    EXPECT_EQ(manager->GetFont(2), base.font);
    EXPECT_EQ(manager->GetFont(-1), base.font);
    // Face names match in any letter case, but every flag must match; the first flag is bold, as
    // GetFontInfo shows for small.
    EXPECT_EQ(manager->FindFont(L"dejavu sans", 20, true, false, false), big);
    EXPECT_EQ(manager->FindFont(L"DejaVu Sans", 20, false, false, false), nullptr);
    const Vellum::FontInfo* info = manager->GetFontInfo(small);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 9);
    EXPECT_TRUE(info->underline && info->italic && !info->bold);
    // A handle that the manager did not create has no information.
    EXPECT_EQ(manager->GetFontInfo(reinterpret_cast<HFONT>(&stock)), nullptr);
    EXPECT_GT(manager->GetFontInfo(big)->metrics.tmHeight, info->metrics.tmHeight);

    ASSERT_TRUE(manager->SetDefaultFont(L"DejaVu Sans", 14, false, false, false));
    EXPECT_EQ(manager->GetDefaultFontInfo().size, 14);
    EXPECT_EQ(manager->GetFont(5), manager->GetDefaultFont());
}

TEST_F(Render, ParentResourceManager) {
    SkinWindowManager top;
    SkinWindowManager middle;
    // The defaults before any setting are no mouse position (-1, -1) and fixed colours.
    EXPECT_EQ(manager->GetMousePos().x, -1);
    EXPECT_EQ(manager->GetMousePos().y, -1);
    EXPECT_EQ(manager->GetLinkColor(), 0xFF0000FFu);
    EXPECT_EQ(manager->GetDisabledTextColor(), 0xFFA7A6AAu);
    EXPECT_EQ(manager->GetDefaultTextColor(), 0xFF000000u);
    EXPECT_EQ(manager->GetLinkHoverColor(), 0xFFD3215Fu);
    EXPECT_EQ(manager->GetSelectedBackgroundColor(), 0xFFBAE4FFu);

    // Builds the chain manager, middle, top.
    ASSERT_TRUE(middle.SetParentResourceManager(&top));
    ASSERT_TRUE(manager->SetParentResourceManager(&middle));
    // Linking top to manager would close the chain into a cycle, so it is refused, as is linking
    // top to itself, and top keeps no parent.
    EXPECT_FALSE(top.SetParentResourceManager(manager.get())); // a cycle
    EXPECT_FALSE(top.SetParentResourceManager(&top));
    EXPECT_EQ(top.GetParentResourceManager(), nullptr);

    // Colours and the default font come from the top; fonts are searched up the chain.
    top.SetLinkColor(0xFF112233);
    manager->SetLinkColor(0xFF445566);
    EXPECT_EQ(manager->GetLinkColor(), 0xFF112233u);
    ASSERT_TRUE(top.SetDefaultFont(L"DejaVu Sans", 17, false, false, false));
    EXPECT_EQ(manager->GetDefaultFont(), top.GetDefaultFont());
    // GetFont(0) also gives top's default, because manager has no custom fonts of its own.
    EXPECT_EQ(manager->GetFont(0), top.GetDefaultFont());
    // A font added in middle is found from manager below it but not from top above it.
    HFONT shared = middle.AddFont(L"DejaVu Serif", 11, false, false, false);
    EXPECT_EQ(manager->FindFont(L"DejaVu Serif", 11, false, false, false), shared);
    EXPECT_EQ(top.FindFont(L"DejaVu Serif", 11, false, false, false), nullptr);
    EXPECT_EQ(manager->GetFontInfo(shared)->size, 11);
    EXPECT_EQ(manager->GetFontInfo(top.GetDefaultFont())->size, 17);
    // Detached so that manager keeps no link to top and middle, which end with this test body.
    manager->SetParentResourceManager(nullptr);
}

// ---- text ------------------------------------------------------------------------------------

int TextWidth(SkinWindowManager& manager, const wchar_t* text, HFONT font = nullptr) {
    // Measures with GDI directly, in the given font or the manager's default, to give the
    // reference widths for the text tests.
    Canvas canvas(1, 1);
    SelectObject(canvas.dc, font ? font : manager.GetDefaultFont());
    SIZE size{};
    GetTextExtentPoint32W(canvas.dc, text, static_cast<int>(std::wcslen(text)), &size);
    return size.cx;
}

SIZE Measure(SkinWindowManager& manager, const wchar_t* text, UINT style, int width = 400) {
    Canvas canvas(1, 1);
    RECT rect{0, 0, width, 400};
    int none = 0;
    // DT_CALCRECT makes DrawMarkupText set rect to the laid-out size instead of drawing. With no
    // link slots the count is 0.
    RenderEngine::DrawMarkupText(canvas.dc, &manager, rect, text, kBlack, nullptr, nullptr, none,
                                 style | DT_CALCRECT);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

TEST_F(Render, PlainText) {
    Canvas canvas(200, 40);
    RECT rect{10, 10, 190, 30};
    RenderEngine::DrawPlainText(canvas.dc, manager.get(), rect, L"&Hello", kBlack, 0,
                                DT_SINGLELINE);
    // The ink starts at or after the rectangle's left edge, 10.
    auto [first, last] = canvas.InkColumns(kWhite, 0, 40);
    EXPECT_GE(first, 10);
    // The "&" is drawn, not taken as a prefix.
    EXPECT_NEAR(last - first, TextWidth(*manager, L"&Hello"), 3);
    RECT measured{0, 0, 500, 500};
    RenderEngine::DrawPlainText(canvas.dc, manager.get(), measured, L"Hello", kBlack, 7,
                                DT_SINGLELINE | DT_CALCRECT);
    // Measuring sets right to the text width, because left is 0.
    EXPECT_EQ(measured.right, TextWidth(*manager, L"Hello"));
}

TEST_F(Render, MarkupLayoutSizes) {
    const int h = manager->GetDefaultFontInfo().metrics.tmHeight;
    auto w = [&](const wchar_t* text) { return TextWidth(*manager, text); };
    // Each case gives the markup, extra style flags, and the expected width (within 3 pixels) and
    // height, counted in default line heights h.
    struct Case {
        const wchar_t* markup;
        UINT style;
        int width;
        int height;
    } cases[] = {
        {L"ab", 0, w(L"ab"), h},
        {L"ab{n}cdef", 0, w(L"cdef"), 2 * h},
        {L"ab<n>cdef", DT_SINGLELINE, w(L"abcdef"), h},
        {L"ab\ncdef", 0, w(L"cdef"), 2 * h},
        {L"ab{x 10}cd", 0, w(L"ab") + 10 + w(L"cd"), h},
        {L"{y 40}ab", 0, w(L"ab"), 40},
        {L"{p 5}ab{/p}cd", 0, w(L"ab"), 2 * h + 5},
        {L"ab{p}cd{/p}", 0, w(L"cd"), 2 * h},
        {L"<r>{n}<b></r>", 0, w(L"{n}<b>"), h},
        {L"<{>x<}>{<}{>}", 0, w(L"{x}<>"), h},
        {L"a<b", 0, w(L"a<b"), h},
        {L"{z}ab{q x}", 0, w(L"ab"), h},
        {L"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SIZE size = Measure(*manager, c.markup, c.style);
        EXPECT_NEAR(size.cx, c.width, 3) << testing::PrintToString(std::wstring(c.markup));
        EXPECT_EQ(size.cy, c.height) << testing::PrintToString(std::wstring(c.markup));
    }
}

TEST_F(Render, MarkupWordBreakAndEllipsis) {
    const int h = manager->GetDefaultFontInfo().metrics.tmHeight;
    // Room for "aaa bbb" but not for "aaa bbb ccc": the line breaks after the space.
    int room = TextWidth(*manager, L"aaa bbb c");
    // The lines are "aaa bbb " with its space and "ccc ddd", which is narrower, so the width is
    // that of the first line.
    SIZE wrapped = Measure(*manager, L"aaa bbb ccc ddd", DT_WORDBREAK, room);
    EXPECT_EQ(wrapped.cy, 2 * h);
    EXPECT_NEAR(wrapped.cx, TextWidth(*manager, L"aaa bbb "), 2);
    // A word longer than the line is cut where the line ends.
    SIZE cut = Measure(*manager, L"abcdefghijklmnop", DT_WORDBREAK, TextWidth(*manager, L"abcde"));
    // Sixteen letters in the width of five need at least three lines; letters differ in width, so
    // only a lower bound is checked.
    EXPECT_GE(cut.cy, 3 * h);

    Canvas plain(80, 20), dotted(80, 20);
    const wchar_t* text = L"WWWWWWWWWWWWWWWWWWWWWWWW";
    // The same over-long line is drawn without and with DT_END_ELLIPSIS, and neither leaves the
    // 60-pixel rectangle.
    for (auto [canvas, style] : {std::pair{&plain, UINT(DT_SINGLELINE)},
                                 std::pair{&dotted, UINT(DT_SINGLELINE | DT_END_ELLIPSIS)}}) {
        RECT rect{0, 0, 60, 20};
        int none = 0;
        RenderEngine::DrawMarkupText(canvas->dc, manager.get(), rect, text, kBlack, nullptr,
                                     nullptr, none, style);
        EXPECT_LE(canvas->InkColumns(kWhite, 0, 20).second, 59);
    }
    // The dots sit low: the top half of the last few columns stays empty with them.
    int ascentHalf = manager->GetDefaultFontInfo().metrics.tmAscent / 2;
    // Without dots, the letters reach into the top half.
    EXPECT_NE(plain.InkColumns(kWhite, 0, ascentHalf).second, -1);
    // With dots, the ink in the lower half reaches further right than the ink in the top half by
    // more than the width of two dots.
    EXPECT_GT(dotted.InkColumns(kWhite, ascentHalf, 20).second,
              dotted.InkColumns(kWhite, 0, ascentHalf).second + TextWidth(*manager, L".."));
}

TEST_F(Render, MarkupInlineImageFrames) {
    // The strip holds three 4x4 frames: red, green, blue.
    struct Case {
        const wchar_t* markup;
        int red;
        int green;
        int blue;
    } cases[] = {
        {L"{i strip.png 3 5}", 16, 0, 0}, // out of range: frame 0
        {L"{i strip.png 3 1}", 0, 16, 0}, {L"<i file='strip.png' 3 2>", 0, 0, 16},
        {L"{i strip.png}", 16, 16, 16}, // one frame: the whole strip
        {L"{i absent.png 3 1}", 0, 0, 0},
    };
    // One 4 by 4 frame is 16 pixels. With count 3, index 5 is out of range and gives frame 0,
    // index 1 gives green and index 2 gives blue. Without a count the whole 12 by 4 strip shows
    // each colour 16 times, and a missing file draws nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.markup)));
        Canvas canvas(60, 30);
        RECT rect{0, 0, 60, 30};
        int none = 0;
        RenderEngine::DrawMarkupText(canvas.dc, manager.get(), rect, c.markup, kBlack, nullptr,
                                     nullptr, none, 0);
        EXPECT_EQ(canvas.Count(kRed), c.red);
        EXPECT_EQ(canvas.Count(kGreen), c.green);
        EXPECT_EQ(canvas.Count(kBlue), c.blue);
    }
}

TEST_F(Render, MarkupLinksAndHover) {
    Canvas canvas(300, 40);
    RECT rect{5, 5, 295, 35};
    RECT links[4];
    CSkinString targets[4];
    std::fill(std::begin(links), std::end(links), RECT{});
    // count goes in as the number of slots and comes back as the number of links recorded.
    int count = 4;
    const wchar_t* text = L"Go {a http://one}here{/a} or {a two}there{/a}.";
    RenderEngine::DrawMarkupText(canvas.dc, manager.get(), rect, text, kBlack, links, targets,
                                 count, DT_SINGLELINE);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(targets[0], L"http://one");
    EXPECT_EQ(targets[1], L"two");
    // The first link starts after "Go ", counted from the rectangle's left edge 5.
    EXPECT_NEAR(links[0].left, 5 + TextWidth(*manager, L"Go "), 2);
    EXPECT_GT(links[0].right, links[0].left);
    EXPECT_LT(links[0].right, links[1].left);
    EXPECT_EQ(links[0].top, 5);
    // The third slot is left as it was, all zero.
    EXPECT_TRUE(links[2].right == 0 && links[2].left == 0);
    // Link text is drawn in the link colour, the rest in the text colour.
    int linkInk = 0, hoverInk = 0;
    // The link colour is the manager's default 0xFF0000FF (kBlue), and the hover colour is its
    // default 0xFFD3215F.
    for (int y = links[0].top; y < links[0].bottom; ++y)
        for (int x = links[0].left; x < links[0].right; ++x) {
            linkInk += Canvas::Near(canvas.At(x, y), kBlue, 0);
            hoverInk += Canvas::Near(canvas.At(x, y), 0xFFD3215F, 0);
        }
    EXPECT_GT(linkInk, 0);
    EXPECT_EQ(hoverInk, 0);

    // The mouse over the second link's rectangle of the last paint: drawn in the hover colour.
    manager->SetMousePos(POINT{(links[1].left + links[1].right) / 2, links[1].top + 2});
    Canvas again(300, 40);
    // Kept from the first paint, because this paint overwrites links.
    RECT previous = links[1];
    count = 4;
    RenderEngine::DrawMarkupText(again.dc, manager.get(), rect, text, kBlack, links, targets, count,
                                 DT_SINGLELINE);
    int hovered = 0, plainLink = 0;
    for (int y = previous.top; y < previous.bottom; ++y)
        for (int x = previous.left; x < previous.right; ++x) {
            hovered += Canvas::Near(again.At(x, y), 0xFFD3215F, 0);
            plainLink += Canvas::Near(again.At(x, y), kBlue, 0);
        }
    EXPECT_GT(hovered, 0);
    EXPECT_EQ(plainLink, 0);

    // Fewer slots than links: only those are filled.
    RECT one[1] = {};
    // One slot for two links: count stays 1 and nothing is written past the array.
    count = 1;
    RenderEngine::DrawMarkupText(again.dc, manager.get(), rect, text, kBlack, one, targets, count,
                                 0);
    EXPECT_EQ(count, 1);
}

TEST_F(Render, MarkupColoursAndSelection) {
    Canvas canvas(200, 60);
    RECT rect{0, 0, 200, 60};
    int none = 0;
    // {f ...} sets a font, {c ...} a text colour and {s} the selected background, which is the
    // manager's default 0xFFBAE4FF. The W's at size 30 give well over 20 pixels of each colour.
    RenderEngine::DrawMarkupText(canvas.dc, manager.get(), rect,
                                 L"{f Arial 30 bold}{c #00FF00}W{/c}{s}W{/s}{/f}", kBlack, nullptr,
                                 nullptr, none, 0);
    EXPECT_GT(canvas.Count(kGreen), 20);
    EXPECT_GT(canvas.Count(0xFFBAE4FF), 20);
    // The font tag registered its font with the manager, so FindFont sees it afterwards.
    EXPECT_NE(manager->FindFont(L"Arial", 30, true, false, false), nullptr);

    // Alignment: single-line right-aligned text ends at the right edge, centred text in the
    // middle; the selected background never leaves the rectangle.
    Canvas right(200, 20);
    RECT line{0, 0, 200, 20};
    RenderEngine::DrawMarkupText(right.dc, manager.get(), line, L"{s}abc{/s}", kBlack, nullptr,
                                 nullptr, none, DT_SINGLELINE | DT_RIGHT | DT_VCENTER);
    auto [first, last] = right.InkColumns(kWhite, 0, 20);
    // The selected background reaches the last column, 199.
    EXPECT_EQ(last, 199);
    // So the text starts one width of "abc" before the right edge.
    EXPECT_NEAR(first, 200 - TextWidth(*manager, L"abc"), 2);
}

TEST_F(Render, NothingWithoutManagerOrRoom) {
    Canvas canvas(20, 20);
    RECT empty{5, 5, 5, 20};
    RECT links[2] = {{1, 1, 4, 4}, {}};
    int count = 2;
    // A rectangle of zero width draws nothing and reports no links.
    RenderEngine::DrawMarkupText(canvas.dc, manager.get(), empty, L"abc", kBlack, links, nullptr,
                                 count, 0);
    EXPECT_EQ(count, 0);
    RECT rect{0, 0, 20, 20};
    count = 2;
    // Without a manager nothing is drawn, so the canvas stays white.
    RenderEngine::DrawMarkupText(canvas.dc, nullptr, rect, L"abc", kBlack, links, nullptr, count,
                                 0);
    EXPECT_EQ(canvas.Count(kWhite), 400);
}

} // namespace
