/*
 * Loads skin images and paints them and other primitives onto a device context. Image bytes come
 * from the skin folder, the skin archive or a plain path. stb_image decodes them into
 * premultiplied 32-bit top-down DIB sections, which are painted by nine-part scaling or tiling.
 * Image strings of key='value' pairs are parsed into an ImageSpec, and each further file name
 * draws the settings gathered so far as a separate layer. Colours pass through the manager's HSL
 * adjustment before fills, gradients, lines, frames and text are drawn, and selected objects and
 * modes are put back afterwards.
 */
#include "vellum/RenderEngine.h"

#include "vellum/SkinArchive.h"
#include "vellum/SkinWindowManager.h"
#include "vellum/TextConvert.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace Vellum {

namespace {

// Skin images are small; these bounds keep a damaged or hostile file from asking for
// gigabytes before the decoder notices anything.
constexpr std::size_t kMaxImageFileSize = 64u << 20;
// 1 << 25 is 33,554,432 pixels (for example 8192 x 4096), which is at most 128 MiB once decoded at
// four bytes each.
constexpr long long kMaxImagePixels = 1LL << 25;

// Inverted rectangles count as empty, and so do zero-width ones: {10,0,10,5} is empty.
bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Rectangles that only share an edge do not intersect: {0,0,10,10} and {10,0,20,10} overlap with
// zero width.
bool Intersects(const RECT& a, const RECT& b) {
    RECT both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return !IsEmpty(both);
}

std::vector<unsigned char> ReadWholeFile(const CSkinString& path) {
    std::vector<unsigned char> bytes;
    // The wide path is converted to UTF-8 for fopen. An empty vector means any failure, a
    // zero-length file or one over 64 MiB.
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!file)
        return bytes;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        if (size > 0 && static_cast<std::size_t>(size) <= kMaxImageFileSize &&
            std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.resize(static_cast<std::size_t>(size));
            // The second resize trims the buffer to the bytes actually read, so a short read gives
            // a shorter buffer rather than trailing zeros.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        }
    }
    std::fclose(file);
    return bytes;
}

std::vector<unsigned char> ReadFromArchive(const wchar_t* name) {
    std::vector<unsigned char> bytes;
    CSkinArchive* archive = SkinWindowManager::GetSkinArchive();
    // This owns the archive only when it is opened here. It is closed when the function returns,
    // so every load without a shared archive reopens the file.
    std::unique_ptr<CSkinArchive> openedForThisLoad;
    if (!archive) {
        openedForThisLoad = CSkinArchive::Open(SkinWindowManager::GetSkinFolder() +
                                               SkinWindowManager::GetSkinArchiveName());
        archive = openedForThisLoad.get();
    }
    ZipEntry entry;
    // A missing entry, an empty entry or one over 64 MiB yields an empty buffer.
    if (!archive || !archive->LocateEntry(name, entry) || entry.uncompressedSize == 0 ||
        entry.uncompressedSize > kMaxImageFileSize)
        return bytes;
    bytes.resize(static_cast<std::size_t>(entry.uncompressedSize));
    std::size_t written = 0;
    ZipResult result = archive->Extract(entry.index, bytes.data(), bytes.size(), &written);
    // kMoreData is accepted with the buffer cut to the bytes written; any other failure yields an
    // empty buffer.
    if (result == ZipResult::kOk || result == ZipResult::kMoreData)
        bytes.resize(written);
    else
        bytes.clear();
    return bytes;
}

// ---- image strings -------------------------------------------------------------------------

bool IsSpace(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n';
}

const wchar_t* SkipSpace(const wchar_t* p) {
    while (IsSpace(*p))
        ++p;
    return p;
}

// Up to four integers separated by single characters ("1,2,3,4"); missing ones are 0.
RECT ParseQuad(const wchar_t* value) {
    // For example, "5,6" gives {5,6,0,0}. Parsing stops at the end of the text or at the first
    // text that is not a number, and that part stays 0.
    long parts[4] = {};
    const wchar_t* p = value;
    for (long& part : parts) {
        wchar_t* end = nullptr;
        part = std::wcstol(p, &end, 10);
        if (end == p || !*end)
            break;
        p = end + 1;
    }
    // Each value is clamped to ±2^24, so "99999999" becomes 16777216.
    auto clampInt = [](long v) {
        return static_cast<LONG>(std::clamp<long>(v, -(1L << 24), 1L << 24));
    };
    return RECT{clampInt(parts[0]), clampInt(parts[1]), clampInt(parts[2]), clampInt(parts[3])};
}

// A leading '#' is optional, so "#FF00FF00" and "FF00FF00" both give 0xFF00FF00. Text that is not
// hex gives 0.
DWORD ParseHexColor(const wchar_t* value) {
    if (*value == L'#')
        ++value;
    return static_cast<DWORD>(std::wcstoul(value, nullptr, 16));
}

// ---- drawing an image's parts --------------------------------------------------------------

// A memory DC holding the image, and how its parts reach the target.
struct ImageBlitter {
    HDC target;
    HDC source;
    // True when the image has alpha or fade is below 255, which selects AlphaBlend over the plain
    // copies.
    bool blend;
    BYTE fade;

    void Draw(int x, int y, int width, int height, int sx, int sy, int sourceWidth,
              int sourceHeight) const {
        if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
            return;
        if (blend) {
            // AC_SRC_ALPHA expects premultiplied source pixels, which DecodeSkinImage provides.
            // fade scales the whole part as constant alpha on top.
            BLENDFUNCTION function{AC_SRC_OVER, 0, fade, AC_SRC_ALPHA};
            AlphaBlend(target, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight,
                       function);
        } else if (width == sourceWidth && height == sourceHeight) {
            // Equal sizes copy directly; other sizes stretch in the HALFTONE mode that
            // DrawSkinImage sets.
            BitBlt(target, x, y, width, height, source, sx, sy, SRCCOPY);
        } else {
            StretchBlt(target, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight,
                       SRCCOPY);
        }
    }

    // Drawn whole, but only when it shows in the paint rectangle.
    void Part(const RECT& paint, const RECT& dest, const RECT& from) const {
        if (!Intersects(dest, paint))
            return;
        Draw(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, from.left,
             from.top, from.right - from.left, from.bottom - from.top);
    }
};

} // namespace

// ---- colours ---------------------------------------------------------------------------------

COLORREF RenderEngine::ToColorRef(DWORD argb) {
    // Alpha is dropped and the channels are reordered into a COLORREF, so 0xFF112233 becomes
    // RGB(0x11,0x22,0x33).
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8),
               static_cast<BYTE>(argb));
}

DWORD RenderEngine::AdjustColor(DWORD argb) {
    HslAdjustment hsl = SkinWindowManager::GetHslAdjustment();
    return AdjustColor(argb, hsl.hue, hsl.saturation, hsl.luminance);
}

DWORD RenderEngine::AdjustColor(DWORD argb, int hue, int saturation, int luminance) {
    // A hue of 180 with 100% saturation and 100% luminance is the identity. The colour is returned
    // untouched, avoiding round-off from the conversion.
    if (hue == 180 && saturation == 100 && luminance == 100)
        return argb;
    double r = ((argb >> 16) & 0xFF) / 255.0;
    double g = ((argb >> 8) & 0xFF) / 255.0;
    double b = (argb & 0xFF) / 255.0;
    double high = std::max({r, g, b});
    double low = std::min({r, g, b});
    double l = (high + low) / 2;
    double h = 0;
    double s = 0;
    // Standard RGB-to-HSL conversion. Pure red 0xFFFF0000 gives l = 0.5, s = 1 and h = 0. Grey
    // leaves h and s at 0.
    if (high > low) {
        double d = high - low;
        s = l > 0.5 ? d / (2 - high - low) : d / (high + low);
        if (high == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (high == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h *= 60;
    }
    // The hue shift is hue - 180 degrees, wrapped into [0,360). hue = 300 turns red's 0 into 120.
    h = std::fmod(h + (hue - 180) + 360.0, 360.0);
    // Saturation and luminance are percentages scaling s and l, clamped to [0,1].
    s = std::clamp(s * saturation / 100.0, 0.0, 1.0);
    l = std::clamp(l * luminance / 100.0, 0.0, 1.0);
    // HSL back to one channel, with offsets +1/3 for red, 0 for green and -1/3 for blue. Red
    // shifted to h = 120 gives q = 1 and p = 0, hence 0xFF00FF00.
    auto channel = [&](double offset) {
        double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        double p = 2 * l - q;
        double t = std::fmod(h / 360.0 + offset + 1.0, 1.0);
        double v = t < 1.0 / 6   ? p + (q - p) * 6 * t
                   : t < 0.5     ? q
                   : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6
                                 : p;
        return static_cast<DWORD>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    // The original alpha byte is kept unchanged.
    return (argb & 0xFF000000) | (channel(1.0 / 3) << 16) | (channel(0) << 8) | channel(-1.0 / 3);
}

// ---- images ----------------------------------------------------------------------------------

SkinImage::~SkinImage() {
    // The image owns its DIB section and deletes it here.
    if (bitmap)
        DeleteObject(bitmap);
}

std::unique_ptr<SkinImage> RenderEngine::LoadSkinImage(const wchar_t* name,
                                                       const wchar_t* resourceType, DWORD mask) {
    if (!name || !*name)
        return nullptr;
    // There is no resource module on this platform: typed loads find nothing.
    if (resourceType && *resourceType)
        return nullptr;
    std::vector<unsigned char> bytes;
    // With no archive name, the file is read from the skin folder; otherwise it is looked up by
    // name in the archive.
    if (SkinWindowManager::GetSkinArchiveName().IsEmpty())
        bytes = ReadWholeFile(SkinWindowManager::GetSkinFolder() + name);
    else
        bytes = ReadFromArchive(name);
    // A last try treats the name as a plain path, absolute or relative to the working directory.
    if (bytes.empty())
        bytes = ReadWholeFile(CSkinString(name));
    if (bytes.empty())
        return nullptr;
    return DecodeSkinImage(bytes.data(), bytes.size(), mask);
}

std::unique_ptr<SkinImage> RenderEngine::LoadSkinImage(UINT, const wchar_t*, DWORD) {
    return nullptr;
}

std::unique_ptr<SkinImage> RenderEngine::DecodeSkinImage(const void* bytes, std::size_t length,
                                                         DWORD mask) {
    // stb_image takes an int length, so larger buffers are refused.
    if (!bytes || length == 0 || length > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    auto* encoded = static_cast<const stbi_uc*>(bytes);
    int width = 0;
    int height = 0;
    int channels = 0;
    // Only the header is read here, so an image over kMaxImagePixels is refused before any pixel
    // memory is allocated.
    if (!stbi_info_from_memory(encoded, static_cast<int>(length), &width, &height, &channels) ||
        width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxImagePixels)
        return nullptr;
    stbi_uc* pixels =
        stbi_load_from_memory(encoded, static_cast<int>(length), &width, &height, &channels, 4);
    if (!pixels)
        return nullptr;

    auto image = std::make_unique<SkinImage>();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, matching stb's row order.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * height * 4;
    void* bits = nullptr;
    image->bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!image->bitmap || !bits) {
        stbi_image_free(pixels);
        return nullptr;
    }
    auto* out = static_cast<std::uint32_t*>(bits);
    std::size_t count = static_cast<std::size_t>(width) * height;
    // Converts RGBA to premultiplied 0xAARRGGBB. (200,100,50,128) becomes r=100, g=50, b=25, hence
    // 0x80643219.
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t r = pixels[i * 4];
        std::uint32_t g = pixels[i * 4 + 1];
        std::uint32_t b = pixels[i * 4 + 2];
        std::uint32_t a = pixels[i * 4 + 3];
        if (a < 255) {
            r = r * a / 255;
            g = g * a / 255;
            b = b * a / 255;
            image->hasAlpha = true;
        }
        std::uint32_t value = (a << 24) | (r << 16) | (g << 8) | b;
        // The mask is compared after premultiplying. A matching pixel becomes fully transparent,
        // so mask 0xFFFF00FF makes opaque magenta vanish.
        if (value == mask) {
            value = 0;
            image->hasAlpha = true;
        }
        out[i] = value;
    }
    stbi_image_free(pixels);
    image->width = width;
    image->height = height;
    image->mask = mask;
    return image;
}

// ---- image strings ---------------------------------------------------------------------------

void RenderEngine::ParseImageSpec(const wchar_t* text, const RECT& control, ImageSpec& settings,
                                  const std::function<void(const ImageSpec&)>& drawSoFar) {
    // Pairs are key='value', separated by whitespace. The first malformed pair ends parsing
    // without error. A bare file name has no '=', so it returns at once and leaves the caller's
    // settings.name.
    if (!text)
        return;
    bool imageKeySeen = false;
    const wchar_t* p = text;
    for (;;) {
        p = SkipSpace(p);
        const wchar_t* keyStart = p;
        while (*p && *p != L'=' && !IsSpace(*p))
            ++p;
        CSkinString key(keyStart, static_cast<int>(p - keyStart));
        p = SkipSpace(p);
        if (*p != L'=')
            return;
        p = SkipSpace(p + 1);
        if (*p != L'\'')
            return;
        const wchar_t* valueStart = ++p;
        while (*p && *p != L'\'')
            ++p;
        if (*p != L'\'')
            return; // an unterminated value ends the string quietly
        CSkinString value(valueStart, static_cast<int>(p - valueStart));
        ++p;

        // Empty values change nothing.
        if (!value.IsEmpty()) {
            bool imageKey = key == L"file" || key == L"res" || key == L"restype";
            // When another file or restype arrives after one was seen, the settings so far are
            // drawn first. "file='a.png' dest='0,0,10,10' file='b.png'" draws a.png, then b.png
            // with the same dest. A res key alone does not mark an image as seen.
            if (imageKey && imageKeySeen && drawSoFar)
                drawSoFar(settings);
            if (key == L"file" || key == L"res") {
                settings.name = value;
                imageKeySeen = imageKeySeen || key == L"file";
            } else if (key == L"restype") {
                settings.resourceType = value;
                imageKeySeen = true;
            } else if (key == L"dest") {
                // dest is relative to the control's top-left corner, with right and bottom clipped
                // to the control. Control {100,50,300,150} and '10,10,500,40' give
                // {110,60,300,90}.
                RECT d = ParseQuad(value);
                settings.dest.left = control.left + d.left;
                settings.dest.top = control.top + d.top;
                settings.dest.right = std::min<LONG>(control.left + d.right, control.right);
                settings.dest.bottom = std::min<LONG>(control.top + d.bottom, control.bottom);
            } else if (key == L"source") {
                // source is in image pixels. corner holds the left, top, right and bottom insets
                // of the nine-part split.
                settings.source = ParseQuad(value);
            } else if (key == L"corner") {
                settings.corners = ParseQuad(value);
            } else if (key == L"mask") {
                settings.mask = ParseHexColor(value);
            } else if (key == L"fade") {
                settings.fade = static_cast<BYTE>(std::wcstoul(value, nullptr, 10));
            } else if (key == L"hole") {
                // Only the exact text "true" sets a flag; any other value clears it.
                settings.hole = value == L"true";
            } else if (key == L"xtiled") {
                settings.xTiled = value == L"true";
            } else if (key == L"ytiled") {
                settings.yTiled = value == L"true";
            }
        }
        // Pairs must be separated by a space; the end of the text or any other character stops
        // parsing.
        if (*p != L' ')
            return;
    }
}

namespace {

// False when there is no name or the image cannot be obtained. True once it is obtained, even if
// nothing is visible.
bool DrawWithSettings(HDC dc, SkinWindowManager* manager, const RECT& control, const RECT& paint,
                      const ImageSpec& settings) {
    if (settings.name.IsEmpty())
        return false;
    const SkinImage* image = manager->GetImage(settings.name, settings.resourceType, settings.mask);
    if (!image)
        return false;
    RECT source = settings.source;
    // An all-zero source means the whole image. Any source is then cut to the image's size.
    if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0)
        source = RECT{0, 0, image->width, image->height};
    source.right = std::min<LONG>(source.right, image->width);
    source.bottom = std::min<LONG>(source.bottom, image->height);
    if (Intersects(settings.dest, control) && Intersects(settings.dest, paint))
        RenderEngine::DrawSkinImage(dc, image->bitmap, settings.dest, paint, source,
                                    settings.corners, image->hasAlpha, settings.fade, settings.hole,
                                    settings.xTiled, settings.yTiled);
    return true;
}

} // namespace

// settings.name starts as the whole image text, so a bare file name draws with the control as its
// dest. The modifier is parsed into the same settings, so its keys override or add layers.
bool RenderEngine::DrawImageSpec(HDC dc, SkinWindowManager* manager, const RECT& control,
                                 const RECT& paint, const wchar_t* image, const wchar_t* modifier) {
    if (!dc || !manager)
        return false;
    ImageSpec settings;
    settings.name = image;
    settings.dest = control;
    bool drawn = true;
    auto drawSoFar = [&](const ImageSpec& sofar) {
        // The draw call comes before && so that earlier failures do not stop later layers. Any
        // failed layer makes the result false.
        drawn = DrawWithSettings(dc, manager, control, paint, sofar) && drawn;
    };
    ParseImageSpec(image, control, settings, drawSoFar);
    ParseImageSpec(modifier, control, settings, drawSoFar);
    return DrawWithSettings(dc, manager, control, paint, settings) && drawn;
}

void RenderEngine::DrawSkinImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint,
                                 const RECT& source, const RECT& corners, bool hasAlpha, BYTE fade,
                                 bool hole, bool xTiled, bool yTiled) {
    // Negative source origins and empty rectangles draw nothing.
    if (!dc || !bitmap || IsEmpty(dest) || IsEmpty(source) || source.left < 0 || source.top < 0)
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return;
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // HALFTONE gives smoother stretching; the old mode is restored at the end.
    int oldMode = SetStretchBltMode(dc, HALFTONE);
    ImageBlitter blit{dc, memory, hasAlpha || fade != 255, fade};

    // The same insets cut dest and source, so corners keep their pixel size while the centre and
    // edges scale.
    const LONG l = corners.left, t = corners.top, r = corners.right, b = corners.bottom;
    RECT centre{dest.left + l, dest.top + t, dest.right - r, dest.bottom - b};
    RECT from{source.left + l, source.top + t, source.right - r, source.bottom - b};
    // hole leaves the centre undrawn, which is used for frames.
    if (!hole && !IsEmpty(centre) && !IsEmpty(from) && Intersects(centre, paint)) {
        const LONG tileWidth = from.right - from.left;
        const LONG tileHeight = from.bottom - from.top;
        if (xTiled || yTiled) {
            // Whole tiles at the source size; the last one in each direction is cut short.
            const LONG stepX = xTiled ? tileWidth : centre.right - centre.left;
            const LONG stepY = yTiled ? tileHeight : centre.bottom - centre.top;
            for (LONG y = centre.top; y < centre.bottom; y += stepY) {
                LONG height = std::min(stepY, centre.bottom - y);
                LONG sourceHeight = yTiled ? height : tileHeight;
                for (LONG x = centre.left; x < centre.right; x += stepX) {
                    LONG width = std::min(stepX, centre.right - x);
                    LONG sourceWidth = xTiled ? width : tileWidth;
                    RECT tile{x, y, x + width, y + height};
                    if (Intersects(tile, paint))
                        blit.Draw(x, y, width, height, from.left, from.top, sourceWidth,
                                  sourceHeight);
                }
            }
        } else {
            // Untiled: the source centre is stretched over the whole dest centre.
            blit.Part(paint, centre, from);
        }
    }

    // Corners at their size, edges stretched between them.
    const RECT& d = dest;
    const RECT& s = source;
    // Corners draw only when both of their insets are non-zero. Edges draw when their own inset
    // is, and span the space between the corners. With insets 4, a 100x40 dest and a 20x20 source,
    // the top edge maps 12 source pixels to 92.
    if (l > 0 && t > 0)
        blit.Part(paint, {d.left, d.top, d.left + l, d.top + t},
                  {s.left, s.top, s.left + l, s.top + t});
    if (t > 0)
        blit.Part(paint, {d.left + l, d.top, d.right - r, d.top + t},
                  {s.left + l, s.top, s.right - r, s.top + t});
    if (r > 0 && t > 0)
        blit.Part(paint, {d.right - r, d.top, d.right, d.top + t},
                  {s.right - r, s.top, s.right, s.top + t});
    if (l > 0)
        blit.Part(paint, {d.left, d.top + t, d.left + l, d.bottom - b},
                  {s.left, s.top + t, s.left + l, s.bottom - b});
    if (r > 0)
        blit.Part(paint, {d.right - r, d.top + t, d.right, d.bottom - b},
                  {s.right - r, s.top + t, s.right, s.bottom - b});
    if (l > 0 && b > 0)
        blit.Part(paint, {d.left, d.bottom - b, d.left + l, d.bottom},
                  {s.left, s.bottom - b, s.left + l, s.bottom});
    if (b > 0)
        blit.Part(paint, {d.left + l, d.bottom - b, d.right - r, d.bottom},
                  {s.left + l, s.bottom - b, s.right - r, s.bottom});
    if (r > 0 && b > 0)
        blit.Part(paint, {d.right - r, d.bottom - b, d.right, d.bottom},
                  {s.right - r, s.bottom - b, s.right, s.bottom});

    // Restored in reverse order of setup. The bitmap is deselected before its DC is deleted.
    SetStretchBltMode(dc, oldMode);
    SelectObject(memory, oldBitmap);
    DeleteDC(memory);
}

// ---- fills, lines and frames ---------------------------------------------------------------

namespace {

// A top-down 32-bit DIB section. Its pixel pointer is returned through bits.
HBITMAP CreatePixelBitmap(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace

void RenderEngine::FillColor(HDC dc, const RECT& rect, DWORD argb) {
    argb = AdjustColor(argb);
    const DWORD alpha = argb >> 24;
    // Colour is adjusted before its alpha is read; alpha 0 draws nothing.
    if (!dc || alpha == 0 || IsEmpty(rect))
        return;
    // An opaque fill uses ExtTextOutW with ETO_OPAQUE, which paints the rectangle in the
    // background colour; the old colour is then put back.
    if (alpha == 255) {
        COLORREF old = SetBkColor(dc, ToColorRef(argb));
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
        SetBkColor(dc, old);
        return;
    }
    // The pixel is stored premultiplied, as every bitmap here is: a half-transparent red is
    // half red over the background, whatever the background is.
    void* bits = nullptr;
    // A translucent fill stretches one premultiplied pixel over the rectangle. 0x80FF0000 stores
    // 0x80800000.
    HBITMAP pixel = CreatePixelBitmap(1, 1, &bits);
    if (!pixel || !bits) {
        if (pixel)
            DeleteObject(pixel);
        return;
    }
    DWORD r = ((argb >> 16) & 0xFF) * alpha / 255;
    DWORD g = ((argb >> 8) & 0xFF) * alpha / 255;
    DWORD b = (argb & 0xFF) * alpha / 255;
    *static_cast<std::uint32_t*>(bits) = (alpha << 24) | (r << 16) | (g << 8) | b;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, pixel);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0,
               0, 1, 1, blend);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(pixel);
}

void RenderEngine::FillGradient(HDC dc, const RECT& rect, DWORD argb1, DWORD argb2, bool vertical,
                                int) {
    argb1 = AdjustColor(argb1);
    argb2 = AdjustColor(argb2);
    // The two alphas are averaged and applied evenly to the whole gradient, not interpolated: 255
    // and 128 give 191.
    const DWORD alpha = ((argb1 >> 24) + (argb2 >> 24)) / 2;
    if (!dc || alpha == 0 || IsEmpty(rect))
        return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;

    HDC target = dc;
    HDC memory = nullptr;
    HBITMAP layer = nullptr;
    HGDIOBJ oldLayer = nullptr;
    RECT area = rect;
    // When translucent, the gradient is drawn opaque into a layer the size of the rectangle, at
    // origin 0,0. The layer is then blended at that constant alpha.
    if (alpha < 255) {
        void* bits = nullptr;
        layer = CreatePixelBitmap(width, height, &bits);
        if (!layer)
            return;
        memory = CreateCompatibleDC(dc);
        oldLayer = SelectObject(memory, layer);
        target = memory;
        area = RECT{0, 0, width, height};
    }
    auto vertex = [](LONG x, LONG y, DWORD argb) {
        // Opaque vertices: the layer (or the target) takes the colours as they are.
        return TRIVERTEX{x,
                         y,
                         static_cast<COLOR16>(((argb >> 16) & 0xFF) << 8),
                         static_cast<COLOR16>(((argb >> 8) & 0xFF) << 8),
                         static_cast<COLOR16>((argb & 0xFF) << 8),
                         0xFF00};
    };
    // The first colour sits at the top-left and the second at the bottom-right. Each 8-bit channel
    // is shifted into COLOR16's 16-bit range.
    TRIVERTEX vertices[2] = {vertex(area.left, area.top, argb1),
                             vertex(area.right, area.bottom, argb2)};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(target, vertices, 2, &mesh, 1,
                 vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
    if (memory) {
        // AlphaFormat 0 ignores per-pixel alpha, so only the averaged constant applies.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0};
        AlphaBlend(dc, rect.left, rect.top, width, height, memory, 0, 0, width, height, blend);
        SelectObject(memory, oldLayer);
        DeleteDC(memory);
        DeleteObject(layer);
    }
}

// Draws from the rectangle's top-left to its bottom-right. The DC's current position is restored
// afterwards.
void RenderEngine::DrawLine(HDC dc, const RECT& rect, int width, DWORD argb, int style) {
    if (!dc)
        return;
    HPEN pen = CreatePen(style, width, ToColorRef(AdjustColor(argb)));
    HGDIOBJ old = SelectObject(dc, pen);
    POINT previous{};
    MoveToEx(dc, rect.left, rect.top, &previous);
    LineTo(dc, rect.right, rect.bottom);
    MoveToEx(dc, previous.x, previous.y, nullptr);
    SelectObject(dc, old);
    DeleteObject(pen);
}

namespace {

void DrawFrame(HDC dc, const RECT& rect, int width, DWORD argb, int ellipseWidth, int ellipseHeight,
               bool round) {
    if (!dc)
        return;
    // PS_INSIDEFRAME keeps the whole pen width inside the rectangle. NULL_BRUSH leaves the
    // interior unpainted.
    HPEN pen =
        CreatePen(PS_INSIDEFRAME, width, RenderEngine::ToColorRef(RenderEngine::AdjustColor(argb)));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    if (round)
        RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, ellipseWidth, ellipseHeight);
    else
        Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

} // namespace

void RenderEngine::DrawFrameRect(HDC dc, const RECT& rect, int width, DWORD argb) {
    DrawFrame(dc, rect, width, argb, 0, 0, false);
}

void RenderEngine::DrawRoundFrame(HDC dc, const RECT& rect, int width, int ellipseWidth,
                                  int ellipseHeight, DWORD argb) {
    DrawFrame(dc, rect, width, argb, ellipseWidth, ellipseHeight, true);
}

// ---- plain text ------------------------------------------------------------------------------

void RenderEngine::DrawPlainText(HDC dc, SkinWindowManager* manager, RECT& rect,
                                 const wchar_t* text, DWORD argb, int font, UINT style) {
    // rect is writable because DrawTextW with DT_CALCRECT in style writes the measured size back.
    if (!dc || !manager || !text)
        return;
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, ToColorRef(AdjustColor(argb)));
    HGDIOBJ oldFont = SelectObject(dc, manager->GetFont(font));
    // DT_NOPREFIX is always added, so '&' is shown rather than underlining the next character.
    DrawTextW(dc, text, -1, &rect, style | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
}

} // namespace Vellum
