// The gl back end's outside views (d3d9_gl_probe.h) over its device and contexts.

#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_device.h"

namespace {

// The cast gives nullptr both for a null device and for a device of another class, so callers need
// to test only the result.
GlDevice* GlDeviceOf(IDirect3DDevice9* device)
{
    return dynamic_cast<GlDevice*>(device);
}

} // namespace

bool GetGlDeviceCounts(IDirect3DDevice9* device, GlDeviceCounts& counts)
{
    GlDevice* gl = GlDeviceOf(device);
    if (!gl)
        return false;
    // The counts are filled only for a gl device; on false the caller's structure is left as it
    // was.
    counts.presents = gl->PresentCount();
    counts.linkedPrograms = gl->LinkedProgramCount();
    counts.generatedGeometry = gl->GeneratedGeometryCount();
    counts.generatedPrograms = gl->GeneratedProgramCount();
    return true;
}

bool GetGlBufferCounts(IDirect3DVertexBuffer9* buffer, GlBufferCounts& counts)
{
    // As with devices, a null buffer or one of another class ends in false.
    auto* gl = dynamic_cast<GlVertexBuffer*>(buffer);
    if (!gl)
        return false;
    counts.orphans = gl->Gl().Orphans();
    counts.unsynchronisedWrites = gl->Gl().UnsynchronisedWrites();
    return true;
}

GlContext* GlContextOfDevice(IDirect3DDevice9* device)
{
    GlDevice* gl = GlDeviceOf(device);
    // The pointer is borrowed: the core goes on owning the context.
    return gl && gl->Core() ? gl->Core()->context.get() : nullptr;
}

bool GlDeviceDrawsIntoWindow(IDirect3DDevice9* device)
{
    GlDevice* gl = GlDeviceOf(device);
    return gl && gl->DrawsIntoWindow();
}

bool FinishGlDevice(IDirect3DDevice9* device)
{
    GlDevice* gl = GlDeviceOf(device);
    // gl calls act on the thread's current context, so it has to be made current before the wait.
    if (!gl || !gl->Core() || !gl->Core()->MakeCurrent())
        return false;
    // Returns only when the driver has completed all commands given so far.
    gl->Core()->Gl().glFinish();
    return true;
}

bool DescribeGlContext(GlContext* context, GlContextFacts& facts)
{
    if (!context || !context->MakeCurrent())
        return false;
    const GlApi& gl = context->Api();
    GLint major = 0;
    GLint minor = 0;
    GLint profile = 0;
    gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
    gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
    gl.glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Version 4.6 becomes 46, which lets the test below compare plain numbers. Clip control is
    // part of gl from 4.5 on, and older contexts may offer it as an extension.
    facts.version = int(major * 10 + minor);
    facts.coreProfile = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    facts.clipControl = facts.version >= 45 || HasGlExtension(gl, "GL_ARB_clip_control");
    facts.hasWindow = context->HasWindow();
    facts.swapKeepsDepthStencil = context->SwapKeepsDepthStencil();
    facts.swaps = context->SwapCount();
    return true;
}

void SwapGlContext(GlContext* context, bool vsync)
{
    // A null context is passed over without a word.
    if (context)
        context->SwapBuffers(vsync);
}

bool SetGlClearColour(GlContext* context, const float rgba[4])
{
    if (!context || !context->MakeCurrent())
        return false;
    context->Api().glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    return true;
}

bool GetGlClearColour(GlContext* context, float rgba[4])
{
    if (!context || !context->MakeCurrent())
        return false;
    context->Api().glGetFloatv(GL_COLOR_CLEAR_VALUE, rgba);
    return true;
}

bool ReadGlFrontPixel(GlContext* context, int x, int y, uint8_t rgba[4])
{
    if (!context || !context->MakeCurrent())
        return false;
    const GlApi& gl = context->Api();
    // Errors left by earlier calls are drained first, so the test at the end speaks only of the
    // read itself.
    while (gl.glGetError() != GL_NO_ERROR)
    {
    }
    // Framebuffer 0 is the window's own, the one that has a front buffer. In it y counts from the
    // bottom row up.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glReadBuffer(GL_FRONT);
    gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // The pixel means something only when this is true.
    return gl.glGetError() == GL_NO_ERROR;
}
