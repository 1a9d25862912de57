// Clipping, scaling, turning and snapping of the service's 2D geometry.

#include "graphics/zp_graphics_clip.h"

#include <cmath>
#include <utility>

// Computes 2D rectangles, lines and vertices purely from its arguments, with no device and no
// state but this constant. A textured quad is clipped, then scaled, then turned, so its clip
// rectangle is in unscaled units. A sprite is scaled and then snapped outwards, without clipping.
// In each case the texture coordinates are adjusted along with the sides, so the picture is cut or
// extended and not stretched.
const float kWholeTexture[4] = {0.0f, 0.0f, 1.0f, 1.0f};

namespace {

// Moves the low side of the span [low, high] up to edge; the texture span
// [t0, t1] of every set loses the same share at its low end.
void CutLow(float& low, float high, float edge, float (*uvSets)[4], int32_t setCount, int32_t first)
{
    float width = high - low;
    if (low >= edge || width == 0.0f)
        return;
    // For a span 0 to 100 cut at 25 the share is 0.25, so a texture span 0 to 1 now starts at
    // 0.25. The index first is 0 for u and 1 for v, and its high end lies two places on.
    float share = (edge - low) / width;
    for (int32_t i = 0; i < setCount; ++i)
        uvSets[i][first] += share * (uvSets[i][first + 2] - uvSets[i][first]);
    low = edge;
}

// Moves the high side down to edge, measured against the already cut low side.
void CutHigh(float low, float& high, float edge, float (*uvSets)[4], int32_t setCount, int32_t first)
{
    float width = high - low;
    if (high <= edge || width == 0.0f)
        return;
    // Continuing with 25 to 100 cut at 75, the share is 25 / 75 and the texture span 0.25 to 1
    // loses a third of 0.75, ending at 0.75. Using the uncut width here would give a wrong end.
    float share = (high - edge) / width;
    for (int32_t i = 0; i < setCount; ++i)
        uvSets[i][first + 2] -= share * (uvSets[i][first + 2] - uvSets[i][first]);
    high = edge;
}

// The horizontal rule: a line at `across` between a and b, cut to [low, high]
// along it and rejected outside [acrossLow, acrossHigh].
bool ClipAxisLine(int32_t& a, int32_t& b, int32_t across, int32_t low, int32_t high, int32_t acrossLow,
                  int32_t acrossHigh)
{
    if (across < acrossLow || across > acrossHigh)
        return false;
    if ((a < low && b < low) || (a > high && b > high))
        return false;
    // References keep the ends in the caller's order: a = 90, b = -10 cut to 0 to 50 gives a = 50,
    // b = 0.
    int32_t& smaller = a <= b ? a : b;
    int32_t& larger = a <= b ? b : a;
    if (smaller < low)
        smaller = low;
    if (larger > high)
        larger = high;
    return true;
}

} // namespace

bool ClipTexturedRect(float rect[4], float (*uvSets)[4], int32_t setCount, const RECT& clip)
{
    float& left = rect[0];
    float& top = rect[1];
    float& right = rect[2];
    float& bottom = rect[3];
    if (right - left == 0.0f || bottom - top == 0.0f)
        return false;
    float clipLeft = float(clip.left);
    float clipTop = float(clip.top);
    float clipRight = float(clip.right);
    float clipBottom = float(clip.bottom);
    // Both sides must lie beyond an edge to be rejected. A rectangle that only touches the clip
    // edge passes and comes out with no width or height, still returning true.
    if ((left < clipLeft && right < clipLeft) || (left > clipRight && right > clipRight) ||
        (top < clipTop && bottom < clipTop) || (top > clipBottom && bottom > clipBottom))
        return false;
    CutLow(left, right, clipLeft, uvSets, setCount, 0);
    CutHigh(left, right, clipRight, uvSets, setCount, 0);
    CutLow(top, bottom, clipTop, uvSets, setCount, 1);
    CutHigh(top, bottom, clipBottom, uvSets, setCount, 1);
    return true;
}

bool ClipScreenLine(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, const RECT& clip)
{
    if (x0 == x1 && y0 == y1)
        return false;
    if (y0 == y1 && !ClipAxisLine(x0, x1, y0, clip.left, clip.right, clip.top, clip.bottom))
        return false;
    // A vertical line, or a horizontal one that was cut to a single x.
    if (x0 == x1 && !ClipAxisLine(y0, y1, x0, clip.top, clip.bottom, clip.left, clip.right))
        return false;
    return true;
}

RECT IntersectRects(const RECT& inner, const RECT& outer)
{
    // Rectangles that do not meet are not reported: 0 to 10 against 20 to 30 gives left 20 and
    // right 10, so the caller has to test for a reversed result.
    RECT out;
    out.left = inner.left > outer.left ? inner.left : outer.left;
    out.top = inner.top > outer.top ? inner.top : outer.top;
    out.right = inner.right < outer.right ? inner.right : outer.right;
    out.bottom = inner.bottom < outer.bottom ? inner.bottom : outer.bottom;
    return out;
}

void TurnAboutOrigin(ScreenVertex* vertices, int32_t count, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    for (int32_t i = 0; i < count; ++i)
    {
        // Both are read before either is written, as each result needs both. A quarter turn takes
        // (10, 0) to (0, -10), which is upwards on the screen.
        float x = vertices[i].x;
        float y = vertices[i].y;
        vertices[i].x = x * c + y * s;
        vertices[i].y = y * c - x * s;
    }
}

bool MakeTexturedQuad(const float rect[4], const float* uv, uint32_t colour, const QuadPlacement& placement,
                      ScreenVertex out[4])
{
    // Working copies, because clipping and scaling change them in place and the caller's arrays
    // are constant.
    float r[4] = {rect[0], rect[1], rect[2], rect[3]};
    float t[1][4] = {{uv ? uv[0] : 0.0f, uv ? uv[1] : 0.0f, uv ? uv[2] : 1.0f, uv ? uv[3] : 1.0f}};
    if (placement.clip && !ClipTexturedRect(r, t, 1, *placement.clip))
        return false;
    if (placement.scale)
    {
        r[0] *= placement.scaleX;
        r[2] *= placement.scaleX;
        r[1] *= placement.scaleY;
        r[3] *= placement.scaleY;
    }
    const float* c = t[0];
    out[0] = ScreenVertex{r[0], r[3], 0.5f, 1.0f, colour, c[0], c[3]};
    out[1] = ScreenVertex{r[2], r[3], 0.5f, 1.0f, colour, c[2], c[3]};
    out[2] = ScreenVertex{r[0], r[1], 0.5f, 1.0f, colour, c[0], c[1]};
    out[3] = ScreenVertex{r[2], r[1], 0.5f, 1.0f, colour, c[2], c[1]};
    // Comes last, so clipping was measured on the unturned rectangle. The turn is about the screen
    // origin, not the quad's middle, so the quad also moves.
    if (placement.rotate && placement.angle != 0.0f)
        TurnAboutOrigin(out, 4, placement.angle);
    return true;
}

void SnapSprite(float rect[4], float uv[4], bool scale, float scaleX, float scaleY)
{
    // Scaling goes first because the sides must be whole pixels after it; scaling snapped sides
    // would make them fractional again.
    if (scale)
    {
        rect[0] *= scaleX;
        rect[2] *= scaleX;
        rect[1] *= scaleY;
        rect[3] *= scaleY;
    }
    float width = rect[2] - rect[0];
    float height = rect[3] - rect[1];
    float snapped[4] = {std::floor(rect[0]), std::floor(rect[1]), std::ceil(rect[2]), std::ceil(rect[3])};
    // A rectangle without width or height keeps its texture coordinates, as the shares below
    // divide by both.
    if (width != 0.0f && height != 0.0f)
    {
        float du = uv[2] - uv[0];
        float dv = uv[3] - uv[1];
        // For sides 10.5 and 20.5 snapped to 10 and 21, with u from 0 to 1, u0 becomes -0.05 and
        // u1 1.05. Coordinates may thus pass the texture rectangle by up to a pixel's share.
        float u0 = uv[0] + (snapped[0] - rect[0]) / width * du;
        float u1 = uv[2] + (snapped[2] - rect[2]) / width * du;
        float v0 = uv[1] + (snapped[1] - rect[1]) / height * dv;
        float v1 = uv[3] + (snapped[3] - rect[3]) / height * dv;
        uv[0] = u0;
        uv[1] = v0;
        uv[2] = u1;
        uv[3] = v1;
    }
    for (int i = 0; i < 4; ++i)
        rect[i] = snapped[i];
}

void MakeSpriteVertices(const float rect[4], const float* uv, uint32_t colour, bool scale, float scaleX,
                        float scaleY, ScreenVertex out[6])
{
    float r[4] = {rect[0], rect[1], rect[2], rect[3]};
    const float* source = uv ? uv : kWholeTexture;
    float t[4] = {source[0], source[1], source[2], source[3]};
    SnapSprite(r, t, scale, scaleX, scaleY);
    ScreenVertex leftBottom{r[0], r[3], 0.5f, 1.0f, colour, t[0], t[3]};
    ScreenVertex rightBottom{r[2], r[3], 0.5f, 1.0f, colour, t[2], t[3]};
    ScreenVertex leftTop{r[0], r[1], 0.5f, 1.0f, colour, t[0], t[1]};
    ScreenVertex rightTop{r[2], r[1], 0.5f, 1.0f, colour, t[2], t[1]};
    // The triangles share the diagonal from right bottom to left top and wind in opposite
    // directions, so back-face culling would drop one of them.
    out[0] = leftBottom;
    out[1] = rightBottom;
    out[2] = leftTop;
    out[3] = rightBottom;
    out[4] = leftTop;
    out[5] = rightTop;
}
