#pragma once
// GeometryNodeRecord: the draw record a scene object hands to its mesh parts
// and, through them, to their materials: the attributes materials read
// ("xshader", "effect", "technique", ...), the post-process pass mask, the
// skeleton, technique and fragment ids, the lights and the shading bits.

#include "kernel/zp_array.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct WaterParams;

// The shading bits model shaders read from a record's flag byte (bits 0 and
// 1 keep their own meaning): ghost, fade and self-illumination, and the draw
// bits nodraw and no-ghost-technique.
constexpr uint8_t NODE_SHADING_GHOST = 0x04;
constexpr uint8_t NODE_SHADING_FADE = 0x08;
constexpr uint8_t NODE_SHADING_SELF_ILLUMINATION = 0x10;
constexpr uint8_t NODE_DRAW_NODRAW = 0x20;
constexpr uint8_t NODE_DRAW_NO_GHOST_TECHNIQUE = 0x40;
// Bits of the material byte (byteFive): drawn in the main pass this frame,
// and cast an alpha-tested shadow.
constexpr uint8_t NODE_MATERIAL_MAIN_PASS = 0x01;
constexpr uint8_t NODE_MATERIAL_ALPHA_SHADOW = 0x02;

// The texture-coordinate animation of one texture stage of a record.
struct StageAnimation
{
    uint8_t scroll = 0;
    uint8_t rotate = 0;
    float uOffset = 0.0f;
    float vOffset = 0.0f;
    float pivotU = 0.0f;
    float pivotV = 0.0f;
    float angle = 0.0f;
};

struct GeometryNodeRecord
{
    GeometryNodeRecord() = default;
    GeometryNodeRecord(const GeometryNodeRecord&) = delete;
    GeometryNodeRecord& operator=(const GeometryNodeRecord&) = delete;

    // --- The six operations, in slot order. ---
    virtual ~GeometryNodeRecord() = default;
    virtual float GetDrawValue() { return 0.0f; }
    virtual ZP_ATTRIBUTES* GetAttributes() { return &attributes; }
    virtual void SetLink(void* value) { link = value; }
    virtual void* GetLink() { return link; }
    // The attributes, the pass mask and the technique of another record.
    virtual void CopyFrom(const GeometryNodeRecord& other)
    {
        attributes.Copy(&other.attributes);
        passMask = other.passMask;
        technique = other.technique;
    }

    void* link = nullptr;
    CDynamicArray<uint8_t> extra;
    ZP_ATTRIBUTES attributes;
    uint32_t word = 0;
    // Drawn during glow post-processing only when it shares a bit with the
    // current pass mask.
    uint32_t passMask = 1;
    ZPUID bones;
    int32_t technique = -1;
    int32_t fragment = -1;
    CString texts[3];
    float value = 0.0f;
    uint8_t classValues[88] = {};
    ZPUID lightsA[3];
    CString lightText;
    ZPUID lightsB[3];
    float lightFactor = 1.0f;
    float secondFactor = 1.0f;
    uint8_t byteFive = 5;
    uint8_t byteZero = 0;
    // Bit 0 shading, bit 1 draw.
    uint8_t shadingBits = 0;
    WaterParams* water = nullptr;
    // Stages 0 to 3, set up around a mesh draw.
    StageAnimation stages[4];
    // The shadow-map and xshader draws of a compiled mesh: the object's own
    // shadow xshader, a texture set and a texture drawn in place of the
    // part's (each used while its id is valid), and the shadow's fade, which
    // falls while the object is not drawn in the main pass.
    ZPUID shadowXShader;
    ZPUID textureSetOverride;
    ZPUID textureOverride;
    float shadowFade = 1.0f;
    // The xshader the owning object draws with now (materials that hand a
    // part to the xshader manager outside their own pass use it).
    ZPUID xshader;
};
