// The post-process manager.

#include "geometry/zp_postprocess.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

namespace {

PostEffectFactory s_factory = nullptr;

// The ids an effect exists for; any other id is refused before the factory
// is asked.
bool IsKnownEffectId(int32_t id)
{
    return id == 2 || id == 4 || id == 8 || id == 32 || id == 64;
}

} // namespace

void ZP_PROSTPROCESS_MANAGER::SetEffectFactory(PostEffectFactory factory)
{
    s_factory = factory;
}

ZP_PROSTPROCESS_MANAGER::ZP_PROSTPROCESS_MANAGER()
{
    if (!PostProcessManagerInstance)
        PostProcessManagerInstance = this;
    if (g_kernel)
    {
        g_kernel->QueryIntVar("TXRenderFrame_X", renderFrameWidth);
        g_kernel->QueryIntVar("TXRenderFrame_Y", renderFrameHeight);
    }
}

ZP_PROSTPROCESS_MANAGER::~ZP_PROSTPROCESS_MANAGER()
{
    if (PostProcessManagerInstance == this)
        PostProcessManagerInstance = nullptr;
    Clear();
}

bool ZP_PROSTPROCESS_MANAGER::CreateEffect(int32_t id)
{
    ZPPostEffect* effect = IsKnownEffectId(id) && s_factory ? s_factory(id) : nullptr;
    if (!effect)
    {
        LogError("post process effect not found, id:%d", id);
        return false;
    }
    if (!effect->Init(owner))
    {
        delete effect;
        return false;
    }
    effects.Add(effect);
    return true;
}

void ZP_PROSTPROCESS_MANAGER::Clear()
{
    for (ZPPostEffect* effect : effects)
    {
        effect->Release();
        delete effect;
    }
    effects.RemoveAll();
}

bool ZP_PROSTPROCESS_MANAGER::Render()
{
    if (!owner)
        return true;
    owner->NextFrame();
    owner->RenderScene();
    IDirect3DTexture9* frameTexture = nullptr;
    IDirect3DSurface9* frameDepth = nullptr;
    owner->GetFrameTarget(frameTexture, frameDepth);
    // The distortion draws its pass over the finished scene first, so that
    // the effects that add to the picture (the glow) add to the distorted
    // one and are not drawn over by it.
    for (ZPPostEffect* effect : effects)
        if (effect && effect->GetId() == 8)
            effect->Render(frameTexture, frameDepth);
    for (ZPPostEffect* effect : effects)
        if (effect && effect->GetId() != 8)
            effect->Render(frameTexture, frameDepth);
    return true;
}

void ZP_PROSTPROCESS_MANAGER::Process_DeviceLost()
{
    LogWarning("ZP_PROSTPROCESS_MANAGER::Process_DeviceLost");
    for (ZPPostEffect* effect : effects)
        effect->Process_DeviceLost();
    LogWarning("ZP_PROSTPROCESS_MANAGER::Process_DeviceLost complite");
}

void ZP_PROSTPROCESS_MANAGER::Process_DeviceRestored()
{
    for (ZPPostEffect* effect : effects)
        effect->Process_DeviceRestored();
}
