#pragma once
// What the render fuzzers do with one input, shared with the corpus replay test of the normal
// build: the bytes as an image string (with a modifier string), as formatted text, and as an
// encoded image. Drawing happens on a memory DC; any input must draw or not, never crash.

#include "FuzzTargets.h"
#include "vellum/RenderEngine.h"
#include "vellum/SkinWindowManager.h"
#include "vellum/TextConvert.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace VellumFuzz {

// A 6x6 image with a translucent column, present in the skin folder as "a.png" and "b.png".
inline constexpr unsigned char kSeedPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0x08, 0x06, 0x00, 0x00,
    0x00, 0xE0, 0xCC, 0xEF, 0x48, 0x00, 0x00, 0x00, 0x18, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x1B, 0x80, 0xD4, 0x7F, 0x64, 0x36,
    0xC3, 0x40, 0x4A, 0x00, 0x00, 0x2B, 0x31, 0x41, 0xC5, 0xA9, 0x69, 0x4D, 0x4F, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// One canvas, one manager and one skin folder for the whole run.
struct RenderBench {
    RenderBench() {
        char pattern[] = "/tmp/vellum-fuzz-XXXXXX";
        if (mkdtemp(pattern)) {
            folder = pattern;
            for (const char* name : {"/a.png", "/b.png"})
                if (FILE* file = std::fopen((folder + name).c_str(), "wb")) {
                    std::fwrite(kSeedPng, 1, sizeof(kSeedPng), file);
                    std::fclose(file);
                }
        }
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
    }

    ~RenderBench() {
        DeleteDC(dc);
        DeleteObject(bitmap);
        for (const char* name : {"/a.png", "/b.png"})
            std::remove((folder + name).c_str());
        rmdir(folder.c_str());
    }

    // Other code in the process may have moved the skin folder or set an archive.
    void UseSkinFolder() const {
        std::wstring wide(folder.begin(), folder.end());
        Vellum::SkinWindowManager::SetSkinFolder(wide.c_str());
        Vellum::SkinWindowManager::SetSkinArchive(L"", Vellum::SkinArchiveMode::kOpenPerLoad);
    }

    std::string folder;
    std::unique_ptr<Vellum::SkinWindowManager> manager =
        std::make_unique<Vellum::SkinWindowManager>();
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
};

inline RenderBench& Bench() {
    static RenderBench bench;
    bench.UseSkinFolder();
    return bench;
}

// The input's first line is the image string, the rest the modifier string.
inline void FuzzImageSpec(const std::uint8_t* data, std::size_t size) {
    RenderBench& bench = Bench();
    std::wstring text = Vellum::Utf8ToWide(reinterpret_cast<const char*>(data), size);
    for (wchar_t& ch : text)
        if (ch == 0)
            ch = L' ';
    std::size_t split = text.find(L'\n');
    std::wstring image = text.substr(0, split);
    std::wstring modifier = split == std::wstring::npos ? L"" : text.substr(split + 1);
    RECT control{4, 4, 60, 60};
    RECT paint{0, 0, 64, 64};
    Vellum::ImageSpec settings;
    settings.dest = control;
    Vellum::RenderEngine::ParseImageSpec(image.c_str(), control, settings, nullptr);
    Check(settings.dest.right <= control.right && settings.dest.bottom <= control.bottom);
    Vellum::RenderEngine::DrawImageSpec(bench.dc, bench.manager.get(), control, paint,
                                        image.c_str(), modifier.c_str());
    // Images named by the input stay loaded; keep the cache from growing across runs.
    bench.manager->RemoveAllImages();
    // The same bytes as an encoded image.
    auto decoded = Vellum::RenderEngine::DecodeSkinImage(data, size, 0xFFFF00FF);
    if (decoded)
        Check(decoded->bitmap && decoded->width > 0 && decoded->height > 0);
}

// The input as formatted text, measured and drawn in a few styles with a few link slots.
inline void FuzzMarkupText(const std::uint8_t* data, std::size_t size) {
    RenderBench& bench = Bench();
    // Fonts named by the input are created in the manager; a fresh one per input frees them.
    bench.manager = std::make_unique<Vellum::SkinWindowManager>();
    std::wstring text = Vellum::Utf8ToWide(reinterpret_cast<const char*>(data), size);
    for (UINT style : {UINT(0), UINT(DT_WORDBREAK),
                       UINT(DT_SINGLELINE | DT_END_ELLIPSIS | DT_CENTER | DT_VCENTER)}) {
        RECT links[3] = {};
        Vellum::CSkinString targets[3];
        int count = 3;
        RECT rect{2, 2, 62, 62};
        Vellum::RenderEngine::DrawMarkupText(bench.dc, bench.manager.get(), rect, text.c_str(),
                                             0xFF000000, links, targets, count, style);
        Check(count >= 0 && count <= 3);
        RECT measured{0, 0, 60, 60};
        int none = 0;
        Vellum::RenderEngine::DrawMarkupText(bench.dc, bench.manager.get(), measured, text.c_str(),
                                             0xFF000000, nullptr, nullptr, none,
                                             style | DT_CALCRECT);
        Check(measured.right >= 0 && measured.bottom >= 0);
    }
}

} // namespace VellumFuzz
