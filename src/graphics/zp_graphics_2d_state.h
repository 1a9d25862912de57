#pragma once
// What the graphics service keeps for its 2D drawing, its render targets and
// its user clip planes: the clip-rectangle stack, the GUI switches, the CPU
// images of the quad buffers, the grid buffers, the sprite items shared by
// all batches, the text buffers, the stack of saved render targets and the
// three sets of clip planes. The service holds one of these.

#include "graphics/zp_graphics_clip.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>

class GENERAL_TEXTURE;

// Prepared text, made by the code that owns it: a texture, a vertex buffer
// of layout-2 vertices in triangle lists and the number of quads in it.
struct ZP_TEXT_BUFFER
{
    GENERAL_TEXTURE* texture = nullptr;
    IDirect3DVertexBuffer9* vertices = nullptr;
    uint32_t quadCount = 0;
};

// One sprite of the batch being filled.
struct SpriteItem
{
    float rect[4];
    float uv[4];
    uint32_t colour;
};

// One saved render target: counted references of the colour and depth
// surfaces, the engine texture that was the target (null for the back
// buffer) and the viewport rectangle.
struct RenderTargetRecord
{
    IDirect3DSurface9* colour = nullptr;
    IDirect3DSurface9* depth = nullptr;
    GENERAL_TEXTURE* texture = nullptr;
    RECT viewport{0, 0, 0, 0};
};

// A plane a x + b y + c z + d = 0.
struct ClipPlane
{
    float p[4];
};

struct Graphics2DState
{
    Graphics2DState();
    ~Graphics2DState();
    Graphics2DState(const Graphics2DState&) = delete;
    Graphics2DState& operator=(const Graphics2DState&) = delete;

    // Clip rectangles: the top is the current one; clipping only while set.
    CDynamicArray<RECT> clipStack;
    bool clipping = false;

    // The switch GetGuiScaleFlag hands out (starts on), the quad rotation.
    uint8_t guiScaleSwitch = 1;
    uint8_t rotation = 0;
    float rotationAngle = 0.0f;

    // CPU images copied whole into the quad buffers on every draw.
    ScreenVertex quad[4];
    ScreenVertex2 quad2[4];
    WorldVertex worldQuad[4];

    // The colour grid's buffers and the size they were made for.
    IDirect3DVertexBuffer9* gridVertices = nullptr;
    IDirect3DIndexBuffer9* gridIndices = nullptr;
    int32_t gridColumns = 0;
    int32_t gridRows = 0;

    // Items of whichever sprite batch is being filled.
    CDynamicArray<SpriteItem> spriteItems;

    // Text buffers ReleaseTextBuffer knows, and the text scratch.
    CDynamicArray<ZP_TEXT_BUFFER*> textBuffers;
    char textScratch[4096];
    int32_t fontTechnique = -1;

    // Render targets.
    CDynamicArray<RenderTargetRecord> targets;
    GENERAL_TEXTURE* currentTarget = nullptr;
    IDirect3DSurface9* currentDepth = nullptr;

    // Clip planes: world, view-space (with the view of SetClipPlanes) and
    // clip-space (for vertex programs) sets of the same count.
    CDynamicArray<ClipPlane> worldPlanes;
    CDynamicArray<ClipPlane> viewPlanes;
    CDynamicArray<ClipPlane> clipSpacePlanes;
    bool clipPlanesEnabled = false;
    bool projectedDirty = false;
    bool clipPlanesChanged = false;
    bool lastShaderMode = false;
    // The view and projection the clip-space set was derived from; a change
    // of either makes it stale.
    Matrix4 projectedView;
    Matrix4 projectedProjection;

    // The file name of the last screenshot written, empty when none was.
    char lastScreenshot[32] = {};
};

// Writes a 32-bit screen picture (rows of pitch bytes, top row first) as the
// next free "shot_%04d.tga" in the working folder: the 18-byte header, then
// the rows bottom first. Never replaces a file; false with a log line when
// every number is taken or the file cannot be made. name receives the file
// name written.
bool WriteScreenshotFile(const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height, char (&name)[32]);
