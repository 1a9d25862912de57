#pragma once
// What the device and its resources share: the GL context, its entry points
// and the program caches. Resources hold it too, so a resource freed after
// its device's last reference still frees its GL objects in the right
// context (the device's tally counts them for the Reset check).

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_ffp.h"
#include "platform/d3d9/gl/gl_program.h"

#include <cstdint>
#include <memory>
#include <vector>

class GlDevice;

struct GlDeviceCore
{
    ~GlDeviceCore()
    {
        // Linked programs go while their context is still there.
        if (!MakeCurrent())
        {
            // no context left to delete them in
            if (programs)
                programs->Abandon();
            if (ffp)
                ffp->Abandon();
        }
        programs.reset();
        ffp.reset();
    }

    // Null once the device is gone.
    GlDevice* device = nullptr;
    // The device's own headless context, or the window's (shared with the
    // splash painter; it goes dead if the window goes first).
    std::shared_ptr<GlContext> context;
    std::unique_ptr<GlProgramCache> programs;
    // The generated stages of the fixed-function pipeline.
    std::unique_ptr<GlFfpCache> ffp;
    // Where an upload packs the block rows of part of a compressed level's
    // width, kept so that unlocks allocate nothing once it is big enough.
    std::vector<uint8_t> packedRows;

    bool MakeCurrent() const { return context && context->MakeCurrent(); }
    const GlApi& Gl() const { return context->Api(); }
};

using GlCorePtr = std::shared_ptr<GlDeviceCore>;

class IDirect3DDevice9;

// The device of a core with a new reference; D3DERR_INVALIDCALL once the
// device is gone.
HRESULT GetCoreDevice(const GlCorePtr& core, IDirect3DDevice9** device);

// The texture unit the back end binds to when it makes or fills a texture,
// so the device's own bindings on units 0-15 stay as they are.
constexpr GLenum kGlWorkUnit = GL_TEXTURE0 + 20;
