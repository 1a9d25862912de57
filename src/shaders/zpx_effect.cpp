// The effect-file material.

#include "shaders/zpx_effect.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/d3dx9/d3dx9_effect.h"
#include "script/zp_parser.h"
#include "shaders/zp_texture_set.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Draws a mesh part through a D3DX effect chosen by name from the draw record's attributes. Render
// finds or compiles the effect through GetEffect and LoadEffect, binds the part's buffers, lets
// SetParameters fill the parameters by semantic, and then runs the technique's passes. The cache
// owns the compiled effects, and the pointers handed out are borrowed from it until the destructor
// releases them. Process advances the time that SetParameters passes on. Two hooks and
// NoteBoundVertexShader keep the graphics service informed of device state that the effects change
// by themselves.
const D3DMATRIX* AsD3D(const Matrix4& m)
{
    // SetParameters also passes the first element of the bone palette through this cast as the
    // start of an array, so equal sizes are needed for the later elements to line up.
    static_assert(sizeof(Matrix4) == sizeof(D3DMATRIX), "a matrix is sixteen floats");
    return reinterpret_cast<const D3DMATRIX*>(&m);
}

// The general inverse; identity for a singular matrix.
Matrix4 Inverse(const Matrix4& a)
{
    const float* m = a.m;
    float inv[16];
    // inv receives the adjugate, which is divided by the determinant at the end. For a diagonal
    // matrix 2, 4, 5, 1 this entry is 4 * 5 * 1 = 20, the determinant is 2 * 20 = 40, and out.m[0]
    // becomes 0.5.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    Matrix4 out;
    // Only an exact zero counts as singular; a very small determinant still divides and gives very
    // large entries.
    if (det == 0.0f)
        return out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] / det;
    return out;
}

Matrix4 Transposed(Matrix4 m)
{
    MatrixTranspose(m);
    return m;
}

void SetVector(ID3DXEffect* effect, const char* semantic, float x, float y, float z, float w)
{
    // An effect that declares no parameter with this semantic is passed over, which lets
    // SetParameters offer the same values to effects that use only some of them.
    if (D3DXHANDLE handle = effect->GetParameterBySemantic(nullptr, semantic))
    {
        const D3DXVECTOR4 v = {x, y, z, w};
        effect->SetVector(handle, &v);
    }
}

void SetMatrix(ID3DXEffect* effect, const char* semantic, const Matrix4& m, bool transpose)
{
    if (D3DXHANDLE handle = effect->GetParameterBySemantic(nullptr, semantic))
        transpose ? effect->SetMatrixTranspose(handle, AsD3D(m)) : effect->SetMatrix(handle, AsD3D(m));
}

void SetTexture(ID3DXEffect* effect, const char* semantic, IDirect3DBaseTexture9* texture)
{
    if (D3DXHANDLE handle = effect->GetParameterBySemantic(nullptr, semantic))
        effect->SetTexture(handle, texture);
}

// The engine preprocessor's text for D3DX: its "#file" marker lines, which
// open each file it read, become "#line" lines, so that errors name the
// effect file and its own line numbers.
std::string EffectSource(const char* text)
{
    std::string out;
    const char* line = text;
    while (*line)
    {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        const std::string_view view(line, length);
        if (view.substr(0, 7) == "#file \"")
        {
            const size_t close = view.find('"', 7);
            std::string name(view.substr(7, close == std::string_view::npos ? 0 : close - 7));
            for (char& c : name)
                if (c == '\\' || c == '"')
                    c = '/';
            out += "#line 1 \"" + name + "\"";
        }
        else
            out.append(line, length);
        if (!end)
            break;
        out += '\n';
        line = end + 1;
    }
    return out;
}

// Pass states of the effects go through the graphics service's caches, so
// that its record of the device stays true.
HRESULT SetRenderStateCached(IDirect3DDevice9* device, DWORD state, DWORD value)
{
    // Only the device the graphics service owns may go through its caches; a state set on another
    // device would otherwise be recorded for the wrong one.
    if (g_graphics && g_graphics->GetDevice() == device)
        return g_graphics->SetRenderState(state, value);
    return device->SetRenderState(D3DRENDERSTATETYPE(state), value);
}

HRESULT SetSamplerStateCached(IDirect3DDevice9* device, DWORD sampler, DWORD type, DWORD value)
{
    if (g_graphics && g_graphics->GetDevice() == device)
        return g_graphics->SetSamplerState(sampler, type, value);
    return device->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
}

const D3DXEffectStateHooks s_stateHooks = {SetRenderStateCached, SetSamplerStateCached};

// A pass binds its programs on the device itself: the graphics service's
// shader library is told which vertex program is bound, so that user clip
// planes (the water reflection's) reach the device in clip space while a
// pass draws and in world space again after End.
void NoteBoundVertexShader(IDirect3DDevice9* device)
{
    ZP_SHADER_LIBRARY* library = g_graphics ? g_graphics->GetShaderLibrary() : nullptr;
    if (!library || !device)
        return;
    IDirect3DVertexShader9* shader = nullptr;
    device->GetVertexShader(&shader);
    library->BindRawVertexShader(shader);
    // GetVertexShader adds a reference to what it returns, which is given back here once the
    // library has been told. A null shader is reported as well.
    if (shader)
        shader->Release();
}

} // namespace

ZPXShaderEffect::ZPXShaderEffect()
{
    name = "xshader_dxeffect";
    description = "xshader for object with dx effect";
    D3DXSetEffectStateHooks(&s_stateHooks);
}

ZPXShaderEffect::~ZPXShaderEffect()
{
    D3DXSetEffectStateHooks(nullptr);
    // Each entry holds the one reference D3DXCreateEffect returned, so callers of GetEffect must
    // neither release its result nor use it after this point.
    for (Entry* entry : cache)
    {
        if (entry->effect)
            entry->effect->Release();
        delete entry;
    }
    cache.RemoveAll();
}

// Clear drops whatever the attributes held, so calling this on a set already edited loses the
// edits. The default name test leads LoadEffect to system\dxeffect\test.fx.
void ZPXShaderEffect::SetParams(ZP_ATTRIBUTES* attributes)
{
    if (!attributes)
        return;
    attributes->Clear();
    attributes->SetString("effect", "test");
    attributes->SetString("technique", "");
    attributes->SetString("bones", "0");
}

// The step is added once per call, so two calls in one frame would count it twice. Without a
// kernel the time stands still.
void ZPXShaderEffect::Process()
{
    if (g_kernel)
        time += g_kernel->GetTimeStep();
}

// It does not look in the cache first, so calling it for a name already loaded compiles the file
// again and adds a second entry; GetEffect is the normal way in.
ID3DXEffect* ZPXShaderEffect::LoadEffect(const char* effectName)
{
    if (!g_graphics || !effectName)
        return nullptr;
    char path[512];
    std::snprintf(path, sizeof path, "system\\dxeffect\\%s.fx", effectName);
    ZP_PARSER parser;
    char* text = nullptr;
    if (!parser.LoadFile(path, &text, false) || !text)
    {
        LogError("error load fx file \"%s\"", path);
        return nullptr;
    }
    // The text is copied before it is freed, as the buffer from LoadFile belongs to this method.
    const std::string source = EffectSource(text);
    MemFree(text);
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(g_graphics->GetDevice(), source.c_str(), UINT(source.size() + 1), nullptr,
                                        nullptr, 0, nullptr, &effect, &errors);
    if (FAILED(hr))
    {
        const char* message = errors ? static_cast<const char*>(errors->GetBufferPointer()) : nullptr;
        if (message && *message)
            LogError("error load fx file \"%s\", error: \"%s\"", path, message);
        else
            LogError("error load fx file \"%s\"", path);
        effect = nullptr;
    }
    // The compiler may return a message buffer on success too, so it is released outside the
    // failure branch, and only after the message was logged.
    if (errors)
        errors->Release();
    // A failed load leaves no entry: the name is tried again at its next draw.
    if (!effect)
        return nullptr;
    Entry* entry = new Entry;
    entry->effect = effect;
    entry->name = effectName;
    entry->hash = ElfHashNoCase(effectName);
    cache.Add(entry);
    return effect;
}

ID3DXEffect* ZPXShaderEffect::GetEffect(const char* effectName)
{
    if (!effectName)
        return nullptr;
    const uint32_t hash = ElfHashNoCase(effectName);
    // The hash only spares string compares; strcmp decides and is exact in case, so Water and
    // water become two entries, each compiled separately. A name without text is compared as an
    // empty string because strcmp cannot take null.
    for (Entry* entry : cache)
        if (entry->hash == hash && std::strcmp(entry->name.GetText() ? entry->name.GetText() : "", effectName) == 0 &&
            entry->effect)
            return entry->effect;
    return LoadEffect(effectName);
}

// Expects g_graphics to be set, which Render has checked. With a null part the texture and palette
// steps are skipped, and with a null record the palette step, while the matrices are sent all the
// same. A parameter that a call skips keeps its earlier value, as the draws naming an effect share
// one effect object.
void ZPXShaderEffect::SetParameters(ID3DXEffect* effect, ZPMeshPart* part, GeometryNodeRecord* record)
{
    if (ZPTextureSet* set = part ? part->GetTextureSet() : nullptr)
        for (int32_t i = 0; i < set->GetTextureCount(); ++i)
        {
            char semantic[16];
            std::snprintf(semantic, sizeof semantic, "TEX%d", i);
            // The effect binds the device texture itself, past the texture
            // manager, which reloads a texture a device loss let go only
            // when asked.
            GENERAL_TEXTURE* texture = set->GetTexture(i);
            if (texture)
                texture->EnsureLoaded();
            SetTexture(effect, semantic, texture ? texture->GetD3DTexture() : nullptr);
        }
    ZP_GEOMETRY* geometry = g_geometry;
    SetTexture(effect, "SHADOWMAP", geometry ? geometry->GetShadowMapTexture() : nullptr);
    if (geometry)
        SetMatrix(effect, "SHADOWTRANSPOSE", geometry->GetShadowViewProjection(), true);
    const uint32_t bones = part ? part->GetBonePaletteSize() : 0;
    D3DXHANDLE palette = bones > 0 && record ? effect->GetParameterBySemantic(nullptr, "BONESMATRIX") : nullptr;
    if (palette && g_kernel && !record->bones.IsNull() && g_kernel->IsObjectValid(record->bones))
    {
        // The buffer only grows, so after a part of 40 bones one of 20 reuses it without
        // allocating. That is why posed, and not the vector's size, says how many matrices are
        // sent.
        if (bonePalette.size() < bones)
            bonePalette.resize(bones);
        if (const uint32_t posed = part->PoseBonePalette(record->bones, bonePalette.data(), bones))
            effect->SetMatrixTransposeArray(palette, AsD3D(bonePalette[0]), posed);
    }
    const Matrix4& world = g_graphics->GetWorldMatrix();
    const Matrix4& view = g_graphics->GetViewMatrix();
    const Matrix4 viewProjection = MatrixMultiply(view, g_graphics->GetProjectionMatrix());
    SetMatrix(effect, "mViewProjTranspose", viewProjection, true);
    SetMatrix(effect, "WORLDVIEWPROJECTION", MatrixMultiply(world, viewProjection), false);
    if (ZPLight* light = geometry ? geometry->GetMainLight() : nullptr)
    {
        // The direction is taken through the inverse world matrix into the object's own space,
        // whereas VMAINLIGHTPOS below is the translation row of the light's matrix, with no
        // inverse applied.
        const Vector3 d = Vec3TransformDirection(light->GetDirection(), Inverse(world));
        SetVector(effect, "VMAINLIGHTDIR", d.x, d.y, d.z, 0.0f);
        const D3DLIGHT9& l = light->light;
        SetVector(effect, "VMAINLIGHTDIFFUSE", l.Diffuse.r, l.Diffuse.g, l.Diffuse.b, l.Diffuse.a);
        SetVector(effect, "VMAINLIGHTAMBIENT", l.Ambient.r, l.Ambient.g, l.Ambient.b, l.Ambient.a);
        const Vector3 p = light->worldMatrix.GetRow(3);
        SetVector(effect, "VMAINLIGHTPOS", p.x, p.y, p.z, 1.0f);
        SetVector(effect, "TIME", time, 0.0f, 0.0f, 0.0f);
    }
    SetVector(effect, "VEYE", view.m[12], view.m[13], view.m[14], 0.0f);
    SetMatrix(effect, "WORLD", world, false);
    const Matrix4 worldView = MatrixMultiply(world, view);
    SetMatrix(effect, "WORLDVIEW", worldView, false);
    SetMatrix(effect, "WORLDINVERSE", Inverse(world), false);
    SetMatrix(effect, "VIEW", view, false);
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // where a matrix stretches x by 2, this one multiplies the normal's x by 0.5.
    SetMatrix(effect, "WORLDVIEWIT", Transposed(Inverse(worldView)), false);
}

void ZPXShaderEffect::Render(ZPMeshPart* meshPart, GeometryNodeRecord* drawRecord)
{
    if (!meshPart || !drawRecord || !g_graphics)
        return;
    ZP_ATTRIBUTES* attributes = drawRecord->GetAttributes();
    if (!attributes)
        return;
    ID3DXEffect* effect = GetEffect(attributes->GetString("effect"));
    if (!effect)
        return;
    uint32_t vertices = 0, primitives = 0;
    IDirect3DVertexBuffer9* vertexBuffer = meshPart->GetVertexBuffer(vertices);
    IDirect3DIndexBuffer9* indexBuffer = meshPart->GetIndexBuffer(primitives);
    IDirect3DVertexDeclaration9* declaration = meshPart->GetVertexDeclaration();
    IDirect3DDevice9* device = g_graphics->GetDevice();
    // The buffers, declaration and effect are all checked before the first binding, so a part that
    // lacks one of them leaves the vertex and index bindings as they were.
    if (!device || !vertexBuffer || !indexBuffer || !declaration)
        return;
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertexBuffer, 0, meshPart->GetVertexStride());
    meshPart->BindExtraStreams(device);
    device->SetIndices(indexBuffer);
    // Parameters are set before Begin so that each pass starts with them; changes made inside a
    // pass would need CommitChanges to reach the device.
    SetParameters(effect, meshPart, drawRecord);
    const char* technique = attributes->GetString("technique");
    effect->SetTechnique(technique ? technique : "");
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0)))
        return;
    for (UINT i = 0; i < passes; ++i)
    {
        effect->BeginPass(i);
        // BeginPass has just bound the pass's vertex program, so the library must be told between
        // it and the draw.
        NoteBoundVertexShader(device);
        g_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, primitives);
        effect->EndPass();
    }
    effect->End();
    // The last pass's program must not stay noted as bound, so the device is asked once more after
    // End.
    NoteBoundVertexShader(device);
}
