#pragma once
// ZPIGMesh: the interface the geometry service reaches a mesh object by (its
// levels of detail, render record, box and shading answers), with the records
// it shares.

#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "Headers/zp_geometry_node_record.h"

class ZP_GEOMETRY;
class ZPMeshResource;
class ZPCollisionObject;
class GENERAL_TEXTURE;

// One level of detail.
struct MeshLodRecord
{
    int32_t mesh[2] = {-1, -1};
    ZPUID linked;
    float distance = 0.0f;
    CString fileName;
    int32_t part = 0;
    uint8_t loadFlag = 0;
};

// The material parameters of a mesh object, for the model shaders that read
// them from its render record: two flag bytes, the paint-set texture and the
// bump texture (texture objects' ids), and the map whose shared draw set-up
// runs with them.
struct MeshMaterialParams
{
    uint8_t flags[2] = {0, 0};
    ZPUID paintSetTexture;
    ZPUID bumpTexture;
    ZPUID map;
};

// The bits of the second material flag byte that need more of the mesh's
// textures: self illumination, specular and reflection.
constexpr uint8_t MESH_MATERIAL_LIGHT_BITS = 0x08 | 0x10 | 0x20;

// The render record of a mesh object: its draw value is the object's alpha.
struct MeshRenderRecord : GeometryNodeRecord
{
    float GetDrawValue() override { return alpha; }
    // The xshader a draw uses: the main one when the alpha is exactly 1.0 or
    // the object's base flag byte has bit 2 or 3 set, else the transparent
    // one.
    const ZPUID& ActiveXShader(uint8_t baseFlags) const
    {
        return alpha == 1.0f || (baseFlags & 0x0C) ? xshaderHandles[0] : xshaderHandles[1];
    }

    CDynamicArray<ZPUID> lights;
    CString fragmentName;
    void* fragmentHandle = nullptr;
    // Main, transparent and auxiliary xshader file names.
    CString xshaderNames[3];
    // Their handles from the xshader manager (null when not loaded).
    ZPUID xshaderHandles[3];
    float dnfactor = 1.0f;
    float secondValue = 1.0f;
    // Bit 5: shadow-list item, bit 6: transparent.
    uint8_t materialBits = 5;
    // Bit 3: self illumination.
    uint8_t materialBits2 = 0;
    // The water-scale record: present with its first float.
    bool hasWaterScale = false;
    float waterScale = 1.0f;
    float alpha = 1.0f;
    int32_t lightCount = 4;
    int32_t sceneMaterial = -1;
    MeshMaterialParams material;
};

// One texture-coordinate channel of a mesh object. Its sway (the animate
// flag) moves the coordinates by a·sin(f·t + p) + s·t per axis, with (a, f, p)
// the wave triple of the axis and s its scroll delta; its wave (the rotate
// flag) turns them about the centre by speed·t. t is the channel's phase: the
// time the channel has been running, advanced as the object is drawn.
struct MeshUvChannel
{
    bool animate = false;
    float du = 0.1f, dv = 0.1f;
    float phase = 0.0f;
    bool rotate = false;
    float centreU = 0.5f, centreV = 0.5f, angle = 0.0f, speed = 0.01f;
    float waveA[3] = {0.0f, 0.0f, 0.0f};
    float waveB[3] = {0.0f, 0.0f, 0.0f};
};

class ZPIGMesh : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;

    virtual const char* GetLodFileName(int32_t lod) = 0;
    virtual int32_t GetLodPart(int32_t lod) = 0;
    virtual void SetAnimateUV(bool on, float du, float dv, int32_t channel) = 0;
    virtual void SetRotateUV(bool on, int32_t channel) = 0;
    virtual void GetAnimateUV(float& du, float& dv, int32_t channel) = 0;
    virtual void GetMeshRef(int32_t out[2]) = 0;
    virtual void GetLinkedObjectUid(ZPUID& out) = 0;
    // The level's linked object: model number `number` of the file that
    // holds `model` (none when the file has no such model).
    virtual void SetLodLinkedObject(int32_t lod, const ZPUID& model, int32_t number) = 0;
    virtual float GetRotateUVCentreU(int32_t channel) = 0;
    virtual float GetRotateUVCentreV(int32_t channel) = 0;
    virtual float GetRotateUVSpeed(int32_t channel) = 0;
    virtual void SetRotateUVCentreU(float value, int32_t channel) = 0;
    virtual void SetRotateUVCentreV(float value, int32_t channel) = 0;
    virtual void SetRotateUVSpeed(float value, int32_t channel) = 0;
    virtual bool IsAnimateUV(int32_t channel) = 0;
    virtual bool IsRotateUV(int32_t channel) = 0;
    virtual void SetUVWaveA(int32_t channel, float x, float y, float z) = 0;
    virtual void SetUVWaveB(int32_t channel, float x, float y, float z) = 0;
    virtual void GetUVWaveA(int32_t channel, float& x, float& y, float& z) = 0;
    virtual void GetUVWaveB(int32_t channel, float& x, float& y, float& z) = 0;
    virtual void SetTextureFactorOverride(uint8_t on) = 0;
    virtual void SetTextureFactor(int32_t colour) = 0;
    virtual void SetLodMesh(int32_t lod, const int32_t mesh[2]) = 0;
    virtual void SetParallelProjection(bool on, float width, float height, float depth) = 0;
    virtual void SetCameraSpace(uint8_t on) = 0;
    // The lightmap texture the draw uses (not held).
    virtual void SetActiveLightmap(GENERAL_TEXTURE* texture) = 0;
    // The held shadow texture: a given one replaces it, a load by name
    // releases it first and keeps the name.
    virtual void SetShadowTexture(GENERAL_TEXTURE* texture) = 0;
    virtual void LoadShadowTexture(const char* textureName) = 0;
    virtual GENERAL_TEXTURE* GetShadowTexture() = 0;
    virtual void SetShadowTextureName(const char* textureName) = 0;
    virtual const char* GetShadowTextureName() = 0;
    virtual float GetShadowTextureParamA() = 0;
    virtual void SetShadowTextureParamA(float value) = 0;
    virtual float GetShadowTextureParamB() = 0;
    virtual void SetShadowTextureParamB(float value) = 0;
    // Stores the flag and loads the named shadow texture again (an empty
    // name releases it).
    virtual void EnableShadowTexture(bool on) = 0;
    virtual bool IsShadowTextureEnabled() = 0;
    virtual void SetLodCount(int32_t count) = 0;
    virtual void SetLodDistance(int32_t lod, float distance) = 0;
    virtual int32_t GetLodCount() = 0;
    virtual float GetLodDistance(int32_t lod) = 0;
    virtual void GetLodMesh(int32_t out[2], int32_t lod) = 0;
    virtual MeshLodRecord* InsertLod(float distance) = 0;
    virtual void RemoveLod(int32_t lod) = 0;
    virtual void SortLods() = 0;
    virtual bool LoadLod(int32_t lod, const char* fileName, int32_t part, uint8_t flag) = 0;
    virtual bool LoadLightmap(const char* lightmapName) = 0;
    // The held lightmap texture's size, name and id (false, null and an
    // id of four -1 words without one); the normal offset and the second
    // lightmap value.
    virtual bool GetLightmapSize(uint32_t& width, uint32_t& height) = 0;
    virtual const char* GetLightmapName() = 0;
    virtual float* GetLightmapOffset() = 0;
    virtual int32_t* GetLightmapValue() = 0;
    virtual bool GetLightmapTextureUid(ZPUID& out) = 0;
    virtual uint32_t GetLightmapFlags() = 0;
    virtual void SetLightmapFlags(uint32_t bits) = 0;
    virtual void ClearLightmapFlags(uint32_t bits) = 0;
    virtual void SetLightsNum(int32_t count) = 0;
    virtual int32_t GetLightsNum() = 0;
    virtual void SetAlphaInShadowMap(bool on) = 0;
    // The technique of the later pass of a fading group (null: none).
    virtual const char* GetAlphaPassTechnique() { return nullptr; }
    // The ids of the alpha-pass technique and of the technique named by
    // GetXShaderName (-1 when no technique has that name), for the draw.
    virtual int32_t GetAlphaPassTechniqueId() { return -1; }
    virtual int32_t GetTransparentTechniqueId() { return -1; }
    // Hands the resource the object's own values that several objects
    // sharing it differ in (its skeleton), right before the resource draws.
    virtual void PrepareResourceDraw(ZPMeshResource& /*resource*/) {}
    virtual bool GetAlphaInShadowMap() = 0;
    virtual void SetSingleLight(const ZPUID& light) = 0;
    virtual MeshLodRecord* GetLodRecord(int32_t lod) = 0;

    // What the geometry service's draw reads.
    virtual bool IsTransparent() = 0;
    virtual int32_t GetTechniqueId() = 0;
    virtual MeshRenderRecord& GetMeshRecord() = 0;
    virtual OrientedBox& GetObjectBox() = 0;
    virtual uint8_t GetTextureFactorOverride(int32_t& colour) = 0;
    // Texture-coordinate channel 0 to 3, null past them.
    virtual MeshUvChannel* GetUvChannel(int32_t /*channel*/) { return nullptr; }
    // The material parameters (kept in the render record).
    MeshMaterialParams& GetMaterialParams() { return GetMeshRecord().material; }
    // Tells the material its second flag byte: it keeps it, and when the
    // byte asks for self illumination, specular or reflection the mesh's
    // textures load what those need (their extension textures).
    virtual void TellMaterialFlags(uint8_t second) { GetMeshRecord().material.flags[1] = second; }
    // The block draw of the mesh (drawn while the service's block render is
    // on only when the first switch is on, blended with "hexmap_blending"
    // when the second is).
    void SetBlockDraw(bool on, bool blending)
    {
        blockDraw = on;
        blockBlending = blending;
    }
    bool blockDraw = false;
    bool blockBlending = false;
    // The service frame whose time the channels last took: a mesh drawn in
    // several passes of one frame moves its channels once.
    uint32_t channelFrame = ~0u;
};
