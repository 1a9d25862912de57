#pragma once
// The hex map's shader permutations: the define lists of the terrain, object
// batch and the two model shaders "HexShader" and "HexModel", the device
// resources the map makes once (vertex declarations, shaders, techniques),
// and the material bytes the model shaders read.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "shaders/zp_xshader_manager.h"

#include <cstdint>

class ShaderProgram;
class IDirect3DVertexDeclaration9;
struct GeometryNodeRecord;

constexpr const char* HEXMAP_OBJ_VS = "system\\shaders\\HexmapObjVS.fx";
constexpr const char* HEXMAP_OBJ_PS = "system\\shaders\\HexmapObjPS.fx";

// Define lists. An index whose permutation is not made gives false.
bool HexTerrainPixelDefines(uint32_t index, CString& out);
bool HexTerrainVertexDefines(uint32_t index, CString& out);
// Batch permutations of a render flag word, first character already dropped.
bool HexBatchVertexDefines(uint32_t renderFlags, uint32_t index, CString& out);
CString HexBatchPixelDefines(uint32_t renderFlags, uint32_t index);
CString HexShaderPixelDefines(uint32_t index);
CString HexShaderVertexDefines(uint32_t index);
CString HexModelPixelDefines(uint32_t index);
CString HexModelVertexDefines(uint32_t index);

// The two material flag bytes of a hex-map mesh and its paint-set textures.
enum : uint8_t
{
    HEXMAT_ALPHA_MASK = 0x02,
    HEXMAT_HIDDEN = 0x04,
    HEXMAT_TILES_ALPHA_MASK = 0x08,
    HEXMAT_LIGHTMAP = 0x10,
    HEXMAT_SHADOW_RECEIVER = 0x20,
    HEXMAT_ALPHA_BLEND = 0x40,
    HEXMAT_ALPHA_TEST = 0x80,
};
enum : uint8_t
{
    HEXMAT2_SCROLL_UV = 0x01,
    HEXMAT2_NO_LIGHT = 0x02,
    HEXMAT2_UNDERGROUND = 0x04,
    HEXMAT2_SELF_ILLUMINATION = 0x08,
    HEXMAT2_SPECULAR = 0x10,
    HEXMAT2_REFLECTION = 0x20,
};

struct HexMaterialParams
{
    uint8_t first = 0;
    uint8_t second = 0;
    bool bump = false;  // a live bump texture is bound
    // The paint set's texture and bump texture (texture objects' ids; a
    // texture released since is no longer live), and the map whose shared
    // draw set-up the model shaders run.
    ZPUID paintSetTexture;
    ZPUID bumpTexture;
    ZPUID map;
};

// What a draw asks besides the material.
struct HexDrawChoice
{
    bool hexAlignedPoints = false;
    int32_t pointLights = 0;  // 0 or 1
    int32_t bones = 0;        // 0..4
};

// The hex-map renderer asks for hex-aligned points around the draws that
// need them.
void SetHexAlignedPoints(bool on);

// The model shader over the hex-node ground parts of placed objects.
class HexShader : public ZPModelShader
{
public:
    static constexpr uint32_t kVertexCount = 80;
    static constexpr uint32_t kPixelCount = 16;

    HexShader();
    ~HexShader() override;
    static ZPModelShader* Create();

    bool Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* extra) override;
    void End() override;
    bool UsesExtension() override { return false; }

    static uint32_t PixelIndex(const HexMaterialParams& m);
    static uint32_t VertexIndex(const HexMaterialParams& m, const HexDrawChoice& d);
    ShaderProgram* GetVertexProgram(uint32_t i) const { return i < kVertexCount ? m_vertex[i] : nullptr; }
    ShaderProgram* GetPixelProgram(uint32_t i) const { return i < kPixelCount ? m_pixel[i] : nullptr; }
    int32_t GetShadowTechnique() const { return m_shadow; }

private:
    ShaderProgram* m_vertex[kVertexCount] = {};
    ShaderProgram* m_pixel[kPixelCount] = {};
    int32_t m_shadow = -1;
    bool m_begun = false;
};

// The model shader of the meshes of placed hex objects.
class HexModel : public ZPModelShader
{
public:
    static constexpr uint32_t kVertexCount = 640;
    static constexpr uint32_t kPixelCount = 256;

    HexModel();
    ~HexModel() override;
    static ZPModelShader* Create();

    bool Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* extra) override;
    void End() override;
    bool UsesExtension() override { return false; }

    static uint32_t PixelIndex(const HexMaterialParams& m);
    static uint32_t VertexIndex(const HexMaterialParams& m, const HexDrawChoice& d);
    ShaderProgram* GetVertexProgram(uint32_t i) const { return i < kVertexCount ? m_vertex[i] : nullptr; }
    ShaderProgram* GetPixelProgram(uint32_t i) const { return i < kPixelCount ? m_pixel[i] : nullptr; }

private:
    ShaderProgram* m_vertex[kVertexCount] = {};
    ShaderProgram* m_pixel[kPixelCount] = {};
    int32_t m_shadow = -1;
    int32_t m_alphaBlend = -1;
    int32_t m_alphaTest = -1;
    int32_t m_begunAlpha = -1;
    bool m_begunShadow = false;
};

// The material parameters of the mesh whose draw record it is, as the hex
// model shaders read them; set by the material set-up of placed objects,
// read by Begin. Records of anything but a mesh object carry none.
void SetHexMaterial(const GeometryNodeRecord* record, const HexMaterialParams& params);
void ClearHexMaterial(const GeometryNodeRecord* record);
HexMaterialParams GetHexMaterial(const GeometryNodeRecord* record);

// A shader handle with the define list it was asked with.
struct HexShaderSlot
{
    HexShaderSlot() = default;
    ~HexShaderSlot() { Release(); }
    HexShaderSlot(const HexShaderSlot&) = delete;
    HexShaderSlot& operator=(const HexShaderSlot&) = delete;

    ShaderProgram* program = nullptr;
    CString file;
    CString defines;
    bool asked = false;

    void Load(bool vertex, const char* file, const CString& list);
    void Release();
};

// The map's device resources, made once.
struct HexDeviceResources
{
    HexDeviceResources() = default;
    ~HexDeviceResources() { Release(); }
    HexDeviceResources(const HexDeviceResources&) = delete;
    HexDeviceResources& operator=(const HexDeviceResources&) = delete;

    IDirect3DVertexDeclaration9* declarations[4] = {};
    HexShaderSlot objectVertex, objectPixel;
    HexShaderSlot terrainPixel[16];
    HexShaderSlot terrainVertex[8];
    HexShaderSlot treeVertex, treeLightmapVertex, treeLightmapShadowVertex, treeShadowMapVertex;
    HexShaderSlot fogBorderVertex, fogBorderPixel;
    HexShaderSlot foamVertex1, foamVertex2, foamPixel;
    HexShaderSlot shadowMapVertex, shadowMapPixel;
    HexShaderSlot borderVertex, borderPixel;
    HexShaderSlot waterBorderVertex, waterBorderPixel;
    int32_t techniques[5] = {-1, -1, -1, -1, -1};
    bool made = false;

    // False (after an error line) when a declaration cannot be made.
    bool Create();
    void Release();
};
