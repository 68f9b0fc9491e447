// Regions: sets of whole pixels, as lists of rectangles.

#include "Gdi.h"

#include <cmath>

namespace platform::gdi {
namespace {

// The object owns the cairo region. CombineRgn destroys and replaces it in place, so a handle
// keeps naming the same object while its region changes.
HRGN NewRegion(cairo_region_t* region) {
    auto object = std::make_shared<GdiObject>(Kind::Region);
    object->region = region;
    return static_cast<HRGN>(Register(object));
}

// An L shape takes two rectangles, so it reports COMPLEXREGION. A single rectangle reports
// SIMPLEREGION, and no rectangles reports NULLREGION.
int Complexity(const cairo_region_t* region) {
    if (cairo_region_is_empty(region))
        return NULLREGION;
    return cairo_region_num_rectangles(region) == 1 ? SIMPLEREGION : COMPLEXREGION;
}

} // namespace
} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

// Reversed edges are put in order, so (10, 5, 2, 1) becomes x 2..10 and y 1..5, an 8×4 region.
// Right and bottom are exclusive, and equal edges give an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    cairo_rectangle_int_t r{left, top, right - left, bottom - top};
    return NewRegion(cairo_region_create_rectangle(&r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth,
                        int ellipseHeight) {
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // As on the platform, the rounded region leaves out the last column and row.
    right -= 1;
    bottom -= 1;
    cairo_region_t* region = cairo_region_create();
    // After the trim, a box one pixel wide or tall has no room for a row and comes back as an
    // empty region.
    if (right <= left || bottom <= top)
        return NewRegion(region);
    // Negative ellipse sizes count by their magnitude. Each radius is capped at half the trimmed
    // box, so the corners can meet but never overlap.
    double rx = std::min(std::abs(ellipseWidth) / 2.0, (right - left) / 2.0);
    double ry = std::min(std::abs(ellipseHeight) / 2.0, (bottom - top) / 2.0);
    // One span per pixel row, taken at the row's centre; equal neighbouring spans merge.
    int spanTop = top;
    int spanLeft = 0;
    int spanRight = 0;
    auto flush = [&](int rowEnd) {
        // A row inset so far that it holds no pixel adds nothing.
        if (spanRight > spanLeft && rowEnd > spanTop) {
            cairo_rectangle_int_t r{spanLeft, spanTop, spanRight - spanLeft, rowEnd - spanTop};
            cairo_region_union_rectangle(region, &r);
        }
    };
    for (int y = top; y < bottom; ++y) {
        double cy = y + 0.5;
        double inset = 0;
        // A zero radius on either axis keeps the inset at zero, which gives a plain rectangle.
        if (rx > 0 && ry > 0) {
            double dy = 0;
            // dy is how far the row centre lies into the top or bottom band of height ry, measured
            // from the corner ellipses' centre line. Rows between the bands get no inset.
            if (cy < top + ry)
                dy = top + ry - cy;
            else if (cy > bottom - ry)
                dy = cy - (bottom - ry);
            if (dy > 0)
                inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry)));
        }
        // A pixel is kept when its centre lies inside the inset edges. With left 0 and inset 2.06,
        // ceil(1.56) makes column 2 the first one kept. r is exclusive.
        int l = static_cast<int>(std::ceil(left + inset - 0.5));
        int r = static_cast<int>(std::floor(right - inset + 0.5));
        // The first row opens the run without flushing, since there is nothing before it.
        if (y == top) {
            spanLeft = l;
            spanRight = r;
        } else if (l != spanLeft || r != spanRight) {
            flush(y);
            spanTop = y;
            spanLeft = l;
            spanRight = r;
        }
    }
    // This closes the last run at the trimmed bottom.
    flush(bottom);
    return NewRegion(region);
}

int CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
    auto target = Find(dest, Kind::Region);
    auto a = Find(source1, Kind::Region);
    if (!target || !a)
        return ERROR;
    // Working on a copy lets dest be source1 or source2. RGN_COPY never looks at source2.
    cairo_region_t* result = cairo_region_copy(a->region);
    if (mode != RGN_COPY) {
        auto b = Find(source2, Kind::Region);
        if (!b) {
            cairo_region_destroy(result);
            return ERROR;
        }
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        switch (mode) {
        case RGN_AND:
            status = cairo_region_intersect(result, b->region);
            break;
        case RGN_OR:
            status = cairo_region_union(result, b->region);
            break;
        case RGN_XOR:
            status = cairo_region_xor(result, b->region);
            break;
        case RGN_DIFF:
            status = cairo_region_subtract(result, b->region);
            break;
        default:
            // An unknown mode takes the same cleanup and error path as a cairo failure.
            status = CAIRO_STATUS_INVALID_FORMAT;
            break;
        }
        if (status != CAIRO_STATUS_SUCCESS) {
            cairo_region_destroy(result);
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
    }
    // The destination may be one of the sources: replace it only now.
    cairo_region_destroy(target->region);
    target->region = result;
    return Complexity(result);
}

int OffsetRgn(HRGN handle, int dx, int dy) {
    auto region = Find(handle, Kind::Region);
    if (!region)
        return ERROR;
    // Moving a region never changes how many rectangles it has.
    cairo_region_translate(region->region, dx, dy);
    return Complexity(region->region);
}

int GetRgnBox(HRGN handle, LPRECT rect) {
    auto region = Find(handle, Kind::Region);
    if (!region || !rect)
        return ERROR;
    cairo_rectangle_int_t e{};
    cairo_region_get_extents(region->region, &e);
    *rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
    return Complexity(region->region);
}

BOOL PtInRegion(HRGN handle, int x, int y) {
    auto region = Find(handle, Kind::Region);
    return region && cairo_region_contains_point(region->region, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN handle, const RECT* rect) {
    auto region = Find(handle, Kind::Region);
    if (!region || !rect || IsEmpty(*rect))
        return FALSE;
    cairo_rectangle_int_t r{rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top};
    // A rectangle that only partly overlaps the region still counts as inside.
    return cairo_region_contains_rectangle(region->region, &r) != CAIRO_REGION_OVERLAP_OUT ? TRUE
                                                                                           : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto first = Find(a, Kind::Region);
    auto second = Find(b, Kind::Region);
    if (!first || !second)
        return ERROR;
    return cairo_region_equal(first->region, second->region) ? TRUE : FALSE;
}
