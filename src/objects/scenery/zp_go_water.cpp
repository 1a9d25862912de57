/*
 * Turns a cell map into vertex and index buffers per quadrant, renders the listed objects mirrored
 * into a texture, and draws surface, foam and walls. Build hands the map, level, uv scales and
 * zone to BuildWaterGeometry, and BuildQuadrant uploads each result as one entry of m_tiles;
 * settings changed later wait for the next Build. Process advances the clock and fills
 * m_reflection, which Render then samples, so the picture is as fresh as the last Process. Tile
 * buffers stay through a device reset, while textures, shaders and the reflection target are
 * released on loss and made again on restore.
 */
#include "objects/scenery/zp_go_water.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoWater, "ZPGoWater");

namespace {

constexpr const char* kWaterSource = "zp_go_water";
constexpr uint32_t kWaterKind = 19;
constexpr uint32_t kWaterProcessLevel = 2048;
constexpr uint32_t kWaterHiddenFlag = 1u << 24;
// Carried by an object just while Process queues it for the mirrored pass.
constexpr uint32_t kWaterReflectedFlag = 1u << 28;
constexpr int32_t kReflectionSize = 512;

// Builds the object for the type table; the caller receives a plain new pointer and with it the
// ownership.
ZPIGObject* MakeWaterObject(ZP_GEOMETRY* owner)
{
    auto* water = new ZPGoWater(owner);
    water->name = "water";
    return water;
}

// The row of type 19 builds a water surface.
const bool s_waterRow = (ZP_GEOMETRY::SetTypeConstructor(19, &MakeWaterObject), true);

// Takes the pointer by reference so that it ends up null: releasing twice, or releasing something
// that was not loaded, does nothing.
void WaterReleaseShader(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

void WaterReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

void WaterSetVector(ZP_GRAPHICS& graphics, int32_t id, float x, float y, float z, float w)
{
    graphics.SetShaderConstant(id, ZPShaderValue::Vector(x, y, z, w));
}

// Creates a managed buffer and copies the whole vector into it. Empty data fails before anything
// is created. A false result can still leave a created buffer in out when the lock fails, so the
// caller has to release out or keep it where ReleaseTiles will find it.
template <class T>
bool WaterFillBuffer(ZP_GRAPHICS& graphics, const std::vector<T>& data, IDirect3DVertexBuffer9*& out)
{
    const uint32_t bytes = uint32_t(data.size() * sizeof(T));
    void* lock = nullptr;
    if (data.empty() ||
        FAILED(graphics.CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, out, kWaterSource,
                                           __LINE__)) ||
        !out || FAILED(out->Lock(0, bytes, &lock, 0)) || !lock)
        return false;
    // The lock covers the same byte count that sized the buffer, so the copy fills it exactly: 100
    // elements of 40 bytes make 4000 bytes.
    std::memcpy(lock, data.data(), bytes);
    out->Unlock();
    return true;
}

// Index twin of WaterFillBuffer with the same contract. The indices are 32 bits wide, so 6 of them
// take 24 bytes.
bool WaterFillIndices(ZP_GRAPHICS& graphics, const std::vector<uint32_t>& data, IDirect3DIndexBuffer9*& out)
{
    const uint32_t bytes = uint32_t(data.size() * sizeof(uint32_t));
    void* lock = nullptr;
    if (data.empty() ||
        FAILED(graphics.CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, out,
                                          kWaterSource, __LINE__)) ||
        !out || FAILED(out->Lock(0, bytes, &lock, 0)) || !lock)
        return false;
    std::memcpy(lock, data.data(), bytes);
    out->Unlock();
    return true;
}

} // namespace

// Works without a device too: the reflection target and the vertex declaration are then left out,
// and Render returns early because m_decl is null.
ZPGoWater::ZPGoWater(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoWater"), m_owner(owner)
{
    uid.kind = kWaterKind;
    plvl = kWaterProcessLevel;
    m_time = 0.0f;
    // CreateReflectionTarget uses g_graphics and its device unchecked, so each caller tests both
    // first.
    if (g_graphics && g_graphics->GetDevice())
        CreateReflectionTarget();
    m_level = 4.0f;
    m_uvScale0 = 0.15f;
    m_uvScale1 = 0.35f;
    if (g_graphics && g_graphics->GetDevice())
    {
        // Layout of one vertex: position at 0, colour at 12, then three uv pairs at 16, 24 and 32.
        // The last pair ends at byte 40. DrawTiles uses sizeof(WaterVertex) as the stride, so
        // these offsets must follow any change to that struct.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
            {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
            D3DDECL_END(),
        };
        m_decl = std::make_unique<ZPVertexDecl>();
        m_decl->Create(elements);
        // A wrapper without a real declaration is dropped, which lets Render test m_decl alone.
        if (!m_decl->GetDeclaration())
            m_decl.reset();
    }
    LoadDeviceResources();
}

// The buffers and device objects are raw pointers, so they are released by hand here; WaterTile
// has no destructor that would do it.
ZPGoWater::~ZPGoWater()
{
    ReleaseDeviceResources();
    ReleaseTiles();
    m_reflected.SetSize(0);
    m_decl.reset();
}

// The link is a second base class, so its address differs from that of the object; the cast has to
// happen before the pointer becomes void*. The caller must cast the result back to exactly the
// type it asked for. A null or unknown name gives null.
void* ZPGoWater::GetInterface(const char* interfaceName)
{
    if (interfaceName && std::strcmp(interfaceName, "TerrainWaterLink") == 0)
        return static_cast<TerrainWaterLink*>(this);
    if (interfaceName && std::strcmp(interfaceName, "ZPGoWater") == 0)
        return this;
    return nullptr;
}

void ZPGoWater::CreateReflectionTarget()
{
    m_reflection = g_graphics->CreateTexture(4, kReflectionSize, kReflectionSize, 1, true, false, false, false);
    // A texture object without a Direct3D texture behind it counts as a failure, so a non-null
    // m_reflection can be bound.
    if (m_reflection && !m_reflection->GetD3DTexture())
        WaterReleaseTexture(m_reflection);
    // If the depth surface cannot be made, the texture is kept but HasReflectionTarget turns false
    // and Process skips the mirrored pass.
    if (m_reflection &&
        FAILED(g_graphics->GetDevice()->CreateDepthStencilSurface(kReflectionSize, kReflectionSize, D3DFMT_D24S8,
                                                                  D3DMULTISAMPLE_NONE, 0, FALSE,
                                                                  &m_reflectionDepth, nullptr)))
        m_reflectionDepth = nullptr;
    // Until the first reflection pass the surface shows an empty (black)
    // reflection rather than whatever the new target held.
    if (m_reflection && m_reflectionDepth && g_graphics->SaveRenderTarget())
    {
        if (g_graphics->SetRenderTarget(m_reflection, m_reflectionDepth, nullptr))
            g_graphics->Clear(7, 0xFF000000u, 1.0f, 0, nullptr);
        g_graphics->RestoreRenderTarget();
    }
}

// Overwrites the pointers without releasing what they held, so ReleaseDeviceResources must have
// run before a second load. The reflection target is not part of it; CreateReflectionTarget makes
// that one separately.
void ZPGoWater::LoadDeviceResources()
{
    if (!g_graphics)
        return;
    m_waterTexture = g_graphics->LoadTexture("resources\\water.t", nullptr, false, false);
    m_waterNormalTexture = g_graphics->LoadTexture("resources\\watern.t", nullptr, false, false);
    m_foamTexture = g_graphics->LoadTexture("resources\\sea_foam003.t", nullptr, false, false);
    m_foamAlphaTexture = g_graphics->LoadTexture("resources\\sea_foam_alpha.t", nullptr, false, false);
    m_waterVertexShader = g_graphics->LoadVertexShader("System\\Shaders\\water.fx", nullptr);
    m_foamVertexShader = g_graphics->LoadVertexShader("System\\Shaders\\foam.fx", nullptr);
    m_waterPixelShader = g_graphics->LoadPixelShader("System\\Shaders\\waterPS.fx", nullptr);
    m_foamPixelShader = g_graphics->LoadPixelShader("System\\Shaders\\foamPS.fx", nullptr);
}

// Also drops the reflection texture and its depth surface, so a restore needs both
// LoadDeviceResources and CreateReflectionTarget. Each pointer is nulled, which makes repeated
// calls harmless.
void ZPGoWater::ReleaseDeviceResources()
{
    for (ShaderProgram** program : {&m_waterVertexShader, &m_waterPixelShader, &m_foamVertexShader,
                                    &m_foamPixelShader})
        WaterReleaseShader(*program);
    for (GENERAL_TEXTURE** texture : {&m_waterTexture, &m_waterNormalTexture, &m_foamTexture, &m_foamAlphaTexture,
                                      &m_reflection})
        WaterReleaseTexture(*texture);
    if (m_reflectionDepth)
        m_reflectionDepth->Release();
    m_reflectionDepth = nullptr;
}

// Direct3D 9 refuses to reset a device while a depth surface made by CreateDepthStencilSurface is
// still held, so it has to go now. The tile buffers are in the managed pool, which the runtime
// restores itself, and therefore stay.
void ZPGoWater::Process_DeviceLost()
{
    LogWarning("%s%s", "ZPGoWater::Process_DeviceLost", "...");
    ReleaseDeviceResources();
    LogWarning("Ok");
}

void ZPGoWater::Process_DeviceRestored()
{
    LogWarning("%s%s", "ZPGoWater::Process_DeviceRestored", "...");
    // Released once more in case no loss was reported before; otherwise the loads below would
    // overwrite live pointers.
    ReleaseDeviceResources();
    LoadDeviceResources();
    if (g_graphics && g_graphics->GetDevice())
        CreateReflectionTarget();
    LogWarning("Ok");
}

// Returns the buffers through g_graphics and empties the list. Half-filled foam or wall buffers,
// whose counts stayed 0, are given back here as well.
void ZPGoWater::ReleaseTiles()
{
    for (WaterTile& tile : m_tiles)
    {
        if (g_graphics)
            for (IDirect3DVertexBuffer9** vb : {&tile.surfaceVertices, &tile.foamVertices, &tile.wallVertices})
                g_graphics->ReleaseVertexBuffer(*vb);
        if (g_graphics)
            for (IDirect3DIndexBuffer9** ib : {&tile.surfaceIndices, &tile.foamIndices, &tile.wallIndices})
                g_graphics->ReleaseIndexBuffer(*ib);
        tile.surfaceVertexCount = tile.surfaceTriangleCount = 0;
        tile.foamVertexCount = tile.foamTriangleCount = 0;
        tile.wallVertexCount = tile.wallTriangleCount = 0;
    }
    m_tiles.clear();
}

// Replaces all tiles. The old ones go before the new geometry is tried, so a failure leaves the
// water empty while the grid size already shows the requested values.
bool ZPGoWater::Build(uint32_t width, uint32_t height, const uint8_t* map, float cellSize)
{
    m_gridWidth = width;
    m_gridHeight = height;
    ReleaseTiles();
    WaterBuildInput input;
    input.width = width;
    input.height = height;
    input.map = map;
    input.cellSize = cellSize;
    // Level, uv scales and zone are read at this point; a setter called after Build changes
    // nothing visible until the next one.
    input.level = m_level;
    input.uvScale0 = m_uvScale0;
    input.uvScale1 = m_uvScale1;
    std::memcpy(input.zone, m_zone, sizeof m_zone);
    std::vector<WaterQuadrantGeometry> quadrants;
    if (!BuildWaterGeometry(input, quadrants))
    {
        LogError("ERROR: %s, %d", kWaterSource, __LINE__);
        return false;
    }
    // A quadrant whose surface is empty or cannot be uploaded adds no tile, and Build still
    // returns true: its result speaks for the geometry, not for the buffers.
    for (const WaterQuadrantGeometry& quadrant : quadrants)
        BuildQuadrant(quadrant);
    // The visibility sets test the water again with its new tiles.
    if (m_owner)
    {
        CDynamicArray<ZPUID> changed;
        changed.Add(uid);
        m_owner->MarkObjectsChanged(changed);
    }
    return true;
}

// The surface decides whether a tile exists; foam and walls are optional, and their counts stay 0
// unless both of their buffers were filled.
bool ZPGoWater::BuildQuadrant(const WaterQuadrantGeometry& geometry)
{
    if (!g_graphics)
        return false;
    WaterTile tile;
    if (!WaterFillBuffer(*g_graphics, geometry.surface, tile.surfaceVertices))
    {
        // The failed fill may have created the buffer already, and this tile will not reach
        // m_tiles, so nothing else would release it.
        g_graphics->ReleaseVertexBuffer(tile.surfaceVertices);
        return false;
    }
    WaterFillIndices(*g_graphics, geometry.surfaceIndices, tile.surfaceIndices);
    tile.surfaceVertexCount = uint32_t(geometry.surface.size());
    // Without an index buffer the count is 0, and the test Render passes to DrawTiles then skips
    // this part.
    tile.surfaceTriangleCount = tile.surfaceIndices ? geometry.SurfaceTriangles() : 0;
    if (WaterFillBuffer(*g_graphics, geometry.foam, tile.foamVertices) &&
        WaterFillIndices(*g_graphics, geometry.foamIndices, tile.foamIndices))
    {
        tile.foamVertexCount = uint32_t(geometry.foam.size());
        tile.foamTriangleCount = geometry.FoamTriangles();
    }
    if (WaterFillBuffer(*g_graphics, geometry.walls, tile.wallVertices) &&
        WaterFillIndices(*g_graphics, geometry.wallIndices, tile.wallIndices))
    {
        tile.wallVertexCount = uint32_t(geometry.walls.size());
        tile.wallTriangleCount = geometry.WallTriangles();
    }
    tile.box.SetMinMax(Vector3(geometry.boxMin[0], geometry.boxMin[1], geometry.boxMin[2]),
                       Vector3(geometry.boxMax[0], geometry.boxMax[1], geometry.boxMax[2]));
    tile.box.UpdateWorldExtents();
    // The copy in m_tiles takes over the raw buffer pointers; the local tile goes away without
    // releasing them.
    m_tiles.push_back(tile);
    return true;
}

void ZPGoWater::SetReflectedObjects(const CDynamicArray<ZPUID>& ids)
{
    m_reflected.SetSize(0);
    for (uint32_t i = 0; i < ids.GetCount(); ++i)
        m_reflected.Add(ids[i]);
}

void ZPGoWater::SetZoneRect(float minX, float minZ, float maxX, float maxZ)
{
    m_zone[0] = minX;
    m_zone[1] = minZ;
    m_zone[2] = maxX;
    m_zone[3] = maxZ;
}

// Builds with the zone stored at that moment, so SetCliffMapArea has to come first if its
// rectangle is to shape these tiles.
void ZPGoWater::SetCliffMap(uint32_t w, uint32_t h, const uint8_t* map, float cellSize)
{
    Build(w, h, map, cellSize);
}

// Four floats in the order min x, min z, max x, max z. Null leaves the stored zone as it was.
void ZPGoWater::SetCliffMapArea(const float rect[4])
{
    if (rect)
        SetZoneRect(rect[0], rect[1], rect[2], rect[3]);
}

// Replaces the list of ids drawn into the reflection, like SetReflectedObjects but from a
// std::vector. Ids are held, not objects, so an object may disappear later; Process looks each one
// up again.
void ZPGoWater::SetLinkedObjects(const std::vector<ZPUID>& ids)
{
    m_reflected.SetSize(0);
    for (const ZPUID& id : ids)
        m_reflected.Add(id);
}

// True as soon as one tile's box passes; water without tiles is never visible.
bool ZPGoWater::IsInFrustum(const Frustum& frustum)
{
    for (const WaterTile& tile : m_tiles)
        if (frustum.TestBox(tile.box, false))
            return true;
    return false;
}

// Advances the animation and redraws the reflection. Whatever the pass changes in the shared
// graphics state (render target, view, projection) is put back before it returns.
void ZPGoWater::Process()
{
    if ((dwflags & kWaterHiddenFlag) || m_tiles.empty())
        return;
    // Runs before the target is checked, so the surface keeps moving even when no reflection can
    // be drawn. Hidden or tileless water returned above, and its clock stands still.
    m_time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (!m_reflection || !m_reflectionDepth || !g_graphics)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    if (!graphics.SaveRenderTarget())
        return;
    if (!graphics.SetRenderTarget(m_reflection, m_reflectionDepth, nullptr))
    {
        // The save succeeded, so it needs its restore on this path too.
        graphics.RestoreRenderTarget();
        return;
    }
    graphics.Clear(7, 0xFF000000u, 1.0f, 0, nullptr);
    // Camera and projection are read before the mirrored view replaces them; the last lines of the
    // method restore them from these copies.
    Vector3 eye, target, up;
    graphics.GetCameraPosition(&eye, &target, &up);
    const Matrix4 view = graphics.GetViewMatrix();
    const Matrix4 projection = graphics.GetProjectionMatrix();
    // The view mirrored in the plane y = 0.
    Matrix4 reflect;
    reflect.SetIdentity();
    reflect(1, 1) = -1.0f;
    // The mirror stands on the left, in the same order as view times projection in Render, so it
    // acts on world points before the view does: a point at y = 3 is drawn where the plain view
    // would put y = -3.
    graphics.SetViewMatrix(MatrixMultiply(reflect, view));
    if (m_owner)
    {
        m_owner->NextFrame();
        for (uint32_t i = 0; i < m_reflected.GetCount(); ++i)
        {
            ZPIGObject* object = ZPIGObject::FromUid(m_reflected[i]);
            if (!object)
                continue;
            // The flag is set for the length of the queue call and cleared at once, so it does not
            // stay on the object for the main view.
            object->SetFlags(kWaterReflectedFlag, false);
            m_owner->QueueObjectRender(m_reflected[i], false, -1, false, false, false);
            object->ClearFlags(kWaterReflectedFlag, false);
        }
    }
    graphics.RestoreRenderTarget();
    graphics.SetProjectionMatrix(projection);
    graphics.SetCameraLookAt(eye, target, up);
}

// Draws one part of each visible tile: 0 is the surface, 1 the foam, any other value the walls.
// The has test must check the count of that same part, since the buffers of an absent part may be
// null. Shaders, textures and the declaration have to be set by the caller, which also checks
// g_graphics and the device.
void ZPGoWater::DrawTiles(bool (*has)(const WaterTile&), int part)
{
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    const Frustum& frustum = graphics.GetFrustum();
    for (const WaterTile& tile : m_tiles)
    {
        if (!has(tile) || !frustum.TestBox(tile.box, false))
            continue;
        IDirect3DVertexBuffer9* vb = part == 0 ? tile.surfaceVertices : part == 1 ? tile.foamVertices : tile.wallVertices;
        IDirect3DIndexBuffer9* ib = part == 0 ? tile.surfaceIndices : part == 1 ? tile.foamIndices : tile.wallIndices;
        const uint32_t vertices = part == 0 ? tile.surfaceVertexCount
                                  : part == 1 ? tile.foamVertexCount
                                              : tile.wallVertexCount;
        const uint32_t triangles = part == 0 ? tile.surfaceTriangleCount
                                   : part == 1 ? tile.foamTriangleCount
                                               : tile.wallTriangleCount;
        device->SetStreamSource(0, vb, 0, sizeof(WaterVertex));
        device->SetIndices(ib);
        graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
        // The first counter adds up triangles, the second draw calls: two tiles of 200 triangles
        // add 400 and 2.
        g_drawCounters[0] += triangles;
        g_drawCounters[1] += 1;
    }
}

// Three passes over the tiles: surface, foam, walls. The vertex declaration and the
// view-projection constant are set once and serve all three, while shaders and textures change
// between them.
void ZPGoWater::Render()
{
    if ((dwflags & kWaterHiddenFlag) || m_tiles.empty() || !m_decl || !g_graphics || !g_graphics->GetDevice())
        return;
    if (m_owner && (m_owner->IsRenderingShadowMap() || m_owner->IsRenderingReflection()))
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    Vector3 eye;
    graphics.GetCameraPosition(&eye, nullptr, nullptr);
    WaterSetVector(graphics, 61, eye.x, eye.y, eye.z, 1.0f);
    Matrix4 viewProjection = MatrixMultiply(graphics.GetViewMatrix(), graphics.GetProjectionMatrix());
    // Transposed in place, so from here on the local matrix is fit for the shader constant and no
    // longer for multiplying on the CPU.
    MatrixTranspose(viewProjection);
    graphics.SetShaderConstant(9, ZPShaderValue::Matrix(viewProjection));
    // The first component is the clock Process advances; it is what makes the surface move from
    // frame to frame.
    WaterSetVector(graphics, 64, m_time, 0.5f, 0.5f, 1.0f);

    graphics.SetTexture(m_waterNormalTexture, 1);
    graphics.SetTexture(m_reflection, 2);
    m_decl->Apply();
    graphics.BeginTechnique("model", -1);
    // The cloud shadow the cloud layer published darkens the surface: its
    // planes before the shader takes its constants, its texture after the
    // technique set the stages.
    if (m_owner)
        m_owner->ApplyCloudShadow(4);
    graphics.SetTexture(m_waterTexture, 0);
    graphics.SetVertexShader(m_waterVertexShader);
    graphics.SetPixelShader(m_waterPixelShader);
    DrawTiles([](const WaterTile& t) { return t.surfaceTriangleCount > 0; }, 0);
    graphics.EndTechnique("model", -1);

    // Stages 0 and 1 are taken over from the surface pass, whose colour and normal textures are no
    // longer needed.
    graphics.SetTexture(m_foamTexture, 0);
    graphics.SetTexture(m_foamAlphaTexture, 1);
    graphics.SetVertexShader(m_foamVertexShader);
    graphics.SetPixelShader(m_foamPixelShader);
    graphics.BeginTechnique("foam", -1);
    DrawTiles([](const WaterTile& t) { return t.foamTriangleCount > 0; }, 1);
    graphics.EndTechnique("foam", -1);

    WaterSetVector(graphics, 64, m_time, 0.5f, 0.5f, 1.0f);
    graphics.SetVertexShader(m_waterVertexShader);
    // The walls keep the water's vertex shader but use no pixel shader, and the loop below unbinds
    // stages 0 to 2 so that no foam or reflection texture reaches them.
    graphics.SetPixelShader(nullptr);
    for (uint32_t stage = 0; stage < 3; ++stage)
        graphics.SetTexture(nullptr, stage);
    graphics.BeginTechnique("model", -1);
    DrawTiles([](const WaterTile& t) { return t.wallTriangleCount > 0; }, 2);
    graphics.EndTechnique("model", -1);
    // Shaders and stage 4, the number given to ApplyCloudShadow, are cleared so that later objects
    // do not inherit them.
    graphics.SetVertexShader(nullptr);
    graphics.SetPixelShader(nullptr);
    graphics.SetTexture(nullptr, 4);
}

void ZPGoWater::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 0);
}

void ZPGoWater::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 0);
}

GoFieldTable ZPGoWater::Fields()
{
    // Level, uv scales, zone and reflected ids have no row of their own here; they come in through
    // the setters and the water link instead.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoSharedAttributes(),
    };
    return rows;
}

void ZPGoWater::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
}

// Restores just the block's shared fields. No tiles exist afterwards; they appear once Build or
// SetCliffMap is called.
bool ZPGoWater::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false);
    return true;
}

bool ZPGoWater::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Skipping counts as success: the buffer stays untouched and the caller goes on with the next
    // object.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoWater\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
