// The procedural trees and the forest group on the null device: growth from
// a seed, the limits that keep any block finite, block round trips, the
// level-of-detail rows and the forest's own block.
#include "geometry/render_test_support.h"

#include "objects/scenery/zp_go_forest.h"
#include "objects/scenery/zp_go_leaves.h"
#include "objects/scenery/zp_go_tree.h"
#include "objects/scenery/zp_go_tree2.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

template <typename V> std::vector<uint8_t> Bytes(const std::vector<V>& data)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(data.data());
    return std::vector<uint8_t>(begin, begin + data.size() * sizeof(V));
}

// The text without its "uid" lines.
std::string WithoutUid(const std::string& text)
{
    std::string out;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (line.find("\tuid ") != 0)
            out += line;
        at = end;
    }
    return out;
}

class Trees : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    // Every object made goes with the test.
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (ZPIGObject::FromUid(*it))
                geometry->DeleteObject(*it);
        made.clear();
    }
    std::vector<ZPUID> made;

    template <class T> T* Make(const char* className)
    {
        ZPUID id;
        if (!geometry->CreateObject(className, id, "t"))
            return nullptr;
        made.push_back(id);
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    ZPGoTree2* MakeTree2()
    {
        ZPUID id;
        if (!geometry->CreateObjectByType(id, TREE2_KIND, nullptr, nullptr))
            return nullptr;
        made.push_back(id);
        return dynamic_cast<ZPGoTree2*>(ZPIGObject::FromUid(id));
    }
    // The block body (after the class name) read into the object.
    static void Read(ZPIGObject& object, const std::string& body)
    {
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        AddGoKeywords(parser);
        object.RegisterKeywords(parser);
        // As the scene reads its files: line feeds are no tokens.
        parser.SetLineMode(true);
        parser.SetText(body.c_str(), int32_t(body.size()), CString("t.scene"));
        CDynamicArray<GoLinkRecord> links;
        object.ReadFromScript(object.uid, parser, links, nullptr);
    }
    // The block as its writer writes it, from the class name's quote on.
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    // What follows the class name in a written block.
    static std::string Body(const std::string& written, const char* className)
    {
        const std::string header = std::string("\"") + className + "\" ";
        const size_t at = written.find(header);
        return at == std::string::npos ? std::string() : written.substr(at + header.size() - 1);
    }
};

TEST_F(Trees, NewTrackTreeGrowsTheTreeItsTracksDescribe)
{
    // Two children a branch down three levels: 2 + 4 + 8 branches below the
    // root, the 8 deepest twigs, each with five leaves.
    ZPGoTree2* tree = MakeTree2();
    ASSERT_NE(tree, nullptr);
    tree->seed = 7;
    tree->Rebuild();
    EXPECT_EQ(tree->CountBranches(), 14u);
    EXPECT_EQ(tree->GetTipCount(), 8u);
    EXPECT_EQ(tree->GetLeafCount(), 40u);
    EXPECT_EQ(tree->GetLeafVertices().size(), 160u);
    EXPECT_EQ(tree->GetTwigVertices().size(), 48u);
    EXPECT_TRUE(tree->HasTrunkBuffers());
    // The last ring of every tube closes in a point; its seam keeps u = 1.
    const Tree2Node* root = tree->GetRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->spine.size(), 3u);
    const uint32_t ring = root->ringSides + 1;
    const auto& v = tree->GetTrunkVertices();
    const Tree2TrunkVertex& first = v[root->firstVertex + 2 * ring];
    const Tree2TrunkVertex& seam = v[root->firstVertex + 2 * ring + root->ringSides];
    EXPECT_FLOAT_EQ(first.x, seam.x);
    EXPECT_FLOAT_EQ(first.y, seam.y);
    EXPECT_FLOAT_EQ(seam.u, 1.0f);
    EXPECT_FLOAT_EQ(root->spine[2].position.x, first.x);
}

TEST_F(Trees, SameSeedGivesSameBuffersAndLeafCountLeavesTrunk)
{
    ZPGoTree2* a = MakeTree2();
    ZPGoTree2* b = MakeTree2();
    ASSERT_TRUE(a && b);
    a->seed = b->seed = 1234;
    a->Rebuild();
    b->Rebuild();
    EXPECT_EQ(Bytes(a->GetTrunkVertices()), Bytes(b->GetTrunkVertices()));
    EXPECT_EQ(Bytes(a->GetLeafVertices()), Bytes(b->GetLeafVertices()));
    // A draw flag or a texture does not change the shape.
    b->drawLeaves = false;
    b->SetTrunkTexture("resources\\trees\\branch.t");
    b->Rebuild();
    EXPECT_EQ(Bytes(a->GetTrunkVertices()), Bytes(b->GetTrunkVertices()));
    b->seed = 1235;
    b->Rebuild();
    EXPECT_NE(Bytes(a->GetTrunkVertices()), Bytes(b->GetTrunkVertices()));

    ZPTree* t1 = Make<ZPTree>("ZPTree");
    ZPTree* t2 = Make<ZPTree>("ZPTree");
    ASSERT_TRUE(t1 && t2);
    t1->seed = t2->seed = 99;
    t1->RebuildTree(true);
    t2->RebuildTree(true);
    EXPECT_EQ(Bytes(t1->GetTrunkVertices()), Bytes(t2->GetTrunkVertices()));
    EXPECT_EQ(Bytes(t1->GetLeafVertices()), Bytes(t2->GetLeafVertices()));
    // The leaves draw after the whole trunk has grown: their count alone
    // leaves the trunk's bytes as they were.
    t2->leavesPerBranch = 3;
    t2->RebuildTree(true);
    EXPECT_EQ(Bytes(t1->GetTrunkVertices()), Bytes(t2->GetTrunkVertices()));
    EXPECT_NE(t1->GetLeafCount(), t2->GetLeafCount());
}

TEST_F(Trees, BranchingTreeShapes)
{
    struct
    {
        const char* name;
        int32_t maxLevel, leafLevel;
        uint32_t minChildren, maxChildren;
        uint32_t branches;
        uint32_t leaves; // 8 a branch of the leaf level
    } cases[] = {
        {"bare trunk", 0, 0, 3, 5, 1, 8},
        {"no children on the trunk", 2, 2, 0, 0, 1, 0},
        {"leaves on the trunk", 2, 0, 3, 3, 0, 8},
    };
    for (const auto& c : cases)
    {
        ZPTree* tree = Make<ZPTree>("ZPTree");
        ASSERT_NE(tree, nullptr);
        tree->seed = 5;
        tree->maxLevel = c.maxLevel;
        tree->leafLevel = c.leafLevel;
        tree->Root().minChildren = c.minChildren;
        tree->Root().maxChildren = c.maxChildren;
        tree->RebuildTree(true);
        if (c.branches)
            EXPECT_EQ(tree->CountBranches(), c.branches) << c.name;
        else
            EXPECT_GT(tree->CountBranches(), 1u) << c.name;
        EXPECT_EQ(tree->GetLeafCount(), c.leaves) << c.name;
    }
}

TEST_F(Trees, EqualRadiiMakeACylinderClosedInAPoint)
{
    ZPTree* tree = Make<ZPTree>("ZPTree");
    ASSERT_NE(tree, nullptr);
    tree->seed = 3;
    tree->maxLevel = 0;
    ZPTreeBranch& root = tree->Root();
    root.baseRadius = root.tipRadius = 0.5f;
    root.vertexJitter = 0.0f;
    root.curvature = 0.0f;
    tree->RebuildTree(true);
    const uint32_t S = root.sides + 1;
    ASSERT_EQ(root.meshVertices.size(), size_t(S) * (root.rings + 1));
    // Every ring but the tip keeps the radius from the straight trunk's axis.
    for (uint32_t m = 0; m < root.rings; ++m)
        for (uint32_t i = 0; i < root.sides; ++i)
        {
            const Vector3& p = root.meshVertices[m * S + i];
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 0.5f, 1e-4f) << m << " " << i;
        }
    const Vector3& tip = root.meshVertices[size_t(root.rings) * S];
    for (uint32_t i = 0; i <= root.sides; ++i)
    {
        EXPECT_FLOAT_EQ(root.meshVertices[size_t(root.rings) * S + i].y, tip.y);
        EXPECT_NEAR(root.meshVertices[size_t(root.rings) * S + i].x, 0.0f, 1e-4f);
    }
}

TEST_F(Trees, BlocksThatWouldNeverFinishGrowAFiniteTree)
{
    struct
    {
        const char* name;
        std::string lines;
        uint32_t maxBranches;
        uint32_t minLeaves;
        bool limitLogged;
    } cases[] = {
        {"no levels", "\tleveltrunks 0\r\n", 14, 1, false},
        {"negative levels", "\tleveltrunks -5\r\n", 14, 1, false},
        {"negative counts", "\tps_spline_track \"Trunk\",0,1,1;0,-3,0,0;\r\n", 0, 1, false},
        {"no leaves a twig", "\tleavespertrunk 0\r\n", 14, 8, false},
        {"negative leaf radius", "\tleavesradius -1\r\n", 14, 40, false},
        {"one-point spines", "\tps_spline_track \"Bones\",0,1,1;0,1,0,0;\r\n", 14, 40, false},
        {"runaway branching", "\tleveltrunks 40\r\n\tps_spline_track \"Trunk\",0,9,1;0,9,0,0;\r\n",
         TREE_MAX_ITEMS, 1, true},
        {"too many leaves", "\tleveltrunks 1\r\n\tleavespertrunk 2000000000\r\n", 2, TREE_MAX_ITEMS, true},
    };
    for (const auto& c : cases)
    {
        ZPGoTree2* tree = MakeTree2();
        ASSERT_NE(tree, nullptr);
        log.Clear();
        Read(*tree, "\"t\" \n{\r\n\tdwrand 3\r\n" + c.lines + "}\r\n");
        EXPECT_LE(tree->CountBranches(), c.maxBranches) << c.name;
        EXPECT_GE(tree->GetLeafCount(), c.minLeaves) << c.name;
        EXPECT_LE(tree->GetLeafCount(), TREE_MAX_ITEMS) << c.name;
        EXPECT_GE(tree->levelTrunks, 1) << c.name;
        EXPECT_EQ(log.Contains("refused"), c.limitLogged) << c.name << "\n" << log.Text();
    }

    struct
    {
        const char* name;
        const char* params;
        bool limitLogged;
    } branching[] = {
        {"one ring", "5 2 4 6.0 0.3 2 4 3 2 6 1 1.0 0.4 0.3 0.5 0.05 0.02 0.01", false},
        {"no rings", "5 2 4 6.0 0.3 2 4 3 2 6 0 1.0 0.4 0.3 0.5 0.05 0.02 0.01", false},
        {"deep and wide", "5 100000 4 6.0 0.3 2 4 50 40 6 4 1.0 0.4 0.3 0.5 0.05 0.02 0.01", true},
        {"huge tube", "5 0 4 6.0 0.3 2 4 3 2 60000 60000 1.0 0.4 0.3 0.5 0.05 0.02 0.01", true},
        {"negative counts", "5 -3 -4 6.0 0.3 -2 -4 -3 -2 -6 -1 1.0 0.4 0.3 0.5 0.05 0.02 0.01", false},
    };
    for (const auto& c : branching)
    {
        ZPTree* tree = Make<ZPTree>("ZPTree");
        ASSERT_NE(tree, nullptr);
        log.Clear();
        Read(*tree, std::string("\"t\" \n{\r\n\tbase_params ") + c.params + "\r\n}\r\n");
        EXPECT_LE(tree->CountBranches(), TREE_MAX_ITEMS) << c.name;
        EXPECT_LE(tree->GetTrunkVertices().size(), 65536u) << c.name;
        EXPECT_GE(tree->Root().rings, 2u) << c.name;
        EXPECT_EQ(log.Contains("refused"), c.limitLogged) << c.name << "\n" << log.Text();
    }
}

TEST_F(Trees, SavedTreesGrowBackToTheSameBytes)
{
    ZPGoTree2* tree = MakeTree2();
    ASSERT_NE(tree, nullptr);
    tree->seed = 4242;
    tree->levelTrunks = 2;
    tree->leavesPerTrunk = 3;
    tree->LodTable().push_back(Tree2Lod{12.0f, 0.5f});
    tree->GetTrack(TREE2_LENGTH)->keys[0].value = 3.5f;
    tree->ResampleTracks();
    tree->Rebuild();
    const std::string written = Written(*tree);
    // A new tree: 17 fixed lines, a LOD line a row and a track line a track.
    EXPECT_EQ(written.rfind("\tgoclass \"ZPGoTree2\" \"", 0), 0u) << written;
    size_t lines = 0;
    for (char c : written)
        lines += c == '\n';
    EXPECT_EQ(lines, 2 + 17 + 2 + 9 + 2u) << written;
    ZPGoTree2* back = MakeTree2();
    ASSERT_NE(back, nullptr);
    Read(*back, Body(written, "ZPGoTree2"));
    EXPECT_EQ(back->seed, 4242);
    EXPECT_EQ(WithoutUid(Written(*back)), WithoutUid(written));
    EXPECT_EQ(Bytes(back->GetTrunkVertices()), Bytes(tree->GetTrunkVertices()));
    EXPECT_EQ(Bytes(back->GetLeafVertices()), Bytes(tree->GetLeafVertices()));

    ZPTree* branching = Make<ZPTree>("ZPTree");
    ASSERT_NE(branching, nullptr);
    branching->seed = 77;
    branching->Root().sides = 6;
    branching->RebuildTree(true);
    const std::string text = Written(*branching);
    EXPECT_EQ(text.rfind("goclass \"ZPTree\" \"", 0), 0u) << text;
    ZPTree* again = Make<ZPTree>("ZPTree");
    ASSERT_NE(again, nullptr);
    Read(*again, Body(text, "ZPTree"));
    EXPECT_EQ(again->seed, 77u);
    EXPECT_EQ(WithoutUid(Written(*again)), WithoutUid(text));
    EXPECT_EQ(Bytes(again->GetTrunkVertices()), Bytes(branching->GetTrunkVertices()));
    EXPECT_EQ(Bytes(again->GetLeafVertices()), Bytes(branching->GetLeafVertices()));

    ZPForest* forest = Make<ZPForest>("ZPForest");
    ASSERT_NE(forest, nullptr);
    Read(*forest, "\"woods\" \n{\r\n\tcoords 1,2,3,0,0.5,0\r\n\tattr \"kind\" \"oak\"\r\n}\r\n");
    const std::string forestText = Written(*forest);
    ZPForest* forestBack = Make<ZPForest>("ZPForest");
    ASSERT_NE(forestBack, nullptr);
    Read(*forestBack, Body(forestText, "ZPForest"));
    EXPECT_EQ(WithoutUid(Written(*forestBack)), WithoutUid(forestText));
}

TEST_F(Trees, TrackTreeBlockEdges)
{
    struct
    {
        const char* name;
        const char* body;
        size_t lodRows;
        int32_t seed;
    } cases[] = {
        // Only braces: the LOD table is emptied and nothing else changes.
        {"empty block", "\"t\" \n{\r\n}\r\n", 0, 11},
        {"dwsegment skipped", "\"t\" \n{\r\n\tdwsegment 9\r\n\tdwrand 5\r\n}\r\n", 0, 5},
        {"lod rows", "\"t\" \n{\r\n\ttreelod 0, 1;\r\n\ttreelod 5.5, 0.5;\r\n}\r\n", 2, 11},
        // Without a brace only the name is read.
        {"no brace", "\"t\" \n", 0, 11},
    };
    for (const auto& c : cases)
    {
        ZPGoTree2* tree = MakeTree2();
        ASSERT_NE(tree, nullptr);
        tree->seed = 11;
        Read(*tree, c.body);
        EXPECT_EQ(tree->GetLodTable().size(), c.lodRows) << c.name;
        EXPECT_EQ(tree->seed, c.seed) << c.name;
        EXPECT_EQ(tree->CountBranches(), 14u) << c.name;
    }
}

TEST_F(Trees, LodRowFollowsTheCameraDistance)
{
    ZPGoTree2* tree = MakeTree2();
    ASSERT_NE(tree, nullptr);
    Read(*tree, "\"t\" \n{\r\n\tdwrand 8\r\n\ttreelod 0, 1;\r\n\ttreelod 10, 0.5;\r\n\ttreelod 20, 0.25;\r\n"
                "\tps_spline_track \"Segment\",0,12,1;0,12,0,0;\r\n}\r\n");
    struct
    {
        float distance;
        int32_t row;
        uint32_t sides;
    } cases[] = {{5.0f, 0, 12}, {15.0f, 1, 6}, {25.0f, 2, 3}, {9.0f, 0, 12}};
    for (const auto& c : cases)
    {
        SetCamera(Vector3(0.0f, 0.0f, -c.distance), Vector3(0.0f, 0.0f, 0.0f));
        tree->Process();
        EXPECT_EQ(tree->GetCurrentLod(), c.row) << c.distance;
        ASSERT_NE(tree->GetRoot(), nullptr);
        EXPECT_EQ(tree->GetRoot()->ringSides, c.sides) << c.distance;
    }
    // A table whose first row is beyond the camera keeps the row it has.
    tree->LodTable().assign({Tree2Lod{30.0f, 0.5f}});
    SetCamera(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f));
    tree->Process();
    EXPECT_EQ(tree->GetCurrentLod(), 0);
}

TEST_F(Trees, CopiedParametersGrowTheSameTree)
{
    ZPGoTree2* source = MakeTree2();
    ZPGoTree2* target = MakeTree2();
    ASSERT_TRUE(source && target);
    source->seed = 321;
    source->leavesPerTrunk = 2;
    source->GetTrack(TREE2_TRUNK)->keys[0].value = 3.0f;
    source->ResampleTracks();
    source->Rebuild();
    target->seed = 1;
    EXPECT_FALSE(source->CopyParametersTo(nullptr));
    ASSERT_TRUE(source->CopyParametersTo(target));
    EXPECT_EQ(target->seed, 321);
    EXPECT_EQ(Bytes(target->GetTrunkVertices()), Bytes(source->GetTrunkVertices()));
    EXPECT_EQ(Bytes(target->GetLeafVertices()), Bytes(source->GetLeafVertices()));
}

TEST_F(Trees, ForestBlock)
{
    ZPForest* forest = Make<ZPForest>("ZPForest");
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->uid.kind, uint32_t(FOREST_KIND));
    struct
    {
        const char* name;
        const char* lines;
        uint32_t flags;
    } cases[] = {
        {"visible by default", "\tbase_params 1 2 3\r\n", GOFLAG_VISIBLE},
        {"dwflags replaces all", "\tdwflags 4\r\n", 4},
    };
    for (const auto& c : cases)
    {
        Read(*forest, std::string("\"f\" \n{\r\n") + c.lines + "\tplvl 7\r\n}\r\n");
        EXPECT_EQ(forest->dwflags, c.flags) << c.name;
        EXPECT_EQ(forest->plvl, 7) << c.name;
    }
    forest->dwflags |= GOFLAG_NOT_SAVED;
    EXPECT_EQ(Written(*forest), "");
    EXPECT_EQ(std::string(forest->GetEditorScrollName(3)), "system\\tools\\ScrollForest.rs");
    EXPECT_EQ(forest->GetEditorScrollName(4), nullptr);
}

class LeafClouds : public Trees
{
protected:
    // A leaves object at the origin with a "leaves" child holding anchors at
    // the given places.
    ZPGoLeaves* MakeCloud(const std::vector<Vector3>& anchors, const char* holderName = "leaves")
    {
        ZPGoLeaves* cloud = Make<ZPGoLeaves>("ZPGoLeaves");
        ZPForest* holder = Make<ZPForest>("ZPForest");
        if (!cloud || !holder)
            return nullptr;
        holder->name = holderName;
        cloud->AttachChild(holder->uid, false, 0);
        for (const Vector3& p : anchors)
        {
            ZPForest* anchor = Make<ZPForest>("ZPForest");
            if (!anchor)
                return nullptr;
            anchor->SetPosition(p);
            holder->AttachChild(anchor->uid, false, 0);
        }
        return cloud;
    }
};

TEST_F(LeafClouds, SameSeedAndAnchorsGiveTheSameCards)
{
    const std::vector<Vector3> anchors = {{0, 1, 0}, {0.5f, 1.5f, 0.2f}, {-0.4f, 1.2f, 0.3f}};
    ZPGoLeaves* a = MakeCloud(anchors);
    ZPGoLeaves* b = MakeCloud(anchors);
    ASSERT_TRUE(a && b);
    a->seed = b->seed = 77;
    ASSERT_TRUE(a->BuildLeaves());
    ASSERT_TRUE(b->BuildLeaves());
    EXPECT_EQ(a->GetLeafCount(), 3u);
    EXPECT_EQ(Bytes(a->GetVertices()), Bytes(b->GetVertices()));
    b->seed = 78;
    ASSERT_TRUE(b->BuildLeaves());
    EXPECT_NE(Bytes(a->GetVertices()), Bytes(b->GetVertices()));
    // Every corner sits on its anchor; the four corners of a card share its
    // size and phase.
    const auto& v = a->GetVertices();
    for (size_t k = 0; k < anchors.size(); ++k)
        for (size_t c = 0; c < 4; ++c)
        {
            EXPECT_FLOAT_EQ(v[4 * k + c].x, anchors[k].x);
            EXPECT_FLOAT_EQ(v[4 * k + c].halfSize, v[4 * k].halfSize);
            EXPECT_GE(v[4 * k + c].halfSize, a->sizeMin * 0.5f);
            EXPECT_LE(v[4 * k + c].halfSize, a->sizeMax * 0.5f);
        }
}

TEST_F(LeafClouds, AtlasCellsAndMissingHolder)
{
    struct
    {
        const char* name;
        int32_t frames;
        float cell; // the width of one atlas cell
    } cases[] = {{"one frame", 1, 1.0f}, {"no frames", 0, 1.0f}, {"negative frames", -3, 1.0f}, {"four", 4, 0.25f}};
    for (const auto& c : cases)
    {
        ZPGoLeaves* cloud = MakeCloud({{0, 1, 0}, {1, 1, 0}, {0, 2, 1}, {1, 2, 1}});
        ASSERT_NE(cloud, nullptr);
        cloud->uvFrames = c.frames;
        ASSERT_TRUE(cloud->BuildLeaves()) << c.name;
        for (const LeafCardVertex& v : cloud->GetVertices())
        {
            EXPECT_GE(v.u, 0.0f) << c.name;
            EXPECT_LE(v.u, 1.0f) << c.name;
            const float steps = v.u / c.cell;
            EXPECT_NEAR(steps, std::round(steps), 1e-4f) << c.name;
        }
    }
    // Without a child named "leaves" nothing is built.
    ZPGoLeaves* lost = MakeCloud({{0, 1, 0}}, "twigs");
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(lost->BuildLeaves());
    EXPECT_EQ(lost->GetLeafCount(), 0u);
}

TEST_F(LeafClouds, BlockRoundTrip)
{
    ZPGoLeaves* cloud = MakeCloud({{0, 1, 0}});
    ASSERT_NE(cloud, nullptr);
    Read(*cloud, "\"crown\" \n{\r\n\ttex \"resources\\trees\\leaves.t\";\r\n\turand 321;\r\n\tuvframes 3;\r\n"
                 "\tsizemin 0.25;\r\n\tsizemax 0.75;\r\n}\r\n");
    EXPECT_EQ(cloud->seed, 321);
    EXPECT_EQ(cloud->uvFrames, 3);
    EXPECT_FLOAT_EQ(cloud->sizeMax, 0.75f);
    const std::string text = Written(*cloud);
    EXPECT_NE(text.find("\ttex \"resources\\trees\\leaves.t\";\r\n\turand 321;\r\n\tuvframes 3;\r\n"),
              std::string::npos)
        << text;
    ZPGoLeaves* back = Make<ZPGoLeaves>("ZPGoLeaves");
    ASSERT_NE(back, nullptr);
    const std::string body = Body(text, "ZPGoLeaves");
    // The child blocks need the scene's reader: only the object's own lines.
    Read(*back, body.substr(0, body.find("\tchild ")) + "}\r\n");
    EXPECT_EQ(back->seed, 321);
    EXPECT_EQ(back->uvFrames, 3);
    EXPECT_FLOAT_EQ(back->sizeMin, 0.25f);
}

} // namespace
