// The model uber-shaders: their define lists, the variants they compile at
// construction, the variant and constants a draw binds, and the 26
// registrations made before start-up.

#include "shaders/zpx_model_shader.h"

#include "Headers/zp_geometry_node_record.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

#include <cmath>
#include <utility>

namespace {

// Turns a material's bit mask into preprocessor define lists, asks the graphics service for a
// program per variant, and picks among them at each draw. The constructors fill fixed arrays of
// programs; Begin computes an index by the same layout from the draw's settings, uploads constants
// and binds the pair, and End closes the technique if Begin opened one. What End needs is kept in
// the shader object between the two calls, so draws through one object must not overlap. A table
// ties names to masks, and a factory for each entry is registered during static initialisation.
const char kVertexFile[] = "system\\shaders\\XModelVS.fx";
const char kPixelFile[] = "system\\shaders\\XModelPS.fx";
const char kShadowVertexFile[] = "system\\shaders\\HexmapObj_tosm.fx";
const char kShadowPixelFile[] = "system\\shaders\\HexmapObj_tosmPS.fx";
constexpr uint32_t ENVIRONMENT_STAGE = 9;

bool IsLit(uint32_t mask) { return (mask & XMODEL_NO_LIGHT) == 0; }

bool IsReflective(uint32_t mask) { return (mask & XMODEL_REFLECTION) != 0; }

ShaderProgram* LoadVertex(const char* file, const CString& defines)
{
    return g_graphics ? g_graphics->LoadVertexShader(file, defines.GetText()) : nullptr;
}

ShaderProgram* LoadPixel(const char* file, const CString& defines)
{
    return g_graphics ? g_graphics->LoadPixelShader(file, defines.GetText()) : nullptr;
}

void ReleaseModelProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

// UploadBoneMatrices takes this as a callback with an untyped pointer, which must be a
// ShaderProgram.
int32_t QueryRegister(void* shader, const char* name)
{
    return ZP_SHADER_LIBRARY::GetConstantRegister(static_cast<const ShaderProgram*>(shader), name);
}

void SetModelVector(const char* name, float x, float y, float z, float w)
{
    g_graphics->SetShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Vector(x, y, z, w));
}

// The light a lit draw uses: the one its params name while the per-object
// light switch is on, else the scene's main light.
ZPLight* DrawLight(const ZPXShaderParams& params)
{
    ZPLight* light = nullptr;
    // The id is checked before the lookup, and dynamic_cast gives null for an object that is not a
    // light, so a stale or wrong id falls back to the main light.
    if (ObjectLightSwitch && g_kernel && g_kernel->IsObjectValid(params.LightId))
        if (ZPIGObject* object = ZPIGObject::FromUid(params.LightId))
            light = dynamic_cast<ZPLight*>(object);
    return light ? light : zpx::MainLight();
}

} // namespace

CString XModelPixelDefines(uint32_t mask)
{
    CString list;
    // The low byte is a mode number, not a set of bits: mask 0x201 has mode 1 and starts with
    // TRANSPARENT. The defines in the table below begin with a comma, so mode 0 needs a word of
    // its own in front of them.
    const uint32_t mode = mask & 0xff;
    if (mode == 0)
        list = "EMPTY_DEFINE";
    else if (mode == 1)
        list = "TRANSPARENT";
    struct Entry
    {
        uint32_t bit;
        const char* define;
    };
    static const Entry entries[] = {{XMODEL_MUL2X, ", MUL2X"},
                                    {XMODEL_MUL3X, ", MUL3X"},
                                    {XMODEL_TEXTURE_ALPHA, ", TEXTURE_ALPHA"},
                                    {XMODEL_SPECULAR, ", SPECULAR"},
                                    {XMODEL_REFLECTION, ", REFLECTION"},
                                    {XMODEL_LIGHTMAP, ", LIGHTMAP"},
                                    {XMODEL_ADD_LIGHTMAP, ", ADD_LIGHTMAP"},
                                    {XMODEL_BLEND_LIGHTMAP, ", BLEND_LIGHTMAP"},
                                    {XMODEL_ADDMASK_LIGHTMAP, ", ADDMASK_LIGHTMAP"},
                                    {XMODEL_OPAQUE, ", OPAQUE"},
                                    {XMODEL_NO_LIGHT, ", NO_LIGHT"}};
    for (const Entry& entry : entries)
        if (mask & entry.bit)
            list += entry.define;
    return list;
}

// Variant adds up 1 for ghost, 2 for self illumination, 4 for a light and 8 for fade, the same
// values Begin uses. Variant 12 of a lit mask adds FADE and POINT_LIGHTS1. With XMODEL_NO_LIGHT
// the values 2 and 4 add nothing, so the sixteen variants come down to four different lists.
CString XModelPixelVariantDefines(uint32_t mask, int32_t variant)
{
    CString list = XModelPixelDefines(mask);
    if (variant & 1)
        list += ", GHOST";
    if (variant & 8)
        list += ", FADE";
    if ((variant & 4) && IsLit(mask))
        list += ", POINT_LIGHTS1";
    if ((variant & 2) && IsLit(mask))
        list += ", SELF_ILLUMINATION";
    return list;
}

CString XModelAlphaDefines(uint32_t mask) { return XModelPixelDefines(mask) + ", ONLY_ALPHA"; }

CString XModelVertexDefines(uint32_t mask, int32_t ghost, int32_t lp, int32_t wov)
{
    CString list = FormatVariantDefines(wov, IsLit(mask) ? lp : 0);
    // Specular and reflection are also cases in which Begin sends the camera position. lp is
    // tested as passed here, although FormatVariantDefines gets 0 for an unlit mask.
    if ((lp != 0 && (mask & XMODEL_SPECULAR)) || IsReflective(mask))
        list += ", MAKE_POSITION";
    if (mask & (XMODEL_LIGHTMAP | XMODEL_ADD_LIGHTMAP | XMODEL_BLEND_LIGHTMAP | XMODEL_ADDMASK_LIGHTMAP))
        list += ", LIGHTMAP";
    if (mask & XMODEL_SCROLL_UV)
        list += ", SCROLL_UV";
    if (mask & XMODEL_SCROLL_LM)
        list += ", SCROLL_LM";
    if (ghost)
        list += ", GHOST";
    return list;
}

// The value 2 picks the base word and the others append to it: mask 0x6 gives CONTOUR, COLOR_ADD
// and mask 0x1 gives SHADOW, ALPHA.
CString ShadowContourPixelDefines(uint8_t mask)
{
    CString list = (mask & 2) ? "CONTOUR" : "SHADOW";
    if (mask & 1)
        list += ", ALPHA";
    if (mask & 4)
        list += ", COLOR_ADD";
    if (mask & 8)
        list += ", COLOR_MIN";
    return list;
}

CString ShadowContourVertexDefines(int32_t lp, int32_t wov) { return CString("MESH, ") + FormatVariantDefines(wov, lp); }

// The result lies between 0 and 4 and serves directly as an offset into the vertex arrays, so a
// weight count outside 1 to 4 becomes 0. One weight with a single bone matrix also gives 0, since
// each vertex could only follow that one matrix.
int32_t ChooseVertexWeights(const ZP_XSHADER_MANAGER* manager, const ZPXShaderParams& params)
{
    if (!params.Skinned || params.Wov <= 0 || params.Wov > 4)
        return 0;
    if (params.Wov == 1 && manager &&
        const_cast<ZP_XSHADER_MANAGER*>(manager)->GetBoneMatrices()->GetCount() == 1)
        return 0;
    return params.Wov;
}

ZPXModelShader::ZPXModelShader(uint32_t mask) : m_mask(mask), m_state(STATE_LIT)
{
    if (g_graphics)
    {
        m_nodrawTechnique = g_graphics->FindTechnique("nodraw");
        m_ghostTechnique = g_graphics->FindTechnique("ghost");
    }
    if ((mask & 0xff) == 1)
        m_state |= STATE_TRANSPARENT;
    if (mask & XMODEL_SPECULAR)
        m_state |= STATE_SHINY | STATE_SPECULAR;
    if (mask & XMODEL_REFLECTION)
        m_state |= STATE_SHINY | STATE_REFLECTION;
    // Takes back the lit state set by the initialiser; Begin then skips SetLightConstants and
    // haveLight stays false.
    if (mask & XMODEL_NO_LIGHT)
        m_state &= uint8_t(~STATE_LIT);
    if (mask & (XMODEL_SCROLL_UV | XMODEL_SCROLL_LM))
        m_state |= STATE_UV_SCROLL;
    if (mask & XMODEL_DOUBLE_LIGHT)
        m_state |= STATE_DOUBLE_LIGHT;
    for (int32_t i = 0; i < 16; ++i)
        m_pixel[i] = LoadPixel(kPixelFile, XModelPixelVariantDefines(mask, i));
    m_alpha = LoadPixel(kPixelFile, XModelAlphaDefines(mask));
    // Begin relies on this layout, ghost * 10 + lp * 5 + wov with wov from 0 to 4. Ghost 1, lp 0
    // and three weights is slot 13, and the last slot is 19.
    for (int32_t lp = 0; lp < 2; ++lp)
        for (int32_t wov = 0; wov < 5; ++wov)
            for (int32_t ghost = 0; ghost < 2; ++ghost)
                m_vertex[ghost * 10 + lp * 5 + wov] = LoadVertex(kVertexFile, XModelVertexDefines(mask, ghost, lp, wov));
}

ZPXModelShader::~ZPXModelShader()
{
    ReleaseModelProgram(m_alpha);
    for (ShaderProgram*& program : m_pixel)
        ReleaseModelProgram(program);
    for (ShaderProgram*& program : m_vertex)
        ReleaseModelProgram(program);
}

// vertexIndex must follow the constructor's layout, and params must carry the weight count that
// the index was built from, so that the bone upload matches the program.
void ZPXModelShader::Bind(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams& params, int32_t vertexIndex,
                          ShaderProgram* pixel)
{
    ShaderProgram* vertex = m_vertex[vertexIndex];
    UploadBoneMatrices(manager, vertex, QueryRegister, true, false, params);
    g_graphics->SetPixelShader(pixel);
    g_graphics->SetVertexShader(vertex);
}

// haveLight is raised here but not cleared, so the caller starts it at false. Begin also picks the
// pixel variant by it, which keeps the light constants and the chosen program in step.
void ZPXModelShader::SetLightConstants(const ZPXShaderParams& params, const GeometryNodeRecord* record,
                                       bool& haveLight)
{
    ZPLight* light = DrawLight(params);
    float ambient[3];
    if (params.Lp != 0 && light)
    {
        haveLight = true;
        const D3DLIGHT9& l = light->light;
        // A D3D light's direction points the way the light travels, so it is negated to point
        // towards the light. A zero vector is left as it is to avoid dividing by zero.
        float dir[3] = {-l.Direction.x, -l.Direction.y, -l.Direction.z};
        const float size = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        if (size > 0.0f)
            for (float& d : dir)
                d /= size;
        ambient[0] = l.Ambient.r;
        ambient[1] = l.Ambient.g;
        ambient[2] = l.Ambient.b;
        float k = (m_state & STATE_DOUBLE_LIGHT) ? 2.0f : 1.0f;
        // A factor below 1 dims the direct light and moves the share lost by an upward-facing
        // surface into the ambient colour. With f = 0.25, dir[1] = 0.8 and k = 2, add is 0.75 *
        // 0.8 * 2 = 1.2 and k then drops to 0.5; 0.5 * 0.8 + 1.2 = 1.6, the same as 2 * 0.8 before
        // dimming. Light from below adds nothing.
        if (record && record->lightFactor < 1.0f)
        {
            const float f = record->lightFactor;
            if (dir[1] >= 0.0f)
            {
                const float add = (1.0f - f) * dir[1] * k;
                ambient[0] += l.Diffuse.r * add;
                ambient[1] += l.Diffuse.g * add;
                ambient[2] += l.Diffuse.b * add;
            }
            k *= f;
        }
        SetModelVector("vMainLightDir", dir[0], dir[1], dir[2], 0.0f);
        SetModelVector("vMainLightColor", l.Diffuse.r * k, l.Diffuse.g * k, l.Diffuse.b * k, 0.0f);
        if (m_state & STATE_SPECULAR)
            SetModelVector("vMainLightSpecular", l.Specular.r, l.Specular.g, l.Specular.b, l.Specular.a);
    }
    else
    {
        // The packed colour has red in bits 16 to 23, green below it and blue lowest: 0x804020
        // gives about 0.50, 0.25 and 0.13.
        const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
        ambient[0] = float((packed >> 16) & 0xff) / 255.0f;
        ambient[1] = float((packed >> 8) & 0xff) / 255.0f;
        ambient[2] = float(packed & 0xff) / 255.0f;
    }
    SetModelVector("vGlobalAmbientColor", ambient[0], ambient[1], ambient[2], 1.0f);
}

bool ZPXModelShader::Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* object)
{
    if (!g_graphics || !params)
        return false;
    const auto* record = static_cast<const GeometryNodeRecord*>(object);
    const uint8_t bits = record ? record->shadingBits : 0;
    const bool nodraw = (bits & NODE_DRAW_NODRAW) != 0;
    m_state = nodraw ? uint8_t(m_state | STATE_NODRAW) : uint8_t(m_state & ~STATE_NODRAW);
    const int32_t wov = ChooseVertexWeights(manager, *params);
    // The caller's params are const, so the adjusted weight count goes into a copy, and Bind sees
    // the count that the vertex slot was chosen by.
    ZPXShaderParams chosen = *params;
    chosen.Wov = wov;
    const int32_t lp = params->Lp != 0 ? 1 : 0;
    // A nodraw part still binds programs: the ONLY_ALPHA pixel program and a vertex slot without
    // the ghost offset. It returns before the light, camera and transparency constants are set.
    if (nodraw)
    {
        SetModelVector("vGlobalAmbientColor", 0.0f, 0.0f, 0.0f, 0.0f);
        Bind(manager, chosen, lp * 5 + wov, m_alpha);
        g_graphics->BeginTechnique(nullptr, m_nodrawTechnique);
        return true;
    }
    bool haveLight = false;
    if (m_state & STATE_LIT)
        SetLightConstants(*params, record, haveLight);
    const bool ghost = (bits & NODE_SHADING_GHOST) != 0;
    const bool fade = (bits & NODE_SHADING_FADE) != 0;
    const bool selfIllumination = (bits & NODE_SHADING_SELF_ILLUMINATION) != 0;
    if (((m_state & STATE_SPECULAR) && haveLight) || (m_state & STATE_REFLECTION) || ghost)
    {
        const Vector3 eye = zpx::CameraPosition();
        SetModelVector("vCameraPos", eye.x, eye.y, eye.z, 0.0f);
    }
    if ((m_state & STATE_TRANSPARENT) || fade)
        SetModelVector("vTransparent", params->Transparency, 0.0f, 0.0f, 0.0f);
    if (m_state & STATE_REFLECTION)
    {
        GENERAL_TEXTURE* first = nullptr;
        GENERAL_TEXTURE* second = nullptr;
        g_graphics->GetEnvironmentBlend(&first, &second);
        if (first)
            g_graphics->SetTexture(first, ENVIRONMENT_STAGE);
    }
    if (m_state & STATE_UV_SCROLL)
        SetModelVector("vUVScroll", params->ScrollU[0], params->ScrollV[0], params->ScrollU[1], params->ScrollV[1]);
    // Cleared before it may be set, or a plain draw after a ghost one would make End close a
    // technique that was not begun.
    m_drawBits &= uint8_t(~1u);
    if ((ghost || fade) && !(bits & NODE_DRAW_NO_GHOST_TECHNIQUE))
    {
        m_drawBits |= 1;
        g_graphics->BeginTechnique(nullptr, m_ghostTechnique);
    }
    // haveLight is used here and not lp, because a draw may ask for light when no light exists;
    // the vertex slot still follows lp. A ghost draw with a light gives pixel 5, and with lp 1 and
    // two weights vertex slot 17.
    const int32_t pixel = (fade ? 8 : 0) | (haveLight ? 4 : 0) | (selfIllumination ? 2 : 0) | (ghost ? 1 : 0);
    Bind(manager, chosen, (ghost ? 10 : 0) + lp * 5 + wov, m_pixel[pixel]);
    return true;
}

void ZPXModelShader::End()
{
    if (!g_graphics)
        return;
    // Nodraw is tested first because its path in Begin returns before m_drawBits is cleared, so
    // that bit may still be left from an earlier draw.
    if (m_state & STATE_NODRAW)
        g_graphics->EndTechnique(nullptr, m_nodrawTechnique);
    else if (m_drawBits & 1)
        g_graphics->EndTechnique(nullptr, m_ghostTechnique);
}

ZPShadowContourShader::ZPShadowContourShader(uint8_t mask) : m_mask(mask)
{
    m_pixel = LoadPixel(kShadowPixelFile, ShadowContourPixelDefines(mask));
    // Ten slots, lp * 5 + wov, with no ghost half; Begin reaches them with 5 or 0 plus the weight
    // count.
    for (int32_t lp = 0; lp < 2; ++lp)
        for (int32_t wov = 0; wov < 5; ++wov)
            m_vertex[lp * 5 + wov] = LoadVertex(kShadowVertexFile, ShadowContourVertexDefines(lp, wov));
}

ZPShadowContourShader::~ZPShadowContourShader()
{
    ReleaseModelProgram(m_pixel);
    for (ShaderProgram*& program : m_vertex)
        ReleaseModelProgram(program);
}

bool ZPShadowContourShader::Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void*)
{
    if (!g_graphics || !params)
        return false;
    ZPXShaderParams chosen = *params;
    chosen.Wov = ChooseVertexWeights(manager, *params);
    ShaderProgram* vertex = m_vertex[(params->Lp != 0 ? 5 : 0) + chosen.Wov];
    UploadBoneMatrices(manager, vertex, QueryRegister, true, false, chosen);
    g_graphics->SetPixelShader(m_pixel);
    g_graphics->SetVertexShader(vertex);
    return true;
}

// ---------------------------------------------------------------------------
// Registrations

namespace {

// Where the second field is true the mask goes to the contour shader and is read by its own bit
// values: 0xa there is 2 + 8, CONTOUR with COLOR_MIN.
const ModelShaderRegistration kRegistrations[] = {
    {"ModelShader_default", false, 0x0},
    {"ModelShader_dif", false, 0x8400},
    {"ModelShader_dif_3x", false, 0x18400},
    {"ModelShader_dif_light", false, 0x400},
    {"ModelShader_dif_light2x", false, 0x600},
    {"ModelShader_dif_light2x_opaque", false, 0x200200},
    {"ModelShader_dif_light_scroll", false, 0x20400},
    {"ModelShader_dif_lm_light", false, 0x2400},
    {"ModelShader_dif_lm_light2x", false, 0x2600},
    {"ModelShader_dif_lm_add_light2x", false, 0x4600},
    {"ModelShader_transparent", false, 0x201},
    {"ModelShader_transparent_2x", false, 0x301},
    {"ModelShader_spec_light", false, 0xc00},
    {"ModelShader_spec_light2x", false, 0xe00},
    {"ModelShader_refl_light", false, 0x1400},
    {"ModelShader_refl_light2x", false, 0x1600},
    {"ModelShader_spec_refl_light", false, 0x1c00},
    {"ModelShader_spec_refl_light2x", false, 0x1e00},
    {"ModelShader_dif_blendmask_scrolluv_light", false, 0xc0000},
    {"ModelShader_dif_addmask_scrolluv_light", false, 0x140000},
    {"ShadowShader", true, 0x0},
    {"ShadowAlphaShader", true, 0x1},
    {"ContourShader", true, 0x2},
    {"ContourAlphaShader", true, 0x3},
    {"ContourColorAddShader", true, 0x6},
    {"ContourColorMinShader", true, 0xa},
};
constexpr int32_t kRegistrationCount = int32_t(sizeof kRegistrations / sizeof kRegistrations[0]);

// The factory takes no argument, so the table index is built into the function itself, and each
// index gives a separate function to register. Each call creates a new object that the caller
// receives.
template <int32_t Index>
ZPModelShader* MakeRegistered()
{
    const ModelShaderRegistration& entry = kRegistrations[Index];
    if (entry.contour)
        return new ZPShadowContourShader(uint8_t(entry.mask));
    return new ZPXModelShader(entry.mask);
}

template <int32_t... Index>
void RegisterEach(std::integer_sequence<int32_t, Index...>, uint8_t* results)
{
    ((results[Index] = RegisterModelShader(kRegistrations[Index].name, &MakeRegistered<Index>) ? 1 : 0), ...);
}

// Each registration's answer, which nothing reads.
struct RegisterModelShaders
{
    uint8_t results[kRegistrationCount] = {};
    // Runs when s_registerModelShaders is constructed; the table is defined above it in the same
    // file and so is ready first.
    RegisterModelShaders() { RegisterEach(std::make_integer_sequence<int32_t, kRegistrationCount>(), results); }
} s_registerModelShaders;

} // namespace

// Gives out the static table itself, so the pointer stays valid for the whole run; count is
// overwritten.
const ModelShaderRegistration* ModelShaderRegistrations(int32_t& count)
{
    count = kRegistrationCount;
    return kRegistrations;
}
