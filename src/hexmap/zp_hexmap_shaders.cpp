/*
 * Turns small bit indices into lists of shader defines, loads a program for each list and picks
 * among them at draw time. HexShader and HexModel fill their tables in the constructor from the
 * same bit layouts that PixelIndex and VertexIndex compute, so a list builder and its index
 * function must change together. Material set-up stores flags and texture ids in a mesh's draw
 * record; Begin reads them back, selects programs, binds textures and constants and opens
 * techniques, which End closes. HexDeviceResources separately holds the vertex declarations,
 * shaders and technique handles of the map itself.
 */
#include "hexmap/zp_hexmap_shaders.h"

#include "geometry/zp_igmesh.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_cpu.h"
#include "shaders/zpx_model_shader.h"
#include "shaders/zpx_shaderlinker.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "Headers/zp_geometry_node_record.h"


namespace {

// Shared by both model shaders and read at each Begin through ChooseDraw. It keeps its value until
// SetHexAlignedPoints is called again, so code that turns it on must turn it off after its draws.
bool s_alignedPoints = false;

// ", BUMP" with the parallax define right after it when that is on.
const char* Bump()
{
    // The setting is read while a list is being built. Programs already loaded keep their defines
    // after a change, until their shader object or device resources are made again.
    return g_hexmapSettings.HexmapParallaxEnable != 0 ? ", BUMP, PARALLAX" : ", BUMP";
}

// Removes the comma that BatchPrefix or a first appended define puts at the front. An empty list
// stays empty, as the pointer is not moved past the terminator.
CString DropFirst(const CString& list)
{
    const char* text = list.GetText();
    return CString(text[0] ? text + 1 : text);
}

// Each set bit adds its define with a leading comma, in table order and not in bit order. Flags
// 0x0408 give ",HEX_NODE,LIGHTMAP", which DropFirst later turns into "HEX_NODE,LIGHTMAP". Bits
// outside the table add nothing.
CString BatchPrefix(uint32_t flags)
{
    struct Entry
    {
        uint32_t bit;
        const char* define;
    };
    static const Entry entries[] = {{0x0400, ",HEX_NODE"},          {0x0008, ",LIGHTMAP"},
                                    {0x0004, ",SHADOW,CLOUDS_SHADOW"}, {0x0040, ",ALPHA_MASK"},
                                    {0x0080, ",ALPHA_MASK2"},       {0x1000, ",SELF_ILLUMINATION"},
                                    {0x4000, ",SPECULAR"},          {0x8000, ",REFLECTION"}};
    CString list;
    for (const Entry& e : entries)
        if (flags & e.bit)
            list += e.define;
    return list;
}

// Gives null without a graphics object, so callers must accept empty program slots. A program
// obtained here is given back through ReleaseShaderProgram.
ShaderProgram* Load(bool vertex, const char* file, const CString& defines)
{
    if (!g_graphics)
        return nullptr;
    return vertex ? g_graphics->LoadVertexShader(file, defines.GetText())
                  : g_graphics->LoadPixelShader(file, defines.GetText());
}

// Takes the pointer by reference and nulls it, so a second call on the same slot does nothing.
void ReleaseShaderProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

// Passed to UploadBoneMatrices as its register lookup. The untyped pointer must really be a
// ShaderProgram, because the cast is not checked.
int32_t QueryRegister(void* shader, const char* name)
{
    return ZP_SHADER_LIBRARY::GetConstantRegister(static_cast<const ShaderProgram*>(shader), name);
}

// Without graphics the answer is -1, the same value that the technique members hold before they
// are looked up.
int32_t FindTechnique(const char* name)
{
    return g_graphics ? g_graphics->FindTechnique(name) : -1;
}

// Writes the eye position with w = 1 to vertex constant register 106. The target and up vectors
// are fetched only because the getter returns all three.
void UploadCamera()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!device)
        return;
    Vector3 eye, target, up;
    g_graphics->GetCameraPosition(&eye, &target, &up);
    const float c[4] = {eye.x, eye.y, eye.z, 1.0f};
    device->SetVertexShaderConstantF(106, c, 1);
}

void BindShadowMap()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (device && g_geometry)
        device->SetTexture(7, g_geometry->GetShadowMapTexture());
}

// Both numbers must stay in range, because VertexIndex adds pointLights * 5 + bones. That is why
// pointLights is squeezed to 0 or 1; a bones value of 5 would select the entry for one light and
// no bones.
HexDrawChoice ChooseDraw(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams& params)
{
    HexDrawChoice d;
    d.pointLights = params.Lp != 0 ? 1 : 0;
    d.bones = ChooseVertexWeights(manager, params);
    d.hexAlignedPoints = s_alignedPoints;
    return d;
}

// The texture behind an id while the texture lives, else null.
GENERAL_TEXTURE* LiveHexTexture(const ZPUID& id)
{
    // The kind is tested first because the cast below is unchecked, and the validity test keeps
    // the id of a released texture from being followed.
    if (id.kind != GENERAL_TEXTURE_OBJECT_KIND || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<GENERAL_TEXTURE*>(id.GetObject());
}

// The material parameters of the mesh whose record it is; none for a record
// of anything else.
MeshMaterialParams* MaterialOfRecord(const GeometryNodeRecord* record)
{
    // The dynamic cast also turns a null record into null, so the three material functions below
    // accept one. The const is cast away because records arrive as const while their material has
    // to be written.
    auto* mesh = dynamic_cast<const MeshRenderRecord*>(record);
    return mesh ? &const_cast<MeshRenderRecord*>(mesh)->material : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Define lists

bool HexTerrainPixelDefines(uint32_t i, CString& out)
{
    // Bits are 1 border, 2 bump, 4 lightmap and 8 tiles alpha mask. Border and lightmap exclude
    // each other, so 5, 7, 13 and 15 are refused and 12 of the 16 indices remain. On false, out is
    // left unchanged.
    if (i >= 16 || ((i & 4) && (i & 1)))
        return false;
    out = "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW";
    if (i & 8)
        out += ", TILES_ALPHA_MASK";
    if (i & 1)
        out += ", BORDER";
    if (i & 2)
        out += Bump();
    if (i & 4)
        out += ", LIGHTMAP";
    return true;
}

bool HexTerrainVertexDefines(uint32_t i, CString& out)
{
    // Bits 1, 2 and 4 mean the same as in the pixel list. 5 and 7 are the two indices that combine
    // border with lightmap. A terrain vertex list has either BORDER or HEX_ALIGN_POINTS, never
    // both.
    if (i >= 8 || i == 5 || i == 7)
        return false;
    out = "WORLD_COORDINATES, NOT_HAS_COLOR, HEX_NODE, SHADOW, CLOUDS_SHADOW";
    out += (i & 1) ? ", BORDER" : ", HEX_ALIGN_POINTS";
    if (i & 2)
        out += Bump();
    if (i & 4)
        out += ", LIGHTMAP";
    return true;
}

bool HexBatchVertexDefines(uint32_t flags, uint32_t j, CString& out)
{
    // Bit 2 asks for aligned points, which are made only for batches whose flags carry HEX_NODE
    // (0x0400). With those flags alone, j = 3 gives "HEX_NODE, BUMP, HEX_ALIGN_POINTS", with
    // PARALLAX after BUMP when that setting is on.
    if (j >= 4 || ((j & 2) && !(flags & 0x0400)))
        return false;
    CString list = BatchPrefix(flags);
    if (j & 1)
        list += Bump();
    if (j & 2)
        list += ", HEX_ALIGN_POINTS";
    out = DropFirst(list);
    return true;
}

// Uses bits 1, 2 and 4 of j, and unlike the vertex version refuses no index. Bit 2 means the tiles
// alpha mask here, not aligned points, so the two j values are not interchangeable.
CString HexBatchPixelDefines(uint32_t flags, uint32_t j)
{
    CString list = BatchPrefix(flags);
    if (j & 1)
        list += Bump();
    if (j & 2)
        list += ", TILES_ALPHA_MASK";
    if (j & 4)
        list += ", UNDERGROUND";
    return DropFirst(list);
}

// The bits are those of HexShader::PixelIndex, though the defines are added in another order.
// Index 5, bump plus tiles alpha mask, appends ", TILES_ALPHA_MASK" and then the bump define.
CString HexShaderPixelDefines(uint32_t p)
{
    CString list = "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW";
    if (p & 4)
        list += ", TILES_ALPHA_MASK";
    if (p & 8)
        list += ", UNDERGROUND";
    if (p & 1)
        list += Bump();
    if (p & 2)
        list += ", LIGHTMAP";
    return list;
}

CString HexShaderVertexDefines(uint32_t index)
{
    // Undoes the packing of VertexIndex: f * 10 + l * 5 + b. Index 37 gives f = 3, l = 1, b = 2,
    // so bump and lightmap with one point light and two bones. Eight values of f make the 80
    // entries.
    const uint32_t f = index / 10, l = index % 10 / 5, b = index % 5;
    CString list = CString("MESH, HEX_NODE, SHADOW, CLOUDS_SHADOW, ") + FormatVariantDefines(int32_t(b), int32_t(l));
    if (f & 1)
        list += Bump();
    if (f & 2)
        list += ", LIGHTMAP";
    if (f & 4)
        list += ", HEX_ALIGN_POINTS";
    return list;
}

CString HexModelPixelDefines(uint32_t p)
{
    // The position in this table is the bit number in HexModel::PixelIndex, so reordering it would
    // load programs under the wrong index. Index 50 (2 + 16 + 32) gives "TILES, SHADOW,
    // CLOUDS_SHADOW, ALPHA_MASK, SPECULAR".
    static const char* const defines[] = {", LIGHTMAP",          ", SHADOW, CLOUDS_SHADOW", ", NO_LIGHT",
                                          ", SELF_ILLUMINATION", ", ALPHA_MASK",            ", SPECULAR",
                                          ", REFLECTION",        ", UNDERGROUND"};
    CString list = "TILES";
    for (uint32_t bit = 0; bit < 8; ++bit)
        if (p >> bit & 1u)
            list += defines[bit];
    return list;
}

CString HexModelVertexDefines(uint32_t index)
{
    // Same packing as in HexShaderVertexDefines, but with six feature bits in f, hence 64 * 10 =
    // 640 entries. Specular and reflection share the last bit, so the vertex program does not tell
    // them apart.
    const uint32_t f = index / 10, l = index % 10 / 5, b = index % 5;
    static const char* const defines[] = {", LIGHTMAP",  ", SHADOW, CLOUDS_SHADOW", ", NO_LIGHT",
                                          ", SCROLL_UV", ", HEX_ALIGN_POINTS",      ", SPECULAR, REFLECTION"};
    CString list = CString("MESH, ") + FormatVariantDefines(int32_t(b), int32_t(l));
    for (uint32_t bit = 0; bit < 6; ++bit)
        if (f >> bit & 1u)
            list += defines[bit];
    return list;
}

void SetHexAlignedPoints(bool on)
{
    s_alignedPoints = on;
}

// ---------------------------------------------------------------------------
// Material bytes of draw records

void SetHexMaterial(const GeometryNodeRecord* record, const HexMaterialParams& params)
{
    // The bump member of params is not stored. It depends on whether the texture is still alive at
    // draw time, so HexShader::Begin works it out anew.
    if (MeshMaterialParams* material = MaterialOfRecord(record))
    {
        material->flags[0] = params.first;
        material->flags[1] = params.second;
        material->paintSetTexture = params.paintSetTexture;
        material->bumpTexture = params.bumpTexture;
        material->map = params.map;
    }
}

void ClearHexMaterial(const GeometryNodeRecord* record)
{
    // Puts back the default material, which also drops the texture and map ids, so a later Begin
    // with this record finds none of them.
    if (MeshMaterialParams* material = MaterialOfRecord(record))
        *material = MeshMaterialParams();
}

HexMaterialParams GetHexMaterial(const GeometryNodeRecord* record)
{
    // A record without a material yields the defaults: no flags, empty ids and bump false.
    HexMaterialParams out;
    if (const MeshMaterialParams* material = MaterialOfRecord(record))
    {
        out.first = material->flags[0];
        out.second = material->flags[1];
        out.paintSetTexture = material->paintSetTexture;
        out.bumpTexture = material->bumpTexture;
        out.map = material->map;
    }
    return out;
}

// ---------------------------------------------------------------------------
// HexShader

HexShader::HexShader()
{
    // Loads all 16 pixel and 80 vertex permutations up front, so Begin only has to index the
    // tables. Each slot must hold the list built for its own number.
    for (uint32_t p = 0; p < kPixelCount; ++p)
        m_pixel[p] = Load(false, HEXMAP_OBJ_PS, HexShaderPixelDefines(p));
    for (uint32_t v = 0; v < kVertexCount; ++v)
        m_vertex[v] = Load(true, HEXMAP_OBJ_VS, HexShaderVertexDefines(v));
    m_shadow = FindTechnique("hexmap_shadow");
}

HexShader::~HexShader()
{
    for (ShaderProgram*& p : m_pixel)
        ReleaseShaderProgram(p);
    for (ShaderProgram*& p : m_vertex)
        ReleaseShaderProgram(p);
}

ZPModelShader* HexShader::Create()
{
    return new HexShader();
}

uint32_t HexShader::PixelIndex(const HexMaterialParams& m)
{
    // Packs the pixel features in the layout that HexShaderPixelDefines reads. Bump comes from
    // m.bump and not from a flag byte, so the caller must set it first.
    return (m.bump ? 1u : 0u) | ((m.first & HEXMAT_LIGHTMAP) ? 2u : 0u) |
           ((m.first & HEXMAT_TILES_ALPHA_MASK) ? 4u : 0u) | ((m.second & HEXMAT2_UNDERGROUND) ? 8u : 0u);
}

uint32_t HexShader::VertexIndex(const HexMaterialParams& m, const HexDrawChoice& d)
{
    // With bump, aligned points, one point light and two bones, f is 1 + 4 = 5 and the index 5 *
    // 10 + 5 + 2 = 57.
    const uint32_t f = (m.bump ? 1u : 0u) | ((m.first & HEXMAT_LIGHTMAP) ? 2u : 0u) | (d.hexAlignedPoints ? 4u : 0u);
    return f * 10 + uint32_t(d.pointLights) * 5 + uint32_t(d.bones);
}

bool HexShader::Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* extra)
{
    if (!g_graphics || !params)
        return false;
    // extra is cast without a check, so the caller has to pass a GeometryNodeRecord pointer or
    // null.
    HexMaterialParams m = GetHexMaterial(static_cast<const GeometryNodeRecord*>(extra));
    GENERAL_TEXTURE* bump = LiveHexTexture(m.bumpTexture);
    // Must come before both index calls. When the bump texture has been released, the draw falls
    // back to the permutations without BUMP, and stage 5 is not touched.
    m.bump = bump != nullptr;
    ShaderProgram* vertex = m_vertex[VertexIndex(m, ChooseDraw(manager, *params))];
    ShaderProgram* pixel = m_pixel[PixelIndex(m)];
    UploadCamera();
    BindShadowMap();
    if (bump)
        g_graphics->SetTexture(bump, 5);
    UploadBoneMatrices(manager, vertex, QueryRegister, true, false, *params);
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    // The map's shared set-up after the binding, whose shared constants
    // would cover it: view, grid span, hex metrics, light, the fog.
    if (m.map.kind == kHexmapObjectKind)
        if (auto* map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(m.map)))
            map->SetupDrawConstants(vertex, pixel);
    g_graphics->BeginTechnique(nullptr, m_shadow);
    GENERAL_TEXTURE* paintSet = LiveHexTexture(m.paintSetTexture);
    // Stage 3 is set on each successful Begin, with the default texture when the paint set is
    // gone, so it never carries over the texture of an earlier draw.
    g_graphics->SetTexture(paintSet ? paintSet : g_graphics->GetDefaultTexture(), 3);
    m_begun = true;
    return true;
}

void HexShader::End()
{
    // Closes the technique only if Begin got as far as opening it, so an End after a refused Begin
    // does nothing.
    if (m_begun && g_graphics)
        g_graphics->EndTechnique(nullptr, m_shadow);
    m_begun = false;
}

// ---------------------------------------------------------------------------
// HexModel

HexModel::HexModel()
{
    // Loads 256 pixel and 640 vertex permutations, 896 in all. Another feature bit would double
    // one of these tables, and with it the load work done here.
    for (uint32_t p = 0; p < kPixelCount; ++p)
        m_pixel[p] = Load(false, HEXMAP_OBJ_PS, HexModelPixelDefines(p));
    for (uint32_t v = 0; v < kVertexCount; ++v)
        m_vertex[v] = Load(true, HEXMAP_OBJ_VS, HexModelVertexDefines(v));
    m_shadow = FindTechnique("hexmap_shadow");
    m_alphaBlend = FindTechnique("xshader_AlphaBlend");
    m_alphaTest = FindTechnique("xshader_AlphaTest");
}

HexModel::~HexModel()
{
    for (ShaderProgram*& p : m_pixel)
        ReleaseShaderProgram(p);
    for (ShaderProgram*& p : m_vertex)
        ReleaseShaderProgram(p);
}

ZPModelShader* HexModel::Create()
{
    return new HexModel();
}

uint32_t HexModel::PixelIndex(const HexMaterialParams& m)
{
    uint32_t p = 0;
    if (m.first & HEXMAT_LIGHTMAP)
        p |= 1;
    // The alpha mask bit counts only together with the shadow receiver flag; an alpha mask alone
    // leaves p unchanged. First byte 0x22 with second byte 0x10 gives 2 + 16 + 32 = 50.
    if (m.first & HEXMAT_SHADOW_RECEIVER)
        p |= (m.first & HEXMAT_ALPHA_MASK) ? 2 | 16 : 2;
    if (m.second & HEXMAT2_NO_LIGHT)
        p |= 4;
    if (m.second & HEXMAT2_SELF_ILLUMINATION)
        p |= 8;
    if (m.second & HEXMAT2_SPECULAR)
        p |= 32;
    if (m.second & HEXMAT2_REFLECTION)
        p |= 64;
    if (m.second & HEXMAT2_UNDERGROUND)
        p |= 128;
    return p;
}

uint32_t HexModel::VertexIndex(const HexMaterialParams& m, const HexDrawChoice& d)
{
    uint32_t f = 0;
    if (m.first & HEXMAT_LIGHTMAP)
        f |= 1;
    if (m.first & HEXMAT_SHADOW_RECEIVER)
        f |= 2;
    if (m.second & HEXMAT2_NO_LIGHT)
        f |= 4;
    if (m.second & HEXMAT2_SCROLL_UV)
        f |= 8;
    if (d.hexAlignedPoints)
        f |= 16;
    // Either flag sets the one shared vertex bit. Lightmap with reflection gives f = 33, and with
    // one point light and two bones the index is 330 + 5 + 2 = 337.
    if (m.second & (HEXMAT2_SPECULAR | HEXMAT2_REFLECTION))
        f |= 32;
    return f * 10 + uint32_t(d.pointLights) * 5 + uint32_t(d.bones);
}

bool HexModel::Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* extra)
{
    if (!g_graphics || !params)
        return false;
    const HexMaterialParams m = GetHexMaterial(static_cast<const GeometryNodeRecord*>(extra));
    // Cleared before anything is opened, since End relies on these two to know which techniques
    // this Begin has started.
    m_begunShadow = false;
    m_begunAlpha = -1;
    if (m.first & HEXMAT_SHADOW_RECEIVER)
    {
        BindShadowMap();
        g_graphics->BeginTechnique(nullptr, m_shadow);
        m_begunShadow = true;
    }
    if (m.second & HEXMAT2_REFLECTION)
    {
        GENERAL_TEXTURE* first = nullptr;
        GENERAL_TEXTURE* second = nullptr;
        // Two environment textures come back, but only the first is bound, to stage 9; without it
        // the stage is left as it was.
        g_graphics->GetEnvironmentBlend(&first, &second);
        if (first)
            g_graphics->SetTexture(first, 9);
    }
    if (m.second & HEXMAT2_SCROLL_UV)
    {
        IDirect3DDevice9* device = g_graphics->GetDevice();
        if (device)
        {
            // Two rows of an identity transform with the scroll offsets in the fourth column,
            // written to registers 93 and 94. A ScrollU of 0.25 makes the first row (1, 0, 0,
            // 0.25).
            const float scroll[8] = {1.0f, 0.0f, 0.0f, params->ScrollU[0], 0.0f, 1.0f, 0.0f, params->ScrollV[0]};
            device->SetVertexShaderConstantF(93, scroll, 2);
        }
    }
    ShaderProgram* vertex = m_vertex[VertexIndex(m, ChooseDraw(manager, *params))];
    UploadBoneMatrices(manager, vertex, QueryRegister, true, false, *params);
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(m_pixel[PixelIndex(m)]);
    // Blending wins when both alpha flags are set. A technique that was not found leaves
    // m_begunAlpha at -1, so none is begun and End has none to close.
    if (m.first & HEXMAT_ALPHA_BLEND)
        m_begunAlpha = m_alphaBlend;
    else if (m.first & HEXMAT_ALPHA_TEST)
        m_begunAlpha = m_alphaTest;
    if (m_begunAlpha >= 0)
        g_graphics->BeginTechnique(nullptr, m_begunAlpha);
    return true;
}

void HexModel::End()
{
    if (!g_graphics)
        return;
    // Closes in the reverse order of Begin, the alpha technique before the shadow one. Clearing
    // both marks makes a repeated End harmless.
    if (m_begunAlpha >= 0)
        g_graphics->EndTechnique(nullptr, m_begunAlpha);
    if (m_begunShadow)
        g_graphics->EndTechnique(nullptr, m_shadow);
    m_begunAlpha = -1;
    m_begunShadow = false;
}

namespace {

// "HexShader" first, then "HexModel".
struct RegisterHexModelShaders
{
    // Registration runs while static objects are set up, so it hands over only the names and
    // Create functions; the shaders load when Create is called. Members are initialised in
    // declaration order, which fixes the order of registration.
    bool hexShader = RegisterModelShader("HexShader", &HexShader::Create);
    bool hexModel = RegisterModelShader("HexModel", &HexModel::Create);
} s_registerHexModelShaders;

} // namespace

// ---------------------------------------------------------------------------
// The map's device resources

void HexShaderSlot::Load(bool vertex, const char* file, const CString& list)
{
    // Drops the program held before. Since this also empties file and defines, the arguments must
    // not refer to this slot's own strings.
    Release();
    // Set even if the load then gives null, so a failed load can be told from a slot that was
    // never requested.
    asked = true;
    this->file = file;
    defines = list;
    // The leading :: is needed, because the plain name would find this member function instead of
    // the file's helper.
    program = ::Load(vertex, file, list);
}

void HexShaderSlot::Release()
{
    ReleaseShaderProgram(program);
    asked = false;
    file = "";
    defines = "";
}

bool HexDeviceResources::Create()
{
    // Starts from nothing, so Create can be called again to rebuild all resources.
    Release();
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Only a missing device or a failed declaration makes Create return false. Declarations
        // made before the failure stay until the next Release, and made stays false.
        if (!device || device->CreateVertexDeclaration(HexVertexElements(i), &declarations[i]) < 0 ||
            !declarations[i])
        {
            ZP_LOG_CHECK_FAILED("zp_go_hexmap");
            return false;
        }
    }
    const char* fx = "system\\shaders\\";
    auto path = [&](const char* name) { return CString(fx) + name; };
    objectVertex.Load(true, HEXMAP_OBJ_VS, "");
    objectPixel.Load(false, HEXMAP_OBJ_PS, "");
    CString list;
    // Refused indices leave their slot empty with asked false. One list can serve all rounds,
    // because the builders assign to it and do not append.
    for (uint32_t i = 0; i < 16; ++i)
        if (HexTerrainPixelDefines(i, list))
            terrainPixel[i].Load(false, HEXMAP_OBJ_PS, list);
    for (uint32_t i = 0; i < 8; ++i)
        if (HexTerrainVertexDefines(i, list))
            terrainVertex[i].Load(true, HEXMAP_OBJ_VS, list);
    treeVertex.Load(true, HEXMAP_OBJ_VS, "TREE");
    treeLightmapVertex.Load(true, HEXMAP_OBJ_VS, "TREE, LIGHTMAP");
    treeLightmapShadowVertex.Load(true, HEXMAP_OBJ_VS, "TREE, LIGHTMAP, SHADOW, CLOUDS_SHADOW");
    treeShadowMapVertex.Load(true, path("HexmapObj_tosm.fx").GetText(), "TREE");
    fogBorderVertex.Load(true, path("HexmapFogBorder.fx").GetText(), "");
    fogBorderPixel.Load(false, path("HexmapFogBorderPS.fx").GetText(), "");
    foamVertex1.Load(true, path("HexmapObj_waterfoam.fx").GetText(), "");
    foamVertex2.Load(true, path("HexmapObj_waterfoam2.fx").GetText(), "");
    foamPixel.Load(false, path("HexmapObj_waterfoamPS.fx").GetText(), "");
    shadowMapVertex.Load(true, path("HexmapObj_tosm.fx").GetText(), "");
    shadowMapPixel.Load(false, path("HexmapObj_tosmPS.fx").GetText(), "SHADOW, ALPHA");
    borderVertex.Load(true, HEXMAP_OBJ_VS, "WORLD_COORDINATES, BORDER, BORDER_MULT");
    borderPixel.Load(false, HEXMAP_OBJ_PS, "BORDER_MULT");
    static const char* const names[5] = {"hexmap_border_main", "hexmap_border_blend", "hexmap_shadow", "in_shadow",
                                         "hexmap_blending"};
    for (uint32_t i = 0; i < 5; ++i)
        techniques[i] = FindTechnique(names[i]);
    waterBorderVertex.Load(true, path("HexmapWaterBorder.fx").GetText(), "");
    waterBorderPixel.Load(false, path("HexmapWaterBorderPS.fx").GetText(), "");
    // Reached even when some shader or technique failed to load: made says that the set-up ran
    // through, so users of a slot still have to check its program.
    made = true;
    return true;
}

void HexDeviceResources::Release()
{
    for (IDirect3DVertexDeclaration9*& d : declarations)
    {
        if (d)
            d->Release();
        d = nullptr;
    }
    // Names each single slot by hand; the two arrays follow below. A new slot must be added here,
    // or Release would leave it loaded.
    HexShaderSlot* slots[] = {&objectVertex,     &objectPixel,       &treeVertex,     &treeLightmapVertex,
                              &treeLightmapShadowVertex, &treeShadowMapVertex, &fogBorderVertex, &fogBorderPixel,
                              &foamVertex1,      &foamVertex2,       &foamPixel,      &shadowMapVertex,
                              &shadowMapPixel,   &borderVertex,      &borderPixel,    &waterBorderVertex,
                              &waterBorderPixel};
    for (HexShaderSlot* s : slots)
        s->Release();
    for (HexShaderSlot& s : terrainPixel)
        s.Release();
    for (HexShaderSlot& s : terrainVertex)
        s.Release();
    for (int32_t& t : techniques)
        t = -1;
    made = false;
}

bool ZPHexmap::CreateDeviceResources()
{
    // The holder is made on the first call and kept, so later calls rebuild its contents in place.
    if (!deviceResources)
        deviceResources = std::make_unique<HexDeviceResources>();
    return deviceResources->Create();
}
