/*
 * Hit test and overlap of rectangles with inclusive edges, so two that share an edge still meet in
 * a strip one unit wide.
 */
#include "kernel/math/zp_rect.h"

#include <algorithm>

bool PointInRect(const ScreenRect& rect, const ScreenPoint& point)
{
    return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y && point.y <= rect.bottom;
}

bool IntersectRects(const ScreenRect& a, const ScreenRect& b, ScreenRect* out)
{
    // Built aside before *out is written, so out may point at a or b.
    ScreenRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.left > r.right || r.top > r.bottom)
        return false;
    if (out)
        *out = r;
    return true;
}
