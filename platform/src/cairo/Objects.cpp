// Drawing objects: the handle table, stock objects, pens and brushes.

#include "Gdi.h"

#include <cstring>
#include <unordered_map>

namespace platform::gdi {
namespace {

// Guards objects and nextObject. Find hands out shared owners, so an object erased by DeleteObject
// lives on until the last of them lets go.
std::mutex objectMutex;
std::unordered_map<ULONG_PTR, ObjectPtr> objects;
// Object handles never repeat, so a deleted object's handle stays invalid for good.
ULONG_PTR nextObject = 0x2000000;

struct SystemColor {
    int index;
    COLORREF color;
};

// Serves GetSysColor and, under stock index 1000 plus the colour index, the brushes of
// GetSysColorBrush; an index missing here gives 0 from GetSysColor and null from GetSysColorBrush.
constexpr SystemColor kSystemColors[] = {
    {COLOR_WINDOW, RGB(255, 255, 255)},        {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
    {COLOR_BTNFACE, RGB(240, 240, 240)},       {COLOR_HIGHLIGHT, RGB(0, 120, 215)},
    {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)}, {COLOR_GRAYTEXT, RGB(109, 109, 109)},
};

// The colour is masked to 24 bits; empty marks the null brush.
ObjectPtr MakeBrush(COLORREF color, bool empty) {
    auto brush = std::make_shared<GdiObject>(Kind::Brush);
    brush->color = color & 0xFFFFFF;
    brush->empty = empty;
    return brush;
}

// A width below 1, including 0 or a negative value, becomes 1; PS_NULL makes the pen empty.
ObjectPtr MakePen(int style, int width, COLORREF color) {
    auto pen = std::make_shared<GdiObject>(Kind::Pen);
    pen->penStyle = style;
    pen->penWidth = width < 1 ? 1 : width;
    pen->color = color & 0xFFFFFF;
    pen->empty = style == PS_NULL;
    return pen;
}

// The stock flag makes DeleteObject a no-op that succeeds, and lets a stock bitmap sit in several
// memory DCs.
HGDIOBJ RegisterStock(const ObjectPtr& object) {
    object->stock = true;
    return Register(object);
}

} // namespace

// Runs when the last owner releases the object, which can be after DeleteObject has erased its
// handle.
GdiObject::~GdiObject() {
    if (surface)
        cairo_surface_destroy(surface);
    if (region)
        cairo_region_destroy(region);
    ReleaseFont(font);
}

// Handles step by 4 under the lock; the table keeps its own reference to the object.
HGDIOBJ Register(const ObjectPtr& object) {
    std::lock_guard lock(objectMutex);
    ULONG_PTR handle = nextObject;
    nextObject += 4;
    objects[handle] = object;
    return reinterpret_cast<HGDIOBJ>(handle);
}

ObjectPtr Find(HGDIOBJ handle) {
    std::lock_guard lock(objectMutex);
    auto it = objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

// A handle of another kind fails with the same ERROR_INVALID_HANDLE as an unknown one.
ObjectPtr Find(HGDIOBJ handle, Kind kind) {
    auto object = Find(handle);
    if (object && object->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

// The table is built once, on the first call from any thread, and only read afterwards. Indices
// are the platform's stock constants, -1 for the default memory-DC bitmap and 1000 plus a colour
// index for system colour brushes; any other index gives null.
HGDIOBJ Stock(int index) {
    static std::once_flag once;
    static std::unordered_map<int, HGDIOBJ> stock;
    std::call_once(once, [] {
        stock[WHITE_BRUSH] = RegisterStock(MakeBrush(RGB(255, 255, 255), false));
        stock[LTGRAY_BRUSH] = RegisterStock(MakeBrush(RGB(192, 192, 192), false));
        stock[GRAY_BRUSH] = RegisterStock(MakeBrush(RGB(128, 128, 128), false));
        stock[DKGRAY_BRUSH] = RegisterStock(MakeBrush(RGB(64, 64, 64), false));
        stock[BLACK_BRUSH] = RegisterStock(MakeBrush(RGB(0, 0, 0), false));
        stock[NULL_BRUSH] = RegisterStock(MakeBrush(0, true));
        stock[WHITE_PEN] = RegisterStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        stock[BLACK_PEN] = RegisterStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        stock[NULL_PEN] = RegisterStock(MakePen(PS_NULL, 1, 0));
        // Both stock fonts copy only DefaultFont's LOGFONTW and are separate objects with separate
        // handles.
        auto font = std::make_shared<GdiObject>(Kind::Font);
        font->font.logFont = DefaultFont().logFont;
        stock[DEFAULT_GUI_FONT] = RegisterStock(font);
        auto system = std::make_shared<GdiObject>(Kind::Font);
        system->font.logFont = DefaultFont().logFont;
        stock[SYSTEM_FONT] = RegisterStock(system);
        // A memory DC starts with a one-pixel bitmap selected, as on the platform.
        auto bitmap = std::make_shared<GdiObject>(Kind::Bitmap);
        bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        stock[-1] = RegisterStock(bitmap);
        for (const auto& c : kSystemColors)
            stock[1000 + c.index] = RegisterStock(MakeBrush(c.color, false));
    });
    auto it = stock.find(index);
    return it == stock.end() ? nullptr : it->second;
}

// Each byte is scaled to 0..1: RGB(0, 120, 215) becomes 0, about 0.47 and about 0.84.
void SetSourceColor(cairo_t* cr, COLORREF color, double alpha) {
    cairo_set_source_rgba(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0,
                          GetBValue(color) / 255.0, alpha);
}

// Zero or negative width or height counts as empty, so 5,5 to 5,9 is empty.
bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// Negative indices are refused so the bitmap at -1 stays out of reach; indices from 1000 up still
// reach the system colour brushes.
HGDIOBJ GetStockObject(int index) {
    if (index < 0)
        return nullptr;
    return Stock(index);
}

DWORD GetSysColor(int index) {
    for (const auto& c : kSystemColors)
        if (c.index == index)
            return c.color;
    return 0;
}

HBRUSH GetSysColorBrush(int index) {
    return static_cast<HBRUSH>(Stock(1000 + index));
}

// Styles outside PS_SOLID to PS_INSIDEFRAME fail; the width is clamped by MakePen.
HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HPEN>(Register(MakePen(style, width, color)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return static_cast<HBRUSH>(Register(MakeBrush(color, false)));
}

// Erasing drops only the table's reference; the handle is never issued again, so later lookups of
// it fail.
BOOL DeleteObject(HGDIOBJ handle) {
    auto object = Find(handle);
    if (!object)
        return FALSE;
    // Stock objects are not deleted; a selected object stays until it is deselected.
    if (object->stock)
        return TRUE;
    if (object->selections > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(objectMutex);
    objects.erase(reinterpret_cast<ULONG_PTR>(handle));
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
    auto object = Find(handle);
    if (!object)
        return 0;
    switch (object->kind) {
    case Kind::Pen:
        return OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    }
    return 0;
}

// A font copies its LOGFONTW, and a null buffer asks for the size. A bitmap gets a DIBSECTION only
// when it is a DIB section and size allows, otherwise a BITMAP, so a size query with size 0
// reports sizeof(BITMAP) even for a DIB section. Pens, brushes and regions fail.
int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
    auto object = Find(handle);
    if (!object)
        return 0;
    if (object->kind == Kind::Font) {
        if (!buffer)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(buffer, &object->font.logFont, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (object->kind == Kind::Bitmap) {
        int wanted = object->dibSection && size >= static_cast<int>(sizeof(DIBSECTION))
                         ? sizeof(DIBSECTION)
                         : sizeof(BITMAP);
        if (!buffer)
            return wanted;
        if (size < static_cast<int>(sizeof(BITMAP))) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        BITMAP bm{};
        bm.bmWidth = cairo_image_surface_get_width(object->surface);
        bm.bmHeight = cairo_image_surface_get_height(object->surface);
        bm.bmWidthBytes = cairo_image_surface_get_stride(object->surface);
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 32;
        // Only a DIB section exposes its pixels.
        bm.bmBits = object->dibSection ? cairo_image_surface_get_data(object->surface) : nullptr;
        if (wanted == sizeof(DIBSECTION)) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bm.bmWidth;
            ds.dsBmih.biHeight = -bm.bmHeight; // top-down
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = 32;
            ds.dsBmih.biCompression = BI_RGB;
            // Stride times height: a 10 by 5 ARGB32 surface has a 40-byte stride, giving 200.
            ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.bmWidthBytes * bm.bmHeight);
            std::memcpy(buffer, &ds, sizeof ds);
        } else {
            std::memcpy(buffer, &bm, sizeof bm);
        }
        return wanted;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}
