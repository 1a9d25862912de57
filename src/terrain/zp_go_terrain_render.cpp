// Drawing of the tile terrain: the shader set and vertex format, Render
// (lighting and fog around the ground, then walls, attribute cells, normals
// and grid lines) and RenderPatches (the ground, with the detail textures
// handed to the patches nearest the camera once the camera settles).
#include "terrain/zp_go_terrain.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "geometry/zp_postprocess.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "mesh/zp_rc_mesh.h"

#include <cmath>

namespace {

// The frame time summed by the ground renderer.
float g_terrainAccumulatedTime = 0.0f;

// The key code of a letter key is its capital ASCII letter, so the character can be handed to the
// input service as it stands.
constexpr int32_t kKeyC = 'C';
// Opens the "lighting" technique in Render; RenderCliffs and RenderGeobrushes mask it out of the
// flags they pass to the batch draws.
constexpr uint32_t kBit6Lighting = 1u << 6;
constexpr uint32_t kBit7Normals = 1u << 7;
constexpr uint32_t kBit10Fog = 1u << 10;
// Chooses between the two ground shader pairs. RenderPatches sets the shadow matrix and shadow
// texture under the same bit, so the loaded pair has to follow it; SetDwFlagBit23 sees to that.
constexpr uint32_t kBit23ShadowMap = 1u << 23;

// The offsets add up from the field sizes: position fills bytes 0 to 11, normal 12 to 23, packed
// colour 24 to 27 and texture coordinates 28 to 35, which makes 36. A field added to TerrainVertex
// needs a row here and a new kTerrainVertexBytes, which is the stride of both the ground and the
// wall draws.
const D3DVERTEXELEMENT9 kTerrainElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
static_assert(sizeof(TerrainVertex) == kTerrainVertexBytes, "the ground's vertex declaration reads 36 bytes");

struct ShaderFiles
{
    const char* vertex;
    const char* pixel;
};
const ShaderFiles kTerrainPlain = {"system\\shaders\\TerrainT1.fx", "system\\shaders\\TerrainT1PS.fx"};
const ShaderFiles kTerrainShadowMap = {"system\\shaders\\TerrainSMT1.fx", "system\\shaders\\TerrainSMT1PS.fx"};
const ShaderFiles kTreeShaders = {"system/shaders/WaveAnimLight.fx", "system/shaders/TerrainTreePS.fx"};
const ShaderFiles kCliffShadowShaders = {"system/shaders/CliffShadowMapRender.fx",
                                         "system/shaders/CliffShadowMapRenderPSLM.fx"};
// LoadShaders copies the index into geobrushShaders, so the order matters: RenderGeobrushes takes
// pair 0 for batches that neither receive shadows nor wave.
const ShaderFiles kGeobrushShaders[4] = {
    {"system/shaders/GeoBrush.fx", "system/shaders/GeoBrushPS.fx"},
    {"system/shaders/GeoBrushLm.fx", "system/shaders/GeoBrushLmPS.fx"},
    {"system/shaders/GeoBrushSM.fx", "system/shaders/GeoBrushSMPS.fx"},
    {"system/shaders/GeoBrushLmSM.fx", "system/shaders/GeoBrushLmSMPS.fx"},
};
const ShaderFiles kCliffStubShaders = {"system/shaders/CliffStub.fx", "system/shaders/CliffStubPS.fx"};

// Gives back the programs that are held and then blanks the pair, so a second call finds null
// pointers and does nothing.
void ReleasePair(ZPTerrain::ShaderPair& pair)
{
    if (pair.vertex)
        static_cast<ShaderProgram*>(pair.vertex)->Release();
    if (pair.pixel)
        static_cast<ShaderProgram*>(pair.pixel)->Release();
    pair = ZPTerrain::ShaderPair();
}

// Whatever the pair already holds is released first, so LoadShaders can run over loaded pairs
// without leaking their references.
void LoadPair(ZP_GRAPHICS& graphics, ZPTerrain::ShaderPair& pair, const ShaderFiles& files)
{
    ReleasePair(pair);
    pair.vertex = graphics.LoadVertexShader(files.vertex, nullptr);
    pair.pixel = graphics.LoadPixelShader(files.pixel, nullptr);
}

// The geometry service's main light: direction, ambient and diffuse colour.
bool ReadMainLight(ZP_GEOMETRY* geometry, Vector3& direction, Vector3& ambient, Vector3& colour)
{
    // No geometry service and no main light give the same answer: false, with the three outputs
    // left untouched. Callers rely on that by filling in default values before the call.
    ZPLight* light = geometry ? geometry->GetMainLight() : nullptr;
    if (!light)
        return false;
    direction = light->GetDirection();
    ambient = Vector3(light->light.Ambient.r, light->light.Ambient.g, light->light.Ambient.b);
    colour = Vector3(light->light.Diffuse.r, light->light.Diffuse.g, light->light.Diffuse.b);
    return true;
}

ZPShaderValue Vec4(const Vector3& v, float w)
{
    return ZPShaderValue::Vector(v.x, v.y, v.z, w);
}

float TimeStep()
{
    // Without a kernel the step is zero, so the scroll times, the camera timer and the wave time
    // stand still.
    return g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Shaders

void ZPTerrain::LoadShaders()
{
    // The terrain's own graphics service is preferred and the global one stands in for it; the
    // render methods below choose in the same way.
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    ReleasePair(terrainShaders);
    if (terrainVertexDecl)
        delete static_cast<ZPVertexDecl*>(terrainVertexDecl);
    // Cleared before the service is tested. If there is no service yet, the null pointer makes the
    // next Render call LoadShaders again.
    terrainVertexDecl = nullptr;
    if (!service)
        return;
    auto* declaration = new ZPVertexDecl();
    declaration->Create(kTerrainElements);
    terrainVertexDecl = declaration;
    // A declaration that could not be created is logged but kept; RenderPatches asks for it again
    // before applying it.
    if (!declaration->GetDeclaration())
        LogError("ERROR: %s, %d", "zp_go_terrain", 1);
    const bool shadowMap = (dwflags & kBit23ShadowMap) != 0;
    LoadPair(*service, terrainShaders, shadowMap ? kTerrainShadowMap : kTerrainPlain);
    // Records which pair was really loaded, apart from the flag itself, so that SetDwFlagBit23 can
    // tell whether a reload is due.
    shadowMapShaders = shadowMap ? 1 : 0;
    LoadPair(*service, treeShaders, kTreeShaders);
    LoadPair(*service, cliffShadowShaders, kCliffShadowShaders);
    for (uint32_t i = 0; i < 4; ++i)
        LoadPair(*service, geobrushShaders[i], kGeobrushShaders[i]);
    LoadPair(*service, cliffStubShaders, kCliffStubShaders);
}

// Render takes a null terrainVertexDecl as the sign that the shaders are gone and loads the whole
// set again, so the pairs and the declaration have to be released together.
void ZPTerrain::ReleaseShaders()
{
    ReleasePair(terrainShaders);
    ReleasePair(treeShaders);
    ReleasePair(cliffShadowShaders);
    for (ShaderPair& pair : geobrushShaders)
        ReleasePair(pair);
    ReleasePair(cliffStubShaders);
    if (terrainVertexDecl)
        delete static_cast<ZPVertexDecl*>(terrainVertexDecl);
    terrainVertexDecl = nullptr;
}

void ZPTerrain::SetDwFlagBit23(bool on, bool recursive)
{
    if (on)
        dwflags |= kBit23ShadowMap;
    else
        dwflags &= ~kBit23ShadowMap;
    // The reload happens when the loaded pair is of the other kind. Setting the flag to the value
    // it already has therefore costs no shader loading.
    if ((on ? 1 : 0) != shadowMapShaders)
    {
        ReleaseShaders();
        LoadShaders();
    }
    // Children are found by uid, and one that no longer resolves to an object is passed over.
    if (recursive)
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            if (ZPIGObject* child = ZPIGObject::FromUid(children[i]))
                child->SetDwFlagBit23(on, true);
}

// Drops what depends on the device and leaves the grid data alone, from which
// Process_DeviceRestored builds it again. The flag makes a second call do nothing until a restore
// has come between.
void ZPTerrain::Process_DeviceLost()
{
    if (deviceLostFlag)
        return;
    deviceLostFlag = 1;
    // Render skips the wall draw while these are empty, so clearing them is enough to keep old
    // walls off the screen. The choice to have walls stays in hasWalls.
    wallVertices.clear();
    wallIndices.clear();
    ReleaseShaders();
    for (auto& zone : zones)
        if (zone && zone->wireBytes)
            zone->ReleaseWire();
    ReleasePatchTextures();
    ReleaseDetailTextures();
    ReleaseCliffModels();
    for (auto& brush : cliffBrushes)
        ReleaseCliffBrush(*brush);
}

void ZPTerrain::Process_DeviceRestored()
{
    // Without an earlier loss there is nothing to rebuild, and going on would build a second set
    // over the live one.
    if (!deviceLostFlag)
        return;
    deviceLostFlag = 0;
    LoadShaders();
    if (hasWalls)
        BuildWalls();
    for (size_t k = 0; k < zones.size(); ++k)
        BuildZoneWireBuffer(int32_t(k));
    CreateDetailTextures();
    CreatePatchTextures();
    // The slots' textures have just been made anew, so what the slots recorded about the patches
    // painted into them no longer holds.
    ResetDetailSlots();
    PlaceManagerObjects();
    RebuildAllCliffs();
}

// A change of lighting mode is handled like a lost device: the resources go before the base class
// changes the mode, and UpdateLighting brings them back. The two calls belong together, in this
// order.
void ZPTerrain::SetLightingMode(int32_t mode)
{
    Process_DeviceLost();
    ZPIGObject::SetLightingMode(mode);
}

void ZPTerrain::UpdateLighting(int32_t value)
{
    // The terrain's resources must exist again before the base class updates the lighting. When
    // SetLightingMode did not come first, the restore returns at once.
    Process_DeviceRestored();
    ZPIGObject::UpdateLighting(value);
}

// ---------------------------------------------------------------------------
// Render

bool ZPTerrain::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(boundsBox, false);
}

void ZPTerrain::Render()
{
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    // Outside this one pass nothing happens at all: the scroll times do not advance and the editor
    // step does not run, so further passes in a frame do not speed either up.
    if (PostEffectPassMask != 1 || !service || !service->GetDevice())
        return;
    const float step = TimeStep();
    // The two scroll times run at different rates so that they drift apart: a step of 0.02 adds
    // 0.0001 to the first and 0.00022 to the second.
    scrollTime1 += step * 0.005f;
    scrollTime2 += step * 0.011f;
    const bool shadowPass = drawnIntoShadowMap;
    // The editor step changes the terrain from tool input, so it is kept out of the shadow pass;
    // otherwise one input could act twice in a frame.
    if (!shadowPass)
        RunEditorStep(ReadToolInput());
    // Missing resources are made on first use. The first slot and the first patch speak for their
    // whole groups, so code that drops one of these textures should drop the whole group.
    if (!terrainVertexDecl)
        LoadShaders();
    if (!detailSlots[0].texture)
        CreateDetailTextures();
    if (!patches.empty() && !patches[0]->texture)
        CreatePatchTextures();

    // Both flags are read once, so that each technique begun here is also ended below even if the
    // flags change while the ground is drawn. The nesting is lighting outside and fog inside,
    // closed in reverse.
    const bool lighting = (dwflags & kBit6Lighting) != 0, fog = (dwflags & kBit10Fog) != 0;
    if (lighting)
        service->BeginTechnique("lighting", -1);
    if (fog)
        service->BeginTechnique("fog", -1);
    Vector3 direction, ambient, colour;
    // Here constant 22 gets black in place of the light's diffuse colour. RenderPatches and
    // RenderGeobrushes write 21 and 22 again with their own values once they get past their early
    // returns.
    if (ReadMainLight(geometry, direction, ambient, colour))
    {
        service->SetShaderConstant(20, Vec4(direction, 1.0f));
        service->SetShaderConstant(22, ZPShaderValue::Vector(0.0f, 0.0f, 0.0f, 1.0f));
        service->SetShaderConstant(21, Vec4(ambient, 1.0f));
    }
    RenderPatches();
    RenderGeobrushes();
    if (fog)
        service->EndTechnique("fog", -1);
    if (lighting)
        service->EndTechnique("lighting", -1);

    if (showOctreeMesh)
        octree.DebugDraw();

    // The walls come after the fog technique has ended and open "nofog" themselves. Both arrays
    // are tested because Process_DeviceLost empties them while hasWalls stays set.
    if (!shadowPass && hasWalls && !wallIndices.empty() && !wallVertices.empty())
    {
        service->BeginTechnique("nofog", -1);
        service->SetObjectTransform(worldMatrix);
        service->SetVertexDeclById(10);
        service->BeginTechnique("terrain_walls", -1);
        service->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(wallVertices.size()),
                                        uint32_t(wallIndices.size() / 3), wallIndices.data(), true,
                                        wallVertices.data(), kTerrainVertexBytes);
        service->EndTechnique("terrain_walls", -1);
        service->EndTechnique("nofog", -1);
    }

    // The editor step's markers over the ground and the walls.
    if (!shadowPass)
        DrawMarkerBoxes();

    if (showNodeAttributes)
    {
        service->BeginTechnique("diffuse_fill", -1);
        // The loop header has no increment: k moves on after a cell has been drawn, while a
        // removal leaves it in place so that the entry now at that index is looked at next.
        for (size_t k = 0; k < nodeAttributes.size();)
        {
            const uint32_t cell = nodeAttributes[k]->cell;
            // A cell number beyond the grid belongs to no cell of the present size. Its attributes
            // are dropped here, so drawing this display also changes the list.
            if (cell >= width * height)
            {
                RemoveNodeAttributesAt(int32_t(k));
                continue;
            }
            Vector3 corner[4];
            for (int32_t i = 0; i < 4; ++i)
            {
                const int32_t node = CellCornerNode(int32_t(cell), i);
                corner[i] = node >= 0 && size_t(node) < nodePositions.size() ? nodePositions[size_t(node)] : Vector3();
                // The cell is lifted by a fortieth of its size so that it does not flicker against
                // the ground it lies on; with cells of 2 units that is 0.05.
                corner[i].y += cellSize * 0.025f;
            }
            // The second byte of the cell's map record tells which diagonal splits the cell. The
            // marking has to use the same split, or it would cut through the ground on an uneven
            // cell: flipped cells share the edge 0 to 3, the others the edge 1 to 2.
            const bool flipped = !cellMap.empty() && cellMap[size_t(cell) * kCellMapBytes + 1] != 0;
            if (flipped)
            {
                service->DrawTriangle3D(corner[0], corner[3], corner[1], 0xFFF0F000);
                service->DrawTriangle3D(corner[0], corner[2], corner[3], 0xFFF0F000);
            }
            else
            {
                service->DrawTriangle3D(corner[0], corner[2], corner[1], 0xFFF0F000);
                service->DrawTriangle3D(corner[1], corner[2], corner[3], 0xFFF0F000);
            }
            ++k;
        }
        service->EndTechnique("diffuse_fill", -1);
    }

    // The sizes are compared because both arrays are read with one index; after a change that left
    // the normals behind, the lines are left out.
    if (!shadowPass && (dwflags & kBit7Normals) && !nodePositions.empty() && nodeNormals.size() == nodePositions.size())
    {
        std::vector<float> lines;
        // A line takes six floats, three for the node and three for the tip of its normal, so the
        // number of lines passed on equals the number of nodes.
        lines.reserve(nodePositions.size() * 6);
        for (size_t i = 0; i < nodePositions.size(); ++i)
        {
            const Vector3& a = nodePositions[i];
            const Vector3 b(a.x + nodeNormals[i].x, a.y + nodeNormals[i].y, a.z + nodeNormals[i].z);
            lines.insert(lines.end(), {a.x, a.y, a.z, b.x, b.y, b.z});
        }
        service->DrawLineList3D(lines.data(), uint32_t(nodePositions.size()), 0xFFFF0000);
    }

    if (!shadowPass && showGrid)
    {
        service->BeginTechnique("line", -1);
        service->SetTexture(nullptr, 0);
        service->SetObjectTransform(worldMatrix);
        service->SetVertexDeclById(5);
        // A zone's wire holds two points per line, hence the halved count in the draw. Zones
        // without a wire are passed over, which includes those whose wire was released.
        for (const auto& zone : zones)
        {
            if (!zone || zone->wire.empty())
                continue;
            std::vector<float> points;
            points.reserve(zone->wire.size() * 4);
            // The vertex has four floats, the last one zero, so the points are copied out of their
            // three-float form before the draw.
            for (const Vector3& p : zone->wire)
                points.insert(points.end(), {p.x, p.y, p.z, 0.0f});
            service->DrawPrimitiveUP(D3DPT_LINELIST, uint32_t(zone->wire.size() / 2), points.data(),
                                     kGridLineVertexBytes);
        }
        service->EndTechnique("line", -1);
    }
}

void ZPTerrain::RenderPatches()
{
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    // The counters are cleared ahead of the early returns, so a terrain that is out of view
    // reports zero and not the figures of an earlier frame.
    lastPatchesDrawn = lastTrianglesDrawn = lastDrawCalls = 0;
    if (!service || !service->GetDevice())
        return;
    Frustum& frustum = service->GetFrustum();
    if (!frustum.TestBox(boundsBox, false))
        return;
    const float step = TimeStep();
    // This is the clock of the waving cliffs and geobrushes, which put it in constant 64. It
    // belongs to the file and not to one terrain, so it stands still while no terrain passes the
    // view test above.
    g_terrainAccumulatedTime += step;
    const bool shadowPass = drawnIntoShadowMap;

    // While the camera counts as moving, the detail textures are not handed out again. The timer
    // is tested before it is reduced: from 0.1 with steps of 0.03 it goes 0.07, 0.04, 0.01, -0.02,
    // so four frames count as moving and the fifth does not.
    bool moving = false;
    if (!shadowPass && ambienceTimer > 0.0f)
    {
        ambienceTimer -= step;
        moving = true;
    }
    if (!g_minimapRendering && !shadowPass)
    {
        Vector3 eye, target, up;
        service->GetCameraPosition(&eye, &target, &up);
        // Compares the squared distance, so no root is needed; the threshold is one unit.
        auto far = [](const Vector3& a, const Vector3& b) {
            const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
            return dx * dx + dy * dy + dz * dz > 1.0f;
        };
        // The remembered camera is replaced when the threshold is passed, not on each frame, so
        // slow movement adds up. At 0.4 units a frame the third frame is 1.2 units away and counts
        // as movement.
        if (far(eye, lastCameraPosition) || far(target, lastCameraTarget))
        {
            // The exact comparison works because the last target is a plain copy. When the eye
            // moved and the target did not, the timer keeps the camera counted as moving for a
            // further 0.1 after it stops.
            if (target.x == lastCameraTarget.x && target.y == lastCameraTarget.y && target.z == lastCameraTarget.z)
                ambienceTimer = 0.1f;
            moving = true;
            UpdateTerrainAmbience();
            lastCameraPosition = eye;
            lastCameraTarget = target;
        }
    }

    // True means filled. The mode belongs to the geometry service and not to this terrain, so both
    // ways out below set it back to true.
    if (geometry)
        geometry->SetFillMode(wireframeMode == 0);
    // The ground itself is not drawn into the shadow map; of this method's work the cliffs alone
    // go there, and they set up their own constants.
    if (shadowPass)
    {
        RenderCliffs();
        if (geometry)
            geometry->SetFillMode(true);
        return;
    }

    // The matrix is transposed because the shaders read it by rows. It includes the world matrix,
    // unlike the one that RenderCliffs later writes to the same constant for its identity-placed
    // pieces.
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(worldMatrix, service->GetViewMatrix()), service->GetProjectionMatrix());
    MatrixTranspose(wvp);
    service->SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
    // The shadow matrix is needed by the shader pair that this same bit selects.
    if (dwflags & kBit23ShadowMap)
    {
        if (geometry)
            service->SetShaderConstant(15, ZPShaderValue::Matrix(geometry->GetShadowViewProjection()));
    }
    // These values stand when there is no main light. A direction read from the light is reversed
    // before it goes to the shaders; the default is used as written and becomes about 0.577,
    // -0.577, 0.577 once normalised.
    Vector3 d(1.0f, -1.0f, 1.0f), a(1.0f, 1.0f, 1.0f), c(1.0f, 1.0f, 1.0f);
    if (ReadMainLight(geometry, d, a, c))
        d = Vector3(-d.x, -d.y, -d.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A zero direction is passed on as it is, because dividing by its length would fill the
    // constant with invalid numbers.
    if (length > 0.0f)
        d = Vector3(d.x / length, d.y / length, d.z / length);
    // The extremes are searched over the eight corners, so nothing depends on the order in which
    // the box numbers them.
    Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (int32_t i = 0; i < 8; ++i)
    {
        const Vector3 p = boundsBox.GetCorner(i);
        lo = Vector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    // Ground origin and extent in x and z: bounds from -64 to 64 on both axes give -64, -64, 128,
    // 128.
    service->SetShaderConstant(77, ZPShaderValue::Vector(lo.x, lo.z, hi.x - lo.x, hi.z - lo.z));
    service->SetShaderConstant(57, Vec4(d, 1.0f));
    service->SetShaderConstant(21, Vec4(a, 1.0f));
    service->SetShaderConstant(22, Vec4(c, 1.0f));

    service->BeginTechnique("diffuse", -1);
    // Choosing patches may mean repainting detail textures, so it waits until the camera has
    // settled. Until then the patches keep the slots they last had and go on drawing with them.
    // The minimap is left out because its view would take the slots from the main one.
    if (!moving && !g_minimapRendering)
    {
        for (auto& patch : patches)
        {
            patch->detailSlot = -1;
            patch->visible = false;
            if (!frustum.TestBox(patch->box, false))
                continue;
            patch->visible = true;
            // Despite its name this holds the smallest projected depth among the four corners
            // tried, so a lower value means nearer. -1 means that no corner could be used.
            patch->screenSize = -1.0f;
            static const int32_t kCorners[4] = {1, 2, 5, 6};
            for (int32_t corner : kCorners)
            {
                Vector3 screen;
                // Written as a negated comparison so that a depth that is not a number is refused
                // along with the negative ones.
                if (!service->ProjectToScreen(patch->box.GetCorner(corner), &screen, nullptr) || !(screen.z >= 0.0f))
                    continue;
                if (patch->screenSize < 0.0f || screen.z < patch->screenSize)
                    patch->screenSize = screen.z;
            }
        }
        // Picks the nearest patches by searching for the minimum once per slot. With depths 0.9,
        // 0.2 and 0.5 the rounds give patches 1, 2 and 0. When there are fewer candidates than
        // slots, the remaining entries stay -1.
        int32_t best[kDetailSlotCount];
        for (uint32_t k = 0; k < kDetailSlotCount; ++k)
        {
            best[k] = -1;
            for (size_t i = 0; i < patches.size(); ++i)
            {
                const TerrainPatch& patch = *patches[i];
                if (!patch.visible || patch.screenSize < 0.0f)
                    continue;
                if (best[k] < 0 || patch.screenSize < patches[size_t(best[k])]->screenSize)
                    best[k] = int32_t(i);
            }
            // A negative depth takes the patch out of the later rounds, so it cannot be picked
            // twice.
            if (best[k] >= 0)
                patches[size_t(best[k])]->screenSize = -2.0f;
        }
        // The slots are handed out in two rounds. Chosen patches that already own a slot claim it
        // first; if new ones were served first, they could overwrite a texture that is still
        // wanted, and it would have to be painted again.
        for (DetailSlot& slot : detailSlots)
            slot.inUse = false;
        for (int32_t chosen : best)
        {
            if (chosen < 0)
                continue;
            for (uint32_t s = 0; s < kDetailSlotCount; ++s)
                if (detailSlots[s].patch == chosen && detailSlots[s].texture)
                {
                    detailSlots[s].inUse = true;
                    patches[size_t(chosen)]->detailSlot = int32_t(s);
                }
        }
        for (int32_t chosen : best)
        {
            // Passes over patches that kept their slot in the first round.
            if (chosen < 0 || patches[size_t(chosen)]->detailSlot != -1)
                continue;
            for (uint32_t s = 0; s < kDetailSlotCount; ++s)
            {
                if (detailSlots[s].inUse)
                    continue;
                if (AssignDetailSlot(s, uint32_t(chosen)))
                {
                    patches[size_t(chosen)]->detailSlot = int32_t(s);
                    detailSlots[s].inUse = true;
                }
                // One free slot is tried per patch. If the assignment fails, the patch keeps its
                // own coarse texture and the slot stays free for the next one.
                break;
            }
        }
    }

    service->BeginTechnique("clamp", -1);
    // Holding the key hides the ground alone; the cliffs below are still drawn. The high bit of
    // the key state means that it is down now.
    const bool hidden = g_input && (g_input->IsKeyDown(kKeyC, false, false) & 0x8000) != 0;
    if (!hidden)
    {
        service->SetTexture(nullptr, 2);
        ZPVertexDecl* declaration = static_cast<ZPVertexDecl*>(terrainVertexDecl);
        for (auto& patch : patches)
        {
            // The view test is repeated because the visible flag is refreshed only when the camera
            // is still, and would be out of date while it moves.
            if (patch->empty || patch->indices.empty() || !frustum.TestBox(patch->box, false))
                continue;
            service->SetVertexShader(static_cast<ShaderProgram*>(terrainShaders.vertex));
            if (declaration && declaration->GetDeclaration())
                declaration->Apply();
            service->SetPixelShader(static_cast<ShaderProgram*>(terrainShaders.pixel));
            // The patch's own texture is the fallback: it is used when no slot was given, when the
            // slot has lost its texture, and in the minimap.
            GENERAL_TEXTURE* texture = patch->texture;
            if (patch->detailSlot >= 0 && patch->detailSlot < int32_t(kDetailSlotCount) && !g_minimapRendering &&
                detailSlots[patch->detailSlot].texture)
                texture = detailSlots[patch->detailSlot].texture;
            if (texture)
                service->SetTexture(texture, 0);
            if (dwflags & kBit23ShadowMap && geometry)
                geometry->ApplyShadowMap(1);
            service->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(patch->vertices.size()),
                                            patch->triangleCount, patch->indices.data(), true,
                                            patch->vertices.data(), kTerrainVertexBytes);
            // These shared counters add up over what is drawn, triangles first and draw calls
            // second, while the lastXxx members count this one call.
            g_drawCounters[0] += patch->triangleCount;
            g_drawCounters[1] += 1;
            ++lastPatchesDrawn;
            lastTrianglesDrawn += patch->triangleCount;
            ++lastDrawCalls;
        }
    }
    service->EndTechnique("clamp", -1);
    // The ground programs are taken off first, because a cliff with textures but no pixel program
    // of its own would otherwise be drawn with the ground's.
    service->SetVertexShader(nullptr);
    service->SetPixelShader(nullptr);
    RenderCliffs();
    if (geometry)
        geometry->SetFillMode(true);
    service->EndTechnique("diffuse", -1);
}

void ZPTerrain::SetDetailLevel(int32_t /*level*/)
{
    // Draws just the brushes marked detail-only; the level passed in has no effect. The switch
    // must go back to zero, or the next ordinary pass would draw these brushes in place of the
    // normal ones.
    detailPass = 1;
    RenderCliffs();
    detailPass = 0;
}

void ZPTerrain::RenderCliffs()
{
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    lastCliffDraws = 0;
    if (!service || !service->GetDevice() || !geometry)
        return;
    // The geometry service keeps no optional manager object: the stages that
    // would take its texture get none.
    Vector3 d(1.0f, -1.0f, 1.0f), a(1.0f, 1.0f, 1.0f), c(1.0f, 1.0f, 1.0f);
    if (ReadMainLight(geometry, d, a, c))
        d = Vector3(-d.x, -d.y, -d.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        d = Vector3(d.x / length, d.y / length, d.z / length);
    // The constants are set again here because SetDetailLevel and the shadow pass reach this
    // method without the ground having set them.
    service->SetShaderConstant(57, Vec4(d, 1.0f));
    service->SetShaderConstant(21, Vec4(a, 1.0f));
    service->SetShaderConstant(22, Vec4(c, 1.0f));
    const bool shadowPass = drawnIntoShadowMap;
    const uint32_t flags = dwflags & ~kBit6Lighting;
    const Matrix4 identity;
    for (auto& owned : cliffBrushes)
    {
        const CliffBrush& brush = *owned;
        const bool detailOnly = (brush.flags & kCliffDetailOnly) != 0;
        // A brush is drawn when its detail-only mark agrees with the current pass: marked ones
        // with detailPass set, unmarked ones without. In the shadow pass it must also carry the
        // shadow map flag.
        if (detailOnly != (detailPass != 0) || (shadowPass && !(brush.flags & kCliffShadowMap)) || !cliffsEnabled)
            continue;
        // The pieces are made of the model's parts: its textures go with them.
        const int32_t model[2] = {brush.modelHandle[0], 0};
        ZPMeshResource* part = model[0] >= 0 ? geometry->GetMeshResource(model) : nullptr;
        void* textures = part ? part->GetFirstTextureSet() : nullptr;
        if (textures)
            service->ApplyTextureSet(textures);
        else
            service->SetTexture(nullptr, 0);
        const bool stubsHidden = g_input && g_input->IsKeyDown('N', true, true) != 0;
        // The stubs have their own programs and stay out of the shadow map. The programs are
        // removed afterwards so that the pieces below start from a clean state.
        if (!shadowPass && !stubsHidden && !brush.stubPieces.empty())
        {
            service->SetVertexShader(static_cast<ShaderProgram*>(cliffStubShaders.vertex));
            service->SetPixelShader(static_cast<ShaderProgram*>(cliffStubShaders.pixel));
            service->BeginTechnique("model", -1);
            for (const CliffPiece& piece : brush.stubPieces)
                if (piece.id >= 0)
                {
                    geometry->DrawStaticBatch(piece.id, identity, flags, -1, 0);
                    ++lastCliffDraws;
                }
            service->EndTechnique("model", -1);
            service->SetVertexShader(nullptr);
            service->SetPixelShader(nullptr);
        }
        for (const CliffPiece& piece : brush.pieces)
        {
            // A negative id means that the piece has no batch to draw.
            if (piece.id < 0)
                continue;
            ++lastCliffDraws;
            if (shadowPass)
            {
                geometry->DrawStaticBatchPlain(piece.id, identity, flags, brush.technique,
                                               (brush.flags & kCliffWaving) ? 1 : 0);
                continue;
            }
            // Shadowing is tested before waving, so a brush with both flags takes the shadow
            // programs and does not wave on screen, although the shadow pass above still passes
            // its waving mark.
            if (brush.flags & kCliffShadowed)
            {
                // The pieces are drawn with an identity matrix, so view and projection are enough
                // and the terrain's world matrix is left out.
                Matrix4 vp = MatrixMultiply(service->GetViewMatrix(), service->GetProjectionMatrix());
                MatrixTranspose(vp);
                service->SetShaderConstant(9, ZPShaderValue::Matrix(vp));
                service->SetShaderConstant(15, ZPShaderValue::Matrix(geometry->GetShadowViewProjection()));
                geometry->ApplyShadowMap(2);
                if (piece.patch >= 0 && size_t(piece.patch) < patches.size())
                {
                    const TerrainPatch& patch = *patches[size_t(piece.patch)];
                    // Patch origin and side length let the shader place the ground texture under
                    // the cliff: 16 cells of 2 units give a side of 32.
                    service->SetShaderConstant(76, ZPShaderValue::Vector(patch.originX, float(patchCellsX) * cellSize,
                                                                         patch.originZ, 1.0f));
                    // The cliff blends with what the ground shows beneath it, so a detail texture
                    // held for the same patch takes the place of the coarse one.
                    GENERAL_TEXTURE* ground = patch.texture;
                    for (const DetailSlot& slot : detailSlots)
                        if (slot.patch == piece.patch && slot.texture)
                            ground = slot.texture;
                    if (ground)
                        service->SetTexture(ground, 3);
                }
                service->SetTexture(nullptr, 4);
                // Stage 3 carries the ground texture of a single patch, so it is clamped; wrapping
                // would bring in colours from the opposite edge.
                service->BeginTechnique("clamp_ts3", -1);
                service->SetVertexShader(static_cast<ShaderProgram*>(cliffShadowShaders.vertex));
                service->SetPixelShader(static_cast<ShaderProgram*>(cliffShadowShaders.pixel));
                geometry->DrawStaticBatch(piece.id, identity, flags, brush.technique, 0);
                service->SetVertexShader(nullptr);
                service->SetPixelShader(nullptr);
                service->EndTechnique("clamp_ts3", -1);
                continue;
            }
            if (brush.flags & kCliffWaving)
            {
                service->SetShaderConstant(64, ZPShaderValue::Vector(g_terrainAccumulatedTime, 0.0f, 0.0f, 1.0f));
                Matrix4 vp = MatrixMultiply(service->GetViewMatrix(), service->GetProjectionMatrix());
                MatrixTranspose(vp);
                service->SetShaderConstant(9, ZPShaderValue::Matrix(vp));
                service->SetVertexShader(static_cast<ShaderProgram*>(treeShaders.vertex));
                service->SetTexture(nullptr, 1);
                int32_t technique = brush.technique;
                // The pixel program goes with the transparent technique. Without it the piece
                // waves through the vertex program alone and keeps the brush's own technique.
                if (cliffTransparency && (brush.flags & kCliffTransparent))
                {
                    service->SetPixelShader(static_cast<ShaderProgram*>(treeShaders.pixel));
                    technique = service->FindTechnique("transparent_cliff");
                }
                geometry->DrawStaticBatch(piece.id, identity, flags, technique, 0);
                service->SetVertexShader(nullptr);
                service->SetPixelShader(nullptr);
                continue;
            }
            // Plain pieces go through the cliff programs: the model's vertex
            // colour lit by the main light. Drawn by the technique alone they
            // would show the fog colour whenever the object's fog is on and
            // the device has no fog formula (no scene fog): the fixed-function
            // fog factor then comes from the specular alpha, which merged
            // meshes do not carry.
            service->SetVertexShader(static_cast<ShaderProgram*>(cliffStubShaders.vertex));
            service->SetPixelShader(static_cast<ShaderProgram*>(cliffStubShaders.pixel));
            geometry->DrawStaticBatch(piece.id, identity, flags, brush.technique, 0);
            service->SetVertexShader(nullptr);
            service->SetPixelShader(nullptr);
        }
    }
}

void ZPTerrain::RenderGeobrushes()
{
    ZP_GRAPHICS* service = graphics ? graphics : g_graphics;
    // Render calls this after RenderPatches, inside the same lighting and fog techniques. Without
    // batches in a library there is nothing to set up, so the constants stay as they were.
    if (!service || !service->GetDevice() || !geometry || geobrushLibrary.GetCount() == 0)
        return;
    if (g_input && g_input->IsKeyDown('G', true, true) != 0)
        return;
    geometry->SetFillMode(true);
    const Matrix4 identity;
    const uint32_t flags = dwflags & ~kBit6Lighting;
    Vector3 d(1.0f, -1.0f, 1.0f), a(1.0f, 1.0f, 1.0f), c(1.0f, 1.0f, 1.0f);
    if (ReadMainLight(geometry, d, a, c))
        d = Vector3(-d.x, -d.y, -d.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0f)
        d = Vector3(d.x / length, d.y / length, d.z / length);
    service->SetShaderConstant(57, Vec4(d, 1.0f));
    service->SetShaderConstant(21, Vec4(a, 1.0f));
    service->SetShaderConstant(22, Vec4(c, 1.0f));
    const bool shadowPass = drawnIntoShadowMap;
    // The camera does not change inside the loops, so one matrix serves all the batches; it goes
    // into constant 9 again ahead of each draw that uses it.
    Matrix4 vp = MatrixMultiply(service->GetViewMatrix(), service->GetProjectionMatrix());
    MatrixTranspose(vp);
    for (uint32_t i = 0; i < geobrushLibrary.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *geobrushLibrary.Get(i);
        if (shadowPass && !entry.castShadow)
            continue;
        for (const GeobrushBatch& batch : entry.batches)
        {
            if (batch.mesh[0] < 0)
                continue;
            // The shadow pass needs no programs or textures from here, just the technique and
            // whether the batch waves, so that the shadow moves with the brush.
            if (shadowPass)
            {
                geometry->DrawStaticBatchPlain(batch.mesh[0], identity, flags, entry.technique,
                                               entry.waveAnimation ? 1 : 0);
                continue;
            }
            service->SetShaderConstant(9, ZPShaderValue::Matrix(vp));
            int32_t technique = entry.technique;
            // The three cases exclude one another, and receiving shadows comes first: an entry
            // marked for both shadow and waving is drawn still.
            if (entry.receiveShadow)
            {
                service->SetShaderConstant(15, ZPShaderValue::Matrix(geometry->GetShadowViewProjection()));
                geometry->ApplyShadowMap(2);
                // The batches carry no patch: the block origin is 0, 0.
                service->SetShaderConstant(76, ZPShaderValue::Vector(0.0f, float(patchCellsX) * cellSize, 0.0f, 1.0f));
                service->SetTexture(nullptr, 4);
                service->SetVertexShader(static_cast<ShaderProgram*>(cliffShadowShaders.vertex));
                service->SetPixelShader(static_cast<ShaderProgram*>(cliffShadowShaders.pixel));
            }
            else if (entry.waveAnimation)
            {
                service->SetShaderConstant(64, ZPShaderValue::Vector(g_terrainAccumulatedTime, 0.0f, 0.0f, 1.0f));
                service->SetVertexShader(static_cast<ShaderProgram*>(treeShaders.vertex));
                service->SetTexture(nullptr, 1);
                if (cliffTransparency && entry.cameraTransparency)
                {
                    service->SetPixelShader(static_cast<ShaderProgram*>(treeShaders.pixel));
                    technique = service->FindTechnique("transparent_cliff");
                }
            }
            else
            {
                service->SetVertexShader(static_cast<ShaderProgram*>(geobrushShaders[0].vertex));
                service->SetPixelShader(static_cast<ShaderProgram*>(geobrushShaders[0].pixel));
                service->SetTexture(nullptr, 1);
            }
            geometry->DrawStaticBatch(batch.mesh[0], identity, flags, technique, 0);
            // Both programs come off after each batch, since the waving case may set no pixel
            // program and would otherwise inherit the previous batch's.
            service->SetPixelShader(nullptr);
            service->SetVertexShader(nullptr);
        }
    }
}
