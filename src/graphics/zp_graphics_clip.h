#pragma once
// The geometry of the service's 2D drawing, apart from any device: the screen
// vertex layouts, clipping of textured rectangles (the texture is cut with
// the rectangle, never stretched) and of screen lines, GUI scaling, the turn
// of textured quads, outward snapping of sprites and the vertices of a quad
// or a sprite. zptool prints what these give, so the tool and the service
// agree by construction.

#include "platform/win32/win_types.h"

#include <cstdint>

// Layout 0: screen position with reciprocal w, colour.
struct ColourScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
};
// Layout 2: screen position with reciprocal w, colour, one texture pair.
struct ScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// Layout 3: two texture pairs.
struct ScreenVertex2
{
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
};
// Layout 5: world position, colour.
struct WorldColourVertex
{
    float x, y, z;
    uint32_t colour;
};
// Layout 8: world position, colour, one texture pair.
struct WorldVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ColourScreenVertex) == 20 && sizeof(ScreenVertex) == 28 && sizeof(ScreenVertex2) == 36 &&
              sizeof(WorldColourVertex) == 16 && sizeof(WorldVertex) == 24);

// {u0, v0, u1, v1} used when an operation gets no texture rectangle.
extern const float kWholeTexture[4];

// Clips rect {left, top, right, bottom} against clip and cuts each of the
// setCount texture rectangles in the same proportions. False when the
// rectangle has zero width or height or lies wholly outside.
bool ClipTexturedRect(float rect[4], float (*uvSets)[4], int32_t setCount, const RECT& clip);

// Clips a horizontal or vertical screen line against clip; any other line
// stays as it is. False for two equal points or a line wholly outside.
bool ClipScreenLine(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1, const RECT& clip);

// The overlap of two rectangles: the larger left and top, the smaller right
// and bottom.
RECT IntersectRects(const RECT& inner, const RECT& outer);

// How DrawTexturedQuad places its vertices.
struct QuadPlacement
{
    const RECT* clip = nullptr;  // clipping active when set
    bool scale = false;          // GUI scaling on
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool rotate = false;         // rotation switch on
    float angle = 0.0f;
};

// The four vertices of a textured rectangle in strip order: (left, bottom),
// (right, bottom), (left, top), (right, top); z 0.5, reciprocal w 1. False
// when clipping leaves nothing. uv may be null (the whole texture).
bool MakeTexturedQuad(const float rect[4], const float* uv, uint32_t colour, const QuadPlacement& placement,
                      ScreenVertex out[4]);

// Turns screen vertices about the screen origin by angle: x' = x cos a +
// y sin a, y' = y cos a - x sin a, both from the unturned point.
void TurnAboutOrigin(ScreenVertex* vertices, int32_t count, float angle);

// A sprite's rectangle GUI-scaled (when scale is set), then snapped outwards
// to whole pixels; each texture coordinate moves by the share of the
// texture rectangle that its side moved of the rectangle.
void SnapSprite(float rect[4], float uv[4], bool scale, float scaleX, float scaleY);

// The six vertices (two triangles) of one sprite after SnapSprite.
void MakeSpriteVertices(const float rect[4], const float* uv, uint32_t colour, bool scale, float scaleX,
                        float scaleY, ScreenVertex out[6]);
