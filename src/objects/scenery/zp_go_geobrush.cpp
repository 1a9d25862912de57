// The geometry-brush object: its chunk grid, the chunk meshes merged from
// the brushes' nodes with their collision numbering, the octree fed from
// them, drawing and the scene block with its binary node runs.
#include "objects/scenery/zp_go_geobrush.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "mesh/zp_collision_object.h"
#include "mesh/zp_rc_mesh.h"
#include "script/zp_parser.h"
#include "shaders/zp_xshader_manager.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "Headers/zp_geometry_node_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPGeobrush, "ZPGeobrush");

namespace {

constexpr const char* kGeobrushSource = "zp_go_geobrush";
constexpr const char* kDefaultLibrary = "Resources\\Maps\\GBrushes\\gbrushes.gbs";
constexpr const char* kShadowGraph = "System\\XShader\\in_shadowmap_alpha.xshader";
constexpr const char* kWaveShader = "System\\Shaders\\WaveAnim.fx";
constexpr uint32_t kFogBit = 1u << 10;
constexpr uint32_t kHiddenBit = 1u << 24;
// The octree builder takes only objects that carry this bit.
constexpr uint32_t kOctreeMemberBit = 0x1000u;
// A cell is one world unit and a chunk is 16 cells a side, so a chunk covers 16 by 16 units in x
// and z. ChunkOf works from these values, and changing them regroups the nodes at the next batch
// build.
constexpr float kCellSize = 1.0f;
constexpr uint32_t kChunkCells = 16;
constexpr float kWaveHeight = 3.0f;

// Token numbers that tie the block's words to the field table. Scene text holds the words, not the
// numbers, but each number must differ from the parser's other tokens or one line would be taken
// for another.
enum GeobrushSceneKey : int32_t
{
    GBKEY_GEOBRUSH_DATA = 361,
    GBKEY_OCTREEDATA = 129,
    GBKEY_NODES_ACLASS = 130,
    GBKEY_NODES_ACLASSSCRIPT = 131,
};

// Gives a null id while there is no shader manager. DrawBrushes takes a null id as "no graph" and
// falls back to the brush's technique.
ZPUID LoadGraph(const char* fileName)
{
    return g_xshaderManager ? g_xshaderManager->LoadXShader(fileName, nullptr) : ZPUID();
}

// The id is reset even without a manager, so a second call with the same id does nothing.
void ReleaseGraph(ZPUID& id)
{
    if (g_xshaderManager && !id.IsNull())
        g_xshaderManager->ReleaseXShader(id);
    id = ZPUID();
}

// The initializer matters for its side effect: it hands the library its two graph functions during
// static initialization. Only pointers are stored at that point; the functions look at
// g_xshaderManager when called, so the manager may be created later.
const bool s_graphHooks = [] {
    GeobrushLibrary::ShaderGraphHooks().load = &LoadGraph;
    GeobrushLibrary::ShaderGraphHooks().release = &ReleaseGraph;
    return true;
}();

// Scale on the diagonal, turned about y by yaw, moved to p.
Matrix4 NodePlacement(const Vector3& s, float yaw, const Vector3& p)
{
    // Vectors are rows here, with the translation in row 3; the last column keeps the identity
    // values of the default constructor. With s.x = 2 and a yaw of 90 degrees row 0 becomes (0, 0,
    // -2), so the model point (1, 0, 0) lands at p + (0, 0, -2).
    Matrix4 m;
    const float c = std::cos(yaw), n = std::sin(yaw);
    m(0, 0) = s.x * c;
    m(0, 1) = 0.0f;
    m(0, 2) = -s.x * n;
    m(1, 0) = 0.0f;
    m(1, 1) = s.y;
    m(1, 2) = 0.0f;
    m(2, 0) = s.z * n;
    m(2, 1) = 0.0f;
    m(2, 2) = s.z * c;
    m(3, 0) = p.x;
    m(3, 1) = p.y;
    m(3, 2) = p.z;
    return m;
}

// Clamps before converting, because casting a float outside the range of uint32_t is undefined.
// With count 8, -3 gives 0, 2.5 gives 2, and 7 or more gives 7. The count must be at least 1.
uint32_t ClampedCell(float v, uint32_t count)
{
    // NaN and everything below the corner land in the first chunk.
    if (!(v > 0.0f))
        return 0;
    const float last = float(count - 1);
    return v >= last ? count - 1 : uint32_t(v);
}

// Gives the collision object of one mesh part, or null for a negative mesh number or a missing
// resource. Callers count null as zero triangles.
ZPCollisionObject* PartCollision(ZP_GEOMETRY& geometry, int32_t mesh, int32_t part)
{
    const int32_t ref[2] = {mesh, part};
    ZPMeshResource* resource = mesh >= 0 ? geometry.GetMeshResource(ref) : nullptr;
    return resource ? resource->GetCollisionObject() : nullptr;
}

// The collected nodes' collision triangles in world space, one after the
// other in chunk order.
std::shared_ptr<ZPCollisionObject> MergeCollision(ZP_GEOMETRY& geometry, const GeobrushEntry& entry,
                                                  const std::vector<uint32_t>& nodes,
                                                  const std::vector<Matrix4>& matrices)
{
    // The first pass only adds up sizes, since Reserve needs the totals before a vertex or
    // triangle is set. Nodes without collision add nothing, and with no triangles at all the
    // result is null.
    uint32_t vertices = 0, triangles = 0;
    for (uint32_t n : nodes)
        if (ZPCollisionObject* c = PartCollision(geometry, entry.mesh[0], int32_t(entry.nodes[n]->part)))
        {
            vertices += c->GetVertexCount();
            triangles += c->GetTriangleCount();
        }
    if (triangles == 0)
        return nullptr;
    auto merged = std::make_shared<ZPCollisionObject>();
    if (!merged->Reserve(vertices, triangles))
        return nullptr;
    uint32_t v0 = 0, t0 = 0;
    // k is the place within the chunk and nodes[k] the index within the brush. The matrices are
    // parallel to the chunk's list, so they are indexed by k.
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        ZPCollisionObject* c = PartCollision(geometry, entry.mesh[0], int32_t(entry.nodes[nodes[k]]->part));
        if (!c)
            continue;
        for (uint32_t v = 0; v < c->GetVertexCount(); ++v)
        {
            Vector3 p;
            c->GetVertex(v, p);
            const Vector3 w = Vec3TransformPoint(p, matrices[k]);
            merged->SetVertex(v0 + v, w.x, w.y, w.z);
        }
        for (uint32_t t = 0; t < c->GetTriangleCount(); ++t)
        {
            CollisionTriangle tri;
            c->GetTriangle(t, tri);
            // Indices shift by the vertices already merged. If the first node has 8 vertices and
            // 12 triangles, the second node's triangle 0 with corners 0, 1, 2 becomes triangle 12
            // with corners 8, 9, 10.
            merged->SetTriangle(t0 + t, tri.i0 + v0, tri.i1 + v0, tri.i2 + v0);
        }
        v0 += c->GetVertexCount();
        t0 += c->GetTriangleCount();
    }
    // Planes and bounds depend on the final world-space vertices, so they are computed after the
    // last node has been copied.
    merged->UpdateTrianglePlanes();
    merged->ComputeBounds();
    return merged;
}

} // namespace

ZPGeobrush::ZPGeobrush(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGeobrush"), m_geometry(owner)
{
    uid.kind = kGeobrushObjectType;
    plvl = 512;
    dwflags = GOFLAG_VISIBLE;
    name = "";
    // Set before LoadBrushLibrary below, so the library has its geometry service while it reads.
    library.geometry = owner;
    ObbFromMinMax(box, worldMatrix, Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    if (g_input)
    {
        paintAction = g_input->FindOrAddAction("GPaint", nullptr, false);
        g_input->BindKey(paintAction, 1);
        selectAction = g_input->FindOrAddAction("GSelectNode", nullptr, false);
        g_input->BindKey(selectAction, 1);
    }
    LoadBrushLibrary(kDefaultLibrary);
    shadowShaderGraph = LoadGraph(kShadowGraph);
    if (g_graphics)
        waveShader = g_graphics->LoadVertexShader(kWaveShader, nullptr);
    if (ZPProgressiveMesh* terrain = FindSculptedTerrain())
        terrain->SetCurrentTexture(0, 0);
}

// Gives back what the object holds: the shadow graph, the wave shader and the preview mesh. The
// object leaves the scene before its library is emptied, so it is no longer listed for drawing
// when the batches go.
ZPGeobrush::~ZPGeobrush()
{
    ReleaseGraph(shadowShaderGraph);
    if (waveShader)
        waveShader->Release();
    waveShader = nullptr;
    ZP_GEOMETRY* geometry = Service();
    if (geometry && previewMesh[0] >= 0)
        geometry->ReleaseMesh(previewMesh[0]);
    RemoveFromScene();
    library.RemoveAll();
    octree.Clear();
}

// The owner given at construction comes first and the global service is the fallback. The result
// can still be null, so callers test it.
ZP_GEOMETRY* ZPGeobrush::Service() const
{
    return m_geometry ? m_geometry : g_geometry;
}

// Returns the first terrain in the collected order. The kind is compared first to avoid needless
// lookups, and the dynamic_cast also covers a uid that resolves to no object, since casting null
// gives null.
ZPProgressiveMesh* ZPGeobrush::FindSculptedTerrain()
{
    if (!g_sceneGraph)
        return nullptr;
    CDynamicArray<ZPUID> all;
    g_sceneGraph->CollectSubtree(all, ZPUID(), 0, 0, 0);
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        if (all[i].kind == kSculptedTerrainType)
            if (auto* terrain = dynamic_cast<ZPProgressiveMesh*>(ZPIGObject::FromUid(all[i])))
                return terrain;
    return nullptr;
}

void ZPGeobrush::AddToScene()
{
    if (ZP_GEOMETRY* geometry = Service())
        geometry->AddObjectToScene(this, -1);
}

void ZPGeobrush::RemoveFromScene()
{
    if (ZP_GEOMETRY* geometry = Service())
        geometry->RemoveObjectFromScene(this, -1);
}

void* ZPGeobrush::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "ZPGeobrush") == 0 ? this : nullptr;
}

bool ZPGeobrush::IntersectsObb(const OrientedBox& other)
{
    return ObbOverlap(other, box);
}

// Only children are tested; the brush nodes themselves take no part in this pick. An object that
// is hidden or closed to picking returns -1 before its children are looked at.
float ZPGeobrush::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (GOFLAG_NO_PICK | kHiddenBit))
        return -1.0f;
    return NearestChildHit(&out, start, end, hit);
}

const char* ZPGeobrush::GetEditorScrollName(int32_t index)
{
    static const char* const kPages[1] = {"system\\tools\\scrollgeobrush.rs"};
    return GoEditorScrollName(index, kPages);
}

bool ZPGeobrush::LoadBrushLibrary(const char* fileName)
{
    // selectedEntry is a plain pointer to a library entry and selectedNode an index into its
    // nodes. Both are dropped before the library is read again, so that neither refers to old
    // contents.
    selectedEntry = nullptr;
    selectedNode = -1;
    const bool read = library.LoadBrushLibrary(fileName);
    // The list is refilled after a failed read too, so the editor shows what the library now
    // holds.
    FillBrushList();
    return read;
}

// The grid is centred on the origin, and x and z share the same lower corner. A point 40 units
// past that corner in x gives 40 / 16 = 2.5, so column 2. Points outside the grid go to the
// nearest edge chunk, which means no node is left out.
void ZPGeobrush::ChunkOf(const Vector3& p, uint32_t& column, uint32_t& row)
{
    const float x0 = -float(kGeobrushGridWidth / 2) * kCellSize;
    const float z0 = x0;
    const float chunk = float(kChunkCells) * kCellSize;
    column = ClampedCell((p.x - x0) / chunk, kGeobrushChunksAcross);
    row = ClampedCell((p.z - z0) / chunk, kGeobrushChunksAcross);
}

// Sorts the brush's nodes by chunk and merges each chunk that has nodes into one batch. The
// brush's model must already be loaded in entry->mesh, as RebuildAllBrushes arranges. With a
// counter, brushes in the octree also get collision numbers, starting at its value and advancing
// it; a null counter leaves the batches unnumbered.
bool ZPGeobrush::BuildBrushBatches(int32_t brush, int32_t* counter)
{
    GeobrushEntry* entry = library.Get(brush);
    if (!entry)
        return false;
    ZP_GEOMETRY* geometry = Service();
    // The old batches go first; the loop below appends, so they would otherwise be drawn beside
    // the new ones.
    entry->ReleaseBatches(geometry);
    std::vector<std::vector<uint32_t>> byChunk(kGeobrushChunksAcross * kGeobrushChunksAcross);
    for (size_t i = 0; i < entry->nodes.size(); ++i)
    {
        uint32_t cx = 0, cz = 0;
        ChunkOf(entry->nodes[i]->position, cx, cz);
        // Chunks are stored row by row, and nodes keep their brush order within a chunk. Only a
        // node's position decides its chunk, so its geometry may reach over the border.
        byChunk[cz * kGeobrushChunksAcross + cx].push_back(uint32_t(i));
    }
    for (uint32_t chunk = 0; chunk < byChunk.size(); ++chunk)
    {
        const std::vector<uint32_t>& nodes = byChunk[chunk];
        if (nodes.empty())
            continue;
        std::vector<std::array<int32_t, 2>> parts;
        std::vector<Matrix4> matrices;
        parts.reserve(nodes.size());
        matrices.reserve(nodes.size());
        for (uint32_t n : nodes)
        {
            const GeobrushNode& node = *entry->nodes[n];
            parts.push_back({entry->mesh[0], int32_t(node.part)});
            // Without randomYaw the stored rotation is ignored and the node stands unturned. With
            // it, only the y angle counts; the x and z angles do not reach the batch.
            matrices.push_back(NodePlacement(node.scale, entry->randomYaw ? node.rotation.y : 0.0f, node.position));
            // The vertex alpha is the weight of the wave animation. It is
            // written into the shared model, where an alpha-tested technique
            // would cut away the lower part of every other brush and every
            // other user of the model: only waving brushes get it.
            if (geometry && entry->mesh[0] >= 0 && entry->waveAnimation)
            {
                if (ZPMeshResource* resource = geometry->GetMeshResource(parts.back().data()))
                    resource->SetVertexAlphaByHeight(0.0f, kWaveHeight);
            }
        }
        entry->batches.emplace_back();
        GeobrushBatch& batch = entry->batches.back();
        if (counter && entry->inOctree)
        {
            // Records where each node's triangles start in the running count. From a counter of
            // 100, nodes with 12, 0 and 20 triangles start at 100, 112 and 112, and endCollision
            // is 132, one past the last. A node without collision thus shares its start with the
            // next one.
            batch.firstCollision = *counter;
            for (uint32_t n : nodes)
            {
                batch.nodeCollisionStarts.push_back(*counter);
                batch.nodeIndices.push_back(int32_t(n));
                ZPCollisionObject* c =
                    geometry ? PartCollision(*geometry, entry->mesh[0], int32_t(entry->nodes[n]->part)) : nullptr;
                *counter += c ? int32_t(c->GetTriangleCount()) : 0;
            }
            batch.endCollision = *counter;
        }
        if (geometry)
        {
            // Merges in the same node order as the numbering above, so triangle t of the merged
            // object has the number firstCollision + t. Changing one order without the other would
            // tie triangles to the wrong nodes.
            if (entry->inOctree)
                batch.collision = MergeCollision(*geometry, *entry, nodes, matrices);
            geometry->BuildStaticBatch(batch.mesh[0], parts, matrices, 1);
            // The pair is a mesh number and a part number, the form GetMeshResource takes. A batch
            // whose mesh is negative is skipped when drawing and when counting collision objects.
            batch.mesh[1] = batch.mesh[0] >= 0 ? 0 : -1;
        }
    }
    return true;
}

// Rebuilds the batches of the whole library with one shared counter, so collision numbers run on
// from brush to brush and no two ranges overlap. Numbers therefore depend on library order and on
// the nodes of the earlier brushes.
void ZPGeobrush::RebuildAllBrushes()
{
    int32_t counter = 0;
    ZP_GEOMETRY* geometry = Service();
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        GeobrushEntry& entry = *library.Get(i);
        // Remembers whether the model was missing on entry. Only a model loaded here is released
        // below; one that was already loaded keeps its reference.
        const bool loadedHere = entry.mesh[0] < 0;
        if (loadedHere && geometry)
        {
            entry.mesh[0] = geometry->LoadMesh(entry.modelFile.GetText());
            entry.mesh[1] = 0;
            const int32_t parts = entry.mesh[0] >= 0 ? geometry->GetMeshPartCount(entry.mesh[0]) : 0;
            entry.partCount = uint32_t(std::max(parts, 0));
        }
        BuildBrushBatches(int32_t(i), &counter);
        if (loadedHere && geometry && entry.mesh[0] >= 0)
        {
            // The model is needed only while batches are built: each batch has its own mesh, and
            // the merged collision holds copied vertices. Setting -1 makes the next rebuild load
            // the model again.
            geometry->ReleaseMesh(entry.mesh[0]);
            entry.mesh[0] = -1;
        }
    }
}

// Counts the mesh parts of the batches of brushes that belong to the octree. BuildCollisionData
// walks the same batches with the same skips, so valid indices there run from 0 to this count
// minus 1; a change to one walk must be made in both.
int32_t ZPGeobrush::GetCollisionCount()
{
    ZP_GEOMETRY* geometry = Service();
    if (!geometry)
        return 0;
    int32_t count = 0;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *library.Get(i);
        if (!entry.inOctree)
            continue;
        for (const GeobrushBatch& batch : entry.batches)
            if (batch.mesh[0] >= 0)
                count += std::max(geometry->GetMeshPartCount(batch.mesh[0]), 0);
    }
    return count;
}

// Finds the collision object for an index by walking the batches and subtracting their part
// counts. The result is borrowed, not owned by the caller: a merged object lives only as long as
// its batch. Null means a bad index, no geometry service or a part without collision.
ZPCollisionObject* ZPGeobrush::BuildCollisionData(int32_t index)
{
    ZP_GEOMETRY* geometry = Service();
    if (!geometry || index < 0)
        return nullptr;
    int32_t at = 0;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *library.Get(i);
        if (!entry.inOctree)
            continue;
        for (const GeobrushBatch& batch : entry.batches)
        {
            if (batch.mesh[0] < 0)
                continue;
            const int32_t parts = std::max(geometry->GetMeshPartCount(batch.mesh[0]), 0);
            // With batches of 2 and 3 parts, index 3 passes the first batch, at becomes 2, and the
            // second batch answers with part 1.
            if (index >= at + parts)
            {
                at += parts;
                continue;
            }
            const int32_t part = index - at;
            // Part 0 stands for the merged collision of the whole chunk, the object the node
            // numbering describes. Other parts, or a batch without a merged object, use the
            // collision of the batch mesh.
            ZPCollisionObject* c = part == 0 && batch.collision ? batch.collision.get()
                                                                 : PartCollision(*geometry, batch.mesh[0], part);
            // The merged vertices are already in world space, so a matrix other than identity
            // would move them twice.
            if (c)
                c->worldMatrix = Matrix4();
            return c;
        }
    }
    return nullptr;
}

void ZPGeobrush::SetUseOctree(bool on)
{
    useOctree = on;
    octree.Clear();
    if (!on)
        return;
    CDynamicArray<ZPUID> list;
    list.Add(uid);
    // The builder skips objects without the member bit, so it is set just for the build. The saved
    // flags are restored afterwards, which keeps the bit out of the scene block.
    const uint32_t saved = dwflags;
    dwflags |= kOctreeMemberBit;
    octree.Build(list, 2, 100, 3);
    dwflags = saved;
}

// Replaces the brush's nodes with count packed records; the caller must make sure that count *
// kGeobrushNodeBytes bytes are readable. Batches are not rebuilt here, so the drawn meshes keep
// the old nodes until the next build.
bool ZPGeobrush::LoadBrushNodes(int32_t brush, uint32_t count, const uint8_t* records)
{
    GeobrushEntry* entry = library.Get(brush);
    if (!entry)
        return false;
    // Clearing comes before the null test, so null records empty the brush even though the call
    // returns false.
    entry->nodes.clear();
    if (!records)
        return false;
    entry->nodes.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        entry->nodes.push_back(std::make_unique<GeobrushNode>(ReadGeobrushNode(records + size_t(i) * kGeobrushNodeBytes)));
    return true;
}

// Advances the wave clock on each call, then handles rotate mode, where the object's own world
// matrix serves as the turning handle for the selected node.
void ZPGeobrush::Process()
{
    waveTime += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (!rotateMode || !selectedEntry || selectedNode < 0 || size_t(selectedNode) >= selectedEntry->nodes.size())
        return;
    GeobrushNode& node = *selectedEntry->nodes[size_t(selectedNode)];
    // The angles go straight into the node, but the batches keep the old turn until they are
    // rebuilt. The preview below uses the handle's rotation with the node's position in row 3.
    EulerFromMatrix(worldMatrix, node.rotation);
    Matrix4 at = worldMatrix;
    at(3, 0) = node.position.x;
    at(3, 1) = node.position.y;
    at(3, 2) = node.position.z;
    // The node's own part of the brush's model (a static-batch draw would
    // show part 0 whatever the node's part).
    if (ZP_GEOMETRY* geometry = Service(); geometry && previewMesh[0] >= 0)
        geometry->DrawMeshPartWithFlags(previewMesh, at, dwflags, -1, 0.0f);
    if (g_graphics)
        g_graphics->DebugPrintAt(100, 100, "rotate brush %s, node %d", selectedEntry->name.GetText(), selectedNode);
}

void ZPGeobrush::Render()
{
    if (g_graphics)
        g_graphics->SetWorldMatrix(worldMatrix);
    // The technique must stay open around all brush draws and be closed under the same name, so
    // both branches share DrawBrushes.
    if ((dwflags & kFogBit) && g_graphics)
    {
        g_graphics->BeginTechnique("fog", -1);
        DrawBrushes();
        g_graphics->EndTechnique("fog", -1);
    }
    else
        DrawBrushes();
    EditorStep();
}

// Draws the batches of each brush by one of three ways: the wave shader, a shader graph, or the
// brush's technique. Batches already carry their nodes' placement, so they are drawn with an
// identity world matrix, whatever the object's own matrix is.
void ZPGeobrush::DrawBrushes()
{
    lastDraws = 0;
    ZP_GEOMETRY* geometry = Service();
    ZP_GRAPHICS* graphics = g_graphics;
    if (!geometry)
        return;
    const Matrix4 identity;
    const bool shadowPass = drawnIntoShadowMap;
    for (uint32_t i = 0; i < library.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *library.Get(i);
        if (shadowPass && !entry.castShadow)
            continue;
        for (const GeobrushBatch& batch : entry.batches)
        {
            if (batch.mesh[0] < 0)
                continue;
            // Counts batches that have a mesh, before the draw path is chosen; one whose resource
            // lookup fails below is counted as well.
            ++lastDraws;
            if (entry.waveAnimation)
            {
                // In the shadow pass waving brushes are drawn plainly, without the wave shader, so
                // their shadows do not follow the movement.
                if (shadowPass || !graphics)
                {
                    geometry->DrawStaticBatchPlain(batch.mesh[0], identity, dwflags, entry.technique, 1);
                    continue;
                }
                // The world matrix is identity, so view times projection is the whole transform.
                // It is transposed for the shader constants, because the matrices here keep their
                // translation in row 3.
                Matrix4 vp = MatrixMultiply(graphics->GetViewMatrix(), graphics->GetProjectionMatrix());
                MatrixTranspose(vp);
                graphics->SetShaderConstant(64, ZPShaderValue::Vector(waveTime, 0.0f, 0.0f, 0.0f));
                graphics->SetShaderConstant(9, ZPShaderValue::Matrix(vp));
                graphics->SetVertexShader(waveShader);
                geometry->DrawStaticBatch(batch.mesh[0], identity, dwflags, entry.technique, 0);
                // The vertex shader is device state that outlasts the draw, so it is cleared
                // before the next batch can pick it up.
                graphics->SetVertexShader(nullptr);
                continue;
            }
            // Render set the object's own matrix earlier. Both the graphics device and the shader
            // manager hold a world matrix, and both must be identity here.
            if (graphics)
                graphics->SetWorldMatrix(identity);
            if (g_xshaderManager)
                g_xshaderManager->SetWorldMatrix(identity);
            const ZPUID& graph = shadowPass ? shadowShaderGraph : entry.shaderGraph;
            ZPMeshResource* resource = geometry->GetMeshResource(batch.mesh);
            if (!resource)
                continue;
            if (graph.IsNull())
            {
                // A brush without a shader graph is drawn with its technique.
                geometry->DrawStaticBatch(batch.mesh[0], identity, dwflags, entry.technique, 0);
                continue;
            }
            GeometryNodeRecord record;
            resource->RenderWithXShader(graph, &record, &resource->box, true);
        }
    }
}

// ---------------------------------------------------------------------------
// Scene block

GoFieldTable ZPGeobrush::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl(),
        GoCustomField(GBKEY_GEOBRUSH_DATA, "geobrush_data", &ZPGeobrush::WriteBrushData, &ZPGeobrush::ReadBrushData),
        GoSharedAttributes(),
        GoCustomField(GBKEY_OCTREEDATA, "octreedata", &ZPGeobrush::WriteOctreeData, &ZPGeobrush::ReadOctreeData),
    };
    return rows;
}

// The field table supplies the words this block reads and writes; the two extra keywords are only
// made known to the parser.
void ZPGeobrush::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
    // Known words no block of ours holds: their lines are skipped.
    parser.AddKeyword(GBKEY_NODES_ACLASS, "geobrush_nodes_aclass", "GEOBRUSH_NODES_ACLASS");
    parser.AddKeyword(GBKEY_NODES_ACLASSSCRIPT, "geobrush_nodes_aclassscript", "GEOBRUSH_NODES_ACLASSSCRIPT");
}

// "geobrush_data BRUSH,COUNT;" then the nodes' binary run, for each brush with nodes.
void ZPGeobrush::WriteBrushData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    auto& self = static_cast<ZPGeobrush&>(object);
    for (uint32_t i = 0; i < self.library.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *self.library.Get(i);
        if (entry.nodes.empty())
            continue;
        char line[64];
        // The first number is the brush's index in the library, not its name. Loading the scene
        // with a library in another order would give the nodes to a different brush. Two 32-bit
        // numbers fit the 64-byte line with room to spare.
        std::snprintf(line, sizeof line, "\tgeobrush_data %d,%d;", int32_t(i), int32_t(entry.nodes.size()));
        self.WriteText(line, buffer, length, 0);
        const uint32_t bytes = uint32_t(entry.nodes.size() * kGeobrushNodeBytes);
        std::vector<uint8_t> run(6 + size_t(bytes));
        run[0] = '@';
        run[1] = ' ';
        // The run starts with '@', a space and the payload size, low byte first, whatever the
        // machine's byte order: 300 bytes is 0x12C, written as 2C 01 00 00. The six header bytes
        // are not part of that size.
        for (int b = 0; b < 4; ++b)
            run[2 + b] = uint8_t(bytes >> (8 * b));
        for (size_t k = 0; k < entry.nodes.size(); ++k)
            WriteGeobrushNode(*entry.nodes[k], &run[6 + k * kGeobrushNodeBytes]);
        self.WriteData(run.data(), buffer, length, uint32_t(run.size()));
    }
}

// Reads the two numbers, stepping over the comma and the semicolon, then expects the binary run.
// Each check that fails logs a warning and returns true, so the brush keeps the nodes it had.
bool ZPGeobrush::ReadBrushData(ZPIGObject& object, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGeobrush&>(object);
    const int32_t brush = parser.GetInt();
    parser.GetToken();
    const int32_t count = parser.GetInt();
    parser.GetToken();
    if (parser.GetToken() != RAWDATA)
    {
        // The token belongs to the next line, so it is handed back instead of being lost with the
        // dropped one.
        parser.UngetToken();
        LogWarning("ZPGeobrush \"%s\": geobrush_data %d without its node run; dropped", self.name.GetText(), brush);
        return true;
    }
    const uint32_t length = parser.GetTokenLength();
    // The run must match the node count exactly, since LoadBrushNodes does no length check. The
    // product is taken in 64 bits because a large count could wrap in 32 and match a short run by
    // chance; negative counts are refused before the cast.
    if (count < 0 || uint64_t(length) != uint64_t(uint32_t(count)) * kGeobrushNodeBytes)
    {
        LogWarning("ZPGeobrush \"%s\": geobrush_data %d holds %u bytes for %d nodes; dropped", self.name.GetText(),
                   brush, length, count);
        return true;
    }
    if (!self.library.Get(brush))
    {
        LogWarning("ZPGeobrush \"%s\": geobrush_data names brush %d of %u; dropped", self.name.GetText(), brush,
                   self.library.GetCount());
        return true;
    }
    self.LoadBrushNodes(brush, uint32_t(count), reinterpret_cast<const uint8_t*>(parser.GetTokenText()));
    return true;
}

// "octreedata;" then the collision octree's binary run, when it is on and holds triangles.
void ZPGeobrush::WriteOctreeData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    auto& self = static_cast<ZPGeobrush&>(object);
    if (!self.useOctree || self.octree.header.triangleCount == 0)
        return;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (self.octree.SerializeData(data, size))
    {
        self.WriteText("\toctreedata;", buffer, length, 0);
        self.WriteData(data, buffer, length, size);
    }
    // Frees the serializer's buffer on both paths. The pointer starts as null, and free accepts
    // null.
    std::free(data);
}

bool ZPGeobrush::ReadOctreeData(ZPIGObject& object, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGeobrush&>(object);
    // Takes the semicolon after the word; the run, if present, is the next token.
    parser.GetToken();
    if (parser.GetToken() != RAWDATA)
    {
        parser.UngetToken();
        return true;
    }
    // A run the octree reader refuses leaves no octree; turning the octree
    // on builds it again from the chunk meshes.
    if (self.octree.BuildCollision(reinterpret_cast<const uint8_t*>(parser.GetTokenText()), parser.GetTokenLength()))
        self.useOctree = true;
    else
    {
        self.octree.Clear();
        LogWarning("ZPGeobrush \"%s\": octreedata refused; no octree", self.name.GetText());
    }
    return true;
}

bool ZPGeobrush::ReadGeobrushKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

// Registers the block's words, clears the selection and reads the lines. Reading fills only node
// lists and the octree; meshes and collision numbers come from the rebuild that follows.
bool ZPGeobrush::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                ZPSceneReader* reader)
{
    RegisterKeywords(parser);
    SetSelectedFlag(false, false);
    const bool read = ReadBlock(newUid, parser, links, reader, false, &ZPGeobrush::ReadGeobrushKey);
    // Runs after the whole block, when the nodes of all brushes are known, and also after a failed
    // read, so the batches match whatever nodes were loaded. The rebuild leaves the octree as it
    // was read.
    RebuildAllBrushes();
    return read;
}

bool ZPGeobrush::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved leaves the buffer unchanged and still reports success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGeobrush\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
