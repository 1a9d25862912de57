#pragma once
// Integer screen rectangles; all four edges belong to the rectangle.

#include <cstdint>

struct ScreenRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct ScreenPoint
{
    int32_t x = 0;
    int32_t y = 0;
};

bool PointInRect(const ScreenRect& rect, const ScreenPoint& point);
// True when the two overlap or touch; then *out (when given) is the overlap.
bool IntersectRects(const ScreenRect& a, const ScreenRect& b, ScreenRect* out);
