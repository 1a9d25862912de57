// The hex map's water: the flat surface over the water cells drawn with the
// water material, the foam quads along the shores, the batches of the water
// paint sets, and the buffer records these are kept in.

#include "hexmap/zp_hexmap_water.h"

#include "base/crt_rand.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_water_params.h"
#include "Headers/zpx_shaderclass.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "scene/zp_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The water surface repeats its texture every this many world units.
constexpr float kWaterUvScale = 1.0f / 16.0f;

void SetWaterVertexConstant(ShaderProgram* program, const char* name, const float* values, uint32_t registers)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !program)
        return;
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(program, name);
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), values, registers);
}

// Both ends can come up: 0 gives lo and CRT_RAND_MAX gives hi. Equal limits always give that one
// value.
float RandomIn(float lo, float hi)
{
    return float(crt_rand()) * (hi - lo) / float(CRT_RAND_MAX) + lo;
}

bool BoxInView(const OrientedBox& box, const Matrix4& world)
{
    // Works on a copy, so the stored box stays in map space and can be placed anew whenever the
    // world matrix changes.
    OrientedBox placed = box;
    placed.SetTransform(world);
    return g_graphics->GetFrustum().TestBox(placed, false);
}

// Needs lo no greater than hi. Both builders start from an inverted box (1e20 to -1e20) and skip
// blocks without vertices, which would otherwise get negative extents. From 2 to 10 on an axis
// gives centre 6 and extent 4.
void StoreBounds(const Vector3& lo, const Vector3& hi, OrientedBox& out)
{
    out = OrientedBox();
    out.localCentre = (lo + hi) * 0.5f;
    out.extents = (hi - lo) * 0.5f;
    out.Reset();
}

} // namespace

// Finds the first run of neighbouring set sides and returns the direction of its middle, at -60
// degrees for each side number. False means there is no such run: either no side is set, or all
// six are and no clear side starts one. With several runs, the one after the lowest clear side
// that has a set side next to it wins.
bool HexFoamAngle(uint32_t edgeMask, float& angle)
{
    edgeMask &= 63u;
    auto set = [edgeMask](uint32_t k) { return (edgeMask >> (k % 6u)) & 1u; };
    for (uint32_t k = 0; k < 6; ++k)
    {
        if (set(k) || !set(k + 1))
            continue;
        // The run of set sides after the clear side k.
        uint32_t sum = 0, count = 0;
        // Five steps are enough, since side k is known to be clear.
        for (uint32_t step = 1; step <= 5 && set(k + step); ++step)
        {
            // The side numbers run on past 5 instead of wrapping, so that the average stays inside
            // the run. Sides 5 and 0 (mask 33) add 5 + 6, average 5.5 and give -330 degrees;
            // adding 5 + 0 would point to the opposite side.
            sum += k + step;
            ++count;
        }
        angle = (float(sum) / float(count)) * (-ZP_PI / 3.0f);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Buffer records

bool ZPHexmap::FillBufferRecord(HexMeshBuffers& record, const void* vertices, uint32_t vertexCount,
                                const uint16_t* indexes, uint32_t indexCount, uint32_t stride)
{
    // The old buffers go before the input is checked, so a call with nothing to store leaves the
    // record empty, not holding stale geometry.
    record.Release();
    if (!vertices || !indexes || vertexCount == 0 || indexCount < 3 || stride == 0)
        return false;
    // Create logs the failing step and leaves the record empty.
    if (!record.Create(vertexCount, indexCount / 3, stride, 2))
        return false;
    // Create leaves the memory open for writing, so the copies must come before Unlock.
    std::memcpy(record.vertexData, vertices, size_t(vertexCount) * stride);
    // Whole triangles only: 8 indexes make 2 triangles, and 6 indexes are copied.
    std::memcpy(record.indexData, indexes, size_t(indexCount / 3) * 3 * sizeof(uint16_t));
    record.Unlock();
    return true;
}

// The caller sets the vertex declaration and the shaders first, as RenderWater and RenderFoam do.
// An empty record is skipped, so callers need not know whether the filling succeeded.
void ZPHexmap::DrawBufferRecord(const HexMeshBuffers& record)
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || record.IsEmpty() || record.triangleCount == 0)
        return;
    record.Apply();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, record.vertexCount, 0, record.triangleCount);
}

void ZPHexmap::ReleaseTileBuffers()
{
    if (!terrain)
        return;
    for (auto& set : terrain->blocks)
    {
        for (HexTerrainBlock& block : set)
        {
            block.buffers.Release();
            block.groundBuffers.Release();
        }
    }
}

Matrix4 ZPHexmap::BuildObjectMatrix(uint32_t cell) const
{
    Matrix4 m;
    // A cell outside the map gets the default matrix.
    if (!IsInside(cell))
        return m;
    const ZPHexCell& c = cells[cell];
    // A negative angle counts as 0 and larger ones wrap, so 7 turns the object like 1.
    m = HexDirectionMatrix(uint32_t(std::max(c.objectAngle, 0)) % 6u);
    m.SetRow(3, Vector3(c.center[0], c.center[1], c.center[2]));
    return m;
}

// ---------------------------------------------------------------------------
// Building the water and the foam

void ZPHexmap::ReleaseWater()
{
    // The records are made on the first rebuild, so there may be none yet.
    if (waterRecords)
        for (HexWaterRecord& record : waterRecords->blocks)
            record.Release();
    for (ZPUID& variant : variantObjects)
    {
        if (g_scene && ZPIGObject::FromUid(variant))
            g_scene->DeleteObject(variant);
        // The id is cleared even when its object is already gone, so a second release finds
        // nothing to do.
        variant = ZPUID();
    }
}

// Covers the paint sets of water lands only and leaves the meshes of the others alone. The ids
// become -1 so that no mesh is released twice.
void ZPHexmap::ReleaseWaterObjectMeshes()
{
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        if (!GetLandKind(set).water)
            continue;
        for (ZPHexPaintSetMesh& mesh : config.paintSets[set].meshes)
        {
            if (mesh.meshId >= 0 && owner)
                owner->ReleaseMesh(mesh.meshId);
            mesh.meshId = -1;
            mesh.secondId = -1;
        }
    }
}

// Rebuilds in a fixed order: release the old water, sort the wet cells by block, make one vertex
// buffer per block, then the foam, and last move the proxy. Records are kept per block so that
// RenderWater can leave out blocks outside the view.
void ZPHexmap::RebuildWater()
{
    if (!waterRecords)
        waterRecords = std::make_unique<HexWaterRecords>();
    // Must come before the build, since the loop below passes over blocks without wet cells and
    // would leave their old surface standing.
    ReleaseWater();
    // The cells under water: water land and the cells of objects that keep
    // the water around them.
    std::vector<uint32_t> lists[kHexBlockSlots];
    bool any = false;
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const ZPHexCell& c = cells[i];
        // The sign is tested before the cast, because a negative paint set would turn into a huge
        // unsigned number.
        bool wet = c.paintSet >= 0 && uint32_t(c.paintSet) < HEX_PAINT_SET_COUNT && GetLandKind(uint32_t(c.paintSet)).water;
        // The object is asked only when the land itself is dry, so a cell enters its block's list
        // once at most.
        if (!wet && c.objectType >= 0 && uint32_t(c.objectType) < config.objectTypes.GetCount())
            wet = (config.objectTypes[uint32_t(c.objectType)].flags & HEXOBJ_DRAW_WATER) != 0;
        if (wet && c.block < kHexBlockSlots)
        {
            lists[c.block].push_back(i);
            any = true;
        }
    }
    if (any)
    {
        const float s = hexSize;
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            const std::vector<uint32_t>& list = lists[b];
            if (list.empty())
                continue;
            std::vector<HexWaterVertex> vertices;
            std::vector<uint16_t> indexes;
            Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
            HexWaterRecord& record = waterRecords->blocks[b];
            // A block holds at most 8 x 8 cells of 7 vertices each, well
            // inside 16-bit indexes.
            for (uint32_t cell : list)
            {
                const ZPHexCell& c = cells[cell];
                const uint16_t base = uint16_t(vertices.size());
                // Step -1 is the centre and 0 to 5 are the corners, 60 degrees apart. With a size
                // of 2, corner 1 lies at (1, 1.73) from the centre.
                for (int k = -1; k < 6; ++k)
                {
                    HexWaterVertex v{};
                    const float a = float(k) * ZP_PI / 3.0f;
                    v.position[0] = c.center[0] + (k < 0 ? 0.0f : s * std::cos(a));
                    v.position[1] = waterLevel;
                    v.position[2] = c.center[2] + (k < 0 ? 0.0f : s * std::sin(a));
                    // The texture position comes from the map position, not from the cell, so the
                    // pattern runs on across cells and blocks without a seam. An x of 24 gives
                    // 1.5.
                    v.uv[0] = v.position[0] * kWaterUvScale;
                    v.uv[1] = v.position[2] * kWaterUvScale;
                    v.height = 0.0f;
                    const Vector3 p(v.position[0], v.position[1], v.position[2]);
                    lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                    hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
                    vertices.push_back(v);
                }
                for (uint16_t k = 0; k < 6; ++k)
                {
                    indexes.push_back(base);
                    // The modulo closes the fan: for k = 5 the triangle takes base, base + 1 and
                    // base + 6.
                    indexes.push_back(uint16_t(base + 1 + (k + 1) % 6));
                    indexes.push_back(uint16_t(base + 1 + k));
                }
            }
            // All the vertices lie at the water level, so this box has no height.
            StoreBounds(lo, hi, record.waterBounds);
            FillBufferRecord(record.water, vertices.data(), uint32_t(vertices.size()), indexes.data(),
                             uint32_t(indexes.size()), sizeof(HexWaterVertex));
        }
    }
    // Foam follows its own choice of cells and does not use the lists above, so it is built even
    // when no cell was found wet.
    if (g_hexmapSettings.EnableWaterFoam != 0)
        BuildFoam();
    // The water proxy is drawn at the water level.
    if (ZPIGObject* proxy = ZPIGObject::FromUid(renderProxies[1]))
    {
        HexRect extent;
        GetMapExtent(extent);
        // Centres the proxy on the map's extent; only its height comes from the water level.
        proxy->SetPosition(Vector3((extent.minX + extent.maxX) * 0.5f, waterLevel, (extent.minZ + extent.maxZ) * 0.5f));
    }
}

// Lays one quad for each shore cell, facing the middle of the shore's run of sides, and stores the
// quads of a block in one buffer. It makes the records if needed and empties each block first, so
// it can also run without a full water rebuild.
void ZPHexmap::BuildFoam()
{
    if (!waterRecords)
        waterRecords = std::make_unique<HexWaterRecords>();
    const HexmapSettings& settings = g_hexmapSettings;
    const float height = waterLevel + settings.WaterFoamHgh;
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        HexWaterRecord& record = waterRecords->blocks[b];
        // Released before the cells are looked at, so a block that has lost its shore keeps no old
        // quads.
        record.foam.Release();
        record.foamPoints.clear();
        std::vector<HexWaterVertex> vertices;
        std::vector<uint16_t> indexes;
        Vector3 lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
        for (uint32_t cell : blockCells[b])
        {
            if (!IsInside(cell))
                continue;
            const ZPHexCell& c = cells[cell];
            // Shore cells: cells of a meshed water land with land around.
            if (c.meshMarker != 1 || c.paintSet < 0 || uint32_t(c.paintSet) >= HEX_PAINT_SET_COUNT ||
                !GetLandKind(uint32_t(c.paintSet)).water)
                continue;
            HexFoamPoint point;
            point.cell = cell;
            // A cell whose mask has no side set, or all six, has no single shore to face and gets
            // no foam.
            if (!HexFoamAngle(ComputeEdgeMask(cell, 1), point.angle))
                continue;
            // Three random numbers are drawn per shore cell in a fixed order. Adding, dropping or
            // swapping a draw changes the foam of all the cells after it for the same seed.
            point.halfLength = RandomIn(settings.WaterFoamParam1Min, settings.WaterFoamParam1Max);
            point.width = RandomIn(settings.WaterFoamParam2Min, settings.WaterFoamParam2Max);
            point.third = RandomIn(0.0f, settings.WaterFoamParam3);
            record.foamPoints.push_back(point);
            // Keeps the indexes within 16 bits: at 65532 vertices another quad is refused. The
            // foam point has been recorded by then, so a very full block can list more points than
            // it draws.
            if (vertices.size() + 4 > 0xFFFFu)
                continue;
            // The normal points from the cell's centre towards the shore, and the tangent is the
            // normal turned by 90 degrees: angle 0 gives (1, 0, 0) and (0, 0, 1).
            const Vector3 normal(std::cos(point.angle), 0.0f, std::sin(point.angle));
            const Vector3 tangent(-normal.z, 0.0f, normal.x);
            const Vector3 centre(c.center[0], height, c.center[2]);
            // Each pair is a distance along the tangent and one along the normal. With a half
            // length of 3, a width of 2 and WaterFoamParam4 at 5, the quad is 6 long and reaches
            // from 5 back to 3 units from the centre.
            const float offsets[4][2] = {{-point.halfLength, settings.WaterFoamParam4},
                                         {point.halfLength, settings.WaterFoamParam4},
                                         {point.halfLength, settings.WaterFoamParam4 - point.width},
                                         {-point.halfLength, settings.WaterFoamParam4 - point.width}};
            const uint16_t base = uint16_t(vertices.size());
            for (int k = 0; k < 4; ++k)
            {
                const Vector3 p = centre + tangent * offsets[k][0] + normal * offsets[k][1];
                HexWaterVertex v{};
                v.position[0] = p.x;
                v.position[1] = p.y;
                v.position[2] = p.z;
                // u along the shore, v from the outer edge inwards; the third
                // value shifts the texture so that neighbours differ.
                v.uv[0] = (k == 0 || k == 3 ? 0.0f : 1.0f) + point.third;
                // The first two corners are the outer edge with 0 and the last two the inner edge
                // with 1; the height value carries the same number to the shader.
                v.uv[1] = k < 2 ? 0.0f : 1.0f;
                v.height = k < 2 ? 0.0f : 1.0f;
                vertices.push_back(v);
                lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
                hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            }
            // Two triangles share the diagonal from corner 0 to corner 2, as the corners go round
            // the quad in order.
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                indexes.push_back(uint16_t(base + k));
        }
        // Without vertices the box is still inverted, so neither the bounds nor the buffer may be
        // made from it.
        if (vertices.empty())
            continue;
        StoreBounds(lo, hi, record.foamBounds);
        FillBufferRecord(record.foam, vertices.data(), uint32_t(vertices.size()), indexes.data(),
                         uint32_t(indexes.size()), sizeof(HexWaterVertex));
    }
}

// ---------------------------------------------------------------------------
// Drawing the water

uint32_t ZPHexmap::RenderWater()
{
    // Both counts are cleared before the early return, so a pass that draws nothing reports 0 and
    // not the figures of an earlier one.
    lastDrawnWater = 0;
    lastDrawnFoam = 0;
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (IsShadowPass() || !device || !waterRecords || !deviceResources || !deviceResources->declarations[3] ||
        !waterMaterial)
        return 0;
    auto* material = static_cast<ZPXShaderClass*>(waterMaterial);
    device->SetVertexDeclaration(deviceResources->declarations[3]);
    // The surface takes the fog over the map: the terrain texture of the
    // water spans the grid.
    const Vector3 span = GetGridSpan();
    WaterParams params;
    GENERAL_TEXTURE* fog = FogStageTexture();
    params.texture = fog ? fog : g_graphics->GetDefaultTexture();
    // A grid with no span on an axis passes 1 instead, so the material is not given an extent of
    // zero.
    params.extentX = span.x > 0.0f ? span.x : 1.0f;
    params.extentZ = span.z > 0.0f ? span.z : 1.0f;
    params.worldTransform = 0;
    GeometryNodeRecord record;
    // The material gets a pointer to the local params, so both must stay alive until the drawing
    // is done.
    record.water = &params;
    SetHexMetricConstants(hexSize);
    material->Begin(&record, true);
    // Set again after Begin, so that the draws below use the water vertex layout whatever
    // declaration Begin left on the device.
    device->SetVertexDeclaration(deviceResources->declarations[3]);
    uint32_t drawn = 0;
    for (HexWaterRecord& water : waterRecords->blocks)
    {
        // Each block is tested by itself, so the count returned is of blocks drawn, not of cells.
        if (water.water.IsEmpty() || !BoxInView(water.waterBounds, worldMatrix))
            continue;
        DrawBufferRecord(water.water);
        ++drawn;
    }
    // The water material is closed before RenderFoam binds its own shaders and textures.
    material->End();
    lastDrawnWater = drawn;
    if (g_hexmapSettings.EnableWaterFoam != 0)
        lastDrawnFoam = RenderFoam();
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    return drawn;
}

// Draws the foam blocks twice, once per layer, with the same pixel shader but a different vertex
// shader. All three programs must be there, or no layer is drawn.
uint32_t ZPHexmap::RenderFoam()
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !waterRecords || !deviceResources || !deviceResources->declarations[3])
        return 0;
    HexDeviceResources& r = *deviceResources;
    if (!r.foamVertex1.program || !r.foamVertex2.program || !r.foamPixel.program)
        return 0;
    // The vertices are in map space, so the world matrix comes first, then view and projection.
    // The product is transposed for the shader's registers.
    Matrix4 viewProjection =
        MatrixMultiply(MatrixMultiply(worldMatrix, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    MatrixTranspose(viewProjection);
    g_graphics->BeginTechnique("foam", -1);
    device->SetVertexDeclaration(r.declarations[3]);
    g_graphics->SetTexture(foamTextures[0] ? foamTextures[0] : g_graphics->GetDefaultTexture(), 0);
    g_graphics->SetTexture(foamTextures[1] ? foamTextures[1] : g_graphics->GetDefaultTexture(), 1);
    uint32_t drawn = 0;
    // Two layers drifting apart: time, direction, fade with the distance
    // from the shore, lift over the water.
    const float layers[2][4] = {{animationTime * 0.05f, 1.0f, 0.8f, 0.0f},
                                {animationTime * 0.035f + 0.5f, -1.0f, 1.0f, 0.005f}};
    ShaderProgram* vertexPrograms[2] = {r.foamVertex1.program, r.foamVertex2.program};
    for (int layer = 0; layer < 2; ++layer)
    {
        g_graphics->SetVertexShader(vertexPrograms[layer]);
        g_graphics->SetPixelShader(r.foamPixel.program);
        SetWaterVertexConstant(vertexPrograms[layer], "mViewProjTranspose", viewProjection.m, 4);
        // The four values of a layer fill one register. At an animation time of 10 the first layer
        // gets 0.5 and the second 0.35 + 0.5 = 0.85, with opposite signs for the direction.
        SetWaterVertexConstant(vertexPrograms[layer], "vFoamParams", layers[layer], 1);
        for (HexWaterRecord& water : waterRecords->blocks)
        {
            if (water.foam.IsEmpty() || !BoxInView(water.foamBounds, worldMatrix))
                continue;
            DrawBufferRecord(water.foam);
            // A block in view counts once for each layer, so three visible blocks return 6.
            ++drawn;
        }
    }
    g_graphics->EndTechnique("foam", -1);
    g_graphics->SetTexture(nullptr, 1);
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
    return drawn;
}

// The result is the sum of what DrawGroupInView returns for each group of the chosen paint sets.
uint32_t ZPHexmap::DrawWaterObjectBatches(uint32_t pass)
{
    if (!terrain || !g_graphics)
        return 0;
    // Read once and passed to the begin, the draws and the end, so that all three agree on the
    // kind of pass.
    const bool shadow = IsShadowPass();
    uint32_t drawn = 0;
    // Drawn as the block objects are, in the fog of war too.
    BeginObjectPass(shadow, false);
    for (uint32_t set = 0; set < HEX_PAINT_SET_COUNT; ++set)
    {
        // The shore pieces of the water lands (and any other land drawn
        // with meshes).
        if (!GetLandKind(set).water && !config.paintSets[set].hasMeshes)
            continue;
        for (HexObjectGroup& group : terrain->meshGroups[set])
            drawn += DrawGroupInView(group, pass, shadow);
    }
    // Closes the pass with the same arguments it was begun with. The loop has no early return, so
    // the two calls stay paired.
    EndObjectPass(shadow, false);
    return drawn;
}
