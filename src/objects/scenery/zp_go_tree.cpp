/*
 * Grows a procedural tree from a random seed and the shape of its root branch, then draws, picks,
 * saves and edits it. RebuildTree is the main path: it clamps the parameters, grows branches by
 * mutual recursion of GrowBranch and SpawnBranches, scatters leaf positions, packs trunk and leaf
 * vertices, and uploads them. Growth, leaf placement and leaf cards draw from one generator,
 * m_random, so the number and order of draws is part of the result: an extra or missing draw
 * changes what a saved seed grows. Branch meshes and leaf positions are kept in tree space, and
 * worldMatrix is applied when drawing or testing rays. Moving the tree rebuilds the leaf cards but
 * not the branches.
 */
#include "objects/scenery/zp_go_tree.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_light.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "Headers/igui.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_collision_object.h"
#include "platform/win32/win_time.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPTree, "ZPTree");

namespace {

constexpr const char* kTreeSource = "zp_go_tree";
constexpr float kTreePi = 3.14159265f;
// Also bounds the depth of the recursion in GrowBranch, SpawnBranches, EachBranch and
// CollectLeaves, which go one call deeper per level.
constexpr int32_t kTreeMaxLevels = 64;
// The number of vertices a 16-bit index can reach, 0 to 65535. It limits a single tube in
// BuildBranchMesh and, through m_vertexTotal, the growth of the whole tree.
constexpr uint32_t kTreeMaxBranchVertices = 65536;
constexpr uint32_t kTreeNoPick = 1u << 18;
constexpr uint32_t kTreeHidden = 1u << 24;
constexpr uint32_t kTreeTrunkDecl = 10; // position, normal, colour, texture

enum : int32_t
{
    kTreeKeyBaseParams = 128,
    kTreeKeyLeavesTexture = 363,
    kTreeKeyTrunkTexture = 364,
};

const char* const kTreePages[1] = {"system\\tools\\ScrollTree.rs"};

// Treats p as a row vector with w = 1: rows of the matrix are the images of the axes, and elements
// 12 to 14 hold the translation.
Vector3 TransformPoint(const Vector3& p, const Matrix4& m)
{
    return Vector3(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                   p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                   p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

// A zero vector comes back unchanged instead of being divided by zero. BuildTrunkBuffers depends
// on this for the cap vertices, which lie exactly on their own centre.
Vector3 Normalised(const Vector3& v)
{
    const float length = std::sqrt(Vec3Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : v;
}

Matrix4 Euler(const Vector3& angles, const Vector3& translation)
{
    Matrix4 m;
    MatrixFromEuler(m, angles.x, angles.y, angles.z, translation.x, translation.y, translation.z);
    return m;
}

// The point at distance d along the branch, with its segment.
Vector3 PointOnBranch(const ZPTreeBranch& branch, float d, const TreeSegment** segment)
{
    float before = 0.0f;
    for (const TreeSegment& s : branch.segments)
    {
        // With segments of length 1.0 and d = 2.5, the first two are passed, before is 2.0, and
        // the point lies 0.5 into the third.
        if (before + s.length >= d)
        {
            if (segment)
                *segment = &s;
            return s.start + s.direction * (d - before);
        }
        before += s.length;
    }
    // Without segments the branch is a single point, and the caller gets a null segment that it
    // must test for.
    if (branch.segments.empty())
    {
        if (segment)
            *segment = nullptr;
        return branch.position;
    }
    // Reached when d exceeds the summed lengths, for instance because the sum of the segment
    // lengths rounds a little below branch.length. The end of the last segment is the answer, so
    // the result never leaves the branch.
    const TreeSegment& last = branch.segments.back();
    if (segment)
        *segment = &last;
    return last.start + last.direction * last.length;
}

void ReleaseTreeTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// Visits a parent before its children, depth first. The same visitor object is handed down by
// reference, so what it captures or counts adds up over the whole tree.
template <typename Visit> void EachBranch(const ZPTreeBranch& branch, Visit&& visit)
{
    visit(branch);
    for (const auto& child : branch.children)
        EachBranch(*child, visit);
}

} // namespace

ZPTree::ZPTree(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPTree"), m_owner(owner)
{
    // Starts the clock at a random point between 0 and 2 pi, so that trees created together do not
    // all pass the same time to the leaf shader.
    m_time = float(crt_rand()) * 2.0f * kTreePi / 32767.0f;
    // A tiny box to start with. BuildTrunkBuffers replaces it only when the trunk has vertices, so
    // a tree without a trunk keeps the box it had before.
    ObbFromMinMax(m_box, worldMatrix, Vector3(-0.01f, -0.01f, -0.01f), Vector3(0.01f, 0.01f, 0.01f));
    m_root.segmentCount = 12;
    m_root.length = 12.0f;
    m_root.curvature = 0.7f;
    if (g_graphics)
    {
        m_leafVS = g_graphics->LoadVertexShader("system\\shaders\\leaves.fx", nullptr);
        m_leafPS = g_graphics->LoadPixelShader("system\\shaders\\leavesPS.fx", nullptr);
        m_trunkVS = g_graphics->LoadVertexShader("system\\shaders\\treetrunk.fx", "COLOUR");
        m_trunkPS = g_graphics->LoadPixelShader("system\\shaders\\treetrunkPS.fx", nullptr);
    }
    SetTrunkTexture("resources\\trees\\tree_bark_0001.t");
    SetLeavesTexture("resources\\trees\\tree_leaves_autumn.t");
    RebuildTree(false);
}

ZPTree::~ZPTree()
{
    ReleaseBuffers();
    ReleaseTreeTexture(m_leavesTexture);
    ReleaseTreeTexture(m_trunkTexture);
    // Walks over the addresses of the members, so the members themselves are set to null and not
    // copies of them.
    for (ShaderProgram** program : {&m_leafVS, &m_leafPS, &m_trunkVS, &m_trunkPS})
        if (*program)
        {
            (*program)->Release();
            *program = nullptr;
        }
}

// The result can still be null when there is neither an owner nor a global geometry, which is why
// callers test it.
ZP_GEOMETRY* ZPTree::Geometry() const
{
    return m_owner ? m_owner : g_geometry;
}

// The name is stored even without graphics. m_leavesTexture then stays null, and Fields() leaves
// the texture line out of a saved block.
void ZPTree::SetLeavesTexture(const char* fileName)
{
    ReleaseTreeTexture(m_leavesTexture);
    const CString name(fileName ? fileName : "");
    m_leavesTextureName = name;
    if (g_graphics)
        m_leavesTexture = g_graphics->LoadTexture(m_leavesTextureName.GetText(), nullptr, false, false);
}

void ZPTree::SetTrunkTexture(const char* fileName)
{
    ReleaseTreeTexture(m_trunkTexture);
    const CString name(fileName ? fileName : "");
    m_trunkTextureName = name;
    if (g_graphics)
        m_trunkTexture = g_graphics->LoadTexture(m_trunkTextureName.GetText(), nullptr, false, false);
}

// ---------------------------------------------------------------------------
// Growth

void ZPTree::ClampParameters()
{
    // A block from any file grows a finite tree: rings below 2 leave the
    // ring spacing undefined, levels past the limit only exhaust the branch
    // limit, negative counts are none.
    if (m_root.rings < 2)
        m_root.rings = 2;
    if (maxLevel < 0)
        maxLevel = 0;
    if (maxLevel > kTreeMaxLevels)
    {
        LogError("tree \"%s\": %d levels held to %d", name.GetText(), maxLevel, kTreeMaxLevels);
        maxLevel = kTreeMaxLevels;
    }
    if (leavesPerBranch < 0)
        leavesPerBranch = 0;
    // ReadBaseParams applies no upper limit to the segment count, so an excessive value from a
    // block is cut and logged here.
    if (m_root.segmentCount > TREE_MAX_ITEMS)
    {
        LogError("tree \"%s\": %u segments held to %u", name.GetText(), m_root.segmentCount, TREE_MAX_ITEMS);
        m_root.segmentCount = TREE_MAX_ITEMS;
    }
}

// Grows one branch and, through SpawnBranches, everything above it. The caller must have set the
// branch's matrix, position, base angles, radii and child counts first, because the mesh and the
// children are made from them before this returns.
void ZPTree::GrowBranch(ZPTreeBranch& branch, uint32_t count, float length, float curvature, int32_t level,
                        bool keepSeed)
{
    // The root call starts a new growth: it seeds the generator and clears the totals that all
    // branches share. Deeper calls must not do this, or each branch would repeat the same random
    // sequence.
    if (level == 0)
    {
        if (!keepSeed)
            seed = uint32_t(GetTickCount());
        m_random.Seed(seed);
        m_branchesMade = 0;
        m_vertexTotal = 0;
        m_stepsUsed = 0;
        m_limitLogged = false;
    }
    branch.level = uint32_t(level);
    branch.segments.clear();
    // Keeps the count asked for, even if the budget below cuts it. The root's value is what gets
    // saved, and children inherit it from their parent.
    branch.segmentCount = count;
    // A branch of no segments has neither tube nor children: what an earlier
    // growth left would make the tree depend on more than its block.
    if (count == 0)
    {
        branch.meshVertices.clear();
        branch.meshTriangles.clear();
        branch.children.clear();
        return;
    }
    // m_stepsUsed grows by no more than what is left here, so the unsigned difference does not
    // wrap as long as Budget gives the same figure throughout a growth.
    if (count > Budget(TREE_MAX_GROWTH_STEPS) - m_stepsUsed)
    {
        if (!m_limitLogged)
            LogError("tree \"%s\": more than %u segments refused", name.GetText(), TREE_MAX_GROWTH_STEPS);
        // The segment, branch and leaf limits share this flag, so one growth logs the first limit
        // it meets and stays quiet about the others.
        m_limitLogged = true;
        count = Budget(TREE_MAX_GROWTH_STEPS) - m_stepsUsed;
        if (count == 0)
        {
            branch.meshVertices.clear();
            branch.meshTriangles.clear();
            branch.children.clear();
            return;
        }
    }
    m_stepsUsed += count;
    branch.curvature = curvature;
    branch.length = length;
    branch.segments.resize(count);
    // The default root of length 12 with 12 segments gets segments of length 1.0. A count of zero
    // has already returned above.
    const float segmentLength = length / float(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        TreeSegment& s = branch.segments[i];
        s.length = segmentLength;
        // If Unit() spans 0 to 1, a curvature of 0.7 turns a segment by at most 0.35 pi, about 63
        // degrees, either way. The first segment discards both values, but the draws still advance
        // the generator and must stay.
        const float turn = (0.5f - Unit()) * curvature * kTreePi;
        const float tilt = (0.5f - Unit()) * curvature * kTreePi;
        s.angles = Vector3(tilt, turn, 0.0f);
        if (i == 0)
        {
            s.angles = branch.baseAngles;
            s.start = branch.position;
        }
        else
        {
            // Segments form a chain by position only. Their angles are not added up: each one is
            // measured from the branch's own axes, not from the segment before.
            const TreeSegment& previous = branch.segments[i - 1];
            s.start = previous.start + previous.direction * previous.length;
        }
        const Matrix4 m = Euler(s.angles, Vector3(0.0f, 0.0f, 0.0f));
        // Takes the row that is the image of the y axis, so a segment with zero angles runs
        // straight up in the branch's space.
        s.direction = Normalised(Vector3(m.m[4], m.m[5], m.m[6]));
    }
    // The tube comes before the children, so that m_vertexTotal already includes it when
    // SpawnBranches tests the limit. Swapping the two would also reorder the random draws.
    BuildBranchMesh(branch);
    // At the deepest level the branches of an earlier growth go: a tree
    // regrown with fewer levels is that much barer.
    if (level < maxLevel)
        SpawnBranches(branch, level + 1);
    else
        branch.children.clear();
}

// Replaces the parent's children with a random number of new ones, each growing its own subtree
// before the next is started. When a limit is reached the children made so far are kept.
void ZPTree::SpawnBranches(ZPTreeBranch& parent, int32_t level)
{
    parent.children.clear();
    // Signed 64-bit arithmetic, because maxChildren may be below minChildren and an unsigned
    // difference would wrap. With 3 to 5 children the range is 2: a draw of 16384 adds 1 and gives
    // 4, while 5 needs a draw of 32767 itself.
    const int64_t range = int64_t(parent.maxChildren) - int64_t(parent.minChildren);
    int64_t n = int64_t(parent.minChildren) + int64_t(float(m_random.Next()) * float(range) / 32767.0f);
    if (n <= 0)
        return;
    // Set afresh for each child unless the parent's base radius is zero. In that case the value
    // carries over, and the length jitter below accumulates from child to child.
    float scale = 1.0f;
    for (int64_t k = 0; k < n; ++k)
    {
        // A tree stops growing where its tubes could no longer be drawn
        // with 16-bit indices, or at the branch limit.
        if (m_branchesMade + 1 >= Budget(TREE_MAX_ITEMS) || m_vertexTotal >= kTreeMaxBranchVertices ||
            m_stepsUsed >= Budget(TREE_MAX_GROWTH_STEPS))
        {
            if (!m_limitLogged)
                LogError("tree \"%s\": more than %u branches refused", name.GetText(), TREE_MAX_ITEMS);
            m_limitLogged = true;
            return;
        }
        // Counts children at all levels but not the root, which the + 1 in the test above stands
        // for.
        ++m_branchesMade;
        auto made = std::make_unique<ZPTreeBranch>();
        ZPTreeBranch& child = *made;
        // Children sprout between startFraction and the tip: with length 12 and startFraction
        // 0.25, d lies between 3 and 12.
        const float from = parent.startFraction * parent.length;
        const float d = float(m_random.Next()) * (parent.length - from) / 32767.0f + from;
        // PointOnBranch answers in the parent's space and parent.matrix takes it to tree space.
        // The child's matrix is therefore already relative to the tree, and no chain of parent
        // matrices is needed later.
        const Vector3 p = TransformPoint(PointOnBranch(parent, d, nullptr), parent.matrix);
        // The parent's thickness at d, less half its jitter. With base 1.0, tip 0.2, jitter 0.1,
        // length 12 and d = 6 this is -0.4 + 1.0 - 0.05 = 0.55.
        child.baseRadius = parent.length != 0.0f
                               ? (parent.tipRadius - parent.baseRadius) * d / parent.length + parent.baseRadius -
                                     parent.radiusJitter * 0.5f
                               : parent.baseRadius - parent.radiusJitter * 0.5f;
        // Thicker children grow longer: half the parent's radius gives a scale of 1, and 0.55
        // gives the root of 1.1, about 1.05. The radius can fall below zero through the jitter, so
        // the ratio is held at zero before the square root.
        if (parent.baseRadius != 0.0f)
            scale = std::sqrt(std::max(0.0f, child.baseRadius / parent.baseRadius * 2.0f));
        child.tipRadius = child.baseRadius * 0.2f;
        scale = scale * ((0.5f - Unit()) * 0.1f + 1.0f);
        child.radiusJitter =
            parent.baseRadius != 0.0f ? child.baseRadius / parent.baseRadius * parent.radiusJitter : 0.0f;
        const float spread = parent.curvature * 8.0f;
        // Three separate statements fix the order of the draws. Inside one argument list the
        // compiler could evaluate them in any order, and a seed would no longer mean one
        // particular tree.
        const float e1 = (0.5f - Unit()) * spread * kTreePi;
        const float e2 = (0.5f - Unit()) * spread * kTreePi;
        const float e3 = (0.5f - Unit()) * spread * kTreePi;
        child.matrix = Euler(Vector3(e3, e2, e1), p);
        child.baseAngles = Vector3(0.0f, 0.0f, 0.0f);
        child.up = Vector3(0.0f, 1.0f, 0.0f);
        // Each level scales the child counts and drops the fraction: 3 with a factor of 0.5
        // becomes 1, then 0. The bounds keep the float within what uint32_t can hold, since
        // converting a negative or too large value is undefined; a NaN also ends as 0.
        const float minimum = parent.childFactor * float(parent.minChildren);
        const float maximum = float(parent.maxChildren) * parent.childFactor;
        child.minChildren = minimum > 0.0f ? uint32_t(std::min(minimum, float(TREE_MAX_ITEMS))) : 0;
        child.maxChildren = maximum > 0.0f ? uint32_t(std::min(maximum, float(TREE_MAX_ITEMS))) : 0;
        child.startFraction = parent.startFraction;
        // Everything that GrowBranch reads from the child is set by now. Its length is the
        // parent's times lengthFactor times the scale found above.
        GrowBranch(child, parent.segmentCount, parent.lengthFactor * parent.length * scale, parent.curvature, level,
                   true);
        parent.children.push_back(std::move(made));
    }
}

// Builds the tube as rings + 1 rows of sides + 1 vertices, in tree space. The last row is a cap
// with all its vertices on the centre of the last ring. With 8 sides and 5 rings that makes 9 * 6
// = 54 vertices and 8 * 5 * 2 = 80 triangles.
void ZPTree::BuildBranchMesh(ZPTreeBranch& branch)
{
    branch.meshVertices.clear();
    branch.meshTriangles.clear();
    if (branch.sides == 0 || branch.rings == 0 || branch.length == 0.0f)
        return;
    // ClampParameters covers just the root, so the minimum is applied again for the other
    // branches; rings - 1 is a divisor below. BuildTrunkBuffers must use the same minimum to find
    // the rows.
    const uint32_t rings = std::max<uint32_t>(branch.rings, 2);
    // The extra vertex repeats the first one of the ring, so that the texture can run from 0 to 1
    // without jumping back at the seam. The 64-bit type keeps the product in the next test from
    // overflowing.
    const uint64_t s = uint64_t(branch.sides) + 1;
    if (s * (rings + 1) > kTreeMaxBranchVertices)
    {
        LogError("tree \"%s\": a tube of %u sides and %u rings refused", name.GetText(), branch.sides, rings);
        return;
    }
    const uint32_t S = uint32_t(s);
    branch.meshVertices.resize(size_t(S) * (rings + 1));
    m_vertexTotal += uint32_t(branch.meshVertices.size());
    Vector3 centre;
    Matrix4 frame;
    for (uint32_t m = 0; m <= rings; ++m)
    {
        // Tapers from the base radius at ring 0 to the tip radius at ring rings - 1, with jitter
        // on top. When both radii are equal there is no jitter and no draw from the generator.
        float radius = branch.baseRadius;
        if (branch.tipRadius != branch.baseRadius)
            radius = branch.baseRadius + (0.5f - Unit()) * branch.radiusJitter +
                     (branch.tipRadius - branch.baseRadius) * float(m) / float(rings - 1);
        // Rings are spaced evenly by distance, whatever the segments are, and take the tilt of the
        // segment they fall on. The cap row skips this and so reuses the centre and frame of the
        // last ring.
        if (m < rings)
        {
            const TreeSegment* segment = nullptr;
            centre = PointOnBranch(branch, float(m) * branch.length / float(rings - 1), &segment);
            frame = Euler(segment ? segment->angles : Vector3(0.0f, 0.0f, 0.0f), centre);
        }
        for (uint32_t i = 0; i <= branch.sides; ++i)
        {
            Vector3 local;
            if (m == rings)
                local = TransformPoint(Vector3(0.0f, 0.0f, 0.0f), frame);
            else
            {
                const float a = 2.0f * kTreePi * float(i) / float(branch.sides);
                Vector3 point(radius * std::cos(a), 0.0f, radius * std::sin(a));
                point.x += (0.5f - Unit()) * branch.vertexJitter;
                point.z += (0.5f - Unit()) * branch.vertexJitter;
                local = TransformPoint(point, frame);
            }
            Vector3 tree = TransformPoint(local, branch.matrix);
            // Copies the ring's first vertex over the last one. Both were jittered separately, and
            // without the copy the tube would have a gap along the seam.
            if (i == branch.sides && m < rings)
                tree = branch.meshVertices[size_t(m) * S];
            branch.meshVertices[size_t(m) * S + i] = tree;
        }
    }
    branch.meshTriangles.reserve(size_t(branch.sides) * rings * 2);
    for (uint32_t m = 0; m < rings; ++m)
        for (uint32_t i = 0; i < branch.sides; ++i)
        {
            // Two triangles for the quad between this row and the next. With 8 sides, S is 9 and
            // the first quad gives 1, 0, 10 and 10, 0, 9. In the last band the upper row is the
            // cap, so one triangle of each pair has no area.
            const uint32_t j = m * S + i;
            branch.meshTriangles.push_back({j + 1, j, j + S + 1});
            branch.meshTriangles.push_back({j + S + 1, j, j + S});
        }
}

// Descends to the branches whose level equals leafLevel and goes no further; the root is level 0.
// A leafLevel that the growth did not reach gives a tree without leaves.
void ZPTree::CollectLeaves(const ZPTreeBranch& branch)
{
    if (int32_t(branch.level) != leafLevel)
    {
        for (const auto& child : branch.children)
            CollectLeaves(*child);
        return;
    }
    for (int32_t k = 0; k < leavesPerBranch; ++k)
    {
        if (m_leafPositions.size() >= Budget(TREE_MAX_ITEMS))
        {
            if (!m_limitLogged)
                LogError("tree \"%s\": more than %u leaves refused", name.GetText(), TREE_MAX_ITEMS);
            m_limitLogged = true;
            return;
        }
        // The leaf may sit anywhere along the branch. The scatter is added in the branch's space,
        // before its matrix turns the point into tree space.
        const float d = float(m_random.Next()) * branch.length / 32767.0f;
        Vector3 p = PointOnBranch(branch, d, nullptr);
        p.x += (0.5f - Unit()) * leafSpread;
        p.y += (0.5f - Unit()) * leafSpread;
        p.z += (0.5f - Unit()) * leafSpread;
        m_leafPositions.push_back(TransformPoint(p, branch.matrix));
    }
}

// The order matters: leaves need finished branches, and the buffers need both. As leaf draws come
// after all the branch draws, changing the number or spread of leaves leaves the branches of a
// seed as they were.
void ZPTree::RebuildTree(bool keepSeed)
{
    ClampParameters();
    GrowBranch(m_root, m_root.segmentCount, m_root.length, m_root.curvature, 0, keepSeed);
    m_leafPositions.clear();
    CollectLeaves(m_root);
    BuildTrunkBuffers();
    BuildLeafBuffers();
    UploadBuffers();
}

uint32_t ZPTree::CountBranches() const
{
    uint32_t count = 0;
    EachBranch(m_root, [&](const ZPTreeBranch&) { ++count; });
    return count;
}

// Joins all tubes into one vertex and index list and fills the collision mesh with the same
// vertices and triangles. If there is nothing to join, m_mesh is left as a new, empty object.
void ZPTree::BuildTrunkBuffers()
{
    m_trunkVertices.clear();
    m_trunkIndices.clear();
    uint64_t vertexCount = 0;
    EachBranch(m_root, [&](const ZPTreeBranch& b) { vertexCount += b.meshVertices.size(); });
    // Growth tests its limit before adding a tube, so the total can still pass it here: 65500
    // vertices let one more tube of 54 start, which makes 65554. Beyond 65536 the 16-bit indices
    // would wrap, so no trunk is built.
    if (vertexCount > 65536)
    {
        LogError("tree \"%s\": %llu trunk vertices refused", name.GetText(), (unsigned long long)vertexCount);
        vertexCount = 0;
    }
    // The previous collision object is destroyed here, so a pointer obtained from
    // BuildCollisionData does not survive a rebuild.
    m_mesh = std::make_unique<ZPCollisionObject>();
    if (vertexCount == 0)
        return;
    uint32_t triangleCount = 0;
    EachBranch(m_root, [&](const ZPTreeBranch& b) { triangleCount += uint32_t(b.meshTriangles.size()); });
    m_trunkVertices.reserve(size_t(vertexCount));
    m_trunkIndices.reserve(size_t(triangleCount) * 3);
    m_mesh->Reserve(uint32_t(vertexCount), triangleCount);
    Vector3 low, high;
    EachBranch(m_root, [&](const ZPTreeBranch& b) {
        const uint32_t base = uint32_t(m_trunkVertices.size());
        const uint32_t S = b.sides + 1;
        const uint32_t rings = std::max<uint32_t>(b.rings, 2);
        for (size_t v = 0; v < b.meshVertices.size(); ++v)
        {
            // Recovers the row j and the place k within it from the layout that BuildBranchMesh
            // wrote; the two must change together.
            const uint32_t j = uint32_t(v / S), k = uint32_t(v % S);
            const Vector3& p = b.meshVertices[v];
            // The normal: from the ring's centre line outwards.
            const Vector3 centre = b.meshVertices[std::min<size_t>(size_t(rings) * S, b.meshVertices.size() - 1)];
            const Vector3 ringFirst = b.meshVertices[size_t(j) * S];
            Vector3 normal = Normalised(p - (j < rings ? (p + ringFirst) * 0.5f : centre));
            if (j < rings && b.sides > 0)
            {
                // Points away from the vertex half a ring across. With 8 sides, vertex 1 looks to
                // vertex 5, while vertices 0 and 8 both look to vertex 4, so the normals agree
                // along the seam.
                const Vector3 opposite = b.meshVertices[size_t(j) * S + (k + b.sides / 2) % b.sides];
                normal = Normalised(p - opposite);
            }
            // The first texture coordinate goes once round the tube; the second follows the
            // length, so long branches are not stretched. For length 12 and 5 rings the rows lie
            // at 0, 3, 6, 9 and 12, and the cap at 15.
            m_trunkVertices.push_back(TreeTrunkVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, 0xFFFFFFFFu,
                                                      float(k) / float(b.sides),
                                                      b.length * float(j) / float(rings - 1)});
            m_mesh->SetVertex(uint32_t(m_trunkVertices.size() - 1), p.x, p.y, p.z);
            // The first vertex starts both bounds; otherwise the box would take in whatever low
            // and high held before.
            if (m_trunkVertices.size() == 1)
                low = high = p;
            low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        for (const auto& t : b.meshTriangles)
        {
            // The triangle's number comes from the indices already stored, three for each, so it
            // must be read before the new ones are pushed.
            m_mesh->SetTriangle(uint32_t(m_trunkIndices.size() / 3), base + t[0], base + t[1], base + t[2]);
            for (uint32_t index : t)
                m_trunkIndices.push_back(uint16_t(base + index));
        }
    });
    m_mesh->UpdateTrianglePlanes();
    m_mesh->worldMatrix = worldMatrix;
    // The bounds come from trunk vertices alone. Leaves that reach further do not widen the box
    // used for culling and ray tests.
    ObbFromMinMax(m_box, worldMatrix, low, high);
}

// Turns the stored leaf positions into quads of four vertices. It draws from m_random wherever the
// generator stands, so a call without a new growth gives the same positions but other angles,
// texture cells and corner jitter.
void ZPTree::BuildLeafBuffers()
{
    m_leafVertices.clear();
    m_leafIndices.clear();
    if (m_leafPositions.empty())
        return;
    Vector3 low = m_leafPositions[0], high = low;
    for (const Vector3& p : m_leafPositions)
    {
        low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    // Shading treats the foliage as a ball around the middle of its bounds: a leaf's direction
    // from here stands in for a surface normal.
    const Vector3 centre = (low + high) * 0.5f;
    bool lit = false;
    Vector3 lightDirection;
    if (ZP_GEOMETRY* geometry = Geometry())
        if (ZPLight* light = geometry->GetMainLight())
        {
            const Matrix4 m = Euler(light->rotation, Vector3(0.0f, 0.0f, 0.0f));
            lightDirection = Vector3(m.m[8], m.m[9], m.m[10]);
            lit = true;
        }
    const float h = leafSize * 0.5f;
    const float jitter = h * 0.1f;
    const float t = 0.5f;
    m_leafVertices.reserve(m_leafPositions.size() * 4);
    for (const Vector3& p : m_leafPositions)
    {
        uint32_t colour = 0xFFFFFFFFu;
        if (lit)
        {
            const float d = Vec3Dot(Normalised(p - centre), lightDirection);
            if (d > 0.0f)
            {
                // Maps d to a grey level: 0.5 gives 192, or 0xFFC0C0C0, and 1.0 gives 256, which
                // the limit brings back to 255. Leaves with d at or below zero keep plain white.
                const uint32_t g = std::min<uint32_t>(uint32_t((d + 1.0f) * 128.0f), 255);
                colour = 0xFF000000u | (g << 16) | (g << 8) | g;
            }
        }
        // The factor is 2 pi / 32767, which spreads the draw over a full turn.
        const float angle = float(m_random.Next()) * 0.00019175345f;
        uint32_t column = uint32_t(float(m_random.Next()) * 2.0f / 32767.0f);
        uint32_t row = uint32_t(float(m_random.Next()) * 2.0f / 32767.0f);
        // The texture is a grid of two by two leaves. The product reaches 2 only for a draw of
        // 32767, which would lie outside the grid, so it wraps to 0. Column 1 and row 0 select u
        // from 0.5 to 1 and v from 0 to 0.5.
        if (column == 2)
            column = 0;
        if (row == 2)
            row = 0;
        const float corners[4][4] = {
            {-h, h, float(column) * t, float(row) * t},
            {h, h, float(column + 1) * t, float(row) * t},
            {h, -h, float(column + 1) * t, float(row + 1) * t},
            {-h, -h, float(column) * t, float(row + 1) * t},
        };
        for (const auto& corner : corners)
        {
            // The leaf centre is shifted separately for each corner, by up to a tenth of half the
            // leaf size, so the cards are slightly uneven.
            const float cx = p.x + float(m_random.Next()) * jitter / 32767.0f;
            const float cy = p.y + float(m_random.Next()) * jitter / 32767.0f;
            const float cz = p.z + float(m_random.Next()) * jitter / 32767.0f;
            m_leafVertices.push_back(
                TreeLeafVertex{corner[0], corner[1], angle, cx, cy, cz, colour, corner[2], corner[3]});
        }
    }
    // Two triangles per leaf, 0, 1, 2 and 2, 3, 0. These indices are 32-bit because four vertices
    // per leaf can pass 65536, unlike the trunk.
    m_leafIndices.reserve(m_leafPositions.size() * 6);
    for (uint32_t k = 0; k < m_leafPositions.size(); ++k)
        for (uint32_t index : {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k})
            m_leafIndices.push_back(index);
}

void ZPTree::ReleaseBuffers()
{
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(m_trunkVB);
    g_graphics->ReleaseIndexBuffer(m_trunkIB);
    g_graphics->ReleaseVertexBuffer(m_leafVB);
    g_graphics->ReleaseIndexBuffer(m_leafIB);
}

// Recreates all four buffers from the vertex and index arrays. Without a device the arrays stay
// filled, but there is nothing for Render to draw.
void ZPTree::UploadBuffers()
{
    ReleaseBuffers();
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    // Creates and fills one buffer and returns true only if both worked. Empty data gives false
    // without a log line. The managed pool lets Direct3D restore the contents after a device
    // reset, so no upload is needed then.
    auto vertices = [](IDirect3DVertexBuffer9*& buffer, const void* data, uint32_t bytes, int line) {
        if (!bytes)
            return false;
        if (FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer, kTreeSource,
                                                  line)) ||
            !buffer)
        {
            LogError("ERROR: %s, %d", kTreeSource, line);
            return false;
        }
        void* out = nullptr;
        if (FAILED(buffer->Lock(0, bytes, &out, 0)) || !out)
        {
            g_graphics->ReleaseVertexBuffer(buffer);
            return false;
        }
        std::memcpy(out, data, bytes);
        buffer->Unlock();
        return true;
    };
    auto indices = [](IDirect3DIndexBuffer9*& buffer, const void* data, uint32_t bytes, D3DFORMAT format,
                      int line) {
        if (!bytes)
            return false;
        if (FAILED(g_graphics->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, format, D3DPOOL_MANAGED, buffer,
                                                 kTreeSource, line)) ||
            !buffer)
        {
            LogError("ERROR: %s, %d", kTreeSource, line);
            return false;
        }
        void* out = nullptr;
        if (FAILED(buffer->Lock(0, bytes, &out, 0)) || !out)
        {
            g_graphics->ReleaseIndexBuffer(buffer);
            return false;
        }
        std::memcpy(out, data, bytes);
        buffer->Unlock();
        return true;
    };
    // The indices are tried only after the vertices succeeded. If they fail, the vertex buffer is
    // given back as well, since Render needs the pair.
    if (vertices(m_trunkVB, m_trunkVertices.data(), uint32_t(m_trunkVertices.size() * sizeof(TreeTrunkVertex)),
                 __LINE__) &&
        !indices(m_trunkIB, m_trunkIndices.data(), uint32_t(m_trunkIndices.size() * 2), D3DFMT_INDEX16, __LINE__))
        g_graphics->ReleaseVertexBuffer(m_trunkVB);
    if (vertices(m_leafVB, m_leafVertices.data(), uint32_t(m_leafVertices.size() * sizeof(TreeLeafVertex)),
                 __LINE__) &&
        !indices(m_leafIB, m_leafIndices.data(), uint32_t(m_leafIndices.size() * 4), D3DFMT_INDEX32, __LINE__))
        g_graphics->ReleaseVertexBuffer(m_leafVB);
}

// ---------------------------------------------------------------------------
// Placement, rays, drawing

void ZPTree::SetPosition(const Vector3& p)
{
    // The base class has to move first: the box and the children below take their place from
    // worldMatrix.
    ZPIGObject::SetPosition(p);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
    UpdateChildTransforms();
    FreeRenderData();
}

void ZPTree::SetRotation(const Vector3& r)
{
    Vector3 wrapped = r;
    for (float* angle : {&wrapped.x, &wrapped.y, &wrapped.z})
    {
        *angle = std::fmod(*angle, 2.0f * kTreePi);
        // fmod keeps the sign, so a negative angle needs one more turn: -1.5708 becomes 4.7124.
        // The stored angles thus lie between 0 and 2 pi.
        if (*angle < 0.0f)
            *angle += 2.0f * kTreePi;
    }
    ZPIGObject::SetRotation(wrapped);
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
    UpdateChildTransforms();
}

// Refreshes more than it frees: it gathers the lights near the tree's position, which is row 3 of
// worldMatrix, then rebuilds the leaf cards with their shading and uploads trunk and leaves again.
void ZPTree::FreeRenderData()
{
    m_lights.SetSize(0);
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->CollectNearestLights(m_lights, uid, worldMatrix.GetRow(3), 3);
    BuildLeafBuffers();
    UploadBuffers();
}

void ZPTree::AddToScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->AddObjectToScene(this, 0);
}

void ZPTree::RemoveFromScene()
{
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->RemoveObjectFromScene(this, 0);
}

bool ZPTree::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

bool ZPTree::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(m_box, box);
}

// Returns the distance, or a negative value for a miss or a tree flagged against picking. The box
// rejects most work before the triangles are tested. Without triangles the box distance is the
// answer, so such a tree can still be picked, but hit is not written.
float ZPTree::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    if (dwflags & (kTreeNoPick | kTreeHidden))
        return -1.0f;
    const float box = m_box.IntersectSegment(start, end, nullptr, false);
    if (box < 0.0f || !m_mesh || m_mesh->GetTriangleCount() == 0)
        return box;
    // SetPosition and SetRotation update the box but not the mesh, so its matrix is brought up to
    // date before the test.
    m_mesh->worldMatrix = worldMatrix;
    return m_mesh->IntersectSegment(start, end, hit, false, false);
}

float ZPTree::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    float best = RayHitDistance(start, end, hit);
    if (best >= 0.0f)
        out = uid;
    ZPUID childId;
    const float child = NearestChildHit(&childId, start, end, hit);
    // A miss is negative and would win a plain comparison, so it is tested first: a child at 4.0
    // must beat a tree at -1.0. If nothing is hit, out keeps its old value.
    if (child >= 0.0f && (best < 0.0f || child < best))
    {
        best = child;
        out = childId;
    }
    return best;
}

// Lends the mesh: the tree still owns it and replaces it on the next rebuild.
ZPCollisionObject* ZPTree::BuildCollisionData(int32_t /*index*/)
{
    return m_mesh.get();
}

const char* ZPTree::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kTreePages);
}

void ZPTree::Render()
{
    // The clock runs on even when there is no device to draw with.
    m_time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    ZP_GEOMETRY* geometry = Geometry();
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    if (geometry)
        geometry->SelectLights(&m_lights, false);
    graphics.SetObjectTransform(worldMatrix);
    Matrix4 worldView = MatrixMultiply(worldMatrix, graphics.GetViewMatrix());
    Matrix4 wvp = MatrixMultiply(worldView, graphics.GetProjectionMatrix());
    Matrix4 projection = graphics.GetProjectionMatrix();
    Matrix4 inverseView = graphics.GetViewMatrix();
    // With the translation removed only the camera's rotation is left, which is what
    // InvertOrthonormal needs. The inverse turns directions from camera space back to world axes.
    inverseView.m[12] = inverseView.m[13] = inverseView.m[14] = 0.0f;
    inverseView.InvertOrthonormal();
    // The transposes are for the shader constants and happen in place, so they must follow the
    // products above, which use the matrices as they were.
    MatrixTranspose(worldView);
    MatrixTranspose(wvp);
    MatrixTranspose(projection);
    MatrixTranspose(inverseView);
    // Used when there is no main light: light falling straight down.
    Vector3 lightDirection(0.0f, -1.0f, 0.0f);
    if (geometry)
        if (ZPLight* light = geometry->GetMainLight())
            lightDirection = light->GetDirection();
    // Leaves are skipped while the shadow map is drawn, so the trunk alone casts the shadow.
    const bool shadowPass = geometry && geometry->IsRenderingShadowMap();
    if (m_trunkVB && m_trunkIB && m_trunkVS && m_trunkPS)
    {
        graphics.SetVertexDecl(int32_t(kTreeTrunkDecl));
        graphics.SetTexture(m_trunkTexture, 0);
        graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
        // Negated, so the shader gets the direction towards the light.
        graphics.SetShaderConstant(20, ZPShaderValue::Vector(-lightDirection.x, -lightDirection.y,
                                                             -lightDirection.z, 1.0f));
        graphics.SetVertexShader(m_trunkVS);
        graphics.SetPixelShader(m_trunkPS);
        const bool lighting = (dwflags & 0x40u) != 0;
        // The lighting technique encloses the trunk technique, so the two are ended in reverse
        // order.
        if (lighting)
            graphics.BeginTechnique("lighting", -1);
        graphics.BeginTechnique("trunk", -1);
        device->SetStreamSource(0, m_trunkVB, 0, sizeof(TreeTrunkVertex));
        device->SetIndices(m_trunkIB);
        graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_trunkVertices.size()), 0,
                                      uint32_t(m_trunkIndices.size() / 3));
        // The first counter adds up triangles, the second draw calls.
        g_drawCounters[0] += uint32_t(m_trunkIndices.size() / 3);
        g_drawCounters[1] += 1;
        graphics.EndTechnique("trunk", -1);
        if (lighting)
            graphics.EndTechnique("lighting", -1);
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    }
    if (m_leafVB && m_leafIB && m_leafVS && m_leafPS && !shadowPass)
    {
        Vector3 eye;
        graphics.GetCameraPosition(&eye, nullptr, nullptr);
        graphics.BeginTechnique("leaves", -1);
        graphics.SetTexture(m_leavesTexture, 0);
        graphics.SetShaderConstant(3, ZPShaderValue::Matrix(worldView));
        graphics.SetShaderConstant(7, ZPShaderValue::Matrix(projection));
        graphics.SetShaderConstant(5, ZPShaderValue::Matrix(inverseView));
        graphics.SetShaderConstant(61, ZPShaderValue::Vector(eye.x, eye.y, eye.z, 0.0f));
        graphics.SetShaderConstant(63, ZPShaderValue::Vector(m_time * 2.0f, 0.1f, 0.0f, 0.0f));
        graphics.SetVertexShader(m_leafVS);
        graphics.SetPixelShader(m_leafPS);
        // Leaves share the trunk's vertex declaration because both vertex structures have the same
        // layout. For a leaf, the position slot carries the corner offset and the angle, and the
        // normal slot carries the leaf centre. Changing one structure means changing the
        // declaration for both.
        graphics.SetVertexDecl(int32_t(kTreeTrunkDecl));
        device->SetStreamSource(0, m_leafVB, 0, sizeof(TreeLeafVertex));
        device->SetIndices(m_leafIB);
        graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_leafVertices.size()), 0,
                                      uint32_t(m_leafPositions.size() * 2));
        g_drawCounters[0] += uint32_t(m_leafPositions.size() * 2);
        g_drawCounters[1] += 1;
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
        graphics.EndTechnique("leaves", -1);
    }
}

// ---------------------------------------------------------------------------
// Text block

GoFieldTable ZPTree::Fields()
{
    // One table serves keyword registration, reading and writing, so the three cannot drift apart.
    // A texture line is written only if its texture was loaded, and reading goes through the
    // setters so that the texture is loaded along with its name.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedBonesUid(),
        GoSharedCoords(),
        GoSharedDwFlags(),
        GoSharedPlvl().When(nullptr), // written even when -1
        GoSharedAttributes(),
        GoSharedBonesLink(),
        GoCustomField(kTreeKeyBaseParams, "base_params", &ZPTree::WriteBaseParams, &ZPTree::ReadBaseParams),
        GoMemberField<&ZPTree::m_leavesTextureName>(kTreeKeyLeavesTexture, "leaves_texture")
            .When([](const ZPIGObject& o) { return static_cast<const ZPTree&>(o).m_leavesTexture != nullptr; })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                static_cast<ZPTree&>(o).SetLeavesTexture(v.text.GetText());
            }),
        GoMemberField<&ZPTree::m_trunkTextureName>(kTreeKeyTrunkTexture, "trunk_texture")
            .When([](const ZPIGObject& o) { return static_cast<const ZPTree&>(o).m_trunkTexture != nullptr; })
            .Reads([](ZPIGObject& o, const GoValue& v) { static_cast<ZPTree&>(o).SetTrunkTexture(v.text.GetText()); }),
    };
    return rows;
}

void ZPTree::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoBlockKeywords(parser);
    RegisterGoFields(Fields(), parser);
}

// "base_params": the seed, the levels and the root branch's shape on one line.
void ZPTree::WriteBaseParams(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    const ZPTree& self = static_cast<const ZPTree&>(object);
    const ZPTreeBranch& root = self.m_root;
    char text[2048];
    // The order must match ReadBaseParams, as the values carry no names. The seed is written as
    // signed: 4294967295 appears as -1, and the cast on reading restores it.
    std::snprintf(text, sizeof text, "%d %d %d %f %f %d %d %d %d %d %d %f %f %f %f %f %f %f", int32_t(self.seed),
                  self.maxLevel, int32_t(root.segmentCount), double(root.length), double(root.curvature),
                  self.leafLevel, self.leavesPerBranch, int32_t(root.maxChildren), int32_t(root.minChildren),
                  int32_t(root.sides), int32_t(root.rings), double(root.childFactor), double(root.lengthFactor),
                  double(root.startFraction), double(root.baseRadius), double(root.tipRadius),
                  double(root.radiusJitter), double(root.vertexJitter));
    GoValue value;
    value.text = text;
    WriteGoLine(object, "base_params", GoFieldKind::Word, value, buffer, length);
}

bool ZPTree::ReadBaseParams(ZPIGObject& object, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPTree&>(object);
    ZPTreeBranch& root = self.m_root;
    // Takes a negative count as none; cast directly it would become a huge unsigned number.
    auto count = [&parser]() {
        const int32_t value = parser.GetInt();
        return value < 0 ? 0u : uint32_t(value);
    };
    // Stores the values without growing anything; ReadFromScript rebuilds once the whole block is
    // read. One read per statement keeps them in file order, with maxChildren before minChildren.
    self.seed = uint32_t(parser.GetInt());
    self.maxLevel = parser.GetInt();
    root.segmentCount = count();
    root.length = parser.GetFloat();
    root.curvature = parser.GetFloat();
    self.leafLevel = parser.GetInt();
    self.leavesPerBranch = parser.GetInt();
    root.maxChildren = std::min(count(), TREE_MAX_ITEMS);
    root.minChildren = std::min(count(), TREE_MAX_ITEMS);
    root.sides = std::min(count(), TREE_MAX_ITEMS);
    root.rings = std::min(count(), TREE_MAX_ITEMS);
    root.childFactor = parser.GetFloat();
    root.lengthFactor = parser.GetFloat();
    root.startFraction = parser.GetFloat();
    root.baseRadius = parser.GetFloat();
    root.tipRadius = parser.GetFloat();
    root.radiusJitter = parser.GetFloat();
    root.vertexJitter = parser.GetFloat();
    return true;
}

bool ZPTree::ReadTreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPTree::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                            ZPSceneReader* reader)
{
    dwflags &= ~GOFLAG_SELECTED;
    ReadBlock(newUid, parser, links, reader, false, &ZPTree::ReadTreeKey);
    // Also after a child line: the saved seed grows the saved tree.
    RebuildTree(true);
    return true;
}

bool ZPTree::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Success, although nothing is written: leaving out such an object is not an error.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "goclass \"ZPTree\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Editor panel

void ZPTree::FillEditorPanel(int32_t panel)
{
    m_panel = panel;
    if (!g_gui)
        return;
    // The panel answers with the window index of the control, which SetTextByIndex then uses. Text
    // that does not fit in 128 bytes, such as a long texture path, is cut short.
    auto text = [&](int32_t id, const char* format, auto value) {
        char line[128];
        std::snprintf(line, sizeof line, format, value);
        g_gui->SetTextByIndex(int32_t(g_gui->SendMessageByIndex(panel, 9402, id, 0)), line);
    };
    text(32001, "%d", int32_t(m_root.segmentCount));
    text(32002, "%f", double(m_root.length));
    text(32003, "%f", double(m_root.curvature));
    text(32004, "%f", double(m_root.baseRadius));
    text(32005, "%f", double(m_root.tipRadius));
    text(32006, "%d", int32_t(m_root.sides));
    text(32007, "%d", int32_t(m_root.rings));
    text(32008, "%f", double(m_root.radiusJitter));
    text(32009, "%f", double(m_root.vertexJitter));
    if (m_trunkTexture)
        text(32010, "%s", m_trunkTextureName.GetText());
    if (m_leavesTexture)
        text(32013, "%s", m_leavesTextureName.GetText());
}

// Handles button clicks, edited text and chosen texture files. The control numbers are the ones
// FillEditorPanel fills, so both lists must be kept in step.
bool ZPTree::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == 2)
    {
        // Button 32000 grows another tree from the same parameters by taking a new seed. The two
        // texture buttons only register this object as the receiver; the chosen file arrives later
        // as message 8000, with the button's number in value.
        if (control == 32000)
            RebuildTree(false);
        else if ((control == 32011 || control == 32014) && g_gui)
            g_gui->SetMessageHookTarget(this, control);
        else if (control == 32012)
            showSkeleton = value != 0;
        return false;
    }
    if (message == 15 && g_gui)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // Both conversions give 0 for text that is not a number, so clearing the segment field
        // leaves a tree of no segments, with no trunk and no children.
        const int32_t whole = std::atoi(text);
        const float number = float(std::atof(text));
        switch (control)
        {
        case 32001:
            m_root.segmentCount = whole < 0 ? 0u : std::min(uint32_t(whole), TREE_MAX_ITEMS);
            break;
        case 32002: m_root.length = number; break;
        case 32003: m_root.curvature = number; break;
        case 32004: m_root.baseRadius = number; break;
        case 32005: m_root.tipRadius = number; break;
        case 32006: m_root.sides = whole < 0 ? 0u : std::min(uint32_t(whole), TREE_MAX_ITEMS); break;
        case 32007: m_root.rings = whole < 0 ? 0u : std::min(uint32_t(whole), TREE_MAX_ITEMS); break;
        case 32008: m_root.radiusJitter = number; break;
        case 32009: m_root.vertexJitter = number; break;
        // Other controls leave the tree alone; without this return, any text edit in the panel
        // would grow a new one.
        default: return false;
        }
        // Every edit grows a new tree, so the saved seed always reproduces
        // the tree shown.
        RebuildTree(false);
        return false;
    }
    if (message == 8000 && g_gui && window >= 0)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // No rebuild is needed here, because Render binds the texture when it draws and the
        // geometry does not depend on it.
        if (value == 32011)
            SetTrunkTexture(text);
        else if (value == 32014)
            SetLeavesTexture(text);
    }
    return false;
}
