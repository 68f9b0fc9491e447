// Bitmaps and everything that moves pixels between DCs: copies, stretching, alpha blending
// and gradients.

#include "Gdi.h"

#include <algorithm>
#include <cmath>

namespace platform::gdi {
namespace {

// These are raster-operation codes for which BitBlt fills with black or white and never reads a
// source DC.
constexpr DWORD kBlackness = 0x00000042;
constexpr DWORD kWhiteness = 0x00FF0062;
// NewBitmap rejects any side above this before asking Cairo for memory.
constexpr int kMaxBitmapSide = 32767;

// Accepts sides from 1 to 32767 and creates a 32-bit ARGB surface, which the new GdiObject then
// holds. Size errors set ERROR_INVALID_PARAMETER, allocation errors set ERROR_NOT_ENOUGH_MEMORY,
// and both return null. The returned handle is whatever Register gives for the object.
HBITMAP NewBitmap(int width, int height, bool dibSection) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure by returning an error surface rather than null, so the status is
    // checked and that surface still has to be destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto bitmap = std::make_shared<GdiObject>(Kind::Bitmap);
    bitmap->surface = surface;
    bitmap->dibSection = dibSection;
    return static_cast<HBITMAP>(Register(bitmap));
}

// The source of a blit in device coordinates, or null.
cairo_surface_t* SourceOf(HDC handle, int& x, int& y) {
    auto* dc = FindDc(handle);
    if (!dc)
        return nullptr;
    x += dc->state.origin.x;
    y += dc->state.origin.y;
    return Target(*dc);
}

// A copy when source and destination are one surface: Cairo does not read and write the same
// pixels in one operation.
cairo_surface_t* Detached(cairo_surface_t* source, cairo_surface_t* target) {
    if (source != target)
        return cairo_surface_reference(source);
    int w = cairo_image_surface_get_width(source);
    int h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

// Paints the source rectangle (device coordinates of the source) over the destination
// rectangle (logical coordinates of the destination), scaling as needed. Only the source
// rectangle is ever sampled, so neighbouring parts of an image do not bleed in.
void Transfer(cairo_t* cr, cairo_surface_t* source, int x, int y, int width, int height, int sx,
              int sy, int sourceWidth, int sourceHeight, cairo_filter_t filter, double alpha) {
    // This creates a view that shares the source's pixels and clamps sampling to the rectangle; it
    // is released at the end of Transfer.
    cairo_surface_t* part =
        cairo_surface_create_for_rectangle(source, sx, sy, sourceWidth, sourceHeight);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    // Translating and then scaling maps view pixel (0,0) to (x,y). For example, width 200 over
    // sourceWidth 100 gives scale 2, so each source pixel covers two destination pixels.
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(width) / sourceWidth,
                static_cast<double>(height) / sourceHeight);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    bool scaled = width != sourceWidth || height != sourceHeight;
    // Cairo's GOOD filter builds a convolution kernel for every paint, which costs several
    // times the copy itself; it only improves on bilinear sampling when shrinking.
    if (filter == CAIRO_FILTER_GOOD && width >= sourceWidth && height >= sourceHeight)
        filter = CAIRO_FILTER_BILINEAR;
    // An unscaled copy always uses nearest sampling, so pixels arrive unchanged even when HALFTONE
    // or GOOD was requested.
    cairo_pattern_set_filter(pattern, scaled ? filter : CAIRO_FILTER_NEAREST);
    // PAD repeats the view's edge pixels, so filtering near the border does not fade toward
    // transparent.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (alpha >= 1.0)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_surface_destroy(part);
}

} // namespace
} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// Requires a known DC only for validation. The bitmap is always 32-bit ARGB, whatever the DC
// holds.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!FindDc(dc))
        return nullptr;
    return NewBitmap(width, height, false);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
    // The output pointer is cleared first so that every failure path leaves it null.
    if (bits)
        *bits = nullptr;
    // Only what the program uses: 32-bit uncompressed colour, no file mapping.
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->bmiHeader.biBitCount != 32 || info->bmiHeader.biCompression != BI_RGB ||
        usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int width = info->bmiHeader.biWidth;
    // A negative biHeight means top-down rows; for example, -64 gives height 64. A biHeight of 0
    // gives height 0, which NewBitmap then rejects.
    int height = std::abs(info->bmiHeader.biHeight);
    if (info->bmiHeader.biHeight > 0) {
        // Bottom-up rows are not what Cairo stores; the program asks for top-down only.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HBITMAP bitmap = NewBitmap(width, height, true);
    if (bitmap && bits) {
        auto object = Find(bitmap, Kind::Bitmap);
        // Flushing before handing out the raw pointer ensures the caller sees Cairo's current
        // pixels. Rows use Cairo's stride for the surface.
        cairo_surface_flush(object->surface);
        *bits = cairo_image_surface_get_data(object->surface);
    }
    return bitmap;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    auto* dc = FindDc(dest);
    if (!dc)
        return FALSE;
    // An empty size counts as success and touches nothing.
    if (width <= 0 || height <= 0)
        return TRUE;
    // Black and white fills ignore the source, so they succeed even when source is not a DC.
    if (rop == kBlackness || rop == kWhiteness) {
        cairo_t* cr = BeginDraw(*dc);
        if (!cr)
            return FALSE;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        SetSourceColor(cr, rop == kWhiteness ? RGB(255, 255, 255) : 0);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        EndDraw(*dc);
        return TRUE;
    }
    if (rop != SRCCOPY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    cairo_surface_t* from = SourceOf(source, sx, sy);
    if (!from)
        return FALSE;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    // Detaching happens before any painting, because BitBlt within a single DC would otherwise
    // read pixels it is writing.
    cairo_surface_t* pixels = Detached(from, dc->crTarget);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Offsetting by x - sx puts source pixel (sx, sy) at (x, y). For example, x = 10 and sx = 13
    // give offset -3.
    cairo_set_source_surface(cr, pixels, x - sx, y - sy);
    // Only what the source has is copied; where it has nothing the destination stays as it was.
    cairo_rectangle(cr, x - sx, y - sy, cairo_image_surface_get_width(pixels),
                    cairo_image_surface_get_height(pixels));
    cairo_clip(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    EndDraw(*dc);
    cairo_surface_destroy(pixels);
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, DWORD rop) {
    auto* dc = FindDc(dest);
    if (!dc)
        return FALSE;
    if (rop != SRCCOPY) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // The raster-operation check comes first, so an unsupported code fails even when the source is
    // invalid.
    cairo_surface_t* from = SourceOf(source, sx, sy);
    if (!from)
        return FALSE;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return TRUE; // mirroring is not something the program does
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_surface_t* pixels = Detached(from, dc->crTarget);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // HALFTONE asks for smoothing, and Transfer then relaxes GOOD to bilinear unless shrinking.
    // Every other stretch mode samples the nearest pixel.
    cairo_filter_t filter =
        dc->state.stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST;
    Transfer(cr, pixels, x, y, width, height, sx, sy, sourceWidth, sourceHeight, filter, 1.0);
    EndDraw(*dc);
    cairo_surface_destroy(pixels);
    return TRUE;
}

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
                int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    auto* dc = FindDc(dest);
    if (!dc)
        return FALSE;
    cairo_surface_t* from = SourceOf(source, sx, sy);
    if (!from)
        return FALSE;
    int fromWidth = cairo_image_surface_get_width(from);
    // These bounds are checked against the source after its origin was added. For example, a
    // 100-wide bitmap with sx = 90 and sourceWidth = 20 reaches 110 and fails.
    int fromHeight = cairo_image_surface_get_height(from);
    // As the platform does: the source must lie inside its bitmap, sizes must not be negative.
    if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || sourceWidth < 0 ||
        sourceHeight < 0 || sx < 0 || sy < 0 || sx + sourceWidth > fromWidth ||
        sy + sourceHeight > fromHeight) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_surface_t* pixels = Detached(from, dc->crTarget);
    cairo_surface_t* view = pixels;
    if (!(blend.AlphaFormat & AC_SRC_ALPHA)) {
        // Without per-pixel alpha the source counts as opaque: read it as RGB only.
        view = cairo_image_surface_create_for_data(cairo_image_surface_get_data(pixels),
                                                   CAIRO_FORMAT_RGB24, fromWidth, fromHeight,
                                                   cairo_image_surface_get_stride(pixels));
    }
    // OVER on Cairo's premultiplied ARGB32 matches AC_SRC_ALPHA's premultiplied source.
    // SourceConstantAlpha 255 gives 1.0 and a plain paint, while 128 gives about 0.502.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    Transfer(cr, view, x, y, width, height, sx, sy, sourceWidth, sourceHeight, CAIRO_FILTER_GOOD,
             blend.SourceConstantAlpha / 255.0);
    EndDraw(*dc);
    if (view != pixels)
        cairo_surface_destroy(view);
    cairo_surface_destroy(pixels);
    return TRUE;
}

BOOL GradientFill(HDC handle, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount,
                  ULONG mode) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (!vertices || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto* rects = static_cast<GRADIENT_RECT*>(mesh);
    // Every index pair is validated before drawing, so one bad rectangle makes the whole call fail
    // with nothing painted.
    for (ULONG i = 0; i < meshCount; ++i)
        if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // With no antialiasing, rectangle edges cover whole pixels. The SOURCE operator replaces
    // destination alpha as well.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (ULONG i = 0; i < meshCount; ++i) {
        const TRIVERTEX& a = vertices[rects[i].UpperLeft];
        const TRIVERTEX& b = vertices[rects[i].LowerRight];
        // Vertices may come in either order, and min and max normalise them. A rectangle with no
        // width or height is skipped.
        int left = std::min(a.x, b.x);
        int right = std::max(a.x, b.x);
        int top = std::min(a.y, b.y);
        int bottom = std::max(a.y, b.y);
        if (right <= left || bottom <= top)
            continue;
        // first is the vertex at the start of the gradient direction, so swapped vertices still
        // run left to right or top to bottom.
        const TRIVERTEX& first = (mode == GRADIENT_FILL_RECT_H ? a.x <= b.x : a.y <= b.y) ? a : b;
        const TRIVERTEX& last = &first == &a ? b : a;
        // From the centre of the first row (column) to the centre of the last, so that the end
        // rows carry exactly the end colours.
        cairo_pattern_t* pattern = mode == GRADIENT_FILL_RECT_H
                                       ? cairo_pattern_create_linear(left + 0.5, 0, right - 0.5, 0)
                                       : cairo_pattern_create_linear(0, top + 0.5, 0, bottom - 0.5);
        // Keeps the high byte of each 16-bit channel. For example, 0xFF00 becomes 255 and then
        // 1.0.
        auto channel = [](COLOR16 c) { return (c >> 8) / 255.0; };
        cairo_pattern_add_color_stop_rgba(pattern, 0, channel(first.Red), channel(first.Green),
                                          channel(first.Blue), channel(first.Alpha));
        cairo_pattern_add_color_stop_rgba(pattern, 1, channel(last.Red), channel(last.Green),
                                          channel(last.Blue), channel(last.Alpha));
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
    EndDraw(*dc);
    return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
    auto* dc = FindDc(handle);
    if (!dc)
        return CLR_INVALID;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return CLR_INVALID;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr, color);
    // Coordinates are logical and go through BeginDraw like any other fill.
    cairo_rectangle(cr, x, y, 1, 1);
    cairo_fill(cr);
    EndDraw(*dc);
    // The result is the requested colour with its top byte cleared, for example 0x01FF0000 becomes
    // 0xFF0000, and is not read back from the surface.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC handle, int x, int y) {
    auto* dc = FindDc(handle);
    if (!dc)
        return CLR_INVALID;
    cairo_surface_t* target = Target(*dc);
    if (!target)
        return CLR_INVALID;
    // Logical coordinates become device coordinates. Points outside the surface return CLR_INVALID
    // instead of reading memory.
    x += dc->state.origin.x;
    y += dc->state.origin.y;
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(target) ||
        y >= cairo_image_surface_get_height(target))
        return CLR_INVALID;
    // Flushing makes pending Cairo drawing visible in the raw data before it is read.
    cairo_surface_flush(target);
    const unsigned char* row =
        cairo_image_surface_get_data(target) + y * cairo_image_surface_get_stride(target);
    // ARGB32 is one native-endian word per pixel, with red in bits 16-23. For example, 0xFF336699
    // yields RGB(0x33, 0x66, 0x99). Channels come back as stored, premultiplied by alpha.
    auto pixel = *reinterpret_cast<const uint32_t*>(row + x * 4);
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
               static_cast<BYTE>(pixel));
}
