// Render targets, clearing and user clip planes of the graphics service: the
// stack of saved targets, texture surfaces bound as targets with a matching
// viewport, and clip planes kept in world, view and clip space so that the
// right set reaches the device for vertex programs and the fixed pipeline.

#include "graphics/zp_graphics.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_shader_library.h"

namespace {

// Keeps a stack of saved device targets and turns user clip planes into the space the next draw
// needs. SaveRenderTarget pushes a record that owns a reference on each surface it found,
// SetRenderTarget then redirects drawing into a texture, and RestoreRenderTarget pops the record
// and gives the references back, so saves and restores must pair up. A missing surface counts as
// success here and is stored as null. Clip planes enter in world space through SetClipPlanes, and
// ApplyClipPlanes sends one of three stored forms just before a draw.
bool FoundOrNone(HRESULT result)
{
    return SUCCEEDED(result) || result == D3DERR_NOTFOUND;
}

// n' = the plane normal carried through the rotation part of the view.
void ViewNormal(const float n[3], const Matrix4& view, float out[3])
{
    // Vectors are rows, so the translation sits in v[12] to v[14]. It is left out here because a
    // direction does not move; both callers fold it into the plane's distance instead.
    const float* v = view.m;
    out[0] = n[0] * v[0] + n[1] * v[4] + n[2] * v[8];
    out[1] = n[0] * v[1] + n[1] * v[5] + n[2] * v[9];
    out[2] = n[0] * v[2] + n[1] * v[6] + n[2] * v[10];
}

} // namespace

// ---------------------------------------------------------------------------
// Render targets

bool ZP_GRAPHICS::SaveRenderTarget()
{
    if (!m_device)
        return false;
    IDirect3DSurface9* colour = nullptr;
    IDirect3DSurface9* depth = nullptr;
    if (!FoundOrNone(m_device->GetRenderTarget(0, &colour)))
        return false;
    // The colour reference is already held at this point, so a failure has to release it before
    // leaving.
    if (!FoundOrNone(m_device->GetDepthStencilSurface(&depth)))
    {
        if (colour)
            colour->Release();
        return false;
    }
    RenderTargetRecord record;
    record.colour = colour;
    record.depth = depth;
    record.texture = m_2d->currentTarget;
    record.viewport = m_viewportRect;
    // Growable, so that the stack keeps its storage when it runs empty: a
    // target saved and restored every frame allocates nothing.
    if (!m_2d->targets.IsGrowable())
        m_2d->targets.Reserve(4);
    m_2d->targets.Add(record);
    return true;
}

bool ZP_GRAPHICS::RestoreRenderTarget()
{
    CDynamicArray<RenderTargetRecord>& targets = m_2d->targets;
    if (targets.IsEmpty() || !m_device)
        return false;
    // Direct3D 9 does not allow a surface to be a texture input and the target at once, so the
    // stages are emptied before the saved target returns.
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        SetTexture(nullptr, stage);
    RenderTargetRecord record = targets[targets.GetCount() - 1];
    // A record without a colour surface leaves the device's present target in place, while a null
    // depth surface is passed on and turns depth off.
    if (record.colour)
        m_device->SetRenderTarget(0, record.colour);
    m_device->SetDepthStencilSurface(record.depth);
    m_2d->currentTarget = record.texture;
    m_2d->currentDepth = record.depth;
    // The device holds its own references once the surfaces are set, so the ones taken by
    // SaveRenderTarget can go now and not earlier.
    if (record.colour)
        record.colour->Release();
    if (record.depth)
        record.depth->Release();
    // Setting target 0 makes Direct3D 9 reset the viewport to the full surface, so the saved one
    // must be put back afterwards.
    SetViewport(record.viewport);
    targets.RemoveAt(targets.GetCount() - 1);
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        SetTexture(nullptr, stage);
    return true;
}

bool ZP_GRAPHICS::SetRenderTarget(GENERAL_TEXTURE* texture, IDirect3DSurface9* depth, IDirect3DSurface9** colourOut)
{
    if (!texture || !m_device || !texture->EnsureLoaded())
        return false;
    IDirect3DBaseTexture9* base = texture->GetD3DTexture();
    // Cube and volume textures stop here, which is what makes the cast to IDirect3DTexture9 below
    // valid.
    if (!base || base->GetType() != D3DRTYPE_TEXTURE)
        return false;
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(static_cast<IDirect3DTexture9*>(base)->GetSurfaceLevel(0, &surface)) || !surface)
        return false;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc)) || FAILED(m_device->SetRenderTarget(0, surface)) ||
        FAILED(m_device->SetDepthStencilSurface(depth)))
    {
        surface->Release();
        return false;
    }
    // With colourOut the reference from GetSurfaceLevel passes to the caller, who must release it.
    // On failure colourOut is not written.
    if (colourOut)
        *colourOut = surface;
    else
        surface->Release();
    texture->UnbindAll();
    m_2d->currentTarget = texture;
    m_2d->currentDepth = depth;
    SetViewport(RECT{0, 0, LONG(desc.Width), LONG(desc.Height)});
    return true;
}

// Goes back to the oldest saved target without popping anything, so the records keep their
// references and later restores still work. The viewport becomes the whole surface, not the saved
// rectangle. An empty stack counts as success.
bool ZP_GRAPHICS::ResetRenderTarget()
{
    CDynamicArray<RenderTargetRecord>& targets = m_2d->targets;
    if (targets.IsEmpty())
        return true;
    const RenderTargetRecord& bottom = targets[0];
    D3DSURFACE_DESC desc;
    if (!m_device || !bottom.colour || FAILED(m_device->SetRenderTarget(0, bottom.colour)) ||
        FAILED(m_device->SetDepthStencilSurface(bottom.depth)))
        return false;
    m_2d->currentTarget = nullptr;
    m_2d->currentDepth = bottom.depth;
    if (FAILED(bottom.colour->GetDesc(&desc)))
        return false;
    SetViewport(RECT{0, 0, LONG(desc.Width), LONG(desc.Height)});
    return true;
}

HRESULT ZP_GRAPHICS::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil, const RECT* rect)
{
    if (!m_device)
        return D3DERR_INVALIDCALL;
    // Other bits are dropped, so the device sees just the three clear flags it defines. A null
    // rect clears the whole viewport.
    uint32_t mask = flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    if (!rect)
        return m_device->Clear(0, nullptr, mask, colour, z, stencil);
    D3DRECT copy{rect->left, rect->top, rect->right, rect->bottom};
    return m_device->Clear(1, &copy, mask, colour, z, stencil);
}

// ---------------------------------------------------------------------------
// Clip planes

uint32_t ZP_GRAPHICS::GetMaxClipPlanes()
{
    return m_caps.MaxUserClipPlanes;
}

// Takes four floats a plane, a normal and the distance at which n.x lies on the plane, and stores
// them in the device's form n.x + d. Too many planes, or a null array with a nonzero count, leaves
// the old set untouched; a count of zero empties it.
void ZP_GRAPHICS::SetClipPlanes(uint32_t count, const float* planes)
{
    if (count > GetMaxClipPlanes() || (count > 0 && !planes))
        return;
    Graphics2DState& s = *m_2d;
    s.projectedDirty = true;
    s.worldPlanes.SetSize(count);
    s.viewPlanes.SetSize(count);
    // These are only sized here; projectedDirty makes ApplyClipPlanes fill them before a vertex
    // program uses them.
    s.clipSpacePlanes.SetSize(count);
    const float* v = m_view.m;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* plane = planes + size_t(i) * 4;
        float distance = plane[3];
        s.worldPlanes[i] = ClipPlane{{plane[0], plane[1], plane[2], -distance}};
        float n[3];
        ViewNormal(plane, m_view, n);
        // The view's translation joins the distance. For (0, 1, 0, 5) and a view that only moves y
        // by 2, the world plane is (0, 1, 0, -5) and the view plane (0, 1, 0, -7).
        s.viewPlanes[i] = ClipPlane{{n[0], n[1], n[2], -(n[0] * v[12] + n[1] * v[13] + n[2] * v[14] + distance)}};
    }
}

void ZP_GRAPHICS::EnableClipPlanes(bool on)
{
    Graphics2DState& s = *m_2d;
    if (on == s.clipPlanesEnabled)
        return;
    // Switching off reaches the device at once, since the draw wrappers skip ApplyClipPlanes while
    // planes are disabled. Switching on just sets clipPlanesChanged, and the next draw sends the
    // planes.
    if (!on)
        SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    s.clipPlanesEnabled = on;
    s.clipPlanesChanged = on;
}

void ZP_GRAPHICS::ApplyClipPlanes(bool shaderMode)
{
    Graphics2DState& s = *m_2d;
    bool moved = !(s.projectedView == m_view) || !(s.projectedProjection == m_projection);
    // A moved camera matters here only to the clip space set, the one that is recomputed from both
    // matrices.
    bool stale = s.projectedDirty || (shaderMode && moved);
    if (shaderMode == s.lastShaderMode && !stale && !s.clipPlanesChanged)
        return;
    uint32_t count = s.worldPlanes.GetCount();
    if (shaderMode && stale)
    {
        const float* v = m_view.m;
        const float* p = m_projection.m;
        for (uint32_t i = 0; i < count; ++i)
        {
            const float* world = s.worldPlanes[i].p;
            float n[3];
            ViewNormal(world, m_view, n);
            float dv = -(n[0] * v[12] + n[1] * v[13] + n[2] * v[14] - world[3]);
            // Solves for the plane that gives the same value after projection, assuming a
            // perspective matrix with x and y scales p[0] and p[5], depth terms p[10] and p[14],
            // and w equal to view z; p[0], p[5] and p[14] must not be zero. For the view plane z =
            // 2, (0, 0, 1, -2), with p[10] = 1 and p[14] = -1, the result is (0, 0, 2, -1). A
            // point at z = 2 projects to z 1, w 2, and 2 * 1 - 1 * 2 is 0, still on the plane.
            s.clipSpacePlanes[i] = ClipPlane{{n[0] / p[0], n[1] / p[5], dv / p[14], n[2] - p[10] * dv / p[14]}};
        }
        s.projectedDirty = false;
        s.projectedView = m_view;
        s.projectedProjection = m_projection;
    }
    s.lastShaderMode = shaderMode;
    s.clipPlanesChanged = false;
    if (!m_device)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ClipPlane& plane = shaderMode ? s.clipSpacePlanes[i] : m_identityView ? s.viewPlanes[i] : s.worldPlanes[i];
        m_device->SetClipPlane(i, plane.p);
    }
    // One bit per plane from bit 0: three planes give 7, none gives 0.
    SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1u);
}

bool ZP_GRAPHICS::VertexProgramBound()
{
    // Without a shader library the answer is false, which selects the fixed pipeline's planes.
    ZP_SHADER_LIBRARY* library = GetShaderLibrary();
    return library && library->IsRawVertexShader();
}

bool ZP_GRAPHICS::ClipPlanesEnabled() const
{
    return m_2d->clipPlanesEnabled;
}
