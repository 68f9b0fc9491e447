// Filling and outlining: rectangles, frames, lines, rounded rectangles and ellipses with the
// DC's pen and brush. Straight edges are drawn without smoothing, as on the platform, so that
// they land on whole pixels; curves are smoothed.

#include "Gdi.h"

#include <cmath>

namespace platform::gdi {
namespace {

constexpr ULONG_PTR kSystemColorBrushLimit = 32;

// FillRect accepts a system colour index + 1 in place of a brush.
bool BrushColor(HBRUSH brush, COLORREF& color) {
    auto value = reinterpret_cast<ULONG_PTR>(brush);
    if (value > 0 && value <= kSystemColorBrushLimit) {
        color = GetSysColor(static_cast<int>(value - 1));
        return true;
    }
    auto object = Find(brush, Kind::Brush);
    if (!object || object->empty)
        return false;
    color = object->color;
    return true;
}

void SetPenDashes(cairo_t* cr, const GdiObject& pen) {
    // The dash patterns apply to thin pens only; wide pens draw solid, as on the platform.
    static const double dash[] = {18, 6};
    static const double dot[] = {3, 3};
    static const double dashDot[] = {9, 6, 3, 6};
    static const double dashDotDot[] = {9, 3, 3, 3, 3, 3};
    if (pen.penWidth > 1)
        return;
    switch (pen.penStyle) {
    case PS_DASH:
        cairo_set_dash(cr, dash, 2, 0);
        break;
    case PS_DOT:
        cairo_set_dash(cr, dot, 2, 0);
        break;
    case PS_DASHDOT:
        cairo_set_dash(cr, dashDot, 4, 0);
        break;
    case PS_DASHDOTDOT:
        cairo_set_dash(cr, dashDotDot, 6, 0);
        break;
    }
}

ObjectPtr CurrentPen(DeviceContext& dc) {
    auto pen = Find(dc.state.pen, Kind::Pen);
    return pen && !pen->empty ? pen : nullptr;
}

ObjectPtr CurrentBrush(DeviceContext& dc) {
    auto brush = Find(dc.state.brush, Kind::Brush);
    return brush && !brush->empty ? brush : nullptr;
}

void RoundedPath(cairo_t* cr, double left, double top, double right, double bottom, double rx,
                 double ry) {
    rx = std::min(rx, (right - left) / 2);
    ry = std::min(ry, (bottom - top) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    corner(right - rx, top + ry, -M_PI / 2, 0);
    corner(right - rx, bottom - ry, 0, M_PI / 2);
    corner(left + rx, bottom - ry, M_PI / 2, M_PI);
    corner(left + rx, top + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Brush inside, pen along the inner edge of the rectangle (the pen stays inside the shape).
BOOL Shape(HDC handle, int left, int top, int right, int bottom, double rx, double ry,
           bool smooth) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    if (right == left || bottom == top)
        return TRUE;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    if (auto brush = CurrentBrush(*dc)) {
        RoundedPath(cr, left, top, right, bottom, rx, ry);
        SetSourceColor(cr, brush->color);
        cairo_fill(cr);
    }
    if (auto pen = CurrentPen(*dc)) {
        double w = pen->penWidth;
        double inset = w / 2;
        RoundedPath(cr, left + inset, top + inset, right - inset, bottom - inset,
                    std::max(0.0, rx - inset), std::max(0.0, ry - inset));
        cairo_set_line_width(cr, w);
        SetPenDashes(cr, *pen);
        SetSourceColor(cr, pen->color);
        cairo_stroke(cr);
    }
    EndDraw(*dc);
    return TRUE;
}

enum class Outline { Filled, Frame };

// The brush's colour replaces the pixels of the rectangle, or of its one-pixel border.
BOOL PaintWithBrush(HDC handle, const RECT* rect, HBRUSH brush, Outline outline) {
    auto* dc = FindDc(handle);
    if (!dc || !rect)
        return FALSE;
    COLORREF color = 0;
    if (!BrushColor(brush, color))
        return FALSE;
    if (IsEmpty(*rect))
        return TRUE;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSourceColor(cr, color);
    int width = rect->right - rect->left;
    int height = rect->bottom - rect->top;
    cairo_rectangle(cr, rect->left, rect->top, width, height);
    if (outline == Outline::Frame && width > 2 && height > 2)
        cairo_rectangle(cr, rect->left + 1, rect->top + 1, width - 2, height - 2);
    cairo_fill(cr);
    EndDraw(*dc);
    return TRUE;
}

} // namespace
} // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

BOOL FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    return PaintWithBrush(handle, rect, brush, Outline::Filled);
}

BOOL FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
    return PaintWithBrush(handle, rect, brush, Outline::Frame);
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    if (previous)
        *previous = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
    auto* dc = FindDc(handle);
    if (!dc)
        return FALSE;
    POINT from = dc->state.position;
    dc->state.position = POINT{x, y};
    auto pen = CurrentPen(*dc);
    double major = std::max(std::abs(x - from.x), std::abs(y - from.y));
    if (!pen || major == 0)
        return TRUE;
    cairo_t* cr = BeginDraw(*dc);
    if (!cr)
        return FALSE;
    cairo_set_antialias(cr,
                        (from.x == x || from.y == y) ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    cairo_set_line_width(cr, pen->penWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    SetPenDashes(cr, *pen);
    SetSourceColor(cr, pen->color);
    // Through pixel centres, moved back half a pixel along the major axis: the start pixel is
    // covered whole and the end point is left out, whichever way the line runs.
    double backX = 0.5 * (x - from.x) / major;
    double backY = 0.5 * (y - from.y) / major;
    cairo_move_to(cr, from.x + 0.5 - backX, from.y + 0.5 - backY);
    cairo_line_to(cr, x + 0.5 - backX, y + 0.5 - backY);
    cairo_stroke(cr);
    EndDraw(*dc);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    return Shape(dc, left, top, right, bottom, 0, 0, false);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int ellipseWidth,
               int ellipseHeight) {
    return Shape(dc, left, top, right, bottom, ellipseWidth / 2.0, ellipseHeight / 2.0, true);
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    return Shape(dc, left, top, right, bottom, std::abs(right - left) / 2.0,
                 std::abs(bottom - top) / 2.0, true);
}
