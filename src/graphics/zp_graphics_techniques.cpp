// The technique bracket of the graphics service: the technique files read
// by its technique manager, applied through the state caches and undone in
// nested order. A render state that a technique begin or end already set to
// the same value (the memo) is not sent again, so a technique begun every
// frame costs no device call for the states it left in place.

#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_technique_manager.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"

#include <algorithm>

// Begins and ends named sets of render, stage and sampler states, and sends draws once the clip
// planes are up to date. BeginTechnique notes how long the three undo lists are, appends what it
// replaces and pushes those marks; EndTechnique replays the entries past the marks and cuts the
// lists back. Techniques must therefore end in the reverse order of their begins. The memo of
// render state values is shared by both, and each writes it only after the device state was set
// successfully.
ZP_TECHNIQUE_MANAGER& ZP_GRAPHICS::GetTechniqueManager()
{
    return *m_techniques;
}

bool ZP_GRAPHICS::LoadTechniques()
{
    bool loaded = m_techniques->LoadAll();
    // The id is looked up again after a successful load; a failed load keeps the earlier one.
    if (loaded)
        m_2d->fontTechnique = FindTechnique("font");
    return loaded;
}

int32_t ZP_GRAPHICS::FindTechnique(const char* name)
{
    return m_techniques->Find(name);
}

bool ZP_GRAPHICS::IsTechniqueBlended(int32_t id)
{
    return m_techniques->Get(id).Blended;
}

int32_t ZP_GRAPHICS::GetTechniqueCount()
{
    return m_techniques->GetCount();
}

const char* ZP_GRAPHICS::GetTechniqueName(int32_t id)
{
    ZPTechnique* technique = m_techniques->GetRecord(id);
    return technique ? technique->Name.MakeUnique() : nullptr;
}

ZPTechnique* ZP_GRAPHICS::GetTechnique(const char* name)
{
    return m_techniques->FindRecord(name);
}

bool ZP_GRAPHICS::WriteTechniqueFile(const ZPTechnique* technique, const char* name)
{
    return technique && m_techniques->WriteTechniqueFile(*technique, name);
}

int32_t ZP_GRAPHICS::ReloadTechnique(const char* name)
{
    if (!name)
        return -1;
    return m_techniques->LoadTechniqueFile(FindTechnique(name), name);
}

// The technique by a valid id, else the first of that name.
int32_t ZP_GRAPHICS::ResolveTechnique(const char* name, int32_t id)
{
    if (id >= 0 && id < m_techniques->GetCount())
        return id;
    ZPTechnique* technique = m_techniques->FindRecord(name);
    return technique ? technique->Index : -1;
}

// Returns the id it resolved, or -1 with nothing changed when there is no such technique.
int32_t ZP_GRAPHICS::BeginTechnique(const char* name, int32_t id)
{
    id = ResolveTechnique(name, id);
    if (id < 0)
        return -1;
    const ZPTechnique& technique = m_techniques->Get(id);
    // The marks are taken before anything is appended. If the outer technique left two render
    // entries and this one lists three, the mark is 2, and ending it handles entries 2 to 4 and
    // cuts the list back to 2.
    const ActiveTechnique begun{id, m_renderUndo.size(), m_stageUndo.size(), m_samplerUndo.size()};
    uint32_t* memo = TechniqueRenderStateMemo();
    for (const ZPTechniqueState& entry : technique.RenderStates)
    {
        const uint32_t state = entry.State;
        // Another technique call already left this value in place, so neither the cache nor the
        // device is asked. An entry with changed false is still recorded, and the end will not
        // touch the state. States at or above TECHNIQUE_MEMO_SIZE have no memo slot and take the
        // path through the cache.
        if (state < TECHNIQUE_MEMO_SIZE && memo[state] == entry.Value)
        {
            m_renderUndo.push_back({false, 0xFFFFFFFFu, state});
            continue;
        }
        uint32_t previous = 0;
        // A state whose old value cannot be read is not set, because the end would have nothing to
        // put back.
        if (GetRenderStateCached(state, previous) != 0)
        {
            m_renderUndo.push_back({false, 0xFFFFFFFFu, state});
            continue;
        }
        if (previous == entry.Value)
        {
            m_renderUndo.push_back({false, previous, state});
            continue;
        }
        // For a state at 0 that the technique wants at 1, this records 0, sends 1 and puts 1 in
        // the memo. The end then sends 0 and puts 0 in the memo, so a nested technique that also
        // wants 1 is skipped in between.
        m_renderUndo.push_back({true, previous, state});
        if (SetRenderState(state, entry.Value) == 0 && state < TECHNIQUE_MEMO_SIZE)
            memo[state] = entry.Value;
    }
    for (const ZPTechniqueStageState& entry : technique.StageStates)
    {
        uint32_t previous = 0;
        // Stage and sampler states have no memo: each entry is recorded and set, even when the
        // value is the same.
        GetTextureStageStateCached(entry.Stage, entry.Type, previous);
        m_stageUndo.push_back({entry.Stage, entry.Type, previous});
        SetTextureStageState(entry.Stage, entry.Type, entry.Value);
    }
    for (const ZPTechniqueStageState& entry : technique.SamplerStates)
    {
        uint32_t previous = 0;
        GetSamplerStateCached(entry.Stage, entry.Type, previous);
        m_samplerUndo.push_back({entry.Stage, entry.Type, previous});
        SetSamplerState(entry.Stage, entry.Type, entry.Value);
    }
    // Pushed last, once the undo lists hold everything that belongs to this technique.
    m_activeTechniques.push_back(begun);
    return id;
}

// Ends the innermost technique and returns its id. On a mismatch it returns -1 and leaves the
// stack and the states as they are.
int32_t ZP_GRAPHICS::EndTechnique(const char* name, int32_t id)
{
    const bool validId = id >= 0 && id < m_techniques->GetCount();
    if (!validId && !name)
        return -1;
    if (m_activeTechniques.empty())
    {
        // Nothing is active, so the lookup serves only to name the technique in the log; the
        // result is -1 either way.
        int32_t found = ResolveTechnique(name, id);
        if (found < 0)
            return -1;
        LogTrace("error end technique %s", m_techniques->Get(found).Name.GetText());
        return -1;
    }
    // A copy, because its marks are used while the lists shrink and the stack is popped below.
    const ActiveTechnique begun = m_activeTechniques.back();
    const ZPTechnique& top = m_techniques->Get(begun.id);
    // Either the id or the name is enough: with technique 4 on top, id 4 passes with any name, and
    // id -1 passes when the name matches regardless of case.
    if (top.Index != id && (!name || !top.Name.EqualNoCase(name)))
    {
        LogTrace("must end technique %s", top.Name.GetText());
        return -1;
    }
    // What the begin saved, in its order, whatever the technique lists now.
    uint32_t* memo = TechniqueRenderStateMemo();
    for (size_t k = begun.render; k < m_renderUndo.size(); ++k)
    {
        const RenderUndo& undo = m_renderUndo[k];
        // The memo says the old value is already in place, so no call is needed.
        if (undo.state < TECHNIQUE_MEMO_SIZE && memo[undo.state] == undo.previous)
            continue;
        if (undo.changed && SetRenderState(undo.state, undo.previous) == 0 && undo.state < TECHNIQUE_MEMO_SIZE)
            memo[undo.state] = undo.previous;
    }
    m_renderUndo.resize(begun.render);
    for (size_t k = begun.stage; k < m_stageUndo.size(); ++k)
        SetTextureStageState(m_stageUndo[k].stage, m_stageUndo[k].type, m_stageUndo[k].previous);
    m_stageUndo.resize(begun.stage);
    for (size_t k = begun.sampler; k < m_samplerUndo.size(); ++k)
        SetSamplerState(m_samplerUndo[k].stage, m_samplerUndo[k].type, m_samplerUndo[k].previous);
    m_samplerUndo.resize(begun.sampler);
    const int32_t ended = top.Index;
    m_activeTechniques.pop_back();
    return ended;
}

// Forgets the active techniques without putting any state back. All four lists go together, since
// the marks in the active list index the other three.
void ZP_GRAPHICS::ClearTechniqueStacks()
{
    m_activeTechniques.clear();
    m_renderUndo.clear();
    m_stageUndo.clear();
    m_samplerUndo.clear();
}

// ---------------------------------------------------------------------------
// Draw wrappers. Enabled user clip planes reach the device before each draw,
// in the space the bound vertex program or the fixed pipeline needs.

HRESULT ZP_GRAPHICS::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    // Asked again at each draw, since the bound program may have changed and shader and fixed
    // draws need planes in different spaces.
    if (ClipPlanesEnabled())
        ApplyClipPlanes(VertexProgramBound());
    return m_device ? m_device->DrawPrimitive(type, startVertex, primitiveCount) : D3DERR_INVALIDCALL;
}

// Direct3D 9 leaves stream 0 without a vertex buffer after a draw from user memory, so a later
// buffered draw must have its stream set again.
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
    // index32 must match the array behind indices: four bytes an index when set, two otherwise.
    if (m_device)
        m_device->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, indices,
                                         index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, vertices, stride);
    return true;
}
