// A window's pixels: each window keeps what it painted last (its backing surface) and the part
// of it that is out of date. WM_PAINT brings the out-of-date part up to date; the toolkit's
// draw requests are answered from the backing surface, so reading a window's pixels (a blit
// from its DC) gives what the window shows.

#include "Gdi.h"

#include <algorithm>

namespace platform {

// The state owns up to three cairo objects, and any of them can still be null. The backing surface
// is null until the first Backing call, and the shape is null while no window region is set.
WindowPaintState::~WindowPaintState() {
    if (backing)
        cairo_surface_destroy(backing);
    if (update)
        cairo_region_destroy(update);
    if (shape)
        cairo_region_destroy(shape);
}

namespace gdi {
namespace {

// A plain function, because the paint member's unique_ptr type carries a function-pointer deleter.
void DeletePaintState(WindowPaintState* state) {
    delete state;
}

cairo_rectangle_int_t ClientBox(const WindowRecord& window) {
    return cairo_rectangle_int_t{0, 0, std::max<int>(1, window.rect.right - window.rect.left),
                                 std::max<int>(1, window.rect.bottom - window.rect.top)};
}

// Depth-first, each window before its children, with top-level windows in the order
// TopLevelWindows gives. A child handle that Lookup no longer finds is skipped together with its
// subtree. The lambda is a std::function so that it can call itself.
std::vector<WindowPtr> AllWindows() {
    std::vector<WindowPtr> out;
    std::function<void(const WindowPtr&)> add = [&](const WindowPtr& w) {
        out.push_back(w);
        for (HWND child : w->children)
            if (auto c = core::Lookup(child))
                add(c);
    };
    for (auto& top : core::TopLevelWindows())
        add(top);
    return out;
}

} // namespace

WindowPaintState& PaintStateOf(WindowRecord& window) {
    if (!window.paint) {
        window.paint = std::unique_ptr<WindowPaintState, void (*)(WindowPaintState*)>(
            new WindowPaintState, DeletePaintState);
        // The update region exists from creation on, so later union, subtract and extents calls
        // never meet a null region.
        window.paint->update = cairo_region_create();
    }
    return *window.paint;
}

// Keeps the backing surface the size of the client area. For example, growing from 100x50 to
// 120x50 copies the old pixels to the origin and adds the strip x 100..120 to the update region
// with erase set. Shrinking to 80x50 leaves nothing stale, and the intersect below drops update
// parts outside the box.
cairo_surface_t* Backing(WindowRecord& window) {
    WindowPaintState& state = PaintStateOf(window);
    cairo_rectangle_int_t box = ClientBox(window);
    if (state.backing && cairo_image_surface_get_width(state.backing) == box.width &&
        cairo_image_surface_get_height(state.backing) == box.height)
        return state.backing;
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.width, box.height);
    // With no previous surface the whole client area is stale, so the first call marks everything
    // for painting.
    cairo_region_t* stale = cairo_region_create_rectangle(&box);
    if (state.backing) {
        // Keep what is still valid; only newly uncovered parts need painting.
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, state.backing, 0, 0);
        // SOURCE copies the old pixels, alpha included, instead of blending them over the new
        // surface.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_rectangle_int_t old{0, 0, cairo_image_surface_get_width(state.backing),
                                  cairo_image_surface_get_height(state.backing)};
        cairo_region_subtract_rectangle(stale, &old);
        cairo_surface_destroy(state.backing);
    }
    state.backing = fresh;
    if (!cairo_region_is_empty(stale)) {
        cairo_region_union(state.update, stale);
        state.erase = true;
    }
    // A shrink can leave update parts beyond the new box; they are cut here so they are never
    // reported or painted.
    cairo_region_intersect_rectangle(state.update, &box);
    cairo_region_destroy(stale);
    return fresh;
}

// A null region means the whole client area. A given region is copied before clipping, so the
// caller's region is not changed. Erase is OR-ed in and stays set until validation.
void Invalidate(WindowRecord& window, const cairo_region_t* region, bool erase) {
    WindowPaintState& state = PaintStateOf(window);
    cairo_rectangle_int_t box = ClientBox(window);
    cairo_region_t* added =
        region ? cairo_region_copy(region) : cairo_region_create_rectangle(&box);
    cairo_region_intersect_rectangle(added, &box);
    if (!cairo_region_is_empty(added)) {
        cairo_region_union(state.update, added);
        state.erase = state.erase || erase;
        cairo_rectangle_int_t e{};
        // Only the bounding box is queued. Rectangles (0,0,10,10) and (50,50,10,10) give extents
        // 0,0 with size 60x60, queued as RECT{0,0,60,60}.
        cairo_region_get_extents(added, &e);
        RECT r{e.x, e.y, e.x + e.width, e.y + e.height};
        backend::QueueRedraw(window, &r);
    }
    cairo_region_destroy(added);
}

} // namespace gdi

// Answers a toolkit draw request. If anything is out of date, it sends WM_PAINT first, then copies
// the backing surface, clipped to area, into the toolkit's context. While inToolkitDraw is set, a
// nested request only copies the current pixels.
void core::ToolkitPaint(HWND hwnd, void* cairoContext, RECT area) {
    auto window = Lookup(hwnd);
    if (!window || window->destroying)
        return;
    auto* cr = static_cast<cairo_t*>(cairoContext);
    WindowPaintState& state = gdi::PaintStateOf(*window);
    // Called before the update check, so that strips uncovered by a resize are already in the
    // update region when deciding whether to paint.
    cairo_surface_t* backing = gdi::Backing(*window);
    if (!cairo_region_is_empty(state.update) && !state.inToolkitDraw) {
        state.inToolkitDraw = true;
        unsigned beginPaints = state.beginPaints;
        CallProc(window, WM_PAINT, 0, 0);
        // The procedure may destroy its own window during WM_PAINT; nothing more is done for it
        // then.
        if (!Lookup(hwnd))
            return;
        state.inToolkitDraw = false;
        // A procedure that never validates would be asked again at every frame. One that did
        // keeps what it invalidated while painting: that is painted next.
        if (state.beginPaints == beginPaints) {
            cairo_region_destroy(state.update);
            state.update = cairo_region_create();
            state.erase = false;
        }
        // WM_PAINT may have replaced the surface (for example through Backing after a resize), so
        // the pointer taken earlier is re-read.
        backing = state.backing;
    }
    cairo_save(cr);
    // Window-local coordinates, the same space as the backing surface drawn at 0,0.
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    cairo_set_source_surface(cr, backing, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace platform

using namespace platform;
using namespace platform::gdi;

// A null hwnd invalidates every window whole and ignores rect. An empty rect succeeds with no
// effect.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        for (auto& window : AllWindows())
            Invalidate(*window, nullptr, erase);
        return TRUE;
    }
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    if (!rect) {
        Invalidate(*window, nullptr, erase);
        return TRUE;
    }
    if (IsEmpty(*rect))
        return TRUE;
    // RECT to cairo box: left 10, top 20, right 30, bottom 60 becomes x 10, y 20, width 20, height
    // 40.
    cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top};
    cairo_region_t* region = cairo_region_create_rectangle(&r);
    Invalidate(*window, region, erase);
    cairo_region_destroy(region);
    return TRUE;
}

// A null region handle invalidates the whole client area. A handle that is not a region fails.
// Invalidate copies the region, so the handle keeps its contents.
BOOL InvalidateRgn(HWND hwnd, HRGN regionHandle, BOOL erase) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    if (!regionHandle) {
        Invalidate(*window, nullptr, erase);
        return TRUE;
    }
    auto region = Find(regionHandle, Kind::Region);
    if (!region)
        return FALSE;
    Invalidate(*window, region->region, erase);
    return TRUE;
}

// A null rect clears the update region and the erase flag. A rect only subtracts its area, and the
// erase flag stays as it is.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    WindowPaintState& state = PaintStateOf(*window);
    if (!rect) {
        cairo_region_destroy(state.update);
        state.update = cairo_region_create();
        state.erase = false;
        return TRUE;
    }
    if (IsEmpty(*rect))
        return TRUE;
    cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top};
    cairo_region_subtract_rectangle(state.update, &r);
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    WindowPaintState& state = PaintStateOf(*window);
    // Brings the surface to the current size first, so strips uncovered by a resize count as out
    // of date.
    Backing(*window);
    cairo_rectangle_int_t e{};
    cairo_region_get_extents(state.update, &e);
    if (rect)
        *rect = cairo_region_is_empty(state.update) ? RECT{0, 0, 0, 0}
                                                    : RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    return cairo_region_is_empty(state.update) ? FALSE : TRUE;
}

// Sends WM_PAINT at once when something is out of date, unless a toolkit draw is already running.
// Unlike ToolkitPaint, it neither clears the update region afterwards nor copies pixels out.
BOOL UpdateWindow(HWND hwnd) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    WindowPaintState& state = PaintStateOf(*window);
    Backing(*window);
    if (!cairo_region_is_empty(state.update) && !state.inToolkitDraw)
        core::CallProc(window, WM_PAINT, 0, 0);
    return TRUE;
}

int SetWindowRgn(HWND hwnd, HRGN regionHandle, BOOL redraw) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return 0;
    cairo_region_t* shape = nullptr;
    if (regionHandle) {
        auto region = Find(regionHandle, Kind::Region);
        if (!region)
            return 0;
        // The shape is a copy; a null handle leaves shape null, which removes the window region.
        shape = cairo_region_copy(region->region);
        // The window owns the region from now on, as the platform has it.
        DeleteObject(regionHandle);
    }
    WindowPaintState& state = PaintStateOf(*window);
    if (state.shape)
        cairo_region_destroy(state.shape);
    state.shape = shape;
    backend::SetShapeNative(*window, shape);
    if (redraw)
        backend::QueueRedraw(*window, nullptr);
    return 1;
}

// Overwrites the caller's region with a copy of the window shape. It gives ERROR when no shape is
// set. Otherwise the type follows the rectangle count: zero gives NULLREGION, one gives
// SIMPLEREGION, more gives COMPLEXREGION.
int GetWindowRgn(HWND hwnd, HRGN regionHandle) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return ERROR;
    auto region = Find(regionHandle, Kind::Region);
    if (!region || !window->paint || !window->paint->shape)
        return ERROR;
    cairo_region_destroy(region->region);
    region->region = cairo_region_copy(window->paint->shape);
    if (cairo_region_is_empty(region->region))
        return NULLREGION;
    return cairo_region_num_rectangles(region->region) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
    auto window = core::Validate(hwnd);
    if (!window || window->IsForeign())
        return FALSE;
    if (!(window->exStyle & WS_EX_LAYERED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Translucency needs a compositing manager; without one the window stays opaque.
    if (flags & LWA_ALPHA)
        backend::SetOpacityNative(*window, alpha / 255.0);
    return TRUE;
}
