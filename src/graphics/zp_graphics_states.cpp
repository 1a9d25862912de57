// The render-state, sampler-state and texture-stage-state caches, the
// scene-wide render parameters and the environment maps of the graphics
// service.

#include "graphics/zp_graphics.h"

#include "graphics/zp_general_texture.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Callbacks into the geometry service, installed from outside. SetRenderParams uses them to reach
// switches in an object whose class this code does not include.
GeometryDeviceLink s_geometryLink;
XShaderManagerLink s_xshaderLink;
CString s_texturePrefix;

// Slot of every render-state number, -1 for the holes; built once from the
// layer's table of states.
struct RenderStateSlots
{
    int16_t slotOf[kD3DRenderStateLimit];
    // The inverse of slotOf, valid for the first count entries.
    uint16_t stateOf[RENDER_STATE_CACHE_SIZE];
    uint32_t count = 0;

    RenderStateSlots()
    {
        for (auto& slot : slotOf)
            slot = -1;
        size_t total = 0;
        const D3DRenderStateInfo* states = D3DRenderStates(total);
        // Slots are given out in table order until the cache is full; a state beyond that keeps -1
        // and is handled as uncached.
        for (size_t i = 0; i < total && count < RENDER_STATE_CACHE_SIZE; ++i)
        {
            slotOf[states[i].state] = int16_t(count);
            stateOf[count] = uint16_t(states[i].state);
            ++count;
        }
    }
};

// Built on the first call, so the table is ready even for code that runs during static
// initialisation.
const RenderStateSlots& Slots()
{
    static const RenderStateSlots slots;
    return slots;
}

// The texture-stage state types of a stage record, after the 13 sampler
// states, in record order.
constexpr uint32_t kStageTypes[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};

// A NaN counts as different even from another NaN, so a NaN parameter is stored and sent again on
// each SetRenderParams call. 0.0 and -0.0 count as equal.
bool FloatDiffers(float a, float b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

} // namespace

// The link is copied, so the caller's structure need not outlive the call. Null puts back an empty
// link.
void SetGeometryDeviceLink(const GeometryDeviceLink* link)
{
    s_geometryLink = link ? *link : GeometryDeviceLink();
}

const GeometryDeviceLink& GetGeometryDeviceLink()
{
    return s_geometryLink;
}

void SetXShaderManagerLink(const XShaderManagerLink* link)
{
    s_xshaderLink = link ? *link : XShaderManagerLink();
}

const XShaderManagerLink& GetXShaderManagerLink()
{
    return s_xshaderLink;
}

// Null is stored as an empty prefix.
void SetCurrentTexturePrefix(const char* prefix) { s_texturePrefix = prefix ? prefix : ""; }

// The pointer belongs to the stored string, so it should not be kept across a change of prefix.
const char* GetCurrentTexturePrefix() { return s_texturePrefix.GetText(); }

// Returns -1 for a hole or a number past the limit. SetRenderState then passes the state to the
// device without caching it.
int32_t RenderStateSlot(uint32_t state)
{
    return state < kD3DRenderStateLimit ? Slots().slotOf[state] : -1;
}

// The reverse of RenderStateSlot; a slot that is not in use gives 0.
uint32_t RenderStateOfSlot(uint32_t slot)
{
    return slot < Slots().count ? Slots().stateOf[slot] : 0;
}

// Gives the starting value of a state, grouped by number rather than by meaning. States that are
// not listed start at 0.
uint32_t RenderStateInitialValue(uint32_t state)
{
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_DESTBLEND:
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_MULTISAMPLEANTIALIAS:
    case D3DRS_BLENDOP:
    case D3DRS_NORMALDEGREE:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
    case D3DRS_ADAPTIVETESS_Z:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
        // 1 is more than "on" in this group: it is also D3DBLEND_ZERO, D3DBLENDOP_ADD,
        // D3DSTENCILOP_KEEP and D3DDEGREE_LINEAR.
        return 1;
    case D3DRS_SHADEMODE:
    case D3DRS_SRCBLEND:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_SRCBLENDALPHA:
        // The 2 stands for D3DSHADE_GOURAUD, D3DBLEND_ONE or D3DMCS_COLOR2, depending on the
        // state.
        return 2;
    case D3DRS_FILLMODE:
    case D3DRS_CULLMODE:
    case D3DRS_POSITIONDEGREE:
        // The 3 stands for D3DFILL_SOLID, D3DCULL_CCW or D3DDEGREE_CUBIC.
        return 3;
    case D3DRS_ZFUNC:
        return 4;
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
    case D3DRS_CCW_STENCILFUNC:
        // D3DCMP_ALWAYS: the test lets everything pass.
        return 8;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        // The four channel bits together, 1 + 2 + 4 + 8, so red, green, blue and alpha are all
        // written.
        return 15;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MAX:
        return 64;
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_MULTISAMPLEMASK:
    case D3DRS_BLENDFACTOR:
        return 0xffffffffu;
    default:
        return 0;
    }
}

// The position of a value is its meaning: SamplerSlot and TextureStageSlot compute the same
// indices, so this table, kStageTypes and both functions have to change together.
StageRecord::StageRecord()
{
    static constexpr uint32_t kFresh[STAGE_RECORD_SIZE] = {
        1, 1, 1, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0,                // sampler states 1..13
        4, 2, 1, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, // stage states
    };
    std::memcpy(values, kFresh, sizeof values);
}

// Sampler types start at 1 and slots at 0, so type 1 has slot 0 and type 13 slot 12. Types 0 and
// 14 give -1.
int32_t SamplerSlot(uint32_t type)
{
    return type >= 1 && type <= STAGE_SAMPLER_COUNT ? int32_t(type - 1) : -1;
}

// A search is needed because the type numbers have gaps. Type 22 is entry 11 and gives slot 13 +
// 11 = 24; type 12 is not in the table and gives -1.
int32_t TextureStageSlot(uint32_t type)
{
    for (uint32_t i = 0; i < 18; ++i)
        if (kStageTypes[i] == type)
            return int32_t(STAGE_SAMPLER_COUNT + i);
    return -1;
}

// ---------------------------------------------------------------------------
// Caches

HRESULT ZP_GRAPHICS::SetRenderState(uint32_t state, uint32_t value)
{
    // Callers name the cull mode as for an unmirrored view, and the map turns it into the one the
    // device needs. The cache holds the mapped value. The bound keeps a bad value from indexing
    // past the four entries.
    if (state == D3DRS_CULLMODE && value < 4)
        value = m_cullMap[value];
    int32_t slot = RenderStateSlot(state);
    if (slot >= 0)
    {
        // A value that is already in the cache is not sent again, and 0 (S_OK) is returned.
        if (m_renderStates[slot] == value)
            return 0;
        m_renderStates[slot] = value;
    }
    return m_device ? m_device->SetRenderState(D3DRENDERSTATETYPE(state), value) : 0;
}

HRESULT ZP_GRAPHICS::SetSamplerState(uint32_t stage, uint32_t type, uint32_t value)
{
    // Sampler calls for a stage without a record are dropped and still report success.
    if (stage >= m_stages.GetCount())
        return 0;
    int32_t slot = SamplerSlot(type);
    if (slot >= 0)
    {
        uint32_t& cached = m_stages[stage].values[slot];
        if (cached == value)
            return 0;
        cached = value;
    }
    return m_device ? m_device->SetSamplerState(stage, D3DSAMPLERSTATETYPE(type), value) : 0;
}

HRESULT ZP_GRAPHICS::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    // Unlike sampler calls, a stage past the array still works here: m_spareStage stands in for
    // its record, and a changed value goes on to the device.
    StageRecord& record = stage < m_stages.GetCount() ? m_stages[stage] : m_spareStage;
    int32_t slot = TextureStageSlot(type);
    if (slot >= 0)
    {
        if (record.values[slot] == value)
            return 0;
        record.values[slot] = value;
    }
    return m_device ? m_device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value) : 0;
}

// Answers from the cache alone, for the listed ranges of states. Anything else returns -1 and
// leaves value untouched.
int32_t ZP_GRAPHICS::GetRenderStateCached(uint32_t state, uint32_t& value) const
{
    int32_t slot = RenderStateSlot(state);
    bool readable = slot >= 0 && ((state >= D3DRS_ZENABLE && state <= D3DRS_POSITIONDEGREE) ||
                                  state == D3DRS_ANTIALIASEDLINEENABLE ||
                                  (state >= D3DRS_SEPARATEALPHABLENDENABLE && state <= D3DRS_BLENDOPALPHA));
    if (!readable)
        return -1;
    value = m_renderStates[slot];
    // Turns the device's cull mode back into the one the caller asked for. The same map serves
    // both ways, because it is either the identity or a swap of D3DCULL_CW and D3DCULL_CCW.
    if (state == D3DRS_CULLMODE && value < 4)
        value = m_cullMap[value];
    return 0;
}

// False means that the cache cannot answer, because the stage has no record or the type has no
// slot. The two getters below then ask the device.
bool ZP_GRAPHICS::ReadStageRecord(uint32_t stage, int32_t slot, uint32_t& value) const
{
    if (stage >= m_stages.GetCount() || slot < 0)
        return false;
    value = m_stages[stage].values[slot];
    return true;
}

HRESULT ZP_GRAPHICS::GetSamplerStateCached(uint32_t stage, uint32_t type, uint32_t& value)
{
    if (ReadStageRecord(stage, SamplerSlot(type), value))
        return 0;
    DWORD read = 0;
    // With no device the result is -1 and value becomes 0.
    HRESULT result = m_device ? m_device->GetSamplerState(stage, D3DSAMPLERSTATETYPE(type), &read) : -1;
    value = read;
    return result;
}

HRESULT ZP_GRAPHICS::GetTextureStageStateCached(uint32_t stage, uint32_t type, uint32_t& value)
{
    if (ReadStageRecord(stage, TextureStageSlot(type), value))
        return 0;
    DWORD read = 0;
    HRESULT result = m_device ? m_device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &read) : -1;
    value = read;
    return result;
}

// Rebuilds the stage cache from what the device holds now. The device must exist. Records are
// added in stage order, since the index in m_stages is the stage number.
void ZP_GRAPHICS::ReadStageRecordsFromDevice()
{
    m_stages.RemoveAll();
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
    {
        StageRecord record;
        for (uint32_t type = 1; type <= STAGE_SAMPLER_COUNT; ++type)
        {
            DWORD value = record.values[type - 1];
            // Where the device gives no answer, the starting value from StageRecord stands.
            if (SUCCEEDED(m_device->GetSamplerState(stage, D3DSAMPLERSTATETYPE(type), &value)))
                record.values[type - 1] = value;
        }
        // The device has fewer texture stages than samplers, so stages from kD3DTextureStages on
        // are asked for sampler states only.
        if (stage < kD3DTextureStages)
            for (uint32_t i = 0; i < 18; ++i)
            {
                DWORD value = record.values[STAGE_SAMPLER_COUNT + i];
                if (SUCCEEDED(m_device->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(kStageTypes[i]), &value)))
                    record.values[STAGE_SAMPLER_COUNT + i] = value;
            }
        m_stages.Add(record);
    }
}

// Puts the saved records back into both the cache and the device. It calls the device directly,
// because the caching setters would find the values already in m_stages and send nothing. The
// device must exist.
void ZP_GRAPHICS::WriteSavedStagesToDevice()
{
    // Texture-stage states in the order the device expects them back, then
    // the sampler states with the sRGB flag before the mip-level limit.
    static constexpr uint32_t kStageOrder[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
    static constexpr uint32_t kSamplerOrder[13] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 10, 12, 13};
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
    {
        if (stage < m_savedStages.GetCount())
        {
            if (stage < m_stages.GetCount())
                m_stages[stage] = m_savedStages[stage];
        }
        const StageRecord& saved = m_savedStages[stage];
        if (stage < kD3DTextureStages)
            for (uint32_t type : kStageOrder)
                m_device->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type),
                                               saved.values[TextureStageSlot(type)]);
        for (uint32_t type : kSamplerOrder)
            m_device->SetSamplerState(stage, D3DSAMPLERSTATETYPE(type), saved.values[SamplerSlot(type)]);
    }
}

// Refreshes the cache from the device. A state that cannot be read keeps its cached value. The
// cull mode comes back as the device has it, which is the form the cache holds.
void ZP_GRAPHICS::ReadRenderStatesFromDevice()
{
    for (uint32_t slot = 0; slot < Slots().count; ++slot)
    {
        DWORD value = m_renderStates[slot];
        if (SUCCEEDED(m_device->GetRenderState(D3DRENDERSTATETYPE(Slots().stateOf[slot]), &value)))
            m_renderStates[slot] = value;
    }
}

// Works out again whether the view mirrors the scene, and corrects the device's cull mode if that
// changed. It reads m_view, so it belongs after a change of view.
void ZP_GRAPHICS::UpdateCullMap()
{
    int32_t slot = RenderStateSlot(D3DRS_CULLMODE);
    uint32_t cached = m_renderStates[slot];
    // The mode the caller asked for has to be recovered through the old map, before the loop below
    // resets it.
    uint32_t index = cached < 4 ? m_cullMap[cached] : cached;
    for (uint32_t i = 0; i < 4; ++i)
        m_cullMap[i] = i;
    const Matrix4& v = m_view;
    // The determinant of the upper 3 x 3 part. A negative one means that the view mirrors, which
    // reverses the winding of triangles on screen, so the two cull directions trade places.
    float determinant = v(0, 0) * (v(1, 1) * v(2, 2) - v(1, 2) * v(2, 1)) -
                        v(0, 1) * (v(1, 0) * v(2, 2) - v(1, 2) * v(2, 0)) +
                        v(0, 2) * (v(1, 0) * v(2, 1) - v(1, 1) * v(2, 0));
    if (determinant < 0.0f)
    {
        m_cullMap[D3DCULL_CW] = D3DCULL_CCW;
        m_cullMap[D3DCULL_CCW] = D3DCULL_CW;
    }
    uint32_t standsFor = cached < 4 ? m_cullMap[cached] : cached;
    // Example: the caller asked for D3DCULL_CCW (3) and the cache holds 3. The view becomes
    // mirrored, so 3 now stands for 2, which differs from the requested 3. Setting 3 again maps it
    // to 2 and sends that. D3DCULL_NONE maps to itself and needs no call.
    if (standsFor != index)
        SetRenderState(D3DRS_CULLMODE, index);
}

// ---------------------------------------------------------------------------
// Render parameters

GLOBALSETTINGS& GLOBALSETTINGS::operator=(const GLOBALSETTINGS& other)
{
    // Spares attributes a copy from itself.
    if (this == &other)
        return *this;
    shadowIntensity = other.shadowIntensity;
    fov = other.fov;
    farPlane = other.farPlane;
    nearPlane = other.nearPlane;
    fogStart = other.fogStart;
    fogEnd = other.fogEnd;
    fogDensity = other.fogDensity;
    toolsScale = other.toolsScale;
    fogColor = other.fogColor;
    fogKind = other.fogKind;
    ambientColor = other.ambientColor;
    shadowColor = other.shadowColor;
    postProcess = other.postProcess;
    postProcessGlow = other.postProcessGlow;
    postProcessBlur = other.postProcessBlur;
    extraFlags[0] = other.extraFlags[0];
    extraFlags[1] = other.extraFlags[1];
    guiScaling = other.guiScaling;
    guiScaleX = other.guiScaleX;
    guiScaleY = other.guiScaleY;
    waterLevel = other.waterLevel;
    environmentMap = other.environmentMap;
    for (int i = 0; i < 4; ++i)
        timeOfDayMaps[i] = other.timeOfDayMaps[i];
    fallbackEnvironmentMap = other.fallbackEnvironmentMap;
    timeOfDay = other.timeOfDay;
    timeOfDayBlend = other.timeOfDayBlend;
    blurBurn = other.blurBurn;
    glowPower = other.glowPower;
    glowOffset = other.glowOffset;
    for (int i = 0; i < 3; ++i)
        glowColor[i] = other.glowColor[i];
    loadCounter = other.loadCounter;
    // Attributes are copied through their own Copy. A new field of GLOBALSETTINGS has to be added
    // both to this operator and to SetRenderParams, which copies field by field as well.
    attributes.Copy(&other.attributes);
    return *this;
}

// Takes over a whole set of parameters, sending to the device just those that differ from
// m_params. With force they are sent regardless. settings may be m_params itself: with force this
// pushes the current values out again.
void ZP_GRAPHICS::SetRenderParams(const GLOBALSETTINGS& settings, bool force)
{
    GLOBALSETTINGS& p = m_params;
    // 1
    p.extraFlags[0] = settings.extraFlags[0];
    p.extraFlags[1] = settings.extraFlags[1];
    p.shadowColor = settings.shadowColor;
    p.shadowIntensity = settings.shadowIntensity;
    p.guiScaleX = settings.guiScaleX;
    p.guiScaleY = settings.guiScaleY;
    p.waterLevel = settings.waterLevel;
    p.guiScaling = settings.guiScaling;
    p.blurBurn = settings.blurBurn;
    p.glowPower = settings.glowPower;
    p.glowOffset = settings.glowOffset;
    for (int i = 0; i < 3; ++i)
        p.glowColor[i] = settings.glowColor[i];
    // 2
    if (g_geometry)
    {
        // Without g_geometry these three keep their earlier values in m_params.
        p.postProcess = settings.postProcess;
        p.postProcessGlow = settings.postProcessGlow;
        p.postProcessBlur = settings.postProcessBlur;
        ZP_MEL_OBJECT* geometry = g_kernel ? g_kernel->FindService("ZP_GEOMETRY") : nullptr;
        // Three things may be missing: the service, the callback, or the address it returns. Each
        // is tested before the write. Glow has no switch on the geometry side.
        if (geometry && s_geometryLink.postProcessSwitch)
            if (uint8_t* target = s_geometryLink.postProcessSwitch(geometry))
                *target = settings.postProcess;
        if (geometry && s_geometryLink.blurSwitch)
            if (uint8_t* target = s_geometryLink.blurSwitch(geometry))
                *target = settings.postProcessBlur;
    }
    // 3
    p.toolsScale = settings.toolsScale;
    // The global copy has to follow the member.
    g_toolsScale = settings.toolsScale;
    // 4
    if (force || FloatDiffers(p.fov, settings.fov))
    {
        // The new value is stored before SetPerspective is called. A change of field of view, far
        // plane and near plane together makes three calls.
        p.fov = settings.fov;
        SetPerspective(p.fov, -1.0f);
    }
    if (force || FloatDiffers(p.farPlane, settings.farPlane))
    {
        p.farPlane = settings.farPlane;
        SetPerspective(p.fov, -1.0f);
    }
    if (force || FloatDiffers(p.nearPlane, settings.nearPlane))
    {
        p.nearPlane = settings.nearPlane;
        SetPerspective(p.fov, -1.0f);
    }
    // 5
    if (force || p.fogColor != settings.fogColor)
    {
        p.fogColor = settings.fogColor;
        // Goes through the caching setter, so with force a colour equal to the cached one still
        // does not reach the device.
        SetRenderState(D3DRS_FOGCOLOR, p.fogColor);
    }
    if (force || p.ambientColor != settings.ambientColor)
    {
        p.ambientColor = settings.ambientColor;
        SetRenderState(D3DRS_AMBIENT, p.ambientColor);
    }
    if (force || FloatDiffers(p.fogStart, settings.fogStart))
    {
        p.fogStart = settings.fogStart;
        // Direct3D takes float states as the raw bits in a DWORD: 1.0f is sent as 0x3f800000. A
        // numeric conversion would send 1 instead.
        SetRenderState(D3DRS_FOGSTART, std::bit_cast<uint32_t>(p.fogStart));
    }
    if (force || FloatDiffers(p.fogEnd, settings.fogEnd))
    {
        p.fogEnd = settings.fogEnd;
        SetRenderState(D3DRS_FOGEND, std::bit_cast<uint32_t>(p.fogEnd));
    }
    if (force || FloatDiffers(p.fogDensity, settings.fogDensity))
    {
        p.fogDensity = settings.fogDensity;
        SetRenderState(D3DRS_FOGDENSITY, std::bit_cast<uint32_t>(p.fogDensity));
    }
    // 6
    if (force || p.fogKind != settings.fogKind)
    {
        p.fogKind = settings.fogKind;
        // The kinds do not share Direct3D's numbering: kind 1 is linear, which Direct3D numbers 3.
        // A kind outside 1 to 3 turns table fog off.
        uint32_t mode = D3DFOG_NONE;
        if (p.fogKind == 1)
            mode = D3DFOG_LINEAR;
        else if (p.fogKind == 2)
            mode = D3DFOG_EXP;
        else if (p.fogKind == 3)
            mode = D3DFOG_EXP2;
        SetRenderState(D3DRS_FOGTABLEMODE, mode);
    }
    // 7
    if (&settings != &p)
    {
        // Skipped when settings is m_params itself, so the strings and attributes are not copied
        // onto themselves.
        p.environmentMap = settings.environmentMap;
        p.fallbackEnvironmentMap = settings.fallbackEnvironmentMap;
        for (int i = 0; i < 4; ++i)
            p.timeOfDayMaps[i] = settings.timeOfDayMaps[i];
        p.attributes.Copy(&settings.attributes);
    }
    p.timeOfDay = settings.timeOfDay;
    p.timeOfDayBlend = settings.timeOfDayBlend;
    p.loadCounter = settings.loadCounter;
    // 8
    ChooseEnvironmentMaps();
}

// Picks two environment maps and their blend from m_params, which is why SetRenderParams calls it
// last. Textures are loaded or released only when a name changes.
void ZP_GRAPHICS::ChooseEnvironmentMaps()
{
    const GLOBALSETTINGS& p = m_params;
    float blend = 0.0f;
    // The scene's own map goes first, then the general fallback. It fills in for an empty
    // time-of-day name, and serves for both maps when timeOfDay is outside 0 to 3.
    CString fallback = !p.environmentMap.IsEmpty() ? p.environmentMap : p.fallbackEnvironmentMap;
    CString wanted[2];
    if (p.timeOfDay >= 0 && p.timeOfDay <= 3)
    {
        wanted[0] = p.timeOfDayMaps[p.timeOfDay];
        wanted[1] = p.timeOfDayMaps[p.timeOfDay];
        if (p.timeOfDayBlend < 1.0f)
        {
            blend = p.timeOfDayBlend;
            // Adding 3 modulo 4 steps back one entry, around the end: timeOfDay 0 gives entry 3,
            // and 2 gives entry 1. So timeOfDay 0 with a blend of 0.25 wants entries 0 and 3. From
            // a blend of 1.0 on, both names are the current entry.
            wanted[1] = p.timeOfDayMaps[(p.timeOfDay + 3) % 4];
        }
        for (CString& name : wanted)
            if (name.IsEmpty())
                name = fallback;
    }
    else
    {
        wanted[0] = fallback;
        wanted[1] = fallback;
    }
    auto same = [](const CString& a, const CString& b) { return std::strcmp(a.GetText(), b.GetText()) == 0; };
    // Two equal names leave nothing to blend. This comes after the fallback, which can make them
    // equal.
    if (same(wanted[0], wanted[1]))
        blend = 0.0f;
    // Stored before the early return, so a moving blend takes effect even while the names stay the
    // same.
    m_envBlend = blend;
    if (same(wanted[0], m_envNames[0]) && same(wanted[1], m_envNames[1]))
        return;
    GENERAL_TEXTURE* textures[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (!textures[i] && m_envTextures[j] && same(wanted[i], m_envNames[j]) && !wanted[i].IsEmpty())
            {
                textures[i] = m_envTextures[j];
                // The new references are taken before the old ones are released below. A texture
                // that merely changes places, such as entry 3 when timeOfDay goes from 3 to 0, is
                // thus not destroyed and loaded again.
                textures[i]->AddRef();
            }
    ReleaseTextureRef(m_envTextures[0]);
    ReleaseTextureRef(m_envTextures[1]);
    for (int i = 0; i < 2; ++i)
    {
        // The name is recorded whether or not a texture is found, so later calls with the same
        // names return early and do not try to load again.
        m_envNames[i] = wanted[i];
        if (i == 1 && !textures[1] && textures[0] && same(wanted[0], wanted[1]))
        {
            // Both places may hold the same texture, each with a reference of its own, because
            // both are released separately at the next change.
            textures[1] = textures[0];
            textures[1]->AddRef();
        }
        // An empty name leaves the texture null.
        if (!textures[i] && !wanted[i].IsEmpty())
            textures[i] = LoadTexture(wanted[i].GetText(), nullptr, true, true);
        m_envTextures[i] = textures[i];
    }
}

// Hands out the two textures and the blend factor, where 0 goes with the first and 1 with the
// second. The pointers are lent without a new reference and hold until the maps are next chosen.
// Either output may be null if it is not wanted.
float ZP_GRAPHICS::GetEnvironmentBlend(GENERAL_TEXTURE** first, GENERAL_TEXTURE** second)
{
    GENERAL_TEXTURE* a = m_envTextures[0];
    GENERAL_TEXTURE* b = m_envTextures[1];
    GENERAL_TEXTURE* outFirst = a;
    GENERAL_TEXTURE* outSecond = b;
    float factor = m_envBlend;
    // Nothing to blend, or no second texture: both outputs are the first one and the factor is 0.
    // With a blend of 0.25 and both textures present, neither branch applies and 0.25 is returned
    // as it is.
    if (m_envBlend <= 0.0f || (a && !b))
    {
        outSecond = a;
        factor = 0.0f;
    }
    else if (m_envBlend >= 1.0f || (!a && b))
    {
        // The opposite end, or a missing first texture with a blend above 0: both outputs are the
        // second one and the factor is 1.
        outFirst = b;
        factor = 1.0f;
    }
    if (first)
        *first = outFirst;
    if (second)
        *second = outSecond;
    return factor;
}
