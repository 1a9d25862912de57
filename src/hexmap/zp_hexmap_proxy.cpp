// The hex map's render proxies and object passes: the two scene objects
// through which the scene draws the map's opaque extras and its water, the
// pass conditions (shadow map, reflection, minimap picture), the batch
// renderable of alpha batches, the shared registers of the grid and the
// visible-cell counters of the ambient sounds.

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_reference.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_wake.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "hexmap/zp_hexmap_water.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr uint32_t kProxyHidden = 0x1000000u;

void SetVertexRegister(uint32_t reg, float x, float y, float z, float w)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device)
        return;
    const float v[4] = {x, y, z, w};
    device->SetVertexShaderConstantF(reg, v, 1);
}

// The placed objects draw with their models' own fixed stages, which read
// no fog of war. Stage 2 darkens them by the fog texture the land reads: its
// coordinates are the view-space position carried back to the map and over
// the grid span, so the first cell's centre reads (0, 0) and the centres of
// the last column and row read 1, as the land's do. Stage 1 passes on what
// stage 0 made.
void BeginObjectFogStages(const Matrix4& mapWorld, const Vector3& span)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device)
        return;
    Matrix4 viewToMap = MatrixMultiply(mapWorld, g_graphics->GetViewMatrix());
    viewToMap.InvertOrthonormal();
    // A map of one column or row has no span: its fog is read at the corner.
    const float su = span.x > 0.0001f ? 1.0f / span.x : 0.0f;
    const float sv = span.y > 0.0001f ? 1.0f / span.y : 0.0f;
    Matrix4 toFog;
    std::fill(std::begin(toFog.m), std::end(toFog.m), 0.0f);
    toFog(0, 0) = su;
    toFog(2, 1) = sv;
    toFog(3, 3) = 1.0f;
    const Matrix4 texture = MatrixMultiply(viewToMap, toFog);
    device->SetTransform(D3DTS_TEXTURE2, reinterpret_cast<const D3DMATRIX*>(texture.m));
    g_graphics->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_graphics->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    g_graphics->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    g_graphics->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    g_graphics->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    g_graphics->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    g_graphics->SetTextureStageState(2, D3DTSS_COLORARG2, D3DTA_CURRENT);
    g_graphics->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    g_graphics->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    g_graphics->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 2);
    g_graphics->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    // Past the centres of the outer cells the fog is read at the edge.
    g_graphics->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    g_graphics->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    g_graphics->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    g_graphics->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    g_graphics->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
}

void EndObjectFogStages()
{
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    g_graphics->SetTextureStageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    g_graphics->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
    g_graphics->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    g_graphics->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    g_graphics->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    g_graphics->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

} // namespace

// ---------------------------------------------------------------------------
// Pass conditions

bool ZPHexmap::IsShadowPass() const
{
    return g_geometry && g_geometry->IsRenderingShadowMap();
}

bool ZPHexmap::IsReflectionPass() const
{
    return g_geometry && g_geometry->IsRenderingReflection();
}

bool ZPHexmap::IsMinimapSnapshot() const
{
    HexmapGame* game = GetHexmapHooks().game;
    return game && game->IsDrawingMinimap();
}

// ---------------------------------------------------------------------------
// Shared registers

Vector3 ZPHexmap::GetGridSpan() const
{
    const float s = hexSize;
    const float w = width > 0 ? float(width - 1) : 0.0f;
    const float h = height > 0 ? float(height - 1) : 0.0f;
    return Vector3(1.5f * s * w, std::sqrt(3.0f) * s * h, 0.0f);
}

void ZPHexmap::SetHexMetricConstants(float size)
{
    if (!(size > 0.0f) || !std::isfinite(size))
        return;
    SetVertexRegister(101, 1.0f / (0.5f * size), 0.0f, 1.0f / (0.866025f * size), 0.5f);
    SetVertexRegister(102, 0.5f * size, 0.0f, 0.866025f * size, 0.0f);
}

// ---------------------------------------------------------------------------
// Render proxies

void ZPHexmap::CreateRenderProxy(ZPUID& slot, const char* proxyName, int32_t pass, bool late)
{
    if (!ZPIGObject::FromUid(slot))
    {
        slot = ZPUID();
        // Through the scene when one runs (it attaches the proxy below the
        // map), else straight through the map's geometry service.
        if (g_scene)
        {
            if (g_scene->CreateObject("ZPGoRenderProxy", slot, proxyName))
                g_scene->AttachObject(uid, slot, false, false);
        }
        else if (owner && owner->CreateObject("ZPGoRenderProxy", slot, proxyName))
        {
            if (ZPIGObject* made = ZPIGObject::FromUid(slot))
                made->AddToScene();
        }
        auto* proxy = dynamic_cast<ZPGoRenderProxy*>(ZPIGObject::FromUid(slot));
        if (!proxy)
        {
            slot = ZPUID();
            return;
        }
        proxy->target = uid;
        proxy->pass = pass;
        // Every load makes the proxies again; a saved scene keeps none.
        proxy->SetSaveable(false, false);
    }
    auto* proxy = dynamic_cast<ZPGoRenderProxy*>(ZPIGObject::FromUid(slot));
    if (!proxy)
        return;
    proxy->ClearFlags(kProxyHidden, false);
    if (proxy->transparent != late)
    {
        proxy->RemoveFromScene();
        proxy->transparent = late;
        proxy->AddToScene();
    }
}

void ZPHexmap::RenderProxyPass(int32_t pass)
{
    if (!terrain || !g_graphics || !g_graphics->GetDevice())
        return;
    if (!deviceResources || !deviceResources->made)
        if (!CreateDeviceResources())
            return;
    if (!paintSetTexturesLoaded)
        LoadPaintSetTextures();
    const bool shadow = IsShadowPass();
    const bool reflection = IsReflectionPass();
    const bool minimap = IsMinimapSnapshot();
    if (pass == 0)
    {
        lastDrawnBorders = 0;
        if (shadow)
            return;
        if (showBorder)
            lastDrawnBorders = DrawBorderBlends();
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
        // The move areas lie on the ground, under the grass.
        if (!reflection && !minimap && areaOverlay)
            areaOverlay->Render(*this, areas, hoverCell);
        // The grass over the ground and the areas.
        if (!reflection && !minimap)
            RenderGrass();
    }
    else if (pass == 1)
    {
        lastDrawnWater = 0;
        lastDrawnFoam = 0;
        lastDrawnWaterObjects = 0;
        if (shadow || reflection)
            return;
        if (!minimap)
            g_graphics->BeginTechnique("fog", -1);
        RenderWater();
        // The wakes of sailing movers on the water.
        if (!minimap && waterTrace)
            waterTrace->Render(FogStageTexture());
        if (!minimap)
            g_graphics->EndTechnique("fog", -1);
        lastDrawnWaterObjects = DrawWaterObjectBatches(1);
        // The alpha batches of the blocks come last, over the water.
        lastDrawnWaterObjects += DrawObjectBatches(1);
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
        g_graphics->SetTexture(nullptr, 0);
    }
}

// ---------------------------------------------------------------------------
// The object passes

void ZPHexmap::BeginObjectPass(bool shadowPass, bool alpha)
{
    if (!IsMinimapSnapshot())
        g_graphics->BeginTechnique("fog", -1);
    const Vector3 span = GetGridSpan();
    SetVertexRegister(77, span.x, span.y, span.z, 1.0f);
    SetHexMetricConstants(hexSize);
    // The fog of war for the batches' programs, which read it on stage 4.
    GENERAL_TEXTURE* fog = FogStageTexture();
    if (!fog)
        fog = g_graphics->GetDefaultTexture();
    g_graphics->SetTexture(fog, 2);
    g_graphics->SetTexture(fog, 4);
    // Blended batches draw over what is behind them without writing depth,
    // opaque ones depth tested and written: a model whose own technique
    // leaves the depth states alone must not draw through what stands
    // before it.
    g_graphics->BeginTechnique(alpha ? "hexmap_obj_alpha" : "model", -1);
    g_graphics->BeginTechnique(shadowPass ? "in_shadow" : "hexmap_shadow", -1);
    if (!shadowPass)
        BeginObjectFogStages(worldMatrix, span);
}

void ZPHexmap::EndObjectPass(bool shadowPass, bool alpha)
{
    if (!shadowPass)
        EndObjectFogStages();
    g_graphics->EndTechnique(shadowPass ? "in_shadow" : "hexmap_shadow", -1);
    g_graphics->EndTechnique(alpha ? "hexmap_obj_alpha" : "model", -1);
    if (!IsMinimapSnapshot())
        g_graphics->EndTechnique("fog", -1);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
}

void ZPHexmap::CountVisibleCells()
{
    if (!terrain || !g_graphics)
        return;
    uint32_t counts[HEX_PAINT_SET_COUNT] = {};
    Frustum& frustum = g_graphics->GetFrustum();
    const Matrix4 viewProjection =
        MatrixMultiply(MatrixMultiply(worldMatrix, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    const RECT& viewport = g_graphics->GetViewport();
    const float screenHeight = float(viewport.bottom > viewport.top ? viewport.bottom - viewport.top : 1);
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        // The box of the block's cells: the object group's box holds only
        // its objects and would leave out blocks of bare land.
        if (blockCells[b].GetCount() == 0)
            continue;
        Vector3 lo(1e20f, -1.0f, 1e20f), hi(-1e20f, 1.0f, 1e20f);
        for (uint32_t cell : blockCells[b])
        {
            if (!IsInside(cell))
                continue;
            const ZPHexCell& c = cells[cell];
            lo = Vector3(std::min(lo.x, c.center[0] - hexSize), lo.y, std::min(lo.z, c.center[2] - hexSize));
            hi = Vector3(std::max(hi.x, c.center[0] + hexSize), hi.y, std::max(hi.z, c.center[2] + hexSize));
        }
        if (lo.x > hi.x)
            continue;
        OrientedBox placed;
        placed.localCentre = (lo + hi) * 0.5f;
        placed.extents = (hi - lo) * 0.5f;
        placed.Reset();
        placed.SetTransform(worldMatrix);
        if (!frustum.TestBox(placed, false))
            continue;
        for (uint32_t cell : blockCells[b])
        {
            if (!IsInside(cell))
                continue;
            const ZPHexCell& c = cells[cell];
            // The centre in clip space: in front of the camera, and no
            // higher on the screen than its top fifth.
            const float x = c.center[0], y = c.center[1], z = c.center[2];
            const float* m = viewProjection.m;
            const float cy = x * m[1] + y * m[5] + z * m[9] + m[13];
            const float cw = x * m[3] + y * m[7] + z * m[11] + m[15];
            if (!(cw > 0.0f))
                continue;
            const float screenY = (1.0f - cy / cw) * 0.5f * screenHeight;
            if (screenY < screenHeight * 0.2f)
                continue;
            if (c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT)
                ++counts[c.paintSet];
        }
    }
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
        SetVisibleCellCount(int32_t(set), counts[set]);
}

// ---------------------------------------------------------------------------
// The batch renderable

void HexmapRenderProxy::AppendInstance(std::unique_ptr<HexObjectInstance> instance)
{
    if (!instance)
        return;
    if (instances.empty())
        bounds = instance->bounds;
    instances.push_back(std::move(instance));
}

void HexmapRenderProxy::ReleaseResources()
{
    for (HexShaderSlot& slot : vertexShaders)
        slot.Release();
    for (HexShaderSlot& slot : pixelShaders)
        slot.Release();
    instances.clear();
}

uint32_t HexmapRenderProxy::Render()
{
    if (!map || !g_graphics || !g_graphics->GetDevice())
        return 0;
    const bool shadow = map->IsShadowPass();
    map->BeginObjectPass(shadow, true);
    const uint32_t drawn = map->DrawBatch(*this, 1, shadow, Matrix4());
    map->EndObjectPass(shadow, true);
    return drawn;
}
