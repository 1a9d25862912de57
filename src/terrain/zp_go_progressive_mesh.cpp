/*
 * Keeps a terrain as a grid of blocks, stored row by row along x, and moves the blocks together
 * between subdivision levels. InitGrid throws the old blocks away and builds new ones at level 0,
 * AddLevel gives each block a finer level, and SetLevel chooses the active one and on request
 * stitches seams and rebuilds. Picking takes the stored cursor ray into the terrain's local space,
 * finds the nearest block hit and turns it into a cell or a vertex; PickByRay borrows that stored
 * ray for its own test. Scene and child calls use the geometry given at construction, or
 * g_geometry when that is null.
 */
#include "zp_go_progressive_mesh.h"

#include "zp_pms_draw.h"
#include "zp_pmsblock_subdivision.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPProgressiveMesh, "ZPProgressiveMesh");

namespace {

constexpr uint32_t kShadowFlag = 0x800000u;
constexpr uint32_t kHiddenFlag = 0x1000000u;

} // namespace

// Starts as 4 by 4 blocks of 16 by 16 cells of size 1, a square of 64 units centred on the local
// origin. The brush actions are set up only when the input service already exists, so a mesh made
// before it has none.
ZPProgressiveMesh::ZPProgressiveMesh(ZP_GEOMETRY* geometry_) : geometry(geometry_)
{
    className = "ZPProgressiveMesh";
    dwflags = 0x800001u;
    plvl = 500;
    bounds.SetMinMax({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    SetPosition(Vector3());
    InitGrid(4, 4, 16, 16, 1.0f);
    SetLevel(0, false, true);
    ResetTextures();
    ApplyTextureToBlocks("checker");
    currentTexture = 0;
    if (g_input)
    {
        sculptAction = g_input->FindOrAddAction("sculpt", nullptr, false);
        g_input->BindKey(sculptAction, 1);
        growBrushAction = g_input->FindOrAddAction("incbrush", nullptr, false);
        g_input->BindKey(growBrushAction, 221);
        shrinkBrushAction = g_input->FindOrAddAction("decbrush", nullptr, false);
        g_input->BindKey(shrinkBrushAction, 219);
    }
}

ZPProgressiveMesh::~ZPProgressiveMesh()
{
    vertexMarks.clear();
    blocks.clear();
    RemoveFromScene();
    ZP_GEOMETRY* g = geometry ? geometry : g_geometry;
    // Children are named by id and may have gone already, so each is checked in the registry
    // first; without a registry none is deleted here.
    if (g)
        for (const ZPUID& child : children)
            if (g_objectRegistry && g_objectRegistry->IsValid(child))
                g->DeleteObject(child);
    UnloadAllStampData();
    macros.clear();
    textureSets.clear();
    nodeLayers.clear();
    stamps.clear();
    textures.clear();
    ReleaseDrawResources();
}

// The name is compared without regard to case. The pointer returned is a ZPProgressiveMesh turned
// into void*, so the caller must cast it back to exactly that type.
void* ZPProgressiveMesh::GetInterface(const char* interfaceName)
{
    return interfaceName && strcasecmp(interfaceName, "ZPProgressiveMesh") == 0 ? this : nullptr;
}

void ZPProgressiveMesh::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
}

void ZPProgressiveMesh::SetRotation(const Vector3& r)
{
    // The angles are kept in [0, 2 pi).
    Vector3 wrapped = r;
    constexpr float kTwoPi = 6.28318530717958647692f;
    for (int k = 0; k < 3; ++k)
    {
        // fmod keeps the sign of its input, so a negative angle needs one turn added: -7 becomes
        // about -0.717 and then about 5.566.
        wrapped[k] = std::fmod(wrapped[k], kTwoPi);
        if (wrapped[k] < 0.0f)
            wrapped[k] += kTwoPi;
    }
    ZPIGObject::SetRotation(wrapped);
}

void ZPProgressiveMesh::AddToScene()
{
    if (ZP_GEOMETRY* g = geometry ? geometry : g_geometry)
        g->AddObjectToScene(this, -1);
}

void ZPProgressiveMesh::RemoveFromScene()
{
    if (ZP_GEOMETRY* g = geometry ? geometry : g_geometry)
        g->RemoveObjectFromScene(this, -1);
}

bool ZPProgressiveMesh::IntersectsObb(const OrientedBox& box)
{
    // Tests the box around the entire terrain, not its surface, so true means only that the two
    // boxes overlap.
    return ObbOverlap(box, bounds);
}

bool ZPProgressiveMesh::GetObb(OrientedBox& out)
{
    out = bounds;
    return true;
}

// ---------------------------------------------------------------------------
// Grid and levels

bool ZPProgressiveMesh::InitGrid(uint32_t bx, uint32_t bz, uint32_t cx, uint32_t cz, float size)
{
    // After a false return, blocks holds only those made so far, while the dimensions already
    // describe the full grid; the steps after the loop, such as the bounds and the lightmaps, have
    // not run.
    blocks.clear();
    blocksX = bx;
    blocksZ = bz;
    blockCellsX = cx;
    blockCellsZ = cz;
    cellSize = size;
    pendingGrid = {cx, cz, bx, bz, size};
    try
    {
        // One mark for each level-0 vertex, where neighbouring blocks share their edge vertices: 4
        // blocks of 16 cells need 65 a side, 4225 in all. If memory runs out the map stays empty,
        // and then marks are ignored when set and read as 0.
        vertexMarks.assign(size_t(bx * cx + 1) * size_t(bz * cz + 1), 0);
    }
    catch (const std::bad_alloc&)
    {
        vertexMarks.clear();
    }
    // Centres the grid on the local origin: with 64 cells of size 1 along x, x0 is -32 and the
    // second block starts at -16.
    const float x0 = -float(bx * cx) * size / 2.0f, z0 = -float(bz * cz) * size / 2.0f;
    for (uint32_t j = 0; j < bz; ++j)
        for (uint32_t i = 0; i < bx; ++i)
        {
            // The number handed to a block is its place in the list, i + j * bx. Block lookups use
            // the same formula and PickCellIndex takes it apart again, so the order of these loops
            // must stay.
            std::unique_ptr<ZPPmsBlock> block(new (std::nothrow) ZPPmsBlock(this, uint32_t(blocks.size())));
            if (!block)
                return false;
            const Vector3 origin{x0 + float(i * cx) * size, 0.0f, z0 + float(j * cz) * size};
            const bool made = block->Create(cx, cz, size, origin);
            block->SetCellOffset(float(i * cx), float(j * cz));
            block->useChecker = useChecker;
            block->showCellMask = showCellMask;
            blocks.push_back(std::move(block));
            if (!made)
                return false;
        }
    levelCount = 1;
    currentLevel = 0;
    for (auto& block : blocks)
        block->SetActiveLevel(0, false, false);
    RecomputeBounds();
    // Every block gets a new lightmap texture and its lightmap switch on.
    CreateLightmapTextures(lightmapSize);
    // Stamps and node layers outlive the old blocks, but the size of their maps depends on the
    // grid, so each map is resized and its former assignments are dropped.
    for (auto& stamp : stamps)
        stamp->cellMap.assign(StampCellMapSize(stamp->blockSize), PMS_NO_STAMP);
    for (auto& layer : nodeLayers)
        layer->map.assign(NodeLayerSize(layer->step), PMS_NO_STAMP);
    if (!FindNodeLayer(PMS_BASE_NODE_STEP))
        EnsureNodeLayer(PMS_BASE_NODE_STEP);
    return true;
}

bool ZPProgressiveMesh::AddLevel()
{
    if (blocks.empty())
        return false;
    for (auto& block : blocks)
    {
        if (!block->AddLevel())
            return false;
        for (auto& level : block->levels)
            level->AddStampLayer(int32_t(PMS_BASE_NODE_STEP));
    }
    // Raised only once each block has its new level, so SetLevel cannot accept a level that some
    // block lacks.
    ++levelCount;
    if (!FindNodeLayer(PMS_BASE_NODE_STEP))
        EnsureNodeLayer(PMS_BASE_NODE_STEP);
    return true;
}

void ZPProgressiveMesh::RemoveLevel()
{
    if (blocks.empty())
        return;
    // The count drops first and the active level moves off the last one before the blocks discard
    // it. With 3 levels and level 2 active, the count becomes 2, SetLevel(1) runs and only then is
    // level 2 removed. Level 0 is never removed.
    if (levelCount > 1)
        --levelCount;
    if (currentLevel >= levelCount)
        SetLevel(levelCount - 1, false, true);
    for (auto& block : blocks)
        if (block->LevelCount() > 1)
            block->RemoveLastLevel();
}

// With refresh false neither the seams nor the blocks are brought up to date, which leaves both
// steps to the caller. An empty grid or a level out of range changes nothing.
bool ZPProgressiveMesh::SetLevel(uint32_t level, bool recomputeNormals, bool refresh)
{
    if (blocks.empty() || level >= levelCount)
        return false;
    for (auto& block : blocks)
    {
        block->SetActiveLevel(level, false, recomputeNormals);
        for (auto& l : block->levels)
            l->AddStampLayer(int32_t(PMS_BASE_NODE_STEP));
    }
    currentLevel = level;
    if (refresh)
    {
        // Stitching changes normals, so it goes before the rebuild.
        StitchAllSeams();
        RebuildAllBlocks();
    }
    return true;
}

void ZPProgressiveMesh::RecomputeBounds()
{
    bool first = true;
    Vector3 lo, hi;
    for (auto& block : blocks)
    {
        if (!block->Active())
            continue;
        for (int c = 0; c < 8; ++c)
        {
            // Corners are given relative to the centre of the block's box, so the centre is added.
            // The union is built in local space, and the world matrix is applied once at the end.
            const Vector3 p = block->bounds.localCentre + block->bounds.GetCornerLocal(c);
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = first ? p[k] : std::min(lo[k], p[k]);
                hi[k] = first ? p[k] : std::max(hi[k], p[k]);
            }
            first = false;
        }
    }
    bounds.SetMinMax(lo, hi);
    bounds.SetTransform(worldMatrix);
}

// Each level halves the cell size, so level 3 gives 0.125; level 0 gives 1.
float ZPProgressiveMesh::LevelScale(uint32_t n)
{
    float s = 1.0f;
    for (uint32_t k = 0; k < n; ++k)
        s *= 0.5f;
    return s;
}

// ---------------------------------------------------------------------------
// Block-wide switches

void ZPProgressiveMesh::SetBlocksShadowed(bool on)
{
    for (auto& block : blocks)
        block->shadowsEnabled = on ? 1 : 0;
}

void ZPProgressiveMesh::SetBlocksLightmapped(bool on)
{
    lightmapEnabled = on ? 1 : 0;
    for (auto& block : blocks)
        block->lightmapEnabled = lightmapEnabled;
}

void ZPProgressiveMesh::SetBlocksChecker(bool on)
{
    for (auto& block : blocks)
        block->useChecker = on ? 1 : 0;
}

void ZPProgressiveMesh::RelaxUvs()
{
    if (!autoRelaxUv)
        return;
    for (auto& block : blocks)
        if (ZPPmsBlockSubdivision* level = block->Level(currentLevel))
            level->RelaxUVs();
}

// Each block looks only to its left and to the row before it, so a shared edge is handled once: a
// 4 by 4 grid has 24 seams. Neighbours on different levels are passed over, because their edge
// vertices do not match one to one.
void ZPProgressiveMesh::StitchAllSeams()
{
    for (uint32_t j = 0; j < blocksZ; ++j)
        for (uint32_t i = 0; i < blocksX; ++i)
        {
            ZPPmsBlock* block = Block(i + j * blocksX);
            if (!block || !block->Active())
                continue;
            if (i > 0)
                if (ZPPmsBlock* left = Block(i - 1 + j * blocksX); left && left->activeLevel == block->activeLevel)
                    block->Active()->StitchNormalsX(left->Active());
            if (j > 0)
                if (ZPPmsBlock* below = Block(i + (j - 1) * blocksX);
                    below && below->activeLevel == block->activeLevel)
                    block->Active()->StitchNormalsZ(below->Active());
        }
}

void ZPProgressiveMesh::SetVertexMark(uint32_t vertex, uint8_t value)
{
    // Callers pass vertex indices of the level-0 grid; one past the map is
    // refused rather than written.
    if (vertex < vertexMarks.size())
        vertexMarks[vertex] = value;
}

uint8_t ZPProgressiveMesh::GetVertexMark(uint32_t vertex) const
{
    return vertex < vertexMarks.size() ? vertexMarks[vertex] : 0;
}

// ---------------------------------------------------------------------------
// Picking

void ZPProgressiveMesh::SetCursorRay(const Vector3& eye, const Vector3& point)
{
    // Both points are in world space. The ray stays in force for later picks until it is replaced.
    m_cursorEye = eye;
    m_cursorPoint = point;
    m_hasCursorRay = true;
}

// The outputs are written only when something is hit. The cell counts cells of the active level
// within its block, and the normal is passed on in local space, unlike the world-space hit.
bool ZPProgressiveMesh::PickBlockUnderCursor(int32_t& blockIndex, int32_t& cell, Vector3& hit, Vector3& blockCell,
                                             Vector3& normal)
{
    if (blocks.empty() || !m_hasCursorRay)
        return false;
    Matrix4 toLocal = worldMatrix;
    // This inverse holds only for a matrix of rotation and translation without scale. The same
    // condition makes a distance measured in local space valid along the world ray, which the hit
    // point below relies on.
    toLocal.InvertOrthonormal();
    const Vector3 from = Vec3TransformPoint(m_cursorEye, toLocal), to = Vec3TransformPoint(m_cursorPoint, toLocal);
    float best = -1.0f;
    for (auto& block : blocks)
    {
        if (!block->Active())
            continue;
        // Works on a copy, so the block's own box keeps its transform. The box test spares the
        // triangle test for blocks the ray misses.
        OrientedBox box = block->bounds;
        box.SetTransform(worldMatrix);
        if (box.IntersectSegment(m_cursorEye, m_cursorPoint, nullptr, true) < 0.0f)
            continue;
        Vector3 n;
        const float d = block->collision.IntersectSegment(from, to, &n, false, false);
        // A negative distance means no hit, so the first hit is taken as it is and later ones must
        // be nearer.
        if (d >= 0.0f && (best < 0.0f || d < best))
        {
            best = d;
            blockIndex = int32_t(block->index);
            // A cell is two triangles, so triangles 36 and 37 both give cell 18. The value has to
            // be read before this block's collision is queried again.
            cell = block->collision.GetLastHitTriangle() / 2;
            blockCell = {block->cellOffsetX, 0.0f, block->cellOffsetZ};
            normal = n;
        }
    }
    if (best < 0.0f)
        return false;
    hit = m_cursorEye + Vec3Normalized(m_cursorPoint - m_cursorEye) * best;
    return true;
}

int32_t ZPProgressiveMesh::PickCellIndex(Vector3* hitOut)
{
    int32_t b = -1, v = -1;
    Vector3 hit, blockCell, normal;
    if (!PickBlockUnderCursor(b, v, hit, blockCell, normal))
        return -1;
    // Above level 0 the hit cell counts cells of the finer level: it is
    // scaled down to the level-0 cell under the hit point, so the index
    // always names a cell of the level-0 grid of the whole terrain.
    const uint32_t f = 1u << currentLevel;
    const uint32_t fineCols = blockCellsX * f;
    // With 4 blocks of 16 cells a side at level 1, f is 2 and fineCols 32. Cell 70 of block 5 is
    // fine column 6 and row 2, hence column 3 and row 1; the block is column 1 of row 1, and the
    // result is 17 * 64 + 16 + 3 = 1107.
    const uint32_t col = (uint32_t(v) % fineCols) / f, row = (uint32_t(v) / fineCols) / f;
    const uint32_t bx = uint32_t(b) % blocksX, bz = uint32_t(b) / blocksX;
    if (hitOut)
        *hitOut = hit;
    return int32_t((bz * blockCellsZ + row) * blocksX * blockCellsX + bx * blockCellsX + col);
}

// Takes the corner of the hit cell nearest to the hit point. Unlike PickCellIndex it stays on the
// active level, so the vertex belongs to the finer grid. When nothing is found out.block is -1.
bool ZPProgressiveMesh::PickVertex(VertexRecord& out, Vector3& blockCell)
{
    out.block = -1;
    int32_t b = -1, cell = -1;
    Vector3 hit, normal;
    if (!PickBlockUnderCursor(b, cell, hit, blockCell, normal))
        return false;
    ZPPmsBlock* block = Block(uint32_t(b));
    const ZPPmsBlockSubdivision* level = block ? block->Active() : nullptr;
    if (!level)
        return false;
    const PmsCellRecord record{uint32_t(cell) % level->cellsX, uint32_t(cell) / level->cellsX};
    float bestDistance = 0.0f;
    bool found = false;
    for (int corner = 0; corner < 4; ++corner)
    {
        Vector3 p;
        VertexRecord r;
        if (!block->GetCellCorner(record, corner, p, r))
            continue;
        const Vector3 d = p - hit;
        // Squared distances order the corners just as well, so no root is needed.
        const float distance = Vec3Dot(d, d);
        if (!found || distance < bestDistance)
        {
            bestDistance = distance;
            out = r;
            found = true;
        }
    }
    // Written last, because copying the corner's record into out replaced its block number too.
    if (found)
        out.block = b;
    return found;
}

bool ZPProgressiveMesh::CellToBlockPoint(VertexRecord& out, float x, float z)
{
    // Written as a negated comparison so that NaN is refused along with negative values.
    if (blocks.empty() || !(x >= 0.0f) || !(z >= 0.0f))
        return false;
    x = std::trunc(x);
    z = std::trunc(z);
    const uint32_t f = 1u << currentLevel;
    // x counts cells of the current level across the whole terrain. With 4 blocks of 16 cells at
    // level 1 a block spans 32, so x = 70 falls in column 2. The far edge, x = 128, would give
    // column 4 and is held at 3, since its vertices belong to the last block.
    const uint32_t col = std::min(uint32_t(x) / (f * blockCellsX), blocksX - 1);
    const uint32_t row = std::min(uint32_t(z) / (f * blockCellsZ), blocksZ - 1);
    ZPPmsBlock* block = Block(col + row * blocksX);
    if (!block || !block->GetVertexInfo(x, z, out))
        return false;
    out.block = int32_t(block->index);
    return true;
}

// Finds the block as CellToBlockPoint does, with the same units and limits, but asks it for a
// position instead of a vertex record.
bool ZPProgressiveMesh::CellToSurfacePoint(Vector3& out, float x, float z)
{
    if (blocks.empty() || !(x >= 0.0f) || !(z >= 0.0f))
        return false;
    x = std::trunc(x);
    z = std::trunc(z);
    const uint32_t f = 1u << currentLevel;
    const uint32_t col = std::min(uint32_t(x) / (f * blockCellsX), blocksX - 1);
    const uint32_t row = std::min(uint32_t(z) / (f * blockCellsZ), blocksZ - 1);
    ZPPmsBlock* block = Block(col + row * blocksX);
    return block && block->GetGridPoint(x, z, out);
}

// Returns the distance from start to the nearest hit on the terrain or one of its children, or -1
// for none. The flag test comes first, so a terrain that refuses picking hides its children from
// the ray too.
float ZPProgressiveMesh::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hitOut)
{
    if (dwflags & (GOFLAG_NO_PICK | kHiddenFlag))
        return -1.0f;
    float result = -1.0f;
    // The block pick reads the stored cursor ray, so the user's ray is set aside and put back
    // right after the test, hit or not.
    const Vector3 savedEye = m_cursorEye, savedPoint = m_cursorPoint;
    const bool hadRay = m_hasCursorRay;
    SetCursorRay(start, end);
    int32_t b = -1, cell = -1;
    Vector3 hit, blockCell, normal;
    if (PickBlockUnderCursor(b, cell, hit, blockCell, normal))
    {
        result = Vec3Length(hit - start);
        out = uid;
        if (hitOut)
            *hitOut = hit;
    }
    m_cursorEye = savedEye;
    m_cursorPoint = savedPoint;
    m_hasCursorRay = hadRay;
    for (const ZPUID& childId : children)
    {
        if (!g_objectRegistry || !g_objectRegistry->IsValid(childId))
            continue;
        ZPIGObject* child = ZPIGObject::FromUid(childId);
        if (!child)
            continue;
        ZPUID childOut;
        Vector3 childHit;
        const float d = child->PickByRay(childOut, start, end, &childHit);
        // Only a strictly nearer child replaces the current result, so at equal distance the
        // terrain or the earlier child wins.
        if (d >= 0.0f && (result < 0.0f || d < result))
        {
            result = d;
            out = childOut;
            if (hitOut)
                *hitOut = childHit;
        }
    }
    return result;
}

void ZPProgressiveMesh::UpdatePlacement()
{
    // The bounds carry the world matrix, so they go stale whenever the object moves or turns.
    RecomputeBounds();
}
