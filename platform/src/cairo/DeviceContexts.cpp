// Device contexts: memory DCs over bitmaps, window DCs over a window's pixels, paint DCs
// limited to what is out of date, and the state every DC keeps (objects, colours, modes,
// viewport origin, clipping, saved states).

#include "Gdi.h"

#include <unordered_map>

namespace platform::gdi {
namespace {

// Guards dcs and nextDc; FindDc holds it only for the lookup, so the pointer it returns stays
// usable until TakeDc removes the entry.
std::mutex dcMutex;
// Owns every live device context, keyed by its handle value; erasing an entry runs ~DeviceContext,
// which frees the context's Cairo resources.
std::unordered_map<ULONG_PTR, std::unique_ptr<DeviceContext>> dcs;
// DC handles start here and step by 4, so a handle is never handed out twice and a deleted DC's
// handle stays unknown to FindDc.
ULONG_PTR nextDc = 0x3000000;

// The starting state of every new DC: black pen, white brush and the system font, with the other
// fields from DcState's defaults (black text on opaque white, origin 0,0, no clip). The bitmap
// stays null; CreateCompatibleDC sets it for memory DCs.
DcState DefaultState() {
    DcState state;
    state.pen = Stock(BLACK_PEN);
    state.brush = Stock(WHITE_BRUSH);
    state.font = Stock(SYSTEM_FONT);
    return state;
}

// Keeps GdiObject::selections equal to the number of DCs whose current state holds the object,
// which DeleteObject and SelectObject check. A null handle is skipped quietly; an unknown one is
// skipped too, though Find still sets ERROR_INVALID_HANDLE.
void Adjust(HGDIOBJ handle, int delta) {
    if (auto object = handle ? Find(handle) : nullptr)
        object->selections += delta;
}

// Called with +1 when a state becomes a DC's current state and with -1 when it stops being one;
// states on the saved stack are never counted.
void AdjustAll(const DcState& state, int delta) {
    Adjust(state.pen, delta);
    Adjust(state.brush, delta);
    Adjust(state.font, delta);
    Adjust(state.bitmap, delta);
}

// The selections are counted before dcMutex is taken, so only the object table's lock is held at
// that point.
HDC AddDc(std::unique_ptr<DeviceContext> dc) {
    AdjustAll(dc->state, +1);
    std::lock_guard lock(dcMutex);
    ULONG_PTR handle = nextDc;
    nextDc += 4;
    dcs[handle] = std::move(dc);
    return reinterpret_cast<HDC>(handle);
}

// Removes the entry and hands ownership to the caller, so the context lives until the caller's
// pointer goes away; an unknown handle gives null without setting an error code.
std::unique_ptr<DeviceContext> TakeDc(HDC handle) {
    std::lock_guard lock(dcMutex);
    auto it = dcs.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == dcs.end())
        return nullptr;
    auto dc = std::move(it->second);
    dcs.erase(it);
    return dc;
}

// Adds each rectangle as a subpath and clips once to their union; cairo_clip intersects with any
// clip already in place, so two calls narrow to the overlap of both regions, and a region with no
// rectangles clips away everything.
void ClipToRegion(cairo_t* cr, const cairo_region_t* region) {
    int count = cairo_region_num_rectangles(region);
    for (int i = 0; i < count; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
}

// Keeps null as null, so a state without a clip copies to one without a clip.
cairo_region_t* Copy(const cairo_region_t* region) {
    return region ? cairo_region_copy(region) : nullptr;
}

} // namespace

// Frees what the context owns outright: the Cairo context, the current clip, each saved state's
// clip and the visible region. Selection counts are not touched here; DeleteDC, ReleaseDC and
// EndPaint lower them before the context is destroyed.
DeviceContext::~DeviceContext() {
    if (cr)
        cairo_destroy(cr);
    if (state.clip)
        cairo_region_destroy(state.clip);
    for (auto& s : saved)
        if (s.clip)
            cairo_region_destroy(s.clip);
    if (visible)
        cairo_region_destroy(visible);
}

DeviceContext* FindDc(HDC handle) {
    std::lock_guard lock(dcMutex);
    auto it = dcs.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == dcs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second.get();
}

// A memory DC draws on the surface of its selected bitmap; window and paint DCs draw on the
// window's backing surface, and get null when the window is unknown or foreign.
cairo_surface_t* Target(DeviceContext& dc) {
    if (dc.kind == DcKind::Memory) {
        auto bitmap = Find(dc.state.bitmap, Kind::Bitmap);
        if (!bitmap)
            return nullptr;
        // The program writes a DIB section's bits directly: Cairo must not trust what it last
        // knew of them (a surface it believes untouched is skipped as fully transparent).
        if (bitmap->dibSection)
            cairo_surface_mark_dirty(bitmap->surface);
        return bitmap->surface;
    }
    auto window = core::Lookup(dc.hwnd);
    return window && !window->IsForeign() ? Backing(*window) : nullptr;
}

// Width and height are left unchanged when there is no target, so callers set them to 0 first and
// then work with a 0 by 0 rectangle.
bool TargetSize(DeviceContext& dc, int& width, int& height) {
    cairo_surface_t* target = Target(dc);
    if (!target)
        return false;
    width = cairo_image_surface_get_width(target);
    height = cairo_image_surface_get_height(target);
    return true;
}

// The Cairo context is cached on the DC and rebuilt only when the target changes, for example
// after another bitmap is selected or Backing replaces the window's surface. cairo_save here pairs
// with cairo_restore in EndDraw, so one operation's clip and translation never carry into the
// next. Both clips are applied before the translation because they are in device coordinates; the
// visible region and the DC's own clip intersect.
cairo_t* BeginDraw(DeviceContext& dc) {
    cairo_surface_t* target = Target(dc);
    if (!target)
        return nullptr;
    if (!dc.cr || dc.crTarget != target) {
        if (dc.cr)
            cairo_destroy(dc.cr);
        dc.cr = cairo_create(target);
        dc.crTarget = target;
    }
    cairo_t* cr = dc.cr;
    cairo_save(cr);
    if (dc.visible)
        ClipToRegion(cr, dc.visible);
    if (dc.state.clip)
        ClipToRegion(cr, dc.state.clip);
    // Any transformation, even by nothing, takes Cairo off its fast paths: only when needed.
    if (dc.state.origin.x != 0 || dc.state.origin.y != 0)
        cairo_translate(cr, dc.state.origin.x, dc.state.origin.y);
    // The current path is not part of what cairo_save and cairo_restore keep, so a path left from
    // earlier would otherwise join the next operation's shapes.
    cairo_new_path(cr);
    return cr;
}

// Expects a BeginDraw that returned a context, since dc.cr and dc.crTarget are used unchecked. The
// flush lets code reading the surface's pixels directly see Cairo's writes; drewSomething tells
// ReleaseDC to queue a redraw.
void EndDraw(DeviceContext& dc) {
    cairo_restore(dc.cr);
    cairo_surface_flush(dc.crTarget);
    dc.drewSomething = true;
}

} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// The reference DC is only checked to exist; the new DC takes nothing from it. It starts with the
// stock one-pixel bitmap, which GetStockObject cannot return because it rejects negative indices.
HDC CreateCompatibleDC(HDC reference) {
    if (reference && !FindDc(reference))
        return nullptr;
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Memory;
    dc->state = DefaultState();
    dc->state.bitmap = Stock(-1);
    return AddDc(std::move(dc));
}

// Works for every kind of DC: the current state's selection counts are lowered, then the context
// is destroyed when dc goes out of scope.
BOOL DeleteDC(HDC handle) {
    auto dc = TakeDc(handle);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    AdjustAll(dc->state, -1);
    return TRUE;
}

// A null hwnd gives a DC with no window; an unknown or foreign window gives null.
HDC GetDC(HWND hwnd) {
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Window;
    dc->state = DefaultState();
    if (hwnd) {
        auto window = core::Validate(hwnd);
        if (!window || window->IsForeign())
            return nullptr;
        dc->hwnd = hwnd;
    }
    return AddDc(std::move(dc));
}

HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
} // the window has no frame of its own

// Only a window DC obtained for this same hwnd is released here; paint DCs end through EndPaint,
// and a mismatch returns 0 and leaves the DC alive. The redraw covers the whole window and is
// queued only if EndDraw ran on this DC.
int ReleaseDC(HWND hwnd, HDC handle) {
    auto* found = FindDc(handle);
    if (!found || found->kind != DcKind::Window || found->hwnd != hwnd)
        return 0;
    auto dc = TakeDc(handle);
    AdjustAll(dc->state, -1);
    // What was drawn outside of painting reaches the screen now.
    if (dc->drewSomething)
        if (auto window = core::Lookup(hwnd); window && !window->IsForeign())
            backend::QueueRedraw(*window, nullptr);
    return 1;
}

// The order matters: the backing surface is created or resized first, the painted area is read
// from the update region, and the update region is emptied before WM_ERASEBKGND is sent, so
// anything invalidated while erasing or painting waits for the next BeginPaint. state.update is
// read and replaced without a null check, so it is expected to always hold a region.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign() || !paint) {
        // Only a found window that is foreign, or a null paint, sets the error here.
        if (window)
            SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    WindowPaintState& state = PaintStateOf(*window);
    Backing(*window);
    ++state.beginPaints;
    *paint = PAINTSTRUCT{};
    // An empty update region has empty extents, giving rcPaint 0,0,0,0, which EndPaint treats as
    // nothing to redraw.
    cairo_rectangle_int_t extents{};
    cairo_region_get_extents(state.update, &extents);
    paint->rcPaint =
        RECT{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
    auto dc = std::make_unique<DeviceContext>();
    dc->kind = DcKind::Paint;
    dc->hwnd = hwnd;
    dc->state = DefaultState();
    // The paint DC is clipped to the area that was out of date; this copy stays valid after
    // state.update is replaced below.
    dc->visible = cairo_region_copy(state.update);
    HDC handle = AddDc(std::move(dc));
    paint->hdc = handle;
    // Painting makes the window current: what is out of date now is what comes later.
    bool erase = state.erase;
    state.erase = false;
    cairo_region_t* empty = cairo_region_create();
    cairo_region_destroy(state.update);
    state.update = empty;
    // fErase is TRUE when the window procedure returned zero for WM_ERASEBKGND, so the background
    // still needs erasing; with no erase pending it stays FALSE from the reset above.
    if (erase)
        paint->fErase = core::CallProc(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(handle), 0)
                            ? FALSE
                            : TRUE;
    return handle;
}

// Only a paint DC made by BeginPaint for this hwnd is accepted. The redraw uses rcPaint from the
// caller's structure and is skipped when it is empty or while the toolkit is already drawing the
// window.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint)
        return FALSE;
    auto* found = FindDc(paint->hdc);
    if (!found || found->kind != DcKind::Paint || found->hwnd != hwnd)
        return FALSE;
    auto dc = TakeDc(paint->hdc);
    AdjustAll(dc->state, -1);
    auto window = core::Lookup(hwnd);
    if (window && !IsEmpty(paint->rcPaint) && !PaintStateOf(*window).inToolkitDraw)
        backend::QueueRedraw(*window, &paint->rcPaint);
    return TRUE;
}

// Memory DCs, and window DCs made with a null hwnd, give null.
HWND WindowFromDC(HDC handle) {
    auto* dc = FindDc(handle);
    return dc ? dc->hwnd : nullptr;
}

// Each saved state owns its own copy of the clip, freed by RestoreDC or ~DeviceContext; its
// objects are not counted as selected. The result is the stack depth, so the first SaveDC returns
// 1.
int SaveDC(HDC handle) {
    auto* dc = FindDc(handle);
    if (!dc)
        return 0;
    DcState copy = dc->state;
    copy.clip = Copy(dc->state.clip);
    dc->saved.push_back(copy);
    return static_cast<int>(dc->saved.size());
}

// With three saved states, savedDC 2 gives index 1, -1 gives index 2 (the latest) and -4 gives -1,
// which fails. The chosen state becomes current and takes over its clip, states above it are
// freed, and resize drops the chosen entry without freeing the clip it handed over. Counts move
// from the old current objects to the restored ones.
BOOL RestoreDC(HDC handle, int savedDC) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // A negative number counts back from the latest saved state.
    int index = savedDC < 0 ? count + savedDC : savedDC - 1;
    if (savedDC == 0 || index < 0 || index >= count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    AdjustAll(dc->state, -1);
    if (dc->state.clip)
        cairo_region_destroy(dc->state.clip);
    dc->state = dc->saved[index];
    for (int i = index + 1; i < count; ++i)
        if (dc->saved[i].clip)
            cairo_region_destroy(dc->saved[i].clip);
    dc->saved.resize(index);
    AdjustAll(dc->state, +1);
    return TRUE;
}

// The origin is stored as given; BeginDraw applies it as a translation and IntersectClipRect and
// GetClipBox convert with it, while regions given to ExtSelectClipRgn are used as device
// coordinates.
BOOL SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.origin;
    dc->state.origin = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC handle, LPPOINT origin) {
    auto* dc = FindDc(handle);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.origin;
    return TRUE;
}

// previous receives the origin before the offset: from 10,5, an offset of 3,-2 reports 10,5 and
// leaves 13,3.
BOOL OffsetViewportOrgEx(HDC handle, int dx, int dy, LPPOINT previous) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.origin;
    dc->state.origin.x += dx;
    dc->state.origin.y += dy;
    return TRUE;
}

// The object's kind picks the slot it replaces, and the handle that was in that slot is returned.
// A region is not stored: it goes to SelectClipRgn and the region kind comes back cast to a
// handle.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
    auto* dc = FindDc(handle);
    if (!dc)
        return nullptr;
    auto object = Find(objectHandle);
    if (!object)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (object->kind) {
    case Kind::Pen:
        slot = &dc->state.pen;
        break;
    case Kind::Brush:
        slot = &dc->state.brush;
        break;
    case Kind::Font:
        slot = &dc->state.font;
        break;
    case Kind::Bitmap:
        // A bitmap is drawn on through one memory DC at a time.
        if (dc->kind != DcKind::Memory ||
            (object->selections > 0 && !object->stock && dc->state.bitmap != objectHandle)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A stock bitmap can sit in several DCs at once, as every new memory DC starts with the
        // same one; reselecting the bitmap already in this DC also passes and returns early below.
        slot = &dc->state.bitmap;
        break;
    case Kind::Region:
        return reinterpret_cast<HGDIOBJ>(
            static_cast<LONG_PTR>(SelectClipRgn(handle, static_cast<HRGN>(objectHandle))));
    }
    HGDIOBJ previous = *slot;
    if (previous == objectHandle)
        return previous;
    // The old object's count drops as the new one's rises, keeping selections equal to the number
    // of DCs holding each object.
    Adjust(previous, -1);
    *slot = objectHandle;
    object->selections += 1;
    return previous;
}

// Only pens, brushes, fonts and bitmaps can be asked for; other types fail. A window or paint DC
// reports a null bitmap.
HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
    auto* dc = FindDc(handle);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->state.pen;
    case OBJ_BRUSH:
        return dc->state.brush;
    case OBJ_FONT:
        return dc->state.font;
    case OBJ_BITMAP:
        return dc->state.bitmap;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// The colour is masked to its low 24 bits, so 0x01FF0000 is stored as 0xFF0000; CLR_INVALID
// signals an unknown DC.
COLORREF SetTextColor(HDC handle, COLORREF color) {
    auto* dc = FindDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->state.textColor;
    dc->state.textColor = color & 0xFFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC handle) {
    auto* dc = FindDc(handle);
    return dc ? dc->state.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    auto* dc = FindDc(handle);
    if (!dc)
        return CLR_INVALID;
    COLORREF previous = dc->state.bkColor;
    dc->state.bkColor = color & 0xFFFFFF;
    return previous;
}

COLORREF GetBkColor(HDC handle) {
    auto* dc = FindDc(handle);
    return dc ? dc->state.bkColor : CLR_INVALID;
}

// Any other mode fails, and an unknown DC also ends with ERROR_INVALID_PARAMETER, replacing
// FindDc's code; 0 means failure.
int SetBkMode(HDC handle, int mode) {
    auto* dc = FindDc(handle);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    return previous;
}

int GetBkMode(HDC handle) {
    auto* dc = FindDc(handle);
    return dc ? dc->state.bkMode : 0;
}

// Accepts the inclusive range BLACKONWHITE to HALFTONE; the mode is only stored here.
int SetStretchBltMode(HDC handle, int mode) {
    auto* dc = FindDc(handle);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = dc->state.stretchMode;
    dc->state.stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC handle) {
    auto* dc = FindDc(handle);
    return dc ? dc->state.stretchMode : 0;
}

// ---- clipping -------------------------------------------------------------------------------

int ExtSelectClipRgn(HDC handle, HRGN regionHandle, int mode) {
    // Regions are taken as device coordinates, unlike IntersectClipRect's rectangles. A null
    // region is allowed only with RGN_COPY and removes the DC's own clip, leaving a paint DC
    // clipped by its visible region alone.
    auto* dc = FindDc(handle);
    if (!dc)
        return ERROR;
    if (!regionHandle) {
        if (mode != RGN_COPY) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        if (dc->state.clip)
            cairo_region_destroy(dc->state.clip);
        dc->state.clip = nullptr;
        return SIMPLEREGION;
    }
    auto region = Find(regionHandle, Kind::Region);
    if (!region)
        return ERROR;
    // The DC keeps its own copy: the caller may change or delete the region afterwards.
    cairo_region_t* result = cairo_region_copy(region->region);
    if (mode != RGN_COPY) {
        // Without a clip of its own the DC starts from its whole target; with no target that is 0
        // by 0, so RGN_AND gives an empty clip and RGN_OR just the region. On a 100 by 50 bitmap,
        // RGN_DIFF with 10,10 to 20,20 leaves the bitmap less that square, several rectangles, so
        // COMPLEXREGION.
        cairo_region_t* current = dc->state.clip ? cairo_region_copy(dc->state.clip) : nullptr;
        if (!current) {
            int width = 0;
            int height = 0;
            TargetSize(*dc, width, height);
            cairo_rectangle_int_t all{0, 0, width, height};
            current = cairo_region_create_rectangle(&all);
        }
        switch (mode) {
        case RGN_AND:
            cairo_region_intersect(current, result);
            break;
        case RGN_OR:
            cairo_region_union(current, result);
            break;
        case RGN_XOR:
            cairo_region_xor(current, result);
            break;
        case RGN_DIFF:
            cairo_region_subtract(current, result);
            break;
        // An unknown mode frees both regions and fails, leaving the current clip as it was.
        default:
            cairo_region_destroy(current);
            cairo_region_destroy(result);
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        cairo_region_destroy(result);
        result = current;
    }
    if (dc->state.clip)
        cairo_region_destroy(dc->state.clip);
    dc->state.clip = result;
    // No rectangles is NULLREGION, exactly one is SIMPLEREGION, more is COMPLEXREGION.
    if (cairo_region_is_empty(result))
        return NULLREGION;
    return cairo_region_num_rectangles(result) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SelectClipRgn(HDC handle, HRGN region) {
    return ExtSelectClipRgn(handle, region, RGN_COPY);
}

// With origin 10,5 the rectangle 0,0 to 20,20 becomes x 10, y 5, 20 by 20 in device space. A
// rectangle with right below left or bottom below top gets zero size, so the clip becomes empty
// and NULLREGION comes back. Without a clip, the whole target is intersected first.
int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
    auto* dc = FindDc(handle);
    if (!dc)
        return ERROR;
    // Logical coordinates: the clip itself is kept in device coordinates.
    cairo_rectangle_int_t r{left + dc->state.origin.x, top + dc->state.origin.y,
                            std::max(0, right - left), std::max(0, bottom - top)};
    if (dc->state.clip) {
        cairo_region_intersect_rectangle(dc->state.clip, &r);
    } else {
        int width = 0;
        int height = 0;
        TargetSize(*dc, width, height);
        cairo_rectangle_int_t all{0, 0, width, height};
        dc->state.clip = cairo_region_create_rectangle(&all);
        cairo_region_intersect_rectangle(dc->state.clip, &r);
    }
    if (cairo_region_is_empty(dc->state.clip))
        return NULLREGION;
    return cairo_region_num_rectangles(dc->state.clip) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The box is the extents of target, visible region and clip intersected, while the kind describes
// that intersection itself. A 200 by 100 backing surface with no clip and origin 10,5 gives -10,-5
// to 190,95; an empty intersection reports a zero-size box at minus the origin.
int GetClipBox(HDC handle, LPRECT rect) {
    auto* dc = FindDc(handle);
    if (!dc || !rect)
        return ERROR;
    int width = 0;
    int height = 0;
    TargetSize(*dc, width, height);
    cairo_rectangle_int_t all{0, 0, width, height};
    cairo_region_t* visible = cairo_region_create_rectangle(&all);
    if (dc->visible)
        cairo_region_intersect(visible, dc->visible);
    if (dc->state.clip)
        cairo_region_intersect(visible, dc->state.clip);
    cairo_rectangle_int_t box{};
    cairo_region_get_extents(visible, &box);
    int kind = cairo_region_is_empty(visible)              ? NULLREGION
               : cairo_region_num_rectangles(visible) == 1 ? SIMPLEREGION
                                                           : COMPLEXREGION;
    cairo_region_destroy(visible);
    // Reported in logical coordinates.
    *rect = RECT{box.x - dc->state.origin.x, box.y - dc->state.origin.y,
                 box.x + box.width - dc->state.origin.x, box.y + box.height - dc->state.origin.y};
    return kind;
}
