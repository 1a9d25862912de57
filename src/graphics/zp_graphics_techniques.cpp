// The techniques the device service begins for its own drawing, until
// technique files are read: each a list of the render, sampler and
// texture-stage states its drawing needs, made current through the state
// caches and put back when the technique ends. Also the draw wrappers.

#include "graphics/zp_graphics.h"

#include "kernel/zp_log.h"

#include <strings.h>

namespace {

enum StateKind : uint8_t
{
    RENDER,
    SAMPLER,
    STAGE,
};

struct TechniqueState
{
    StateKind kind;
    uint8_t stage;
    uint16_t type;
    uint32_t value;
};

struct TechniqueDef
{
    const char* name;
    const TechniqueState* states;
    uint32_t count;
};

constexpr TechniqueState kDefault[] = {
    {RENDER, 0, D3DRS_ZENABLE, 1},
    {RENDER, 0, D3DRS_ZWRITEENABLE, 1},
    {RENDER, 0, D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {RENDER, 0, D3DRS_ALPHABLENDENABLE, 0},
    {RENDER, 0, D3DRS_ALPHATESTENABLE, 0},
    {RENDER, 0, D3DRS_CULLMODE, D3DCULL_CCW},
    {RENDER, 0, D3DRS_LIGHTING, 0},
    {STAGE, 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {STAGE, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {STAGE, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {STAGE, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {STAGE, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {STAGE, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {SAMPLER, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {SAMPLER, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {SAMPLER, 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
};

// Text and GUI quads: blended over the scene, no depth, both faces.
#define ZP_OVERLAY_STATES(filter, address)                    \
    {RENDER, 0, D3DRS_ZENABLE, 0},                            \
        {RENDER, 0, D3DRS_ZWRITEENABLE, 0},                   \
        {RENDER, 0, D3DRS_ALPHABLENDENABLE, 1},               \
        {RENDER, 0, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},       \
        {RENDER, 0, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},   \
        {RENDER, 0, D3DRS_ALPHATESTENABLE, 0},                \
        {RENDER, 0, D3DRS_CULLMODE, D3DCULL_NONE},            \
        {RENDER, 0, D3DRS_LIGHTING, 0},                       \
        {RENDER, 0, D3DRS_FOGENABLE, 0},                      \
        {STAGE, 0, D3DTSS_COLOROP, D3DTOP_MODULATE},          \
        {STAGE, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},          \
        {STAGE, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},          \
        {STAGE, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},          \
        {STAGE, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},          \
        {STAGE, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},          \
        {SAMPLER, 0, D3DSAMP_MINFILTER, filter},              \
        {SAMPLER, 0, D3DSAMP_MAGFILTER, filter},              \
        {SAMPLER, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE},        \
        {SAMPLER, 0, D3DSAMP_ADDRESSU, address},              \
        {SAMPLER, 0, D3DSAMP_ADDRESSV, address}

constexpr TechniqueState kFont[] = {ZP_OVERLAY_STATES(D3DTEXF_LINEAR, D3DTADDRESS_WRAP)};
constexpr TechniqueState kFontClamp[] = {ZP_OVERLAY_STATES(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP)};
constexpr TechniqueState kInterface[] = {ZP_OVERLAY_STATES(D3DTEXF_LINEAR, D3DTADDRESS_CLAMP)};
constexpr TechniqueState kInterfaceNoFiltering[] = {ZP_OVERLAY_STATES(D3DTEXF_POINT, D3DTADDRESS_CLAMP)};
constexpr TechniqueState kCursor[] = {ZP_OVERLAY_STATES(D3DTEXF_POINT, D3DTADDRESS_CLAMP)};
// The cross-fade of an animated texture into its render target: the current
// frame (stage 0) and the next (stage 1) mixed by the texture factor's alpha,
// the current frame's weight; written as it comes out, texel for texel.
constexpr TechniqueState kMultiframedBlend[] = {
    {RENDER, 0, D3DRS_ZENABLE, 0},
    {RENDER, 0, D3DRS_ZWRITEENABLE, 0},
    {RENDER, 0, D3DRS_ALPHABLENDENABLE, 0},
    {RENDER, 0, D3DRS_ALPHATESTENABLE, 0},
    {RENDER, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {RENDER, 0, D3DRS_LIGHTING, 0},
    {RENDER, 0, D3DRS_FOGENABLE, 0},
    {STAGE, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {STAGE, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {STAGE, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {STAGE, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {STAGE, 0, D3DTSS_TEXCOORDINDEX, 0},
    {STAGE, 1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA},
    {STAGE, 1, D3DTSS_COLORARG1, D3DTA_CURRENT},
    {STAGE, 1, D3DTSS_COLORARG2, D3DTA_TEXTURE},
    {STAGE, 1, D3DTSS_ALPHAOP, D3DTOP_BLENDFACTORALPHA},
    {STAGE, 1, D3DTSS_ALPHAARG1, D3DTA_CURRENT},
    {STAGE, 1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE},
    {STAGE, 1, D3DTSS_TEXCOORDINDEX, 1},
    {STAGE, 2, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {STAGE, 2, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {SAMPLER, 0, D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {SAMPLER, 0, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {SAMPLER, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {SAMPLER, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {SAMPLER, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {SAMPLER, 1, D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {SAMPLER, 1, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {SAMPLER, 1, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {SAMPLER, 1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {SAMPLER, 1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

// Lines take their colour from the vertices.
constexpr TechniqueState kLine[] = {
    {RENDER, 0, D3DRS_ZENABLE, 1},
    {RENDER, 0, D3DRS_ZWRITEENABLE, 0},
    {RENDER, 0, D3DRS_ALPHABLENDENABLE, 1},
    {RENDER, 0, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {RENDER, 0, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {RENDER, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {RENDER, 0, D3DRS_LIGHTING, 0},
    {STAGE, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
    {STAGE, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {STAGE, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
    {STAGE, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
};

constexpr TechniqueState kNoZ[] = {
    {RENDER, 0, D3DRS_ZENABLE, 0},
    {RENDER, 0, D3DRS_ZWRITEENABLE, 0},
};

// Video frames replace what is under them.
constexpr TechniqueState kVideo[] = {
    {RENDER, 0, D3DRS_ZENABLE, 0},
    {RENDER, 0, D3DRS_ZWRITEENABLE, 0},
    {RENDER, 0, D3DRS_ALPHABLENDENABLE, 0},
    {RENDER, 0, D3DRS_ALPHATESTENABLE, 0},
    {RENDER, 0, D3DRS_CULLMODE, D3DCULL_NONE},
    {RENDER, 0, D3DRS_LIGHTING, 0},
    {STAGE, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {STAGE, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {STAGE, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {STAGE, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {SAMPLER, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {SAMPLER, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {SAMPLER, 0, D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {SAMPLER, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {SAMPLER, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

#undef ZP_OVERLAY_STATES

template <size_t N>
constexpr TechniqueDef Def(const char* name, const TechniqueState (&states)[N])
{
    return TechniqueDef{name, states, uint32_t(N)};
}

constexpr TechniqueDef kTechniques[] = {
    Def("default", kDefault),
    Def("font", kFont),
    Def("font_clamp", kFontClamp),
    Def("line", kLine),
    Def("noz", kNoZ),
    Def("cursor", kCursor),
    Def("interface", kInterface),
    Def("interface_nofiltering", kInterfaceNoFiltering),
    Def("multiframedblend", kMultiframedBlend),
    Def("video", kVideo),
    Def("bink_video", kVideo),
};
constexpr int32_t kTechniqueCount = int32_t(sizeof kTechniques / sizeof kTechniques[0]);

} // namespace

int32_t ZP_GRAPHICS::FindTechnique(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < kTechniqueCount; ++i)
        if (strcasecmp(kTechniques[i].name, name) == 0)
            return i;
    return -1;
}

int32_t ZP_GRAPHICS::FindTechniqueRecord(const char* name)
{
    return FindTechnique(name);
}

int32_t ZP_GRAPHICS::GetTechniqueCount()
{
    return kTechniqueCount;
}

const char* ZP_GRAPHICS::GetTechniqueName(int32_t index)
{
    return index >= 0 && index < kTechniqueCount ? kTechniques[index].name : nullptr;
}

bool ZP_GRAPHICS::GetTechniqueFlag(int32_t)
{
    return false;
}

int32_t ZP_GRAPHICS::BeginTechnique(const char* name, int32_t id)
{
    if (id < 0 || id >= kTechniqueCount)
        id = FindTechnique(name);
    if (id < 0)
        return -1;
    TechniqueFrame frame;
    frame.id = id;
    frame.renderDepth = m_savedRender.GetCount();
    frame.samplerDepth = m_savedSampler.GetCount();
    frame.stageDepth = m_savedStage.GetCount();
    m_techniqueStack.Add(frame);
    const TechniqueDef& technique = kTechniques[id];
    for (uint32_t i = 0; i < technique.count; ++i)
    {
        const TechniqueState& state = technique.states[i];
        uint32_t previous = 0;
        switch (state.kind)
        {
        case RENDER:
            if (GetRenderStateCached(state.type, previous) == 0)
                m_savedRender.Add(SavedState{0, state.type, previous});
            SetRenderState(state.type, state.value);
            break;
        case SAMPLER:
            if (SUCCEEDED(GetSamplerStateCached(state.stage, state.type, previous)))
                m_savedSampler.Add(SavedState{state.stage, state.type, previous});
            SetSamplerState(state.stage, state.type, state.value);
            break;
        case STAGE:
            if (SUCCEEDED(GetTextureStageStateCached(state.stage, state.type, previous)))
                m_savedStage.Add(SavedState{state.stage, state.type, previous});
            SetTextureStageState(state.stage, state.type, state.value);
            break;
        }
    }
    return id;
}

void ZP_GRAPHICS::RestoreTechniqueStates(const TechniqueFrame& frame)
{
    while (m_savedRender.GetCount() > frame.renderDepth)
    {
        SavedState saved = m_savedRender[m_savedRender.GetCount() - 1];
        m_savedRender.RemoveAt(m_savedRender.GetCount() - 1);
        SetRenderState(saved.type, saved.value);
    }
    while (m_savedSampler.GetCount() > frame.samplerDepth)
    {
        SavedState saved = m_savedSampler[m_savedSampler.GetCount() - 1];
        m_savedSampler.RemoveAt(m_savedSampler.GetCount() - 1);
        SetSamplerState(saved.stage, saved.type, saved.value);
    }
    while (m_savedStage.GetCount() > frame.stageDepth)
    {
        SavedState saved = m_savedStage[m_savedStage.GetCount() - 1];
        m_savedStage.RemoveAt(m_savedStage.GetCount() - 1);
        SetTextureStageState(saved.stage, saved.type, saved.value);
    }
}

int32_t ZP_GRAPHICS::EndTechnique(const char* name, int32_t id)
{
    // Callers whose technique was never found end nothing, silently.
    if ((id < 0 || id >= kTechniqueCount) && !name)
        return -1;
    uint32_t depth = m_techniqueStack.GetCount();
    if (depth == 0)
    {
        LogError("error end technique %s", name ? name : "");
        return -1;
    }
    TechniqueFrame frame = m_techniqueStack[depth - 1];
    bool matches = frame.id == id || (name && strcasecmp(kTechniques[frame.id].name, name) == 0);
    if (!matches)
    {
        LogError("error end technique %s", name ? name : "");
        return -1;
    }
    RestoreTechniqueStates(frame);
    m_techniqueStack.RemoveAt(depth - 1);
    return frame.id;
}

void ZP_GRAPHICS::ClearTechniqueStacks()
{
    m_techniqueStack.RemoveAll();
    m_savedRender.RemoveAll();
    m_savedSampler.RemoveAll();
    m_savedStage.RemoveAll();
}

// ---------------------------------------------------------------------------
// Draw wrappers. Enabled user clip planes reach the device before each draw,
// in the space the bound vertex program or the fixed pipeline needs.

HRESULT ZP_GRAPHICS::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    if (ClipPlanesEnabled())
        ApplyClipPlanes(VertexProgramBound());
    return m_device ? m_device->DrawPrimitive(type, startVertex, primitiveCount) : D3DERR_INVALIDCALL;
}

HRESULT ZP_GRAPHICS::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                     uint32_t stride)
{
    if (ClipPlanesEnabled())
        ApplyClipPlanes(VertexProgramBound());
    return m_device ? m_device->DrawPrimitiveUP(type, primitiveCount, vertices, stride) : D3DERR_INVALIDCALL;
}

HRESULT ZP_GRAPHICS::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                          uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount)
{
    if (ClipPlanesEnabled())
        ApplyClipPlanes(VertexProgramBound());
    return m_device ? m_device->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex,
                                                     primitiveCount)
                    : D3DERR_INVALIDCALL;
}

bool ZP_GRAPHICS::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex, uint32_t vertexCount,
                                         uint32_t primitiveCount, const void* indices, bool index32,
                                         const void* vertices, uint32_t stride)
{
    if (ClipPlanesEnabled())
        ApplyClipPlanes(VertexProgramBound());
    if (m_device)
        m_device->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                         index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices, stride);
    return true;
}
