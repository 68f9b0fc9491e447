#pragma once
// Private to the drawing code: drawing objects, device contexts and the per-window paint
// state, on Cairo image surfaces (ARGB32: premultiplied B,G,R,A in memory) and Pango text.

#include "../core/Internal.h"
#include "platform/gdi.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace platform {

// What a window has painted so far, and what of it is out of date.
struct WindowPaintState {
    cairo_surface_t* backing = nullptr; // the client area's pixels, as last painted
    cairo_region_t* update = nullptr;   // the part that needs painting
    bool erase = false;                 // WM_ERASEBKGND is due at the next BeginPaint
    bool inToolkitDraw = false;         // the toolkit is drawing this window right now
    unsigned beginPaints = 0;           // BeginPaint calls so far
    cairo_region_t* shape = nullptr;    // the window region, if any
    ~WindowPaintState();
};

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region };

struct FontData {
    LOGFONTW logFont{};
    PangoFontDescription* description = nullptr;
    bool metricsKnown = false;
    TEXTMETRICW metrics{};
    // Underline and strike-out lines in whole pixels, from the baseline (down is positive).
    int underlineOffset = 1;
    int strikeOutOffset = -4;
    int lineThickness = 1;
};

struct GdiObject {
    Kind kind;
    bool stock = false;
    int selections = 0; // device contexts that have it selected
    // Pens and brushes.
    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF color = 0;
    bool empty = false; // the null pen and the null brush
    // Fonts.
    FontData font;
    // Bitmaps.
    cairo_surface_t* surface = nullptr;
    bool dibSection = false;
    // Regions.
    cairo_region_t* region = nullptr;

    explicit GdiObject(Kind k) : kind(k) {}
    ~GdiObject();
};

using ObjectPtr = std::shared_ptr<GdiObject>;

HGDIOBJ Register(const ObjectPtr& object);
// The object behind a handle, or null (with ERROR_INVALID_HANDLE) when it is not one of the
// given kind.
ObjectPtr Find(HGDIOBJ handle);
ObjectPtr Find(HGDIOBJ handle, Kind kind);
HGDIOBJ Stock(int index);

struct DcState {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ bitmap = nullptr; // memory DCs only
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    POINT origin{0, 0};
    POINT position{0, 0};
    cairo_region_t* clip = nullptr; // device coordinates; null: no clipping of its own
};

enum class DcKind { Memory, Window, Paint };

struct DeviceContext {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    DcState state;
    std::vector<DcState> saved;
    cairo_region_t* visible = nullptr; // paint DCs: the part that was out of date
    cairo_t* cr = nullptr;
    cairo_surface_t* crTarget = nullptr;
    bool drewSomething = false;
    ~DeviceContext();
};

DeviceContext* FindDc(HDC dc);

// The surface a DC draws on (null for a memory DC without a bitmap), and its size.
cairo_surface_t* Target(DeviceContext& dc);
bool TargetSize(DeviceContext& dc, int& width, int& height);

// Starts a drawing operation: a context on the target with the DC's clipping applied and
// the viewport origin as translation (logical coordinates can be used directly). Returns
// null when there is nothing to draw on. Every BeginDraw is followed by EndDraw.
cairo_t* BeginDraw(DeviceContext& dc);
void EndDraw(DeviceContext& dc);

void SetSourceColor(cairo_t* cr, COLORREF color, double alpha = 1.0);
bool IsEmpty(const RECT& r);

// Fonts (text code).
FontData& DefaultFont();
const TEXTMETRICW& Metrics(FontData& font);
void ReleaseFont(FontData& font);

// Windows.
WindowPaintState& PaintStateOf(WindowRecord& window);
cairo_surface_t* Backing(WindowRecord& window); // created or resized to the client area
void Invalidate(WindowRecord& window, const cairo_region_t* region, bool erase);

} // namespace gdi
} // namespace platform
