// The hex map's drawing: the terrain blocks of each paint set with the paint
// set's tile texture, the border blends between land kinds, the visible map
// box the shadow and reflection passes ask for, and device loss and restore.

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_standin.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_go_hexmaparea.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_rc_mesh.h"

namespace {

void SetVertexConstant(ShaderProgram* program, const char* name, const float* values, uint32_t registers)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), values, registers);
}

void SetPixelConstant(ShaderProgram* program, const char* name, const float* values)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetPixelShaderConstantF(uint32_t(reg), values, 1);
}

void BindTexture(uint32_t stage, GENERAL_TEXTURE* texture)
{
    g_graphics->SetTexture(texture ? texture : g_graphics->GetDefaultTexture(), stage);
}

} // namespace

bool ZPHexmap::GetVisibleMapBox(Vector3& min, Vector3& max) const
{
    min = visibleMapMin;
    max = visibleMapMax;
    return visibleMapBoxValid;
}

void ZPHexmap::UpdateVisibleMapBox()
{
    visibleMapBoxValid = false;
    if (!terrain || !g_graphics)
        return;
    Frustum& frustum = g_graphics->GetFrustum();
    HexBox box{Vector3(1e20f, 1e20f, 1e20f), Vector3(-1e20f, -1e20f, -1e20f)};
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            HexTerrainBlock& block = terrain->blocks[set][b];
            if (block.buffers.IsEmpty())
                continue;
            OrientedBox placed = block.bounds;
            placed.SetTransform(worldMatrix);
            if (!frustum.TestBox(placed, false))
                continue;
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3& c = placed.worldCentre;
                const Vector3& e = placed.worldExtents;
                const Vector3 p((corner & 1) ? c.x + e.x : c.x - e.x, (corner & 2) ? c.y + e.y : c.y - e.y,
                                (corner & 4) ? c.z + e.z : c.z - e.z);
                box.min = Vector3(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
                box.max = Vector3(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
            }
            visibleMapBoxValid = true;
        }
    }
    visibleMapMin = box.min;
    visibleMapMax = box.max;
}

bool ZPHexmap::CollectMapBox(CDynamicArray<ZPUID>& /*list*/)
{
    // The shadow and reflection passes take the map when some of its ground
    // is in view.
    return visibleMapBoxValid;
}

void ZPHexmap::GatherObjects(const Frustum& /*frustum*/, CDynamicArray<ZPUID>& /*list*/)
{
    // The map draws its object batches itself; it hands out no children.
}

void ZPHexmap::ReleaseRenderTextures()
{
    for (GENERAL_TEXTURE*& t : paintSetTextures)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
    paintSetTexturesLoaded = false;
}

void ZPHexmap::LoadPaintSetTextures()
{
    ReleaseRenderTextures();
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        const ZPHexPaintSet& p = config.paintSets[set];
        const CString& name = p.tilesTexture.IsEmpty() ? p.texture : p.tilesTexture;
        if (!name.IsEmpty())
            LoadTextureSlot(paintSetTextures[set], name.GetText());
    }
    paintSetTexturesLoaded = true;
}

void ZPHexmap::Process_DeviceLost()
{
    // The block buffers, declarations and programs are managed and outlive
    // the loss; only what the device holds in its own memory goes.
    LogWarning("%s%s", "ZPHexmap::Process_DeviceLost", "...");
    ReleaseDeviceObjects();
    LogWarning("OK");
}

void ZPHexmap::Process_DeviceRestored()
{
    // Everything else the map draws with was kept; the fog textures are made
    // again and the mask is redrawn from the stamp history.
    CreateFogTextures();
    UpdateFogTextures();
}

void ZPHexmap::SetupDrawConstants(ShaderProgram* vertex, ShaderProgram* pixel)
{
    Matrix4 viewProjection =
        MatrixMultiply(MatrixMultiply(worldMatrix, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    SetVertexConstant(vertex, "mViewProjTranspose", viewProjection.m, 4);
    Matrix4 identity;
    SetVertexConstant(vertex, "mShadowTranspose", identity.m, 4);
    SetLightConstants(vertex, pixel);
    // Every map shader finds the fog on stage 4.
    BindTexture(4, FogStageTexture());
}

void ZPHexmap::SetLightConstants(ShaderProgram* vertex, ShaderProgram* pixel)
{
    float direction[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The scene's ambient colour, as the other model shaders take it.
    const uint32_t packed = g_graphics->GetRenderParamsRef().ambientColor;
    float ambient[4] = {float((packed >> 16) & 0xff) / 255.0f, float((packed >> 8) & 0xff) / 255.0f,
                        float(packed & 0xff) / 255.0f, 1.0f};
    if (ZPLight* light = g_geometry ? g_geometry->GetMainLight() : nullptr)
    {
        const D3DLIGHT9& l = light->light;
        Vector3 d(l.Direction.x, l.Direction.y, l.Direction.z);
        if (Vec3Dot(d, d) > 1e-12f)
        {
            d = Vec3Normalized(d);
            direction[0] = d.x;
            direction[1] = d.y;
            direction[2] = d.z;
        }
        colour[0] = l.Diffuse.r;
        colour[1] = l.Diffuse.g;
        colour[2] = l.Diffuse.b;
    }
    SetVertexConstant(vertex, "vMainLightDir", direction, 1);
    SetVertexConstant(vertex, "vMainLightColor", colour, 1);
    SetVertexConstant(vertex, "vGlobalAmbientColor", ambient, 1);
    SetPixelConstant(pixel, "vMainLightDir", direction);
}

uint32_t ZPHexmap::DrawTerrainBlocks()
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* vertex = r.terrainVertex[0].program;
    ShaderProgram* pixel = r.terrainPixel[0].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!vertex || !pixel || !device || !r.declarations[0])
        return 0;
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    SetupDrawConstants(vertex, pixel);
    device->SetVertexDeclaration(r.declarations[0]);
    BindTexture(6, nullptr);
    BindTexture(7, nullptr);
    Frustum& frustum = g_graphics->GetFrustum();
    g_graphics->BeginTechnique(nullptr, r.techniques[2]);
    uint32_t drawn = 0;
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        // Water land is drawn by the water pass.
        if (GetLandKind(set).water)
            continue;
        BindTexture(0, paintSetTextures[set]);
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            HexTerrainBlock& block = terrain->blocks[set][b];
            if ((block.buffers.IsEmpty() || block.buffers.triangleCount == 0) && block.groundBuffers.IsEmpty())
                continue;
            OrientedBox placed = block.bounds;
            placed.SetTransform(worldMatrix);
            if (!frustum.TestBox(placed, false))
                continue;
            if (!block.buffers.IsEmpty() && block.buffers.triangleCount > 0)
            {
                g_graphics->SetVertexShader(vertex);
                g_graphics->SetPixelShader(pixel);
                device->SetVertexDeclaration(r.declarations[0]);
                BindTexture(0, paintSetTextures[set]);
                block.buffers.Apply();
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.buffers.vertexCount, 0,
                                             block.buffers.triangleCount);
                ++drawn;
            }
            drawn += DrawGroundPieces(block);
        }
    }
    g_graphics->EndTechnique(nullptr, r.techniques[2]);
    g_graphics->SetTexture(nullptr, 6);
    g_graphics->SetTexture(nullptr, 7);
    return drawn;
}

uint32_t ZPHexmap::DrawGroundPieces(HexTerrainBlock& block)
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* vertex = r.terrainVertex[4].program;
    ShaderProgram* pixel = r.terrainPixel[4].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (block.groundBuffers.IsEmpty() || !vertex || !pixel || !r.declarations[2])
        return 0;
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    SetupDrawConstants(vertex, pixel);
    device->SetVertexDeclaration(r.declarations[2]);
    block.groundBuffers.Apply();
    uint32_t start = 0;
    uint32_t drawn = 0;
    for (const HexGroundMaterial& m : block.groundMaterials)
    {
        if (m.triangleCount == 0)
            continue;
        device->SetTexture(0, m.texture0);
        if (m.texture1)
            device->SetTexture(1, m.texture1);
        else
            BindTexture(1, nullptr);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, block.groundBuffers.vertexCount, start * 3,
                                     m.triangleCount);
        start += m.triangleCount;
        ++drawn;
    }
    g_graphics->SetTexture(nullptr, 1);
    SetupDrawConstants(r.terrainVertex[0].program, r.terrainPixel[0].program);
    return drawn;
}

uint32_t ZPHexmap::DrawBorderBlends()
{
    HexDeviceResources& r = *deviceResources;
    ShaderProgram* mainVertex = r.borderVertex.program;
    ShaderProgram* mainPixel = r.borderPixel.program;
    ShaderProgram* landVertex = r.terrainVertex[1].program;
    ShaderProgram* landPixel = r.terrainPixel[1].program;
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!mainVertex || !mainPixel || !landVertex || !landPixel || !device || !r.declarations[1])
        return 0;
    device->SetVertexDeclaration(r.declarations[1]);
    BindTexture(6, nullptr);
    BindTexture(7, nullptr);
    g_graphics->BeginTechnique(nullptr, r.techniques[2]);
    g_graphics->BeginTechnique(nullptr, r.techniques[0]);
    Frustum& frustum = g_graphics->GetFrustum();
    uint32_t drawn = 0;
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        HexBorderBlock& border = terrain->borders[b];
        if (border.buffers.IsEmpty() || border.buffers.triangleCount == 0)
            continue;
        OrientedBox placed = border.bounds;
        placed.SetTransform(worldMatrix);
        if (!frustum.TestBox(placed, false))
            continue;
        border.buffers.Apply();
        // The main list multiplies the ground by the first border texture.
        if (border.mainTriangles > 0)
        {
            g_graphics->SetVertexShader(mainVertex);
            g_graphics->SetPixelShader(mainPixel);
            SetupDrawConstants(mainVertex, mainPixel);
            BindTexture(0, nullptr);
            BindTexture(1, hexBorderTextures[0]);
            BindTexture(2, hexBorderTextures[0]);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border.buffers.vertexCount, 0,
                                         border.mainTriangles);
            ++drawn;
        }
        // The land lists follow it in the index buffer, each blended over
        // the ground with its own land's texture by its alpha.
        g_graphics->BeginTechnique(nullptr, r.techniques[1]);
        g_graphics->SetVertexShader(landVertex);
        g_graphics->SetPixelShader(landPixel);
        SetupDrawConstants(landVertex, landPixel);
        BindTexture(1, hexBorderTextures[1]);
        uint32_t start = border.mainTriangles;
        for (uint32_t land = 0; land < 8; ++land)
        {
            const uint32_t count = border.landTriangles[land];
            if (count == 0)
                continue;
            BindTexture(0, paintSetTextures[land]);
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, border.buffers.vertexCount, start * 3, count);
            start += count;
            ++drawn;
        }
        g_graphics->EndTechnique(nullptr, r.techniques[1]);
    }
    g_graphics->EndTechnique(nullptr, r.techniques[0]);
    g_graphics->EndTechnique(nullptr, r.techniques[2]);
    for (uint32_t stage : {1u, 2u, 6u, 7u})
        g_graphics->SetTexture(nullptr, stage);
    return drawn;
}

uint32_t ZPHexmap::DrawBatch(HexmapRenderProxy& batch, uint32_t pass)
{
    if (!g_geometry || (batch.renderFlags & HEXRENDER_NO_RENDER))
        return 0;
    // Pass 0 draws the opaque batches, pass 1 the blended ones.
    if (((batch.renderFlags & HEXRENDER_ALPHA) != 0) != (pass == 1))
        return 0;
    Frustum& frustum = g_graphics->GetFrustum();
    uint32_t drawn = 0;
    for (const auto& owned : batch.instances)
    {
        HexObjectInstance& instance = *owned;
        if (!instance.shown)
            continue;
        ZPMeshResource* mesh = g_geometry->GetMeshResource(instance.uid);
        if (!mesh)
            continue;
        const Matrix4 world = MatrixMultiply(instance.matrix, worldMatrix);
        OrientedBox placed = instance.bounds;
        placed.SetTransform(world);
        if (!frustum.TestBox(placed, false))
            continue;
        g_graphics->SetWorldMatrix(world);
        mesh->Render(world, nullptr, -1, true, nullptr, nullptr);
        ++drawn;
    }
    return drawn;
}

uint32_t ZPHexmap::DrawObjectBatches(uint32_t pass)
{
    Frustum& frustum = g_graphics->GetFrustum();
    uint32_t drawn = 0;
    auto drawGroup = [&](HexObjectGroup& group) {
        if (group.batches.empty())
            return;
        OrientedBox placed = group.bounds;
        placed.SetTransform(worldMatrix);
        if (!frustum.TestBox(placed, false))
            return;
        for (const auto& batch : group.batches)
            drawn += DrawBatch(*batch, pass);
    };
    for (HexObjectGroup& group : terrain->groups)
        drawGroup(group);
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
        for (HexObjectGroup& group : terrain->meshGroups[set])
            drawGroup(group);
    return drawn;
}

void ZPHexmap::Render()
{
    lastDrawnBlocks = 0;
    lastDrawnBorders = 0;
    lastDrawnObjects = 0;
    if ((dwflags & HEXGROUP_HIDDEN) || !terrain || !g_graphics || !g_graphics->GetDevice())
        return;
    if (!deviceResources || !deviceResources->made)
        if (!CreateDeviceResources())
            return;
    if (!paintSetTexturesLoaded)
        LoadPaintSetTextures();
    // The fog textures are kept current; the dark quad lies under the map.
    RenderFogTextures();
    DrawFogBorder();
    UpdateVisibleMapBox();
    lastDrawnBlocks = DrawTerrainBlocks();
    if (showBorder)
        lastDrawnBorders = DrawBorderBlends();
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    // The move areas lie on the ground, under the placed objects.
    if (areaOverlay)
        areaOverlay->Render(*this, areas);
    lastDrawnObjects = DrawObjectBatches(0) + DrawObjectBatches(1);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    g_graphics->SetTexture(nullptr, 0);
}


