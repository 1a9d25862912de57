// The geometry of 2D drawing without a device: textured rectangles clipped
// with their texture cut, screen lines clipped, quads scaled and turned,
// sprites snapped outwards.

#include "graphics/zp_graphics_clip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Spans 0 to 100 on both axes, as left, top, right, bottom. The rectangle tests and the
// clip-before-scale test share it; the line test declares its own clip.
const RECT kClip{0, 0, 100, 100};

// Sides and texture coordinates both run left, top, right, bottom. The wanted values are compared
// only when drawn is true, so rejected cases leave them empty.
struct RectCase
{
    const char* what;
    float rect[4];
    float uv[4];
    bool drawn;
    float wantRect[4];
    float wantUv[4];
};

TEST(Draw2DClip, RectanglesAreCutWithTheirTexture)
{
    // A cut moves a texture side by the same fraction that it takes off the rectangle. For the
    // texture part, y runs from -50 to 150, so each end loses 50 of 200, a quarter. A quarter of
    // the v span 0.4 is 0.1, which turns 0.4 to 0.8 into 0.5 to 0.7. The mirrored case runs u from
    // 1 down to 0, so the cut must follow the sign of the span.
    const RectCase cases[] = {
        {"inside", {10, 10, 50, 50}, {0, 0, 1, 1}, true, {10, 10, 50, 50}, {0, 0, 1, 1}},
        {"half outside left", {-50, 0, 50, 100}, {0, 0, 1, 1}, true, {0, 0, 50, 100}, {0.5f, 0, 1, 1}},
        {"half outside right", {50, 0, 150, 100}, {0, 0, 1, 1}, true, {50, 0, 100, 100}, {0, 0, 0.5f, 1}},
        {"over every edge", {-100, -100, 200, 200}, {0, 0, 1, 1}, true, {0, 0, 100, 100},
         {1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3}},
        {"top and bottom of a texture part", {0, -50, 100, 150}, {0.2f, 0.4f, 0.6f, 0.8f}, true, {0, 0, 100, 100},
         {0.2f, 0.5f, 0.6f, 0.7f}},
        {"mirrored texture", {-50, 0, 50, 100}, {1, 0, 0, 1}, true, {0, 0, 50, 100}, {0.5f, 0, 0, 1}},
        {"zero width", {10, 10, 10, 50}, {0, 0, 1, 1}, false, {}, {}},
        {"zero height", {10, 30, 50, 30}, {0, 0, 1, 1}, false, {}, {}},
        {"wholly left", {-50, 10, -10, 50}, {0, 0, 1, 1}, false, {}, {}},
        {"wholly right", {110, 10, 150, 50}, {0, 0, 1, 1}, false, {}, {}},
        {"wholly above", {10, -50, 50, -10}, {0, 0, 1, 1}, false, {}, {}},
        {"wholly below", {10, 120, 50, 150}, {0, 0, 1, 1}, false, {}, {}},
    };
    for (const RectCase& c : cases)
    {
        // ClipTexturedRect changes the rectangle and the texture coordinates in place, so it works
        // on copies of the constant case.
        float rect[4] = {c.rect[0], c.rect[1], c.rect[2], c.rect[3]};
        float uv[1][4] = {{c.uv[0], c.uv[1], c.uv[2], c.uv[3]}};
        ASSERT_EQ(ClipTexturedRect(rect, uv, 1, kClip), c.drawn) << c.what;
        if (!c.drawn)
            continue;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(rect[i], c.wantRect[i]) << c.what << " side " << i;
            EXPECT_NEAR(uv[0][i], c.wantUv[i], 1e-6f) << c.what << " uv " << i;
        }
    }
}

TEST(Draw2DClip, SecondTextureSetIsCutInTheSameProportion)
{
    float rect[4] = {-100, 0, 100, 100};
    // The rectangle loses the left 100 of its 200 units, so each set loses half of its own span: 0
    // + 0.5 * 1 = 0.5 and 0.25 + 0.5 * 0.5 = 0.5. The right side lies on the clip edge, so its
    // 0.75 stays.
    float uv[2][4] = {{0, 0, 1, 1}, {0.25f, 0, 0.75f, 1}};
    ASSERT_TRUE(ClipTexturedRect(rect, uv, 2, kClip));
    EXPECT_FLOAT_EQ(uv[0][0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1][0], 0.5f);
    EXPECT_FLOAT_EQ(uv[1][2], 0.75f);
}

// Both arrays hold x0, y0, x1, y1. The out values are read only for lines that are drawn.
struct LineCase
{
    const char* what;
    int32_t in[4];
    bool drawn;
    int32_t out[4];
};

TEST(Draw2DClip, LinesAreCutOrRejected)
{
    const RECT clip{10, 10, 100, 100};
    // A cut keeps the direction of the line: 200 to 0 becomes 100 to 10. The left edge counts as
    // inside, so a line from 0 to 10 shrinks to the single point x = 10 and is still accepted,
    // while a line whose two points are equal on input is rejected. Diagonals pass through with
    // their coordinates unchanged, wherever they lie.
    const LineCase cases[] = {
        {"horizontal across", {0, 50, 200, 50}, true, {10, 50, 100, 50}},
        {"horizontal right to left", {200, 50, 0, 50}, true, {100, 50, 10, 50}},
        {"horizontal inside", {20, 50, 30, 50}, true, {20, 50, 30, 50}},
        {"horizontal above", {0, 5, 200, 5}, false, {}},
        {"horizontal below", {0, 101, 200, 101}, false, {}},
        {"horizontal wholly left", {0, 50, 5, 50}, false, {}},
        {"horizontal wholly right", {101, 50, 300, 50}, false, {}},
        {"horizontal cut to one x", {0, 50, 10, 50}, true, {10, 50, 10, 50}},
        {"vertical across", {50, 0, 50, 200}, true, {50, 10, 50, 100}},
        {"vertical bottom to top", {50, 200, 50, 0}, true, {50, 100, 50, 10}},
        {"vertical left of the clip", {5, 0, 5, 200}, false, {}},
        {"vertical wholly below", {50, 150, 50, 200}, false, {}},
        {"vertical wholly above", {50, 0, 50, 9}, false, {}},
        {"diagonal is never cut", {0, 0, 200, 150}, true, {0, 0, 200, 150}},
        {"diagonal wholly outside is still drawn", {200, 200, 300, 250}, true, {200, 200, 300, 250}},
        {"equal points", {50, 50, 50, 50}, false, {}},
    };
    for (const LineCase& c : cases)
    {
        int32_t x0 = c.in[0], y0 = c.in[1], x1 = c.in[2], y1 = c.in[3];
        ASSERT_EQ(ClipScreenLine(x0, y0, x1, y1, clip), c.drawn) << c.what;
        if (c.drawn)
        {
            EXPECT_EQ(x0, c.out[0]) << c.what;
            EXPECT_EQ(y0, c.out[1]) << c.what;
            EXPECT_EQ(x1, c.out[2]) << c.what;
            EXPECT_EQ(y1, c.out[3]) << c.what;
        }
    }
}

TEST(Draw2DClip, QuadVerticesComeInStripOrderWithTheirTextureCorners)
{
    const float rect[4] = {10, 20, 30, 60};
    const float uv[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    ScreenVertex v[4];
    ASSERT_TRUE(MakeTexturedQuad(rect, uv, 0x80ff0000u, QuadPlacement(), v));
    // Rows are x, y, u, v for left-bottom, right-bottom, left-top, right-top. A triangle strip
    // builds its second triangle from vertices 1, 2 and 3, so another order would fold the quad.
    const float want[4][4] = {{10, 60, 0.1f, 0.4f}, {30, 60, 0.3f, 0.4f}, {10, 20, 0.1f, 0.2f}, {30, 20, 0.3f, 0.2f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, want[i][3]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.5f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].colour, 0x80ff0000u);
    }
}

TEST(Draw2DClip, ClippingHappensBeforeScaling)
{
    const float rect[4] = {50, 0, 150, 100};
    // The clip first cuts 50..150 to 50..100, and doubling then gives 100..200. Scaling first
    // would give 100..300, which this clip would leave without width. The cut also halves u, which
    // shows that null texture coordinates stand for the whole texture, 0 to 1.
    QuadPlacement placement;
    placement.clip = &kClip;
    placement.scale = true;
    placement.scaleX = 2.0f;
    placement.scaleY = 0.5f;
    ScreenVertex v[4];
    ASSERT_TRUE(MakeTexturedQuad(rect, nullptr, 0, placement, v));
    EXPECT_FLOAT_EQ(v[0].x, 100.0f);
    EXPECT_FLOAT_EQ(v[1].x, 200.0f);
    EXPECT_FLOAT_EQ(v[0].y, 50.0f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
}

TEST(Draw2DClip, TurnMovesEveryVertexAboutTheScreenOrigin)
{
    const float rect[4] = {10, 20, 30, 60};
    for (float angle : {0.0f, 0.5f, 3.14159265f})
    {
        QuadPlacement placement;
        placement.rotate = true;
        placement.angle = angle;
        ScreenVertex plain[4];
        ScreenVertex turned[4];
        ASSERT_TRUE(MakeTexturedQuad(rect, nullptr, 0, QuadPlacement(), plain));
        ASSERT_TRUE(MakeTexturedQuad(rect, nullptr, 0, placement, turned));
        for (int i = 0; i < 4; ++i)
        {
            // Each vertex keeps its distance from the origin and turns by -angle.
            float c = std::cos(angle), s = std::sin(angle);
            EXPECT_NEAR(turned[i].x, plain[i].x * c + plain[i].y * s, 1e-4f) << angle << " " << i;
            EXPECT_NEAR(turned[i].y, plain[i].y * c - plain[i].x * s, 1e-4f) << angle << " " << i;
            EXPECT_NEAR(std::hypot(turned[i].x, turned[i].y), std::hypot(plain[i].x, plain[i].y), 1e-3f);
            EXPECT_FLOAT_EQ(turned[i].u, plain[i].u);
        }
    }
    // A quarter turn: (x, y) goes to (y, -x) for all four corners.
    QuadPlacement quarter;
    quarter.rotate = true;
    quarter.angle = 1.57079633f;
    ScreenVertex v[4];
    ASSERT_TRUE(MakeTexturedQuad(rect, nullptr, 0, quarter, v));
    // Vertex 0 starts at left-bottom (10, 60) and lands on (60, -10). Negative results are
    // expected, because the turn is about the screen origin and not about the middle of the
    // rectangle.
    const float want[4][2] = {{60, -10}, {60, -30}, {20, -10}, {20, -30}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v[i].x, want[i][0], 1e-4f) << i;
        EXPECT_NEAR(v[i].y, want[i][1], 1e-4f) << i;
    }
}

TEST(Draw2DClip, SpritesSnapOutwardsAndKeepTheirTextureInPlace)
{
    const float rect[4] = {10.4f, 20.6f, 30.2f, 40.5f};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ScreenVertex v[6];
    MakeSpriteVertices(rect, uv, 0xffffffffu, false, 1.0f, 1.0f, v);
    // (left, bottom), (right, bottom), (left, top), (right, bottom), (left, top), (right, top).
    const float corners[6][2] = {{10, 41}, {31, 41}, {10, 20}, {31, 41}, {10, 20}, {31, 20}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, corners[i][1]) << i;
        // The texture still maps the original rectangle onto 0..1.
        EXPECT_NEAR(v[i].u, (v[i].x - 10.4f) / (30.2f - 10.4f), 1e-5f) << i;
        // The added border takes texture coordinates slightly outside 0..1, so the picture is not
        // stretched over the larger quad. At x = 10, u is -0.4 / 19.8, about -0.02; at x = 31 it
        // is 20.6 / 19.8, about 1.04.
        EXPECT_NEAR(v[i].v, (v[i].y - 20.6f) / (40.5f - 20.6f), 1e-5f) << i;
    }
}

TEST(Draw2DClip, SpriteIsScaledBeforeItIsSnapped)
{
    const float rect[4] = {0.0f, 0.0f, 100.0f, 100.0f};
    ScreenVertex v[6];
    // The factor is 1.171875, so 100 becomes 117.1875 and then snaps up to 118. Snapping first
    // would leave the fractional 117.1875 on screen.
    MakeSpriteVertices(rect, nullptr, 0, true, 1200.0f / 1024.0f, 1200.0f / 1024.0f, v);
    EXPECT_FLOAT_EQ(v[5].x, 118.0f);
    EXPECT_FLOAT_EQ(v[0].y, 118.0f);
    EXPECT_NEAR(v[5].u, 118.0f / 117.1875f, 1e-5f);
}

TEST(Draw2DClip, ZeroSizeSpriteKeepsItsTexture)
{
    // Left equals right, so stretching the texture by the width would divide by zero. The snap
    // still widens 5.5 to the range 5..6, and the given u values 0.25 and 0.5 are kept as they
    // are.
    const float rect[4] = {5.5f, 5.5f, 5.5f, 9.0f};
    const float uv[4] = {0.25f, 0.25f, 0.5f, 0.5f};
    ScreenVertex v[6];
    MakeSpriteVertices(rect, uv, 0, false, 1, 1, v);
    EXPECT_FLOAT_EQ(v[0].x, 5.0f);
    EXPECT_FLOAT_EQ(v[1].x, 6.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[1].u, 0.5f);
}

TEST(Draw2DClip, IntersectionKeepsTheInnerPart)
{
    // The larger left and top and the smaller right and bottom win: left 50 over 0, top 0 over
    // -10, right 100 under 200, bottom 80 under 100.
    RECT r = IntersectRects(RECT{50, -10, 200, 80}, RECT{0, 0, 100, 100});
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 80);
}

} // namespace
