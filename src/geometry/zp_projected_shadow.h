#pragma once
// ZPProjectedShadow: one shadow decal on the ground under a group of casting
// objects. Its owner hands it the receiving triangles, a light and the
// casters' box; it bakes the triangles with texture coordinates that project
// the shadow texture from the light, and draws them each frame. The texture
// is a render target the casters are drawn into from the light at a fixed
// rate (mode 0) or the round blob "resources\roundshadow.t" (mode 1).

#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class Frustum;
class GENERAL_TEXTURE;
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class ZP_GEOMETRY;
class ZP_GRAPHICS;

// The receiving triangles (three floats per vertex, three vertices per
// triangle), the light and the casters' box.
struct ShadowGeometry
{
    const float* positions = nullptr;
    uint32_t triangleCount = 0;
    Vector3 lightPosition;
    Vector3 lightDirection;
    const OrientedBox* casterBox = nullptr;
};

// The shadow strength of a receiver vertex at light-view depth z, for
// F = caster box centre z + half extent z: 0 beyond the fade depth, full
// at the light, cut toward zero.
uint8_t ProjectedShadowAlpha(float f, float z, float fadeDistance);

class ZPProjectedShadow
{
public:
    ZPProjectedShadow() = default;
    virtual ~ZPProjectedShadow();
    ZPProjectedShadow(const ZPProjectedShadow&) = delete;
    ZPProjectedShadow& operator=(const ZPProjectedShadow&) = delete;

    virtual void Release();
    virtual bool Init(int32_t triangleCapacity);
    virtual void Render();
    virtual void SetGeometry(const ShadowGeometry& geometry);
    virtual void SetCasters(const CDynamicArray<ZPUID>& ids);
    virtual void SetMode(int32_t newMode);
    virtual void SetHidden(bool on) { hidden = on ? 1 : 0; }
    virtual void SetTexture(const char* name);
    virtual void SetTechnique(const char* name);
    virtual void SetFade(float value) { fade = value; }
    virtual void SetUpdateRate(float frequency, bool randomPhase);
    virtual void SetTextureSize(int32_t width, int32_t height);
    virtual void SetFadeDistance(float value) { fadeDistance = value; }

    // Device loss: the vertex buffer goes; after the reset it is made again,
    // refilled from the last geometry, and the texture is redrawn at the
    // next draw.
    void Process_DeviceLost();
    void Process_DeviceRestored();

    uint8_t mode2 = 0;
    int32_t mode = -1;
    ZP_GRAPHICS* graphics = nullptr;
    ZP_GEOMETRY* geometry = nullptr;
    Frustum* frustum = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    uint32_t capacity = 0;
    uint32_t triangleCount = 0;
    GENERAL_TEXTURE* shadowTexture = nullptr;
    OrientedBox casterBox;
    float uScale = 0.0f;
    float vScale = 0.0f;
    float depthBias = -0.00001f;
    CDynamicArray<ZPUID> casters;
    Vector3 lightPosition;
    Vector3 lightDirection;
    int32_t casterTechnique = -1;
    uint8_t hidden = 0;
    int32_t receiverTechnique = -1;
    float fade = 0.0f;
    float updateTimer = 0.0f;
    float updatePeriod = 0.05f;
    int32_t textureWidth = 256;
    int32_t textureHeight = 256;
    float fadeDistance = 0.5f;
    // Shadow texture redraws so far.
    uint32_t textureUpdates = 0;

private:
    bool CreateVertexBuffer(int32_t line);
    bool FillVertices();
    std::vector<float> m_positions;
    bool m_hasGeometry = false;
};
