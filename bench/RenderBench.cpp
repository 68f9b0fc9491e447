// The render engine's hot paths on a memory DC: a nine-grid button image drawn 10,000 times
// (the decoded bitmap is kept, so this is blitting only), and a page of formatted text laid out
// and drawn, and laid out only.

#include "vellum/RenderEngine.h"
#include "vellum/SkinWindowManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using Vellum::RenderEngine;
using Vellum::SkinWindowManager;

namespace {

// A 40x40 button face: a 4-pixel border, a translucent shadow corner, an opaque centre. Written
// as an uncompressed-deflate PNG so the benchmark needs no image writer.
std::string ButtonPng() {
    // Each of the 40 rows is one filter byte plus 40 four-byte pixels, 1 + 160 = 161 bytes, so raw
    // ends at 6,440 bytes.
    const int size = 40;
    std::string raw;
    for (int y = 0; y < size; ++y) {
        // Filter type 0 (none) starts each row, so the pixel bytes stand as written.
        raw += '\0';
        for (int x = 0; x < size; ++x) {
            bool border = x < 4 || y < 4 || x >= size - 4 || y >= size - 4;
            // Only the bottom-right 4x4 square is translucent; every other pixel is opaque.
            unsigned char alpha = (x >= size - 4 && y >= size - 4) ? 96 : 255;
            raw += static_cast<char>(border ? 0x30 : 0xE0);
            raw += static_cast<char>(border ? 0x60 : 0xF0);
            raw += static_cast<char>(border ? 0xC0 : 0xFF);
            raw += static_cast<char>(alpha);
        }
    }
    // CRC-32 as PNG computes it, bit by bit over each byte, started and finished with all bits
    // inverted.
    auto crc = [](const std::string& bytes) {
        unsigned long c = 0xFFFFFFFFUL;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320UL & (0UL - (c & 1)));
        }
        return c ^ 0xFFFFFFFFUL;
    };
    auto be32 = [](unsigned long v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        // The length field counts only the data, while the CRC covers type and data together.
        return be32(data.size()) + type + data + be32(crc(type + data));
    };
    // zlib stream of stored blocks, Adler-32 at the end.
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes, so longer raw data is cut into several blocks.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The block header is 1 only on the last block; the 6,440 bytes here fit in one block,
        // which is therefore also the last.
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        // LEN low byte first, then NLEN, its ones' complement, which an inflater checks against
        // LEN.
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    unsigned long a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    // Adler-32 goes out big-endian with the b sum in the high half.
    z += be32((b << 16) | a);
    // Width and height, then bit depth 8 and colour type 6 (RGBA), matching the four bytes per
    // pixel written above.
    std::string ihdr = be32(size) + be32(size) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) +
           chunk("IEND", "");
}

class Surface {
public:
    Surface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the 32-bit DIB section top-down.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Surface() {
        // The DC's original object is selected back before the DC and the bitmap are deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    HDC dc;

private:
    HBITMAP bitmap;
    HGDIOBJ old;
};

struct SkinFolder {
    SkinFolder() {
        // mkdtemp replaces the X's in pattern, so each run writes button.png into a fresh folder
        // that the destructor removes with its content.
        char pattern[] = "/tmp/vellum-bench-XXXXXX";
        path = mkdtemp(pattern);
        std::string png = ButtonPng();
        FILE* file = std::fopen((path + "/button.png").c_str(), "wb");
        std::fwrite(png.data(), 1, png.size(), file);
        std::fclose(file);
        // The path is widened char by char, which holds for this ASCII temp path.
        SkinWindowManager::SetSkinFolder(std::wstring(path.begin(), path.end()).c_str());
    }
    ~SkinFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

void BM_NineGridButton10000(benchmark::State& state) {
    SkinFolder folder;
    SkinWindowManager manager;
    Surface surface(200, 60);
    RECT control{10, 10, 130, 42};
    RECT paint{0, 0, 200, 60};
    const wchar_t* image = L"file='button.png' source='0,0,40,40' corner='4,4,4,4'";
    // The untimed first draw checks that the image loads and leaves it in the manager before
    // timing starts.
    if (!RenderEngine::DrawImageSpec(surface.dc, &manager, control, paint, image)) {
        state.SkipWithError("button image did not load");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            RenderEngine::DrawImageSpec(surface.dc, &manager, control, paint, image);
    // Items are single draws, 10,000 per iteration.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_NineGridButton10000)->Unit(benchmark::kMillisecond);

std::wstring FormattedPage() {
    std::wstring page;
    for (int i = 0; i < 40; ++i)
        page += L"{b}Channel " + std::to_wstring(i) +
                L"{/b}: today's {c #FF2060C0}featured{/c} videos, "
                L"{a http://127.0.0.1/c/" +
                std::to_wstring(i) +
                L"}watch now{/a} or {u}browse the archive{/u} of older episodes "
                L"\x5F71\x89C6\x6D4F\x89C8\x5668 in the sidebar.{n}";
    return page;
}

void BM_FormattedPage(benchmark::State& state) {
    // Argument 1 draws the page; argument 0 adds DT_CALCRECT so only the layout is measured.
    const bool draw = state.range(0) != 0;
    SkinWindowManager manager;
    Surface surface(640, 1200);
    std::wstring page = FormattedPage();
    RECT links[64];
    Vellum::CSkinString targets[64];
    for (auto _ : state) {
        // Bounds and the 64 link slots are set again in each iteration, so every call starts from
        // the same state.
        RECT rect{0, 0, 640, 1200};
        int count = 64;
        RenderEngine::DrawMarkupText(surface.dc, &manager, rect, page.c_str(), 0xFF202020, links,
                                     targets, count,
                                     DT_WORDBREAK | (draw ? 0u : static_cast<UINT>(DT_CALCRECT)));
        benchmark::DoNotOptimize(count);
    }
    // Throughput counts the page in wchar_t units, whatever the width of wchar_t on the platform.
    state.SetBytesProcessed(state.iterations() * page.size() * sizeof(wchar_t));
}
BENCHMARK(BM_FormattedPage)->Arg(1)->Arg(0)->ArgNames({"draw"})->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main; these benchmarks need only memory DCs, not a window.
BENCHMARK_MAIN();
