#pragma once
// The post-process effects the geometry service's manager builds by id: the
// screen blur (2), the glow ZP_POSTFX_GLOW2 (4), the distortion background
// (8), the character outline through walls "ZFail" (32) and the glow halo of
// flagged objects "glowzone" (64). Their factory is installed in the manager
// by a static registrar of this file.

#include "geometry/zp_postprocess.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GENERAL_TEXTURE;
class IDirect3DDevice9;
class ShaderProgram;
class ZP_GRAPHICS;

// The settings of the glow: four-tap blur groups, and a debug key nothing
// reads.
extern int32_t GlowBlurSize;
extern int32_t GlowDebugKey;

// The normalised glow kernel of blurSize four-tap groups (blurSize x 4
// weights, none for 0 or less), in one process-wide array that only grows.
const float* GlowKernel(int32_t blurSize);

// The glow strength for threshold T and strength S: false when the glow draws
// nothing (T at least 0.999 or S at most 0); else the quarter strength of the
// bright pass and k, the square root of the scale the weights grow by when S
// is clamped to 1 - T.
bool GlowStrength(float threshold, float strength, float& quarter, float& k);

// The blur's blend colour: alpha factor in the top byte over white.
uint32_t BlurBlendColour(int32_t factor);

// The effect of an id, or null.
ZPPostEffect* MakePostEffect(int32_t id);

class ZPPostFxBlur : public ZPPostEffect
{
public:
    ~ZPPostFxBlur() override { ZPPostFxBlur::Release(); }
    int32_t GetId() override { return 2; }
    const char* GetTypeName() override { return "blur"; }
    bool Init(ZP_GEOMETRY* owner) override;
    void Release() override;
    bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) override;
    void Process_DeviceLost() override { Release(); }
    void Process_DeviceRestored() override { Init(m_owner); }

    IDirect3DDevice9* device = nullptr;
    int32_t sampleWidth = 128;
    int32_t sampleHeight = 64;
    uint32_t blendColour = 0x00FFFFFFu;
    GENERAL_TEXTURE* a = nullptr;
    GENERAL_TEXTURE* b = nullptr;

private:
    bool BlurPass(GENERAL_TEXTURE* target, GENERAL_TEXTURE* source, bool across);
    ZP_GEOMETRY* m_owner = nullptr;
};

class ZP_POSTFX_GLOW2 : public ZPPostEffect
{
public:
    ~ZP_POSTFX_GLOW2() override;
    int32_t GetId() override { return 4; }
    const char* GetTypeName() override { return "glow2"; }
    bool Init(ZP_GEOMETRY* owner) override;
    void Release() override;
    bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    bool CreateTargets();

    int32_t techPostfx = -1;
    int32_t techAdd = -1;
    GENERAL_TEXTURE* full = nullptr;
    GENERAL_TEXTURE* half1 = nullptr;
    GENERAL_TEXTURE* half2 = nullptr;
    ShaderProgram* braidShader = nullptr;
    ShaderProgram* blurShader = nullptr;
    int32_t techBlurAdd = -1;
    int32_t techBlurFill = -1;

private:
    bool CopyBackBuffer();
    void BlurPass(GENERAL_TEXTURE* target, GENERAL_TEXTURE* source, bool across, const float* kernel, int32_t taps,
                  float k);
    ZP_GEOMETRY* m_owner = nullptr;
};

class ZPPostFxDifract : public ZPPostEffect
{
public:
    ZPPostFxDifract();
    ~ZPPostFxDifract() override;
    int32_t GetId() override { return 8; }
    const char* GetTypeName() override { return "difract"; }
    bool Init(ZP_GEOMETRY* owner) override;
    void Release() override;
    bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) override;
    void Process_DeviceLost() override { Release(); }
    void Process_DeviceRestored() override { Init(m_owner); }

    // The scene copy the distortion material samples.
    GENERAL_TEXTURE* sceneCopy = nullptr;

private:
    ZP_GEOMETRY* m_owner = nullptr;
};

class ZPPostFxZFail : public ZPPostEffect
{
public:
    int32_t GetId() override { return 32; }
    const char* GetTypeName() override { return "ZFail"; }
    bool Init(ZP_GEOMETRY* owner) override;
    void PrepareFrame();
    bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) override;

    CDynamicArray<ZPUID> objects;

private:
    ZP_GEOMETRY* m_owner = nullptr;
};

class ZPPostFxGlowZone : public ZPPostEffect
{
public:
    ~ZPPostFxGlowZone() override;
    int32_t GetId() override { return 64; }
    const char* GetTypeName() override { return "glowzone"; }
    bool Init(ZP_GEOMETRY* owner) override;
    void Release() override;
    bool Render(IDirect3DTexture9* frameTexture, IDirect3DSurface9* frameDepth) override;
    void Process_DeviceLost() override { Release(); }
    void Process_DeviceRestored() override { Init(m_owner); }

    GENERAL_TEXTURE* picture = nullptr;
    GENERAL_TEXTURE* scratch = nullptr;
    ShaderProgram* blurShader = nullptr;
    float blurSpread = 0.0078125f;
    float haloAlpha = 0.5f;

private:
    ZP_GEOMETRY* m_owner = nullptr;
};
