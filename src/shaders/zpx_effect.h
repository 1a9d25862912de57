#pragma once
// ZPXShaderEffect, the material "xshader_dxeffect": draws a mesh part with
// the effect file its draw record names (attribute "effect", the file
// "system\dxeffect\NAME.fx", attribute "technique" inside it). Each effect is
// compiled once, on first use, and kept for the rest of the run; the scene's
// matrices, main light, time, textures and shadow map reach it through its
// parameters' semantics.

#include "Headers/zpx_shaderclass.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include "kernel/math/zp_matrix.h"

#include <cstdint>
#include <vector>

class ID3DXEffect;

class ZPXShaderEffect : public ZPXShaderClass
{
public:
    struct Entry
    {
        ID3DXEffect* effect = nullptr;
        CString name;
        uint32_t hash = 0;
    };

    ZPXShaderEffect();
    ~ZPXShaderEffect() override;
    void Render(ZPMeshPart* meshPart, GeometryNodeRecord* drawRecord) override;
    void Process() override;
    void SetParams(ZP_ATTRIBUTES* attributes) override;

    // The cached effect of a name, loaded when the cache has none; null when
    // it cannot be loaded.
    ID3DXEffect* GetEffect(const char* name);
    // Reads "system\dxeffect\NAME.fx" through the engine's preprocessor and
    // compiles it; logs and gives null on failure. Adds the cache entry.
    ID3DXEffect* LoadEffect(const char* name);
    // Sets the parameters of the semantic table for a part drawn with world;
    // a skinned part gets its palette posed by the record's skeleton.
    void SetParameters(ID3DXEffect* effect, ZPMeshPart* part, GeometryNodeRecord* record = nullptr);

    CDynamicArray<Entry*> cache;
    float time = 0.0f;
    // The palette of the part being drawn, kept between draws.
    std::vector<Matrix4> bonePalette;
};
