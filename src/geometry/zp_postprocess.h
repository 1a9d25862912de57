#pragma once
// ZP_PROSTPROCESS_MANAGER (spelled so): the post-process effects of the
// geometry service, in creation order. Its Render is where the service draws
// its scene each frame: the frame counter goes up, the scene is drawn into the
// frame target, and every effect gets that target.

#include "kernel/zp_array.h"

#include <cstdint>

class IDirect3DSurface9;
class IDirect3DTexture9;
class ZP_GEOMETRY;

// One post-process effect; the effect classes derive from it.
class ZPPostEffect
{
public:
    virtual ~ZPPostEffect() = default;
    virtual int32_t GetId() = 0;
    virtual const char* GetTypeName() = 0;
    virtual bool Init(ZP_GEOMETRY* owner) = 0;
    virtual void Release() {}
    virtual bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) = 0;
    virtual void Process_DeviceLost() {}
    virtual void Process_DeviceRestored() {}
};

// Builds the effect of an id, or null when this program has none for it.
using PostEffectFactory = ZPPostEffect* (*)(int32_t id);

class ZP_PROSTPROCESS_MANAGER
{
public:
    ZP_PROSTPROCESS_MANAGER();
    ~ZP_PROSTPROCESS_MANAGER();
    ZP_PROSTPROCESS_MANAGER(const ZP_PROSTPROCESS_MANAGER&) = delete;
    ZP_PROSTPROCESS_MANAGER& operator=(const ZP_PROSTPROCESS_MANAGER&) = delete;

    bool CreateEffect(int32_t id);
    void Clear();
    bool Render();
    void Process_DeviceLost();
    void Process_DeviceRestored();

    // The effect classes install their factory; without one every id is
    // refused.
    static void SetEffectFactory(PostEffectFactory factory);

    int32_t renderFrameWidth = 256;
    int32_t renderFrameHeight = 256;
    CDynamicArray<ZPPostEffect*> effects;
    ZP_GEOMETRY* owner = nullptr;
};
