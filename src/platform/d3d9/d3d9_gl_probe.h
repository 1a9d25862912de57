#pragma once
// The few things of the gl back end that its own tests, benchmarks and the
// window glue see beyond Direct3D 9's calls, so that nothing outside gl/
// includes a gl/ header: a gl device's counts, the GL contexts of devices and
// windows (opaque here), the colour-cursor hooks the window glue installs, and
// the text of the wrap geometry stage. The gl back end defines them; asked
// about another back end's device they answer false or null.

#include "platform/d3d9/d3d9.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class GlContext;

// ---------------------------------------------------------------------------
// Devices

struct GlDeviceCounts
{
    unsigned long long presents = 0;
    // Linked programs in the cache, wrap geometry stages written, and
    // fixed-function program texts written (once per key).
    size_t linkedPrograms = 0;
    size_t generatedGeometry = 0;
    size_t generatedPrograms = 0;
};
// False for a device of another back end.
bool GetGlDeviceCounts(IDirect3DDevice9* device, GlDeviceCounts& counts);
// How often a gl vertex buffer's DISCARD locks orphaned its GL buffer and
// its NOOVERWRITE locks wrote it without waiting; false for another back
// end's buffer.
struct GlBufferCounts
{
    unsigned orphans = 0;
    unsigned unsynchronisedWrites = 0;
};
bool GetGlBufferCounts(IDirect3DVertexBuffer9* buffer, GlBufferCounts& counts);
// The context a gl device draws with; null for another back end's device.
GlContext* GlContextOfDevice(IDirect3DDevice9* device);
// Whether a gl device draws straight into its window's framebuffer (its back
// buffer has the window's size and format); false for another back end's.
bool GlDeviceDrawsIntoWindow(IDirect3DDevice9* device);
// Waits until a gl device has finished everything it was given (glFinish);
// false, doing nothing, for another back end's device.
bool FinishGlDevice(IDirect3DDevice9* device);

// ---------------------------------------------------------------------------
// Contexts

// A GL 3.3 (or later) core context without any surface. Null, with the reason
// in error, when EGL or the driver cannot give one.
std::shared_ptr<GlContext> CreateHeadlessGlContext(std::string& error);
// The window's context, made on first use. Null, with the reason, when no
// factory is registered or the context cannot be made.
std::shared_ptr<GlContext> AcquireWindowGlContext(HWND window, std::string& error);
// The window's context if one was made, else null.
GlContext* FindWindowGlContext(HWND window);

// What a context is, read from GL (made current for it); false when it cannot
// be made current.
struct GlContextFacts
{
    int version = 0; // major * 10 + minor
    bool coreProfile = false;
    // Whether it can put row 0 at the top (GL 4.5 or ARB_clip_control).
    bool clipControl = false;
    bool hasWindow = false;
    // Whether a swap keeps the window's depth and stencil (a pixel buffer's).
    bool swapKeepsDepthStencil = false;
    unsigned long long swaps = 0;
};
bool DescribeGlContext(GlContext* context, GlContextFacts& facts);
// Shows the window's default framebuffer; a headless context only counts.
void SwapGlContext(GlContext* context, bool vsync);
// The context's clear colour, set and read back through GL.
bool SetGlClearColour(GlContext* context, const float rgba[4]);
bool GetGlClearColour(GlContext* context, float rgba[4]);
// A pixel of the window's shown (front) buffer in GL's window coordinates
// (row 0 at the bottom), as R, G, B, A bytes.
bool ReadGlFrontPixel(GlContext* context, int x, int y, uint8_t rgba[4]);

// The colour cursor of a device on a window: the window glue shows the image
// (bytes B, G, R, A; rows top first) as the window's cursor.
struct GlCursorImage
{
    const uint8_t* bgra = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    unsigned pitch = 0;
    unsigned hotX = 0;
    unsigned hotY = 0;
};
struct GlCursorHooks
{
    bool (*setImage)(WinWindow* window, const GlCursorImage& image) = nullptr;
    void (*show)(WinWindow* window, bool show) = nullptr;
};
void SetGlCursorHooks(const GlCursorHooks& hooks);
const GlCursorHooks& GlCursor();

// ---------------------------------------------------------------------------
// The wrap geometry stage

// The #define lines that rename the varyings of a vertex stage's GLSL for the
// wrap geometry stage.
std::string GeometryInputRenames(const std::string& vertexGlsl);

// The primitives a wrap geometry stage reads.
enum class WrapPrimitive : uint8_t
{
    None = 0, // points, or no wrap flag: no geometry stage
    Lines = 1,
    Triangles = 2,
};

// The geometry stage for a vertex stage's GLSL: wrap holds D3DRS_WRAPn's four
// flags at bits 4n..4n+3.
std::string GenerateWrapGeometryGlsl(const std::string& vertexGlsl, uint32_t wrap, WrapPrimitive primitive);
