// The octree builder: builds and their bounds, cached segment queries, box
// queries, the packed form and the octree file with damaged copies.
#include "objects/model/zp_go_mesh.h"
#include "geometry/zp_mesh_standin.h"
#include "geometry/zp_octree_builder.h"
#include "geometry_test_support.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using geometry_test::GeometryTest;
using geometry_test::Near;

// Checks the octree builder on one small scene: the shape of the tree, ray and box answers, saved
// and packed bytes, and refusals. MakeObjects fills the id list, and Build gathers the meshes into
// a triangle soup and a tree over it. Rays through the tree are compared with a linear pass over
// the same soup, which gives a reference without hand-written distances. Loaded and unpacked trees
// are compared with the one they came from, and the last test repeats the checks through the
// geometry's own build and load calls. MaxDepth counts levels below a node, so a lone leaf gives
// 0.
uint32_t MaxDepth(const OctreeNode& node)
{
    uint32_t depth = 0;
    if (!node.IsLeaf())
        for (const auto& child : node.children)
            depth = std::max(depth, 1 + MaxDepth(*child));
    return depth;
}

class OctreeBuilder : public GeometryTest
{
protected:
    // The floor plane at y = -0.5 and a turned crate, both with bit 12; a
    // ball without it.
    void MakeObjects()
    {
        struct Piece
        {
            const char* mesh;
            Vector3 at, turn;
            uint32_t flags;
        } pieces[] = {{"plane", {0.0f, -0.5f, 0.0f}, {}, 0x1001u},
                      {"box", {-1.0f, 0.0f, 0.0f}, {0.0f, 0.6f, 0.0f}, 0x1001u},
                      {"sphere", {1.0f, 0.0f, 0.0f}, {}, 0x1u}};
        for (const Piece& p : pieces)
        {
            ZPUID id = Make(p.mesh, "ZPMesh");
            auto& mesh = static_cast<ZPMesh&>(Obj(id));
            ASSERT_TRUE(mesh.SetMesh(p.mesh, 0));
            mesh.SetPosition(p.at);
            mesh.SetRotation(p.turn);
            // Replaces all flags, so bit 12 is set only where the table says so.
            mesh.dwflags = p.flags;
            // The ids keep the table's order; later tests rely on ids[2] being the ball.
            ids.Add(id);
        }
    }

    // The same segment through the octree and linearly through its soup.
    void ExpectSameAsLinear(ZPOctreeBuilder& b, const Vector3& s, const Vector3& e)
    {
        Vector3 n1, n2;
        const float octree = b.RayTestCached(s, e, &n1, false);
        const float linear = b.collision.IntersectSegment(s, e, &n2, false, false);
        EXPECT_TRUE(Near(octree, linear)) << s.x << "," << s.y << "," << s.z << ": " << octree << " vs " << linear;
        // On a miss only the distances are compared, not the normals.
        if (linear >= 0.0f)
        {
            EXPECT_TRUE(n1 == n2);
        }
    }

    // Sends 120 rays: a steep one down through the floor and a nearly level one along x at crate
    // height for each step. The x of the steep ones runs from -4.5 to 4.35, so the sweep covers
    // crate, bare floor and the gaps between leaves.
    void SweepRays(ZPOctreeBuilder& b)
    {
        for (int i = 0; i < 60; ++i)
        {
            const float x = -4.5f + 0.15f * float(i), z = 0.3f - 0.07f * float(i % 9);
            ExpectSameAsLinear(b, {x, 3.0f, z}, {x + 0.3f, -3.0f, z});
            ExpectSameAsLinear(b, {-6.0f, 0.1f * float(i % 5) - 0.2f, z}, {6.0f, 0.0f, z + 0.1f});
        }
    }

    CDynamicArray<ZPUID> ids;
};

// Build needs at least one condition bit, a non-empty id list and at least one object with bit 12.
// Each is missing in turn.
TEST_F(OctreeBuilder, RefusesWithoutAConditionOrObjects)
{
    MakeObjects();
    ZPOctreeBuilder b;
    EXPECT_FALSE(b.Build(ids, 0, 10, 5));
    EXPECT_TRUE(log.Contains("Please, select at least one Build condition")) << log.Text();
    EXPECT_FALSE(b.Build(CDynamicArray<ZPUID>(), 1, 10, 5));
    EXPECT_TRUE(log.Contains("No objects"));
    // Only the ball, which lacks bit 12: nothing gathered.
    CDynamicArray<ZPUID> ball;
    ball.Add(ids[2]);
    EXPECT_FALSE(b.Build(ball, 1, 10, 5));
    EXPECT_EQ(b.collision.GetTriangleCount(), 0u);
}

// Condition bit 1 turns on the triangle limit and bit 2 the depth limit; a limit whose bit is off
// is ignored. The gathered scene has 14 triangles and 12 vertices, the ball adding none.
TEST_F(OctreeBuilder, LeafRulesAndBounds)
{
    MakeObjects();
    struct Case
    {
        const char* name;
        uint32_t conditions, triangles, depth;
        uint32_t nodes;     // 0: not checked
        uint32_t maxDepth;  // deepest node allowed
    } cases[] = {
        {"depth 0: the root holds everything", 2, 0, 0, 1, 0},
        {"exactly max triangles is a leaf", 1, 14, 0, 1, 0},
        {"one fewer splits", 1, 13, 0, 0, kOctreeTriangleOnlyDepth},
        {"depth 1", 2, 0, 1, 9, 1},
        {"depth 2", 2, 0, 2, 73, 2},
        {"limit 1, triangle condition only: bounded depth", 1, 1, 0, 0, kOctreeTriangleOnlyDepth},
        {"depth 1023 stays in the node budget", 2, 0, 1023, 0, 1023},
    };
    for (const Case& k : cases)
    {
        ZPOctreeBuilder b;
        ASSERT_TRUE(b.Build(ids, k.conditions, k.triangles, k.depth)) << k.name;
        EXPECT_EQ(b.header.triangleCount, 14u) << k.name;
        EXPECT_EQ(b.header.vertexCount, 12u) << k.name;
        // CountNodes includes the root, so an unsplit tree gives 1.
        const uint32_t nodes = b.root.CountNodes();
        if (k.nodes)
        {
            EXPECT_EQ(nodes, k.nodes) << k.name;
        }
        EXPECT_LE(nodes, kOctreeNodeBudget) << k.name;
        EXPECT_LE(MaxDepth(b.root), k.maxDepth) << k.name;
        if (k.nodes == 1)
        {
            EXPECT_EQ(b.root.triangles.size(), 14u) << k.name;
        }
        // However the tree was cut, it must answer like the linear pass.
        SweepRays(b);
    }
}

TEST_F(OctreeBuilder, ADepthLimitAboveWhatALoadReadsIsTakenAsThatLimit)
{
    MakeObjects();
    TempDir dir;
    const std::string file = dir.File("deep.oct");
    // One above the limit, and the largest value the parameter can hold.
    for (uint32_t depth : {kOctreeMaxDepth + 1, 0xFFFFFFFFu})
    {
        // Cleared for each depth, so that the count of 1 below covers this build alone.
        log.Clear();
        ZPOctreeBuilder b;
        ASSERT_TRUE(b.Build(ids, 2, 0, depth)) << depth;
        EXPECT_EQ(b.header.maxDepth, kOctreeMaxDepth) << depth;
        EXPECT_LE(MaxDepth(b.root), kOctreeMaxDepth) << depth;
        EXPECT_EQ(log.Count("is above 1023; 1023 is taken"), 1u) << depth << log.Text();
        // The point of the limit: a tree that was built must also be one that a load accepts.
        ASSERT_TRUE(b.SaveToFile(file.c_str())) << depth;
        ZPOctreeBuilder loaded;
        EXPECT_TRUE(loaded.LoadFromFile(file.c_str())) << depth << log.Text();
        EXPECT_EQ(loaded.root.CountNodes(), b.root.CountNodes()) << depth;
    }
}

TEST_F(OctreeBuilder, CachedQueriesAndStamps)
{
    MakeObjects();
    ZPOctreeBuilder b;
    ASSERT_TRUE(b.Build(ids, 2, 0, 3));
    Vector3 normal;
    // The floor lies at y = -0.5, so from y = 5 straight down the distance is 5.5. The point x =
    // 3, z = 3 is clear of the crate.
    EXPECT_TRUE(Near(b.RayTestCached({3, 5, 3}, {3, -5, 3}, &normal, false), 5.5f));
    EXPECT_TRUE(normal == Vector3(0, 1, 0));
    const uint32_t id = b.queryId;
    Vector3 again;
    EXPECT_TRUE(Near(b.RayTestCached({3, 5, 3}, {3, -5, 3}, &again, false), 5.5f));
    // The same segment again must not start a new query: the id stays, and the stored answer
    // includes the normal, not just the distance.
    EXPECT_EQ(b.queryId, id);
    EXPECT_TRUE(again == normal);
    // A segment ending exactly at the hit hits; the face test drops the floor
    // seen from below.
    EXPECT_TRUE(Near(b.RayTestCached({3, 5, 3}, {3, -0.5f, 3}, nullptr, false), 5.5f));
    // With the last argument true the floor is hit from behind and dropped. Without it the next
    // line finds it at -0.5 - (-5) = 4.5.
    EXPECT_EQ(b.RayTestCached({3, -5, 3}, {3, 5, 3}, nullptr, true), -1.0f);
    EXPECT_TRUE(Near(b.RayTestCached({3, -5, 3}, {3, 5, 3}, nullptr, false), 4.5f));
    // A segment without length is a miss, not a hit at 0.
    EXPECT_EQ(b.RayTestCached({3, 5, 3}, {3, 5, 3}, nullptr, false), -1.0f);
}

TEST_F(OctreeBuilder, CollectTrianglesOncePerQuery)
{
    MakeObjects();
    ZPOctreeBuilder b;
    ASSERT_TRUE(b.Build(ids, 2, 0, 3));
    OrientedBox box;
    box.SetMinMax({-6, -1, -6}, {6, 1, 6});
    // Every triangle touches the box: each counted once although the floor's
    // triangles sit in many leaves.
    EXPECT_EQ(b.CollectTriangles(box, nullptr, 0, nullptr, false, false), 14);
    // Each triangle takes three vertices in the output.
    Vector3 out[3 * 5];
    EXPECT_EQ(b.CollectTriangles(box, out, 5, nullptr, false, false), 5);
    // Only the floor's corner: clipped to the box it still gives pieces.
    box.SetMinMax({2, -1, -3}, {3, 0, -2});
    EXPECT_EQ(b.CollectTriangles(box, nullptr, 0, nullptr, false, false), 1);
    Vector3 pieces[3 * 8];
    // Clipping can cut one triangle into several pieces, so the number is only bounded from below,
    // and there is room for 8.
    const int32_t n = b.CollectTriangles(box, pieces, 8, nullptr, true, false);
    ASSERT_GE(n, 1);
    for (int32_t i = 0; i < 3 * n; ++i)
    {
        // A small tolerance, since clipped corners are computed and may miss the box side by
        // rounding.
        EXPECT_GE(pieces[i].x, 2.0f - 1e-4f);
        EXPECT_LE(pieces[i].x, 3.0f + 1e-4f);
        EXPECT_TRUE(Near(pieces[i].y, -0.5f));
    }
    // Facing up with a direction along +y: the floor is skipped.
    const Vector3 up(0, 1, 0);
    EXPECT_EQ(b.CollectTriangles(box, nullptr, 0, &up, false, true), 0);
}

TEST_F(OctreeBuilder, SaveLoadSaveIsByteIdenticalAndAnswersTheSameRays)
{
    MakeObjects();
    TempDir dir;
    ZPOctreeBuilder built;
    // Both conditions at once: a node stays whole at 2 triangles or at depth 4.
    ASSERT_TRUE(built.Build(ids, 3, 2, 4));
    const std::string first = dir.File("scene.oct"), second = dir.File("again.oct");
    ASSERT_TRUE(built.SaveToFile(first.c_str()));
    ZPOctreeBuilder loaded;
    ASSERT_TRUE(loaded.LoadFromFile(first.c_str()));
    EXPECT_STREQ(loaded.fileName.GetText(), first.c_str());
    ASSERT_TRUE(loaded.SaveToFile(second.c_str()));
    // Comparing bytes covers every stored field, including those that no ray would show.
    EXPECT_EQ(ReadWholeFile(first), ReadWholeFile(second));
    EXPECT_EQ(loaded.root.CountNodes(), built.root.CountNodes());
    for (int i = 0; i < 40; ++i)
    {
        const Vector3 s(-4.0f + 0.2f * float(i), 4.0f, 0.1f * float(i % 7)), e(s.x + 0.5f, -4.0f, -s.z);
        Vector3 n1, n2;
        // Exact equality instead of Near: the loaded floats are the same bits, so the same
        // arithmetic must follow.
        EXPECT_EQ(built.RayTestCached(s, e, &n1, false), loaded.RayTestCached(s, e, &n2, false));
        EXPECT_TRUE(n1 == n2);
    }
    // A file that is not there leaves the builder as it was loaded... empty.
    EXPECT_FALSE(loaded.LoadFromFile(dir.File("missing.oct").c_str()));
}

// SerializeData appends to what the buffer already holds: the 3 bytes "abc", a 2-byte mark, a
// 4-byte length, then the data from offset 9.
TEST_F(OctreeBuilder, PackedRoundTrip)
{
    MakeObjects();
    ZPOctreeBuilder built;
    ASSERT_TRUE(built.Build(ids, 2, 0, 2));
    // Comes from malloc because the call grows the buffer and updates both pointer and size; the
    // free at the end takes the pointer as it then stands.
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(3));
    std::memcpy(buffer, "abc", 3);
    uint32_t size = 3;
    ASSERT_TRUE(built.SerializeData(buffer, size));
    ASSERT_GT(size, 9u);
    EXPECT_EQ(std::memcmp(buffer, "abc@ ", 5), 0);
    uint32_t length = 0;
    // Copied bytewise, since offset 5 is not aligned for a 32-bit read.
    std::memcpy(&length, buffer + 5, 4);
    EXPECT_EQ(length, size - 9);
    ZPOctreeBuilder unpacked;
    // An empty block is refused, and the refusal must leave the builder fit for the real data on
    // the next line.
    EXPECT_FALSE(unpacked.BuildCollision(buffer + 9, 0));
    ASSERT_TRUE(unpacked.BuildCollision(buffer + 9, length));
    std::string a, b;
    built.WriteBytes(a);
    unpacked.WriteBytes(b);
    EXPECT_EQ(a, b);
    std::free(buffer);
}

TEST_F(OctreeBuilder, DamagedFilesAreRefusedWithALogLine)
{
    MakeObjects();
    ZPOctreeBuilder built;
    // Depth 0 gives a single root holding all 14 triangles, so every offset below is fixed.
    ASSERT_TRUE(built.Build(ids, 2, 0, 0));
    std::string good;
    built.WriteBytes(good);
    // Where the root starts: a 44-byte header, 12 vertices of 12 bytes and 14 triangles of 12
    // bytes, 356 in all.
    const size_t nodes = 44 + 12 * 12 + 14 * 12;
    auto put = [](std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); };
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* logged;
    } cases[] = {
        {"shorter than the header", [](std::string& s) { s.resize(40); }, "header"},
        {"vertex count past the end", [&](std::string& s) { put(s, 4, 0x40000000u); }, "vertices"},
        {"triangle count past the end", [&](std::string& s) { put(s, 0, 0xFFFFFFFFu); }, "vertices"},
        {"corner past the vertices", [&](std::string& s) { put(s, 44 + 12 * 12, 12); }, "names vertex"},
        {"node triangle past the triangles", [&](std::string& s) { put(s, nodes + 28, 14); },
         "names triangle"},
        {"node count past the end", [&](std::string& s) { put(s, nodes + 24, 0x3FFFFFFFu); }, "claims"},
        {"children cut short", [&](std::string& s) { s.resize(s.size() - 10); }, "octree"},
    };
    TempDir dir;
    for (const Case& k : cases)
    {
        // Damage is done to a fresh copy, so the cases don't add up.
        std::string bytes = good;
        k.damage(bytes);
        const std::string path = dir.Write("bad.oct", bytes);
        ZPOctreeBuilder b;
        log.Clear();
        EXPECT_FALSE(b.LoadFromFile(path.c_str())) << k.name;
        EXPECT_TRUE(log.Contains(k.logged)) << k.name << ": " << log.Text();
        // A refused load must leave an empty but usable builder: no triangles, one root node, and
        // rays that miss.
        EXPECT_EQ(b.collision.GetTriangleCount(), 0u) << k.name;
        EXPECT_EQ(b.RayTestCached({3, 5, 3}, {3, -5, 3}, nullptr, false), -1.0f) << k.name;
        EXPECT_EQ(b.root.CountNodes(), 1u) << k.name;
    }
}

// The service is stricter than Build: a depth of 1024 is refused here, while Build lowers it to
// 1023. A limit is checked only if its condition bit is set, so depth 0 passes with condition 1
// and triangle limit 0 with condition 2.
TEST_F(OctreeBuilder, ServiceBuildsChecksLimitsAndLoadsItsFile)
{
    MakeObjects();
    TempDir dir;
    const std::string file = dir.File("scene.oct");
    struct Case
    {
        uint32_t conditions, triangles, depth;
        const char* refusal;  // null: built
    } cases[] = {
        {0, 10, 5, "To avoid infinity loop You must select atleast one type of node limit"},
        {1, 0, 5, "Invalid value for Triangles Limit"},
        {2, 0, 1024, "Invalid value for Depth Limit"},
        {2, 0, 1023, nullptr},
        {1, 1, 0, nullptr},
        {3, 4, 3, nullptr},
    };
    for (const Case& k : cases)
    {
        log.Clear();
        const bool built = geometry.BuildOctree(file.c_str(), ids, 0, k.conditions, k.triangles, k.depth);
        EXPECT_EQ(built, k.refusal == nullptr) << k.conditions << " " << k.depth;
        if (k.refusal)
        {
            EXPECT_TRUE(log.Contains(std::string("Octree isnt constructed: ") + k.refusal)) << log.Text();
            continue;
        }
        auto* octree = static_cast<ZPOctreeBuilder*>(geometry.GetOctreeData());
        ASSERT_EQ(octree->header.triangleCount, 14u);
        // Zero in the header whichever conditions were asked for.
        EXPECT_EQ(octree->header.conditions, 0u);
        EXPECT_LE(octree->root.CountNodes(), kOctreeNodeBudget);
        SweepRays(*octree);
        // Straight down onto the crate, whose turn about y leaves its top level at 0.5: 5 - 0.5 =
        // 4.5.
        EXPECT_TRUE(Near(octree->RayTestCached({-1, 5, 0}, {-1, -5, 0}, nullptr, false), 4.5f));
    }
    // Without bit 12 nothing is gathered: zero counts and an empty root.
    CDynamicArray<ZPUID> ball;
    ball.Add(ids[2]);
    // Succeeds, although Build returns false for the same ball. The file written is a 44-byte
    // header and a 32-byte empty root, and it loads again.
    ASSERT_TRUE(geometry.BuildOctree(file.c_str(), ball, 0, 1, 4, 0));
    EXPECT_EQ(ReadWholeFile(file), std::string(44 + 32, '\0'));
    EXPECT_TRUE(geometry.LoadOctree(file.c_str(), 0));
    geometry.ReleaseCollisionBuffers(0);
    EXPECT_FALSE(geometry.LoadOctree(dir.File("missing.oct").c_str(), 0));
}

} // namespace
