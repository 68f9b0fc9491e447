#pragma once
// The drawing routines every control paints with: skin images (decoded once into premultiplied
// bitmaps), image strings with nine-grid corners, tiling, fading and a mask colour, alpha
// fills and gradients, lines and frames, plain text and the small formatted-text language.
// Stateless: everything a routine needs comes from its arguments and the window's manager.

#include "vellum/SkinString.h"

#include <platform/gdi.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace Vellum {

class SkinWindowManager;

// A decoded skin image: a top-down 32-bit premultiplied DIB section owned by this record.
struct SkinImage {
    SkinImage() = default;
    SkinImage(const SkinImage&) = delete;
    SkinImage& operator=(const SkinImage&) = delete;
    ~SkinImage();

    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    // Some pixel is not fully opaque, or was made transparent by the mask colour.
    bool hasAlpha = false;
    CSkinString resourceType; // empty for images read from files
    DWORD mask = 0;           // 0xAARRGGBB; 0 means none
};

// What an image string and its modifier string describe.
struct ImageSpec {
    CSkinString name;
    CSkinString resourceType;
    RECT dest{};    // absolute; starts as the control's rectangle
    RECT source{};  // all zero: the whole image
    RECT corners{}; // nine-grid widths: left, top, right, bottom
    DWORD mask = 0;
    BYTE fade = 255;
    bool hole = false;
    bool xTiled = false;
    bool yTiled = false;
};

class RenderEngine final {
public:
    RenderEngine() = delete;

    // ---- colours ------------------------------------------------------------------------

    // 0xAARRGGBB to the drawing API's red-green-blue order; the alpha byte is dropped.
    static COLORREF ToColorRef(DWORD argb);
    // The process-wide hue, saturation and luminance adjustment; the identity with the fixed
    // process values.
    static DWORD AdjustColor(DWORD argb);
    static DWORD AdjustColor(DWORD argb, int hue, int saturation, int luminance);

    // ---- images -------------------------------------------------------------------------

    // From the skin folder or the skin archive, else as a path of its own. With a resource
    // type the image would come from the resource module; this platform has no resources, so
    // such loads give none.
    static std::unique_ptr<SkinImage>
    LoadSkinImage(const wchar_t* name, const wchar_t* resourceType = nullptr, DWORD mask = 0);
    static std::unique_ptr<SkinImage> LoadSkinImage(UINT resourceNumber,
                                                    const wchar_t* resourceType, DWORD mask);
    // Encoded bytes (any format stb_image reads) to a premultiplied bitmap; none on failure.
    static std::unique_ptr<SkinImage> DecodeSkinImage(const void* bytes, std::size_t length,
                                                      DWORD mask);

    // Applies one string's key='value' items to the settings. Before an image key that follows an
    // earlier "file" or "restype" of the same string, drawSoFar gets the settings as set up so far.
    static void ParseImageSpec(const wchar_t* text, const RECT& control, ImageSpec& settings,
                               const std::function<void(const ImageSpec&)>& drawSoFar);

    static bool DrawImageSpec(HDC dc, SkinWindowManager* manager, const RECT& control,
                              const RECT& paint, const wchar_t* image,
                              const wchar_t* modifier = nullptr);
    static void DrawSkinImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint,
                              const RECT& source, const RECT& corners, bool hasAlpha,
                              BYTE fade = 255, bool hole = false, bool xTiled = false,
                              bool yTiled = false);

    // ---- fills, lines and frames ----------------------------------------------------------

    static void FillColor(HDC dc, const RECT& rect, DWORD argb);
    // Colour 1 at the top (left), colour 2 at the bottom (right). The drawing API always has
    // a gradient fill here, so steps (the band count of a fallback) is not used.
    static void FillGradient(HDC dc, const RECT& rect, DWORD argb1, DWORD argb2, bool vertical,
                             int steps);
    // The rectangle is read as the from-point (left, top) and the to-point (right, bottom).
    static void DrawLine(HDC dc, const RECT& rect, int width, DWORD argb, int style = PS_SOLID);
    static void DrawFrameRect(HDC dc, const RECT& rect, int width, DWORD argb);
    static void DrawRoundFrame(HDC dc, const RECT& rect, int width, int ellipseWidth,
                               int ellipseHeight, DWORD argb);

    // ---- text ---------------------------------------------------------------------------

    // DrawTextW with the manager's font of that index; with DT_CALCRECT the rectangle gets
    // the measured size.
    static void DrawPlainText(HDC dc, SkinWindowManager* manager, RECT& rect, const wchar_t* text,
                              DWORD argb, int font, UINT style);
    // Formatted text. links and linkTargets have linkCount slots on entry; on return linkCount
    // holds the number of links recorded, unused slots get empty rectangles. On entry the
    // rectangles are the previous paint's, for the hovered link. With DT_CALCRECT the
    // rectangle gets the measured size and nothing is drawn.
    static void DrawMarkupText(HDC dc, SkinWindowManager* manager, RECT& rect, const wchar_t* text,
                               DWORD argb, RECT* links, CSkinString* linkTargets, int& linkCount,
                               UINT style);
};

} // namespace Vellum
