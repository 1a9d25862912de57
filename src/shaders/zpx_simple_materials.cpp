// The small material classes: tdif (fixed-function textured parts),
// difract (distortion), alphabynormal (alpha by the screen normal),
// blockshader (parts drawn with a named xshader graph), and fragment, death
// and planarlm (parts drawn by fragment compositions), glowalpha.

#include "shaders/zpx_simple_materials.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "shaders/zp_fragment_manager.h"
#include "shaders/zp_postfx.h"
#include "shaders/zp_texture_set.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_blocks_common.h"

#include <cmath>
#include <cstring>

namespace {

// Size of one vertex in kTdifElements: position 12 + normal 12 + colour 4 + texture coordinate 8 =
// 36 bytes. A change to that table must change this number too, or the second vertex onwards is
// read from the wrong offset.
constexpr uint32_t TDIF_STRIDE = 36;
constexpr uint32_t SHADOW_MAP_STAGE = 3;
constexpr uint32_t PLANAR_LIGHT_MAP_STAGE = 2;

const D3DVERTEXELEMENT9 kTdifElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Takes the pointer by reference and nulls it, so a second call does nothing. The materials depend
// on this because their destructors call Release again after any explicit Release.
void ReleaseMaterialProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

// With null programs Direct3D 9 falls back to its fixed-function stages. The materials call this
// either to draw that way or to keep their programs from leaking into the next part's draw.
void UnbindPrograms()
{
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
}

// The part's declaration, stream 0 with its stride, its extra streams when
// asked and its index buffer.
void BindGeometry(ZPMeshPart* part, bool extraStreams)
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    // The buffer getters demand a count to write to; the counts are dropped here and DrawPart
    // fetches them again.
    uint32_t vertices = 0;
    uint32_t primitives = 0;
    device->SetVertexDeclaration(part->GetVertexDeclaration());
    device->SetStreamSource(0, part->GetVertexBuffer(vertices), 0, part->GetVertexStride());
    if (extraStreams)
        part->BindExtraStreams(device);
    device->SetIndices(part->GetIndexBuffer(primitives));
}

// Expects the geometry to be bound already, since it only asks the part for its two counts. The
// whole index buffer is drawn as one triangle list starting at vertex 0 and index 0.
void DrawPart(ZPMeshPart* part)
{
    uint32_t vertices = 0;
    uint32_t primitives = 0;
    part->GetVertexBuffer(vertices);
    part->GetIndexBuffer(primitives);
    g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, primitives);
}

void ApplyPartTextures(ZPMeshPart* part)
{
    // A part without a texture set leaves whatever textures were bound before.
    if (ZPTextureSet* set = part->GetTextureSet())
        g_graphics->ApplyTextureSet(set);
}

void SetMatrix(const char* name, const Matrix4& matrix)
{
    // Matrices here keep their translation in elements 12, 13 and 14. Transposing moves it to 3, 7
    // and 11, so each four-float row holds what one dot product in the shader needs. The work is
    // done on a copy, leaving the caller's matrix as it was.
    Matrix4 transposed = matrix;
    MatrixTranspose(transposed);
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Matrix(transposed));
}

void SetMaterialVector(const char* name, float x, float y, float z, float w)
{
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Vector(x, y, z, w));
}

// Normalised (world translation - camera position).
Vector3 DirectionFromCamera(const Matrix4& world)
{
    const Vector3 eye = zpx::CameraPosition();
    float x = world.m[12] - eye.x;
    float y = world.m[13] - eye.y;
    float z = world.m[14] - eye.z;
    // One direction serves the whole part, measured to its origin. With the camera at (0, 0, 0)
    // and the part at (3, 0, 4) the size is 5 and the result (0.6, 0, 0.8). When both points
    // coincide the zero vector is returned instead of dividing by zero.
    const float size = std::sqrt(x * x + y * y + z * z);
    if (size > 0.0f)
    {
        x /= size;
        y /= size;
        z /= size;
    }
    return Vector3(x, y, z);
}

bool HasBuffers(ZPMeshPart* part)
{
    uint32_t count = 0;
    return part && part->GetVertexBuffer(count) && part->GetIndexBuffer(count);
}

} // namespace

// ---------------------------------------------------------------------------
// tdif

ZPXShaderTdif::ZPXShaderTdif() : NamedMaterial("xshader_tdif", "xshader for object with diffuse texture and color") {}

ZPXShaderTdif::~ZPXShaderTdif()
{
    if (m_declaration)
        m_declaration->Release();
    m_declaration = nullptr;
}

bool ZPXShaderTdif::Init()
{
    // Render uses the device and the declaration without checking them, so it may run only after
    // this has returned true.
    m_device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (m_device)
        m_device->CreateVertexDeclaration(kTdifElements, &m_declaration);
    return m_device && m_declaration;
}

void ZPXShaderTdif::SetParams(ZP_ATTRIBUTES* attributes)
{
    // This material has no parameters of its own, so the list is simply emptied.
    if (attributes)
        attributes->Clear();
}

void ZPXShaderTdif::Render(ZPMeshPart* part, GeometryNodeRecord*)
{
    if (!g_graphics || !HasBuffers(part))
        return;
    ApplyPartTextures(part);
    g_graphics->BeginTechnique("xShader_model", -1);
    // Done after BeginTechnique, so the null programs stand whatever the technique has set.
    UnbindPrograms();
    uint32_t count = 0;
    // The part is read through the fixed 36-byte layout instead of its own declaration and stride,
    // which is why BindGeometry is not used. Its vertex buffer must really hold vertices of that
    // layout.
    m_device->SetVertexDeclaration(m_declaration);
    m_device->SetStreamSource(0, part->GetVertexBuffer(count), 0, TDIF_STRIDE);
    m_device->SetIndices(part->GetIndexBuffer(count));
    DrawPart(part);
    g_graphics->EndTechnique("xShader_model", -1);
}

// ---------------------------------------------------------------------------
// difract

// The description is kept in its Windows-1251 bytes.
void* ZPXShaderDifract::ActiveDifractEffect()
{
    // The leading :: is needed: inside this method the bare name would find the method itself and
    // not the global pointer.
    return ::ActiveDifractEffect;
}

ZPXShaderDifract::ZPXShaderDifract()
    : NamedMaterial("xshader_difract", "xshader \xe8\xf1\xea\xe0\xe6\xe0\xfe\xf9\xe8\xe9\x20\xea\xe0\xf0\xf2"
                                       "\xe8\xed\xea\xf3\x20\xef\xee\x20\xed\xe0\xf0\xec\xe0\xeb\xff\xec\x20"
                                       "\xee\xe1\xfa\xe5\xea\xf2\xe0")
{
}

ZPXShaderDifract::~ZPXShaderDifract() { ZPXShaderDifract::Release(); }

bool ZPXShaderDifract::Init()
{
    // Init succeeds even with no graphics object or with a program that did not load; Render tests
    // each program before binding it. The three pixel programs answer to the dif_type values
    // "normal", "tex" and "nc".
    if (!g_graphics)
        return true;
    m_device = g_graphics->GetDevice();
    m_vertex = g_graphics->LoadVertexShader("system\\shaders\\model_difract_normal.fx", "");
    m_normal = g_graphics->LoadPixelShader("system\\shaders\\model_difract_normalPS.fx", "");
    m_tex = g_graphics->LoadPixelShader("system\\shaders\\model_difract_texPS.fx", "");
    m_normalColor = g_graphics->LoadPixelShader("system\\shaders\\model_difract_normalColorPS.fx", "");
    return true;
}

void ZPXShaderDifract::Release()
{
    ReleaseMaterialProgram(m_vertex);
    ReleaseMaterialProgram(m_normal);
    ReleaseMaterialProgram(m_tex);
    ReleaseMaterialProgram(m_normalColor);
}

// Keeps what the list holds already.
void ZPXShaderDifract::SetParams(ZP_ATTRIBUTES* attributes)
{
    if (!attributes)
        return;
    // The values are stored as text and Render reads the numbers back with GetFloat. The colour
    // parts run from 0 to 255 and are divided by 255 there, so these defaults give 1.0 in each
    // channel.
    attributes->SetString("dif_k", "0.03");
    attributes->SetString("dif_type", "normal");
    attributes->SetString("r", "255");
    attributes->SetString("g", "255");
    attributes->SetString("b", "255");
}

void ZPXShaderDifract::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    // From now on, under glow post-processing, the part is drawn in the
    // distortion pass only.
    record->passMask = 8;
    // Without glow post-processing there is no distortion: the part is drawn plainly, with no
    // programs and with the textures already bound. Past this block g_geometry is known to be
    // non-null, which the viewport query below relies on.
    if (!g_geometry || !g_geometry->IsPostProcessGlowEnabled())
    {
        UnbindPrograms();
        BindGeometry(part, false);
        DrawPart(part);
        return;
    }
    auto* effect = static_cast<ZPPostFxDifract*>(ActiveDifractEffect());
    if (!effect)
        return;
    const float k = record->attributes.GetFloat("dif_k");
    const char* typeText = record->attributes.GetString("dif_type");
    const CString type = typeText ? typeText : "";
    if (GENERAL_TEXTURE* copy = effect->sceneCopy)
    {
        g_graphics->SetTexture(copy, 1);
        RECT viewport{0, 0, 0, 0};
        g_geometry->GetViewportRect(viewport);
        const float width = float(copy->GetWidth());
        const float height = float(copy->GetHeight());
        // x and y are the share of the scene copy that the viewport reaches, z is the distortion
        // strength. A viewport 800 wide on a copy 1024 wide gives 800 / 1024 = 0.78125. A copy of
        // zero size gives 0 instead of a division by zero.
        SetMaterialVector("vHelper", width > 0.0f ? float(viewport.right) / width : 0.0f,
                          height > 0.0f ? float(viewport.bottom) / height : 0.0f, k, 1.0f);
    }
    const Matrix4 world = g_graphics->GetWorldMatrix();
    const Matrix4 worldView = MatrixMultiply(world, g_graphics->GetViewMatrix());
    SetMatrix("mWVPTranspose", MatrixMultiply(worldView, g_graphics->GetProjectionMatrix()));
    // mTemp holds world times view here, while the alphabynormal material stores the world matrix
    // alone under the same name. Each material therefore has to set it again before its own draw.
    SetMatrix("mTemp", worldView);
    SetMatrix("mWorldTranspose", world);
    const Vector3 towards = DirectionFromCamera(world);
    SetMaterialVector("vCamDir", towards.x, towards.y, towards.z, 1.0f);
    SetMaterialVector("vgColor", record->attributes.GetFloat("r") / 255.0f, record->attributes.GetFloat("g") / 255.0f,
                      record->attributes.GetFloat("b") / 255.0f, 1.0f);
    ShaderProgram* pixel = nullptr;
    // Kept apart from the pixel pointer, because a null pointer alone can't tell the two cases
    // apart: a known type whose pixel program failed to load still gets the vertex program, while
    // an unknown dif_type binds neither.
    bool known = true;
    if (type == "normal")
        pixel = m_normal;
    else if (type == "tex")
    {
        BindDistortionTextures(part);
        pixel = m_tex;
    }
    else if (type == "nc")
        pixel = m_normalColor;
    else
        known = false;
    if (known)
    {
        if (pixel)
            g_graphics->SetPixelShader(pixel);
        if (m_vertex)
            g_graphics->SetVertexShader(m_vertex);
    }
    g_graphics->BeginTechnique("difract", -1);
    BindGeometry(part, false);
    DrawPart(part);
    g_graphics->EndTechnique("difract", -1);
    // Clears both programs even for an unknown type, so that a following fixed-function draw does
    // not inherit them.
    UnbindPrograms();
}

// Texture 0 on stage 0 and texture 1 on stage 2; without texture 0 both
// stages are left empty.
void ZPXShaderDifract::BindDistortionTextures(ZPMeshPart* part)
{
    // Stage 1 is passed over on purpose, since Render has already put the scene copy there.
    ZPTextureSet* set = part->GetTextureSet();
    GENERAL_TEXTURE* first = set ? set->GetTexture(0) : nullptr;
    if (first)
    {
        g_graphics->SetTexture(first, 0);
        if (GENERAL_TEXTURE* second = set->GetTexture(1))
            g_graphics->SetTexture(second, 2);
        return;
    }
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->SetTexture(nullptr, 2);
}

// ---------------------------------------------------------------------------
// alphabynormal

// The description is kept in its Windows-1251 bytes.
ZPXShaderAlphaByNormal::ZPXShaderAlphaByNormal()
    : NamedMaterial("xshader_alphabynormal",
                    "xshader \xe2\xfb\xf1\xf2\xe0\xe2\xeb\xff\xfe\xf9\xe8\xe9\x20\xef\xf0\xee\xe7\xf0\xe0\xf7"
                    "\xed\xee\xf1\xf2\xe8\x20\xef\xee\x20\xed\xee\xf0\xec\xe0\xeb\xff\xec\x20\xe2\x20\xef\xf0"
                    "\xee\xf1\xf2\xf0\xe0\xed\xf1\xf2\xe2\xe5\x20\xfd\xea\xf0\xe0\xed\xe0")
{
}

ZPXShaderAlphaByNormal::~ZPXShaderAlphaByNormal() { ZPXShaderAlphaByNormal::Release(); }

bool ZPXShaderAlphaByNormal::Init()
{
    // A missing program is not an error: Render binds m_vertex only when it is set.
    if (g_graphics)
        m_vertex = g_graphics->LoadVertexShader("system\\shaders\\model_alphanormal.fx", "");
    return true;
}

void ZPXShaderAlphaByNormal::Release() { ReleaseMaterialProgram(m_vertex); }

void ZPXShaderAlphaByNormal::Render(ZPMeshPart* part, GeometryNodeRecord*)
{
    if (!g_graphics || !part)
        return;
    ApplyPartTextures(part);
    const Matrix4 world = g_graphics->GetWorldMatrix();
    const Matrix4 wvp =
        MatrixMultiply(MatrixMultiply(world, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    SetMatrix("mTemp", world);
    SetMatrix("mWVPTranspose", wvp);
    const Vector3 towards = DirectionFromCamera(world);
    // vHelper carries the direction from the camera here, whereas difract fills the same constant
    // with viewport ratios and its strength. Neither material may count on a value left by the
    // other.
    SetMaterialVector("vHelper", towards.x, towards.y, towards.z, 1.0f);
    if (m_vertex)
        g_graphics->SetVertexShader(m_vertex);
    g_graphics->BeginTechnique("normalalpha", -1);
    BindGeometry(part, false);
    DrawPart(part);
    UnbindPrograms();
    g_graphics->EndTechnique("normalalpha", -1);
}

// ---------------------------------------------------------------------------
// blockshader

ZPXShaderBlock::ZPXShaderBlock() : NamedMaterial("xshader_blockshader", "xshader for block shader") {}

ZPXShaderBlock::~ZPXShaderBlock() = default;

bool ZPXShaderBlock::Init()
{
    m_device = g_graphics ? g_graphics->GetDevice() : nullptr;
    return true;
}

void ZPXShaderBlock::SetParams(ZP_ATTRIBUTES* attributes)
{
    if (!attributes)
        return;
    // After the clear the list holds only the graph name. Render builds the path from it, so
    // "test" loads system/xshader/test.xshader.
    attributes->Clear();
    attributes->SetString("xshader", "test");
}

// Finds the graph for the record's name in m_cache, loading it on first use, then draws the part
// between the manager's Begin, issued by BeginWithBones, and its End. The early returns all come
// before Begin, so the pair stays balanced.
void ZPXShaderBlock::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(g_graphics->GetXShaderManager());
    const char* name = record->attributes.GetString("xshader");
    m_lastName = name ? name : "";
    CacheEntry* entry = nullptr;
    // The comparison is exact, including case. Running on after a match is harmless, because an
    // entry is added only when none matched and each name thus occurs once.
    for (CacheEntry& cached : m_cache)
        if (std::strcmp(cached.name.GetText(), m_lastName.GetText()) == 0)
            entry = &cached;
    if (!entry)
    {
        // A name is loaded once: a file that fails keeps its invalid id.
        m_cache.push_back(CacheEntry{ZPUID(), m_lastName});
        // push_back may move the entries, so the reference is taken after it and is used only
        // until the next insertion.
        CacheEntry& added = m_cache.back();
        if (manager)
        {
            CString file;
            file.Format("system/xshader/%s.xshader", m_lastName.GetText());
            added.id = manager->LoadXShader(file.GetText(), nullptr);
            // A file that gave no graph is let go: the name draws nothing.
            ZPXShader* loaded = ResolveXShader(added.id);
            // A shader with no graphs is still kept when it has a ModelShader.
            if (loaded && loaded->Graphs.GetCount() == 0 && !loaded->ModelShader)
                manager->ReleaseXShader(added.id);
            // Comes after the release, so that an id that no longer resolves, from a failed load
            // or from the release just above, becomes the null id.
            if (!ResolveXShader(added.id))
                added.id = ZPUID();
        }
        entry = &added;
    }
    // Validity is tested on every draw and not only at load time, because the cache holds just an
    // id and the object behind it can go away while the entry remains.
    const ZPUID id = entry->id;
    if (!manager || !g_kernel || !g_kernel->IsObjectValid(id))
        return;
    if (g_geometry)
        g_geometry->ApplyShadowMap(SHADOW_MAP_STAGE);
    ApplyPartTextures(part);
    ZPXShaderParams params;
    // Only the first light of the list is handed over; a null one leaves the default in params.
    if (!record->lightsA[0].IsNull())
        params.LightId = record->lightsA[0];
    params.Wov = int32_t(part->GetBonesPerVertex());
    BeginWithBones(*manager, id, params, part, record);
    BindGeometry(part, true);
    g_graphics->BeginTechnique("clamp_ts3", -1);
    DrawPart(part);
    g_graphics->EndTechnique("clamp_ts3", -1);
    manager->End(id);
}

// A one-bone palette draws rigidly, its bone folded into the world matrix;
// a larger one goes to the program's bone registers, three rows a bone.
void ZPXShaderBlock::BeginWithBones(ZP_XSHADER_MANAGER& manager, const ZPUID& id, ZPXShaderParams& params,
                                    ZPMeshPart* part, GeometryNodeRecord* record)
{
    const uint32_t bones = part->GetBonePaletteSize();
    const bool skeleton = g_kernel && !record->bones.IsNull() && g_kernel->IsObjectValid(record->bones);
    if (bones == 1)
    {
        // Must precede Begin, which receives params: a rigid part is to be drawn with zero weights
        // per vertex, whatever the part itself reports.
        params.Wov = 0;
        Matrix4 posed;
        if (skeleton && part->PoseBonePalette(record->bones, &posed, 1) == 1)
        {
            // The palette matrices come with their translation in the fourth column, ready for the
            // bone registers. The world matrix keeps it in elements 12 to 14, hence the transpose.
            // Without a usable skeleton the world matrix stays as it was.
            MatrixTranspose(posed);
            g_graphics->SetWorldMatrix(posed);
        }
        manager.Begin(id, params, nullptr);
        return;
    }
    // Begin comes before the register writes below, so that nothing it uploads can replace the
    // bones.
    manager.Begin(id, params, nullptr);
    const ZPXShader* shader = ResolveXShader(id);
    const int32_t reg = shader ? GetXShaderBoneRegister(*shader) : -1;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    // Returning here still leaves the shader begun, and Render goes on to draw the part and call
    // End; only the bone upload is skipped.
    if (reg < 0 || !skeleton || bones == 0 || !device)
        return;
    // The palette is a member, so its memory is reused from one draw to the next.
    m_palette.resize(bones);
    const uint32_t posed = part->PoseBonePalette(record->bones, m_palette.data(), bones);
    // Only the matrices actually posed are sent. Each takes three registers of four floats, the
    // fourth row being left out: with reg at 20, bone 2 starts at 20 + 3 * 2 = 26 and fills 26 to
    // 28.
    for (uint32_t i = 0; i < posed; ++i)
        device->SetVertexShaderConstantF(UINT(reg + 3 * int32_t(i)), m_palette[i].m, 3);
}

// ---------------------------------------------------------------------------
// fragment, glowalpha, death, planarlm

namespace {

// The composition at index, or null; -1 and indexes past the list are none.
ZPFragmentComposition* Composition(int32_t index)
{
    return g_fragmentManager ? g_fragmentManager->Get(index) : nullptr;
}

int32_t LoadComposition(const char* fileName)
{
    if (!g_fragmentManager)
        return -1;
    // The count tells a fresh load from a failed one. If it stays at 5 and the answer is index 0,
    // that index is accepted only when the entry there bears the requested name, meaning it was
    // loaded earlier; otherwise the result is -1.
    const int32_t before = g_fragmentManager->GetCount();
    const int32_t index = g_fragmentManager->LoadFragment(fileName, -1);
    ZPFragmentComposition* found = g_fragmentManager->Get(index);
    // A list that cannot be read answers 0, which is another list.
    if (!found || (g_fragmentManager->GetCount() == before && !(found->Name == fileName)))
        return -1;
    return index;
}

} // namespace

void ZPXShaderFragment::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    // The composition is chosen by the record, so it can differ from part to part, while death and
    // planarlm use the one loaded in their Init.
    ZPFragmentComposition* composition = Composition(record->fragment);
    if (!composition)
        return;
    const int32_t technique = g_graphics->BeginTechnique(nullptr, record->technique);
    composition->Apply(part, record, true, true);
    // Closes the technique with the value BeginTechnique returned, not with record->technique.
    g_graphics->EndTechnique(nullptr, technique);
}

void ZPXShaderGlowAlpha::SetParams(ZP_ATTRIBUTES* attributes)
{
    if (!attributes)
        return;
    attributes->Clear();
    // Same name as the fallback in Render, so a record with the default and one with no value draw
    // alike.
    attributes->SetString("glowtech", "modelalpha");
}

// In the glow pass: into the glow picture with the technique the record
// names. Otherwise: through the record's xshader like any skinned part.
void ZPXShaderGlowAlpha::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    ApplyPartTextures(part);
    BindGeometry(part, true);
    if (g_geometry && g_geometry->IsGlowPass())
    {
        const char* named = record->attributes.GetString("glowtech");
        // A missing or an empty name both become "modelalpha". The text is held in a local string
        // so that Begin and End are given the same name. This branch returns before the xshader
        // manager is needed, so the glow pass works without one.
        const CString technique = named && named[0] ? named : "modelalpha";
        g_graphics->BeginTechnique(technique.GetText(), -1);
        DrawPart(part);
        g_graphics->EndTechnique(technique.GetText(), -1);
        return;
    }
    auto* manager = static_cast<ZP_XSHADER_MANAGER*>(g_graphics->GetXShaderManager());
    if (!manager)
        return;
    ZPXShaderParams params;
    params.Skinned = g_kernel && !record->bones.IsNull() && g_kernel->IsObjectValid(record->bones) ? 1 : 0;
    // Same rule as in the block shader: a palette of one bone means zero weights. A part with four
    // bones per vertex gives 0 with a palette of 1 and 4 with a palette of 20.
    params.Wov = part->GetBonePaletteSize() == 1 ? 0 : int32_t(part->GetBonesPerVertex());
    params.Transparency = record->GetDrawValue();
    for (uint32_t s = 0; s < 4; ++s)
    {
        params.ScrollU[s] = record->stages[s].uOffset;
        params.ScrollV[s] = record->stages[s].vOffset;
    }
    manager->Begin(record->xshader, params, record);
    DrawPart(part);
    manager->End(record->xshader);
}

bool ZPXShaderDeath::Init()
{
    // A failed load stores -1, for which Composition gives null; Init succeeds all the same.
    m_fragment = LoadComposition("system\\fragment\\death.fr");
    return true;
}

void ZPXShaderDeath::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    ZPFragmentComposition* composition = Composition(m_fragment);
    g_graphics->SetPixelShader(nullptr);
    ApplyPartTextures(part);
    // Follows ApplyPartTextures, so that stage 1 is empty even when the part's set had put a
    // texture there.
    g_graphics->SetTexture(nullptr, 1);
    g_graphics->BeginTechnique("death", -1);
    // Without a composition nothing is applied, but the technique is still begun and ended as a
    // pair.
    if (composition)
        composition->Apply(part, record, false, true);
    g_graphics->EndTechnique("death", -1);
    UnbindPrograms();
}

bool ZPXShaderPlanarLm::Init()
{
    m_device = g_graphics ? g_graphics->GetDevice() : nullptr;
    m_fragment = LoadComposition("system\\fragment\\planarlm.fr");
    // Only the device decides the result. Without the composition Render still runs but applies
    // nothing.
    return m_device != nullptr;
}

void ZPXShaderPlanarLm::Render(ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (!g_graphics || !part || !record)
        return;
    ZPFragmentComposition* composition = Composition(m_fragment);
    ApplyPartTextures(part);
    ZPUID map;
    float mapping[4];
    // Runs after the part's textures, so that the map takes stage 2 over from them; with no map
    // the stage is left alone. The object behind the id is cast unchecked, so it has to be a
    // texture. The mapping numbers are required by the call and not used further here.
    if (g_graphics->GetPlanarMap(map, mapping))
        g_graphics->SetTexture(static_cast<GENERAL_TEXTURE*>(map.GetObject()), PLANAR_LIGHT_MAP_STAGE);
    const int32_t technique = g_graphics->BeginTechnique(nullptr, record->technique);
    if (composition)
        composition->Apply(part, record, false, true);
    g_graphics->EndTechnique(nullptr, technique);
    UnbindPrograms();
}
