#pragma once
// Placed hex objects drawn as instances: per spatial block an object group
// of batches, each batch sharing a material, render flags, object type flags
// and land kind, and with them one set of shader permutations.

#include "hexmap/zp_hexmap_shaders.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZP_GEOMETRY;
class ZP_ATTRIBUTES;
class ZPHexmap;

// Render flags of a model, from its attributes.
enum : uint32_t
{
    HEXRENDER_ALPHA = 0x0001,
    HEXRENDER_SHADOW_CASTER = 0x0002,
    HEXRENDER_SHADOW_RECEIVER = 0x0004,
    HEXRENDER_LIGHTMAP = 0x0008,
    HEXRENDER_NO_RENDER = 0x0010,
    HEXRENDER_DLIGHTING = 0x0020,
    HEXRENDER_ALPHA_MASK = 0x0040,
    HEXRENDER_ALPHA_MASK2 = 0x0080,
    HEXRENDER_STATIC_TREE = 0x0200,
    HEXRENDER_HEX = 0x0400,
    HEXRENDER_TWOSIDED = 0x0800,
    HEXRENDER_SELF_ILLUMINATION = 0x1000,
    HEXRENDER_NOT_TREE = 0x2000,
    HEXRENDER_SPECULAR = 0x4000,
    HEXRENDER_REFLECTION = 0x8000,
};

// The flag word of a model with these attributes and texture count.
uint32_t HexRenderFlags(ZP_ATTRIBUTES& attributes, int32_t textureCount);

struct HexUvAnimation
{
    bool enabled = false;
    float du = 0.0f;
    float dv = 0.0f;
};

struct HexObjectInstance
{
    int32_t uid[2] = {-1, -1};
    Matrix4 matrix;
    HexUvAnimation uvAnimation[4];
    bool shown = true;
    bool underground = false;
    OrientedBox bounds;
    int32_t cell = -1;
    // Drawing: in view in the last main pass, and the fade (state 0 idle,
    // 1 rising, 2 falling; value 0.25 to 1).
    bool visible = true;
    int32_t fadeState = 0;
    float fadeValue = 1.0f;
};

// A batch of instances, the render object of the hex-map renderer.
class HexmapRenderProxy
{
public:
    static constexpr int32_t kKind = 100;
    HexmapRenderProxy() = default;
    ~HexmapRenderProxy() { ReleaseResources(); }
    HexmapRenderProxy(const HexmapRenderProxy&) = delete;
    HexmapRenderProxy& operator=(const HexmapRenderProxy&) = delete;

    uint32_t typeFlags = 0;
    uint32_t renderFlags = 0;
    int32_t landKind = 0;
    HexShaderSlot vertexShaders[4];
    HexShaderSlot pixelShaders[8];
    const void* material = nullptr;  // the model's texture set
    CString customShader;            // the model's "hshader"
    OrientedBox bounds;
    std::vector<std::unique_ptr<HexObjectInstance>> instances;

    int32_t GetKind() const { return kKind; }
    // The 4 + 8 permutations of the render flags, or the custom pair.
    static bool LoadShaderPermutations(HexmapRenderProxy* batch);

    // Drawing (zp_hexmap_proxy.cpp). The map that draws the batch, when the
    // batch is drawn as a renderable of its own.
    ZPHexmap* map = nullptr;
    // An alpha batch drawn among the transparent objects: the map's object
    // pass around this batch alone.
    uint32_t Render();
    // The first instance's box becomes the batch's box.
    void AppendInstance(std::unique_ptr<HexObjectInstance> instance);
    // Releases the shader permutations and empties the instance list.
    void ReleaseResources();
};

class ZPHexmap;

// Where the height points of objects come from (the grass-obstacle outlines
// meshes and placed objects carry); each point is (x, y, height).
class HexHeightPointSource
{
public:
    virtual ~HexHeightPointSource() = default;
    // The points of the cell's placed scene object with its world matrix.
    virtual bool ObjectPoints(ZPHexmap& map, uint32_t cell, Matrix4& world, std::vector<Vector3>& out) const = 0;
    virtual bool MeshPoints(int32_t meshId, std::vector<Vector3>& out) const = 0;
};

struct HexObjectGroup
{
    ZP_GEOMETRY* owner = nullptr;
    std::vector<std::unique_ptr<HexmapRenderProxy>> batches;
    Vector3 minimum;
    Vector3 maximum;
    OrientedBox bounds;
    bool dirty = false;
    // In view in the last main pass; the shadow pass reuses it.
    bool visible = false;

    void Clear() { batches.clear(); }
    uint32_t InstanceCount() const;
};
