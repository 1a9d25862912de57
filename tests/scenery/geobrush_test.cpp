// Geometry brushes: the library file, the chunk grid, painting with snap and
// scale jitter, erasing, the node runs and octree data of the scene block,
// node picking through the octree, on the null device over the sample data.
#include "geometry/render_test_support.h"

#include "base/crt_rand.h"
#include "kernel/zp_heap.h"
#include "objects/scenery/zp_go_geobrush.h"
#include "objects/scenery/zp_scenery_edit.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <algorithm>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

constexpr const char* kSampleLibrary = "Resources\\Maps\\GBrushes\\gbrushes.gbs";

std::unique_ptr<GeobrushLibrary> Parsed(const std::string& text)
{
    auto library = std::make_unique<GeobrushLibrary>();
    EXPECT_TRUE(library->ParseBrushLibrary(text.c_str(), int32_t(text.size()), "t.gbs")) << text;
    return library;
}

TEST(GeobrushLibraryText, KeywordsSeparatorsAndFlags)
{
    const struct
    {
        const char* text;
        uint32_t brushes;
        const char* firstName;
        const char* firstModel;
        Vector3 scale;
        bool randomYaw;
        bool snap;
    } cases[] = {
        {"// nothing\n", 0, nullptr, nullptr, {}, false, false},
        // Keywords before the first brush are dropped with their values.
        {"model \"early.g\" random_ay scale 5,5,5 geobrush \"a\"\n", 1, "a", "", {1, 1, 1}, false, false},
        {"geobrush \"a\" model \"m.g\" scale 1,2,3\n", 1, "a", "m.g", {1, 2, 3}, false, false},
        // Whatever single token stands between two numbers is skipped.
        {"geobrush \"a\" scale 1 ; 2 x 3\n", 1, "a", "", {1, 2, 3}, false, false},
        {"geobrush \"a\" random_ay random_ay snap snap\n", 1, "a", "", {1, 1, 1}, true, true},
        {"geobrush \"a\" geobrush \"a\"\n", 2, "a", "", {1, 1, 1}, false, false},
        // A closing brace ends the file.
        {"geobrush \"a\" } geobrush \"b\"\n", 1, "a", "", {1, 1, 1}, false, false},
        {"geobrush \"a\" unknown 1 2 3 snap\n", 1, "a", "", {1, 1, 1}, false, true},
    };
    for (const auto& c : cases)
    {
        auto kept = Parsed(c.text);
        GeobrushLibrary& library = *kept;
        ASSERT_EQ(library.GetCount(), c.brushes) << c.text;
        if (!c.brushes)
            continue;
        const GeobrushEntry& e = *library.Get(0);
        EXPECT_STREQ(e.name.GetText(), c.firstName) << c.text;
        EXPECT_STREQ(e.modelFile.GetText() ? e.modelFile.GetText() : "", c.firstModel) << c.text;
        EXPECT_EQ(e.scale.x, c.scale.x) << c.text;
        EXPECT_EQ(e.scale.y, c.scale.y) << c.text;
        EXPECT_EQ(e.scale.z, c.scale.z) << c.text;
        EXPECT_EQ(e.randomYaw != 0, c.randomYaw) << c.text;
        EXPECT_EQ(e.snap != 0, c.snap) << c.text;
    }
}

TEST(GeobrushLibraryText, StoredValuesAndDefaults)
{
    auto kept = Parsed("geobrush \"r\" tech \"diffuse\" icon \"i.t\" landtype \"swamp\" objecttype \"o\" "
                                     "action_class \"ac\" action_class_script \"acs\" nodesize 7 spacing_rnd 1,2,3 "
                                     "scale_rnd 0.5,0,0 cast_shadow recieve_shadow wave_animation camera_transparency "
                                     "inoctree\ngeobrush \"d\"\n");
    GeobrushLibrary& library = *kept;
    ASSERT_EQ(library.GetCount(), 2u);
    const GeobrushEntry& r = *library.Get(0);
    EXPECT_STREQ(r.techniqueName.GetText(), "diffuse");
    EXPECT_STREQ(r.icon.GetText(), "i.t");
    EXPECT_STREQ(r.landType.GetText(), "swamp");
    EXPECT_STREQ(r.objectType.GetText(), "o");
    EXPECT_STREQ(r.actionClass.GetText(), "ac");
    EXPECT_STREQ(r.actionClassScript.GetText(), "acs");
    EXPECT_EQ(r.nodeSize, 7);
    EXPECT_EQ(r.spacingJitter.z, 3.0f);
    EXPECT_EQ(r.scaleJitter.x, 0.5f);
    EXPECT_TRUE(r.castShadow && r.receiveShadow && r.waveAnimation && r.cameraTransparency && r.inOctree);
    const GeobrushEntry& d = *library.Get(1);
    EXPECT_STREQ(d.techniqueName.GetText(), "modelalphatest");
    EXPECT_STREQ(d.landType.GetText(), "neutral");
    EXPECT_FALSE(d.castShadow || d.inOctree || d.snap || d.randomYaw);
}

TEST(GeobrushLibraryText, RemovingMovesTheLastBrushIntoThePlace)
{
    auto kept = Parsed("geobrush \"a\" geobrush \"b\" geobrush \"c\" geobrush \"d\"");
    GeobrushLibrary& library = *kept;
    EXPECT_TRUE(library.RemoveBrush(1));
    ASSERT_EQ(library.GetCount(), 3u);
    EXPECT_STREQ(library.Get(1)->name.GetText(), "d");
    EXPECT_FALSE(library.RemoveBrush(3));
    EXPECT_FALSE(library.SetBrushModelLoaded(3, true));
}

TEST(GeobrushGrid, ChunkColumnsAtTheEdgesAndBeyond)
{
    const struct
    {
        float x;
        uint32_t column;
    } cases[] = {
        {-32.0f, 0}, {-1000.0f, 0}, {-16.001f, 0}, {-16.0f, 1}, {0.0f, 2},
        {15.999f, 2}, {16.0f, 3}, {31.999f, 3}, {1000.0f, 3}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        uint32_t column = 99, row = 99;
        ZPGeobrush::ChunkOf(Vector3(c.x, 0.0f, c.x), column, row);
        EXPECT_EQ(column, c.column) << c.x;
        EXPECT_EQ(row, c.column) << c.x;
    }
}

class Geobrush : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    ZPGeobrush* Make()
    {
        ZPUID id;
        if (!geometry->CreateObject("ZPGeobrush", id, nullptr))
            return nullptr;
        return dynamic_cast<ZPGeobrush*>(ZPIGObject::FromUid(id));
    }

    static std::string Written(ZPGeobrush& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

    // The block (after its class name) read into a new object.
    ZPGeobrush* Read(const std::string& block)
    {
        ZPGeobrush* object = Make();
        if (!object)
            return nullptr;
        text = block;
        ZP_PARSER parser(true);
        object->RegisterKeywords(parser);
        parser.SetLineMode(true);
        parser.SetText(text.c_str(), int32_t(text.size()), CString("t.scene"));
        // The written block opens with its goclass line; the reader starts
        // after the class name.
        while (parser.GetToken() != STRING)
        {
        }
        CDynamicArray<GoLinkRecord> links;
        EXPECT_TRUE(object->ReadFromScript(object->uid, parser, links, nullptr));
        return object;
    }

    static std::string Node(uint32_t part, const Vector3& p)
    {
        GeobrushNode node;
        node.part = part;
        node.position = p;
        node.scale = Vector3(1.0f, 1.0f, 1.0f);
        uint8_t bytes[kGeobrushNodeBytes];
        WriteGeobrushNode(node, bytes);
        return std::string(reinterpret_cast<const char*>(bytes), kGeobrushNodeBytes);
    }

    static std::string Run(const std::string& bytes)
    {
        std::string run = "@ ";
        for (int b = 0; b < 4; ++b)
            run += char(uint8_t(bytes.size() >> (8 * b)));
        return run + bytes;
    }

    std::string text;
};

TEST_F(Geobrush, MadeByClassNameWithTheSampleLibrary)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->uid.kind, uint32_t(kGeobrushObjectType));
    EXPECT_EQ(object->plvl, 512);
    EXPECT_EQ(object->GetInterface("zpgeobrush"), object);
    EXPECT_EQ(object->GetInterface("gosound"), nullptr);
    EXPECT_EQ(object->GetEditorScrollCount(), 4);
    EXPECT_STREQ(object->GetEditorScrollName(3), "system\\tools\\scrollgeobrush.rs");
    EXPECT_EQ(object->GetEditorScrollName(4), nullptr);
    ASSERT_EQ(object->library.GetCount(), 3u);
    EXPECT_STREQ(object->library.Get(0)->name.GetText(), "rocks");
    EXPECT_TRUE(object->library.Get(0)->inOctree);
    EXPECT_TRUE(object->library.Get(1)->snap);
    EXPECT_NE(object->library.Get(2)->scaleJitter.x, 0.0f);
    // A second library replaces every brush, nodes and all.
    object->PlaceNode(0, false, false, Vector3(), Vector3());
    EXPECT_FALSE(object->LoadBrushLibrary("Resources\\Maps\\GBrushes\\missing.gbs"));
    EXPECT_EQ(object->library.GetCount(), 0u);
    EXPECT_TRUE(object->LoadBrushLibrary(kSampleLibrary));
    EXPECT_TRUE(object->library.Get(0)->nodes.empty());
}

TEST_F(Geobrush, SnapAndScaleJitterOfPlacedNodes)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    GeobrushEntry& bushes = *object->library.Get(1);
    const struct
    {
        Vector3 click;
        Vector3 placed;
    } cases[] = {
        {{3.9f, 0.5f, -3.9f}, {2.0f, 0.5f, -2.0f}},
        {{-0.5f, 1.0f, 0.5f}, {0.0f, 1.0f, 0.0f}},
        {{4.0f, 0.0f, 5.99f}, {4.0f, 0.0f, 4.0f}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(object->PlaceNode(1, false, false, Vector3(), c.click));
        const GeobrushNode& node = *bushes.nodes.back();
        EXPECT_EQ(node.position.x, c.placed.x);
        EXPECT_FALSE(std::signbit(node.position.x)) << "no negative zero";
        EXPECT_EQ(node.position.y, c.placed.y);
        EXPECT_EQ(node.position.z, c.placed.z);
        EXPECT_EQ(node.reserved, -1);
    }
    // Without jitter the scale is the brush's and the part is the only
    // number drawn.
    crt_srand(4);
    ASSERT_TRUE(object->PlaceNode(1, false, false, Vector3(), Vector3()));
    EXPECT_EQ(bushes.nodes.back()->scale.x, bushes.scale.x);
    EXPECT_EQ(bushes.nodes.back()->scale.z, bushes.scale.z);
    const int next = crt_rand();
    crt_srand(4);
    crt_rand();
    EXPECT_EQ(crt_rand(), next);
    // With jitter: three more draws in the order z, y, x.
    GeobrushEntry& fences = *object->library.Get(2);
    crt_srand(4);
    ASSERT_TRUE(object->PlaceNode(2, false, false, Vector3(), Vector3()));
    crt_srand(4);
    crt_rand();
    const float z = fences.scale.z + (float(crt_rand()) / 32767.0f - 0.5f) * fences.scaleJitter.z;
    crt_rand();
    const float x = fences.scale.x + (float(crt_rand()) / 32767.0f - 0.5f) * fences.scaleJitter.x;
    EXPECT_FLOAT_EQ(fences.nodes.back()->scale.z, z);
    EXPECT_FLOAT_EQ(fences.nodes.back()->scale.x, x);
    // No brush: nothing placed.
    EXPECT_FALSE(object->PlaceNode(-1, false, false, Vector3(), Vector3()));
    EXPECT_FALSE(object->PlaceNode(3, false, false, Vector3(), Vector3()));
}

TEST_F(Geobrush, ErasingTakesNodesStrictlyInsideTheRadius)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    GeobrushEntry& rocks = *object->library.Get(0);
    GeobrushEntry& fences = *object->library.Get(2);
    // Near ones last, so that they move into freed places while erasing.
    const float distances[] = {0.5f, 3.0f, 2.0f, 1.999f, 0.0f, 2.5f, 1.0f, 1.5f};
    for (float d : distances)
    {
        object->PlaceNode(0, false, false, Vector3(), Vector3(d, 0.0f, 0.0f));
        object->PlaceNode(2, false, false, Vector3(), Vector3(0.0f, d, 0.0f));
    }
    ASSERT_TRUE(object->EraseNodes(0, Vector3()));
    std::vector<float> left;
    for (const auto& node : rocks.nodes)
        left.push_back(node->position.x);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<float>{2.0f, 2.5f, 3.0f}));
    EXPECT_EQ(fences.nodes.size(), 8u) << "only the brush named";
    // No brush: every brush is erased around the point.
    ASSERT_TRUE(object->EraseNodes(-1, Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(fences.nodes.size(), 3u);
    EXPECT_EQ(rocks.nodes.size(), 3u);
    // Erase mode: painting erases instead.
    object->eraseMode = true;
    EXPECT_TRUE(object->PlaceNode(0, false, true, Vector3(), Vector3(0.5f, 0.0f, 0.0f)));
    EXPECT_EQ(rocks.nodes.size(), 2u) << "the node 1.5 away goes, those 2.0 and 2.5 away stay";
}

TEST_F(Geobrush, ChunksMergeNodesAndNumberTheOctreeBrushes)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    // Rocks in chunks (1,1) twice and (2,1) once; fences in (0,0) and (3,3).
    for (const Vector3& p : {Vector3(-4, 0, -3), Vector3(-1.5f, 0, -4), Vector3(4, 0, -2.5f)})
        object->PlaceNode(0, false, false, Vector3(), p);
    for (const Vector3& p : {Vector3(-30, 0, -30), Vector3(500, 0, 500)})
        object->PlaceNode(2, false, false, Vector3(), p);
    object->RebuildAllBrushes();
    const GeobrushEntry& rocks = *object->library.Get(0);
    const GeobrushEntry& fences = *object->library.Get(2);
    ASSERT_EQ(rocks.batches.size(), 2u);
    ASSERT_EQ(fences.batches.size(), 2u);
    EXPECT_TRUE(object->library.Get(1)->batches.empty());
    EXPECT_EQ(rocks.mesh[0], -1) << "the model is let go after the rebuild";
    // Rock model: 12 triangles per node.
    EXPECT_EQ(rocks.batches[0].firstCollision, 0);
    EXPECT_EQ(rocks.batches[0].endCollision, 24);
    EXPECT_EQ(rocks.batches[0].nodeCollisionStarts, (std::vector<int32_t>{0, 12}));
    EXPECT_EQ(rocks.batches[0].nodeIndices, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(rocks.batches[1].firstCollision, 24);
    EXPECT_EQ(rocks.batches[1].endCollision, 36);
    EXPECT_EQ(fences.batches[0].endCollision, 0) << "not in the octree";
    EXPECT_EQ(object->GetCollisionCount(), 2);
    ASSERT_NE(object->BuildCollisionData(0), nullptr);
    EXPECT_EQ(object->BuildCollisionData(0)->GetTriangleCount(), 24u);
    EXPECT_EQ(object->BuildCollisionData(2), nullptr);
    EXPECT_EQ(object->BuildCollisionData(-1), nullptr);
    // A rebuild of one brush leaves its batches unnumbered.
    object->BuildBrushBatches(0, nullptr);
    EXPECT_EQ(rocks.batches[0].endCollision, 0);
    EXPECT_FALSE(object->BuildBrushBatches(3, nullptr));
    // Drawing: one draw per chunk mesh, the shadow pass only the casters.
    object->DrawBrushes();
    EXPECT_EQ(object->lastDraws, 4u);
    object->drawnIntoShadowMap = true;
    object->DrawBrushes();
    EXPECT_EQ(object->lastDraws, 2u);
}

TEST_F(Geobrush, RocksArePickedOneByOneThroughTheOctree)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    const Vector3 points[] = {Vector3(-4, 0, -3), Vector3(-1.5f, 0, -4), Vector3(4, 0, -2.5f), Vector3(20, 0, 20)};
    for (const Vector3& p : points)
        object->PlaceNode(0, false, false, Vector3(), p);
    object->RebuildAllBrushes();
    object->SetUseOctree(true);
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3& p = points[i];
        int32_t brush = -1, node = -1;
        const int32_t t = object->PickNodeAlong(Vector3(p.x, 50, p.z), Vector3(p.x, -50, p.z), nullptr, nullptr);
        ASSERT_TRUE(object->SelectNodeByHit(t, brush, node)) << i;
        EXPECT_EQ(brush, 0);
        EXPECT_EQ(node, i);
    }
    int32_t brush = 7, node = 7;
    EXPECT_EQ(object->PickNodeAlong(Vector3(10, 50, -10), Vector3(10, -50, -10), nullptr, nullptr), -1);
    EXPECT_FALSE(object->SelectNodeByHit(-1, brush, node));
    EXPECT_EQ(brush, 7) << "not written on a miss";
    // Nodes painted since the octree was built are not in it.
    object->PlaceNode(0, false, true, Vector3(), Vector3(-20, 0, 20));
    EXPECT_EQ(object->PickNodeAlong(Vector3(-20, 50, 20), Vector3(-20, -50, 20), nullptr, nullptr), -1);
    object->RebuildWithOctree();
    const int32_t t = object->PickNodeAlong(Vector3(-20, 50, 20), Vector3(-20, -50, 20), nullptr, nullptr);
    ASSERT_TRUE(object->SelectNodeByHit(t, brush, node));
    EXPECT_EQ(node, 4);
}

TEST_F(Geobrush, NodeRunsAndOctreeDataReadBackByteForByte)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    object->name = "painted";
    crt_srand(3);
    for (const Vector3& p : {Vector3(-4, 0, -3), Vector3(4, 0, -2.5f)})
        object->PlaceNode(0, false, false, Vector3(), p);
    object->PlaceNode(2, false, false, Vector3(0.1f, 0.2f, 0.3f), Vector3(1, 2, 3));
    object->RebuildAllBrushes();
    object->SetUseOctree(true);
    const std::string first = Written(*object);
    EXPECT_NE(first.find("\tgeobrush_data 0,2;@ "), std::string::npos);
    EXPECT_NE(first.find("\tgeobrush_data 2,1;@ "), std::string::npos);
    EXPECT_EQ(first.find("geobrush_data 1,"), std::string::npos) << "a brush without nodes writes nothing";
    EXPECT_NE(first.find("\toctreedata;@ "), std::string::npos);
    ZPGeobrush* again = Read(first);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->useOctree);
    EXPECT_EQ(again->library.Get(0)->nodes.size(), 2u);
    EXPECT_EQ(again->library.Get(0)->batches.size(), 2u);
    again->uid = object->uid;
    EXPECT_EQ(Written(*again), first);
    // The octree read from the file picks the second rock.
    int32_t brush = -1, node = -1;
    const int32_t t = again->PickNodeAlong(Vector3(4, 50, -2.5f), Vector3(4, -50, -2.5f), nullptr, nullptr);
    ASSERT_TRUE(again->SelectNodeByHit(t, brush, node));
    EXPECT_EQ(node, 1);
    // Objects that are not saved write nothing.
    again->dwflags |= GOFLAG_NOT_SAVED;
    EXPECT_EQ(Written(*again), "");
}

TEST_F(Geobrush, BadRunsAreDroppedWithALogLineAndTheRestLoads)
{
    const std::string good = Run(Node(0, Vector3(1, 0, 1)) + Node(0, Vector3(2, 0, 2)));
    const struct
    {
        std::string block;
        size_t rocks;
        size_t fences;
        const char* logged;
    } cases[] = {
        // Count and length disagree: dropped, the fences still load.
        {"geobrush_data 0,3;" + good + "\tgeobrush_data 2,1;" + Run(Node(0, Vector3())), 0, 1, "holds 88 bytes for 3"},
        {"geobrush_data 0,-1;" + good, 0, 0, "for -1 nodes"},
        {"geobrush_data 3,2;" + good, 0, 0, "names brush 3 of 3"},
        {"geobrush_data 0,2;" + good, 2, 0, nullptr},
        {"geobrush_data 0,2; 17\n", 0, 0, "without its node run"},
        // A run longer than the text holds ends at the text.
        {"geobrush_data 0,2;@ \xff\xff\x00\x00 short", 0, 0, "for 2 nodes; dropped"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        ZPGeobrush* object = Read("goclass \"ZPGeobrush\" \"b\" \n{\n\t" + c.block + "\n}\n");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->library.Get(0)->nodes.size(), c.rocks) << c.block;
        EXPECT_EQ(object->library.Get(2)->nodes.size(), c.fences) << c.block;
        if (c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.logged << " in " << log.Text();
        }
    }
}

TEST_F(Geobrush, ABadOctreeRunLeavesNoOctreeUntilRebuilt)
{
    ZPGeobrush* source = Make();
    ASSERT_NE(source, nullptr);
    source->PlaceNode(0, false, false, Vector3(), Vector3(3, 0, 3));
    source->RebuildAllBrushes();
    source->SetUseOctree(true);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(source->octree.SerializeData(data, size));
    std::string run(reinterpret_cast<const char*>(data), size);
    std::free(data);
    const std::string nodes = "geobrush_data 0,1;" + Run(Node(0, Vector3(3, 0, 3)));
    // The triangle count of the header raised past what the bytes hold.
    std::string broken = run;
    broken[6] = char(0xFF);
    broken[7] = char(0xFF);
    for (const std::string& octree : {broken, run.substr(0, 6) + run.substr(6, 20)})
    {
        std::string cut = octree;
        if (cut.size() != run.size())
        {
            const uint32_t n = uint32_t(cut.size() - 6);
            for (int b = 0; b < 4; ++b)
                cut[2 + b] = char(uint8_t(n >> (8 * b)));
        }
        ZPGeobrush* object = Read("goclass \"ZPGeobrush\" \"b\" \n{\n\t" + nodes + "\toctreedata;" + cut + "\n}\n");
        ASSERT_NE(object, nullptr);
        EXPECT_FALSE(object->useOctree);
        EXPECT_EQ(object->octree.header.triangleCount, 0u);
        EXPECT_EQ(object->PickNodeAlong(Vector3(3, 50, 3), Vector3(3, -50, 3), nullptr, nullptr), -1);
        EXPECT_EQ(object->library.Get(0)->nodes.size(), 1u);
        object->SetUseOctree(true);
        int32_t brush = -1, node = -1;
        EXPECT_TRUE(object->SelectNodeByHit(
            object->PickNodeAlong(Vector3(3, 50, 3), Vector3(3, -50, 3), nullptr, nullptr), brush, node));
    }
}

TEST_F(Geobrush, RemovingAndClearingBrushes)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    object->PlaceNode(2, false, false, Vector3(), Vector3(1, 0, 1));
    object->PlaceNode(1, false, false, Vector3(), Vector3(1, 0, 1));
    EXPECT_TRUE(object->RemoveSelectedBrush(0));
    ASSERT_EQ(object->library.GetCount(), 2u);
    EXPECT_STREQ(object->library.Get(0)->name.GetText(), "fences");
    EXPECT_EQ(object->library.Get(0)->batches.size(), 1u);
    const std::string text = Written(*object);
    EXPECT_NE(text.find("geobrush_data 0,1;"), std::string::npos) << "saved under the new index";
    EXPECT_TRUE(object->ClearBrushNodes(0));
    EXPECT_TRUE(object->library.Get(0)->nodes.empty());
    EXPECT_TRUE(object->library.Get(0)->batches.empty());
    EXPECT_FALSE(object->ClearBrushNodes(-1));
    EXPECT_FALSE(object->RemoveSelectedBrush(5));
    // Scattering needs a brush and a sculpted terrain.
    EXPECT_FALSE(object->ScatterOnTexture(-1, 1, 0, 0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(object->ScatterOnTexture(0, 1, 0, 0.0f, 1.0f, 0.0f));
}

TEST_F(Geobrush, RotateModeTurnsTheSelectedNode)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    // Without a selected node the mode is only a flag.
    object->SetRotateMode(true);
    EXPECT_TRUE(object->rotateMode);
    EXPECT_EQ(object->previewMesh[0], -1);
    object->SetRotateMode(false);
    object->PlaceNode(0, false, false, Vector3(), Vector3(5, 0, 5));
    object->PlaceNode(0, false, false, Vector3(), Vector3(-5, 0, 5));
    object->RebuildAllBrushes();
    object->SetUseOctree(true);
    int32_t brush = -1, node = -1;
    ASSERT_TRUE(object->SelectNodeByHit(object->PickNodeAlong(Vector3(-5, 50, 5), Vector3(-5, -50, 5), nullptr, nullptr),
                                        brush, node));
    object->selectedEntry = object->library.Get(brush);
    object->selectedNode = node;
    const float otherTurn = object->library.Get(0)->nodes[0]->rotation.y;
    object->SetRotateMode(true);
    EXPECT_EQ(object->position.x, -5.0f);
    EXPECT_GE(object->previewMesh[0], 0);
    EXPECT_EQ(object->previewMesh[1], int32_t(object->library.Get(0)->nodes[1]->part));
    object->SetRotation(Vector3(0.0f, 1.25f, 0.0f));
    object->Process();
    EXPECT_NEAR(object->library.Get(0)->nodes[1]->rotation.y, 1.25f, 1e-4f);
    EXPECT_EQ(object->library.Get(0)->nodes[0]->rotation.y, otherTurn) << "only the selected node turns";
    object->SetRotateMode(false);
    EXPECT_EQ(object->library.Get(0)->batches.size(), 2u) << "rebuilt with the new turn";
}

TEST_F(Geobrush, PanelEventsSwitchTheTools)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    object->OnEditorEvent(1023, 0, 8005, 1);
    EXPECT_EQ(object->selectedBrush, 1);
    EXPECT_TRUE(object->library.Get(1)->modelLoaded);
    EXPECT_EQ(object->library.Get(1)->partCount, 2u) << "the bush model's two variants";
    object->OnEditorEvent(1023, 0, 8005, 3);
    EXPECT_EQ(object->selectedBrush, 1) << "past the list: kept";
    object->OnEditorEvent(2, 0, 8006, 1);
    EXPECT_TRUE(object->paintMode);
    object->OnEditorEvent(2, 0, 8007, 1);
    EXPECT_TRUE(object->eraseMode);
    object->OnEditorEvent(2, 0, 8009, 1);
    EXPECT_TRUE(object->panelFlag8009);
    object->panelGuard = true;
    object->OnEditorEvent(2, 0, 8007, 0);
    EXPECT_TRUE(object->eraseMode) << "ignored while the panel is filled";
    object->panelGuard = false;
    object->OnEditorEvent(2, 0, 8007, 0);
    EXPECT_FALSE(object->eraseMode);
    object->PlaceNode(1, false, false, Vector3(), Vector3(1, 0, 1));
    object->OnEditorEvent(2, 0, 8017, 1);
    EXPECT_TRUE(object->library.Get(1)->nodes.empty());
    object->OnEditorEvent(2, 0, 8016, 1);
    EXPECT_EQ(object->library.GetCount(), 2u);
    EXPECT_STREQ(object->library.Get(1)->name.GetText(), "fences");
    EXPECT_FALSE(object->OnEditorEvent(2, 0, 8015, 1)) << "no terrain: nothing scattered";
}

// The editor as the step sees it: a click on a point of the ground, or the
// cursor over a window.
class BrushClickHost : public SceneryEditHost
{
public:
    int32_t ClickState(int32_t) override { return state; }
    bool WindowUnderCursor() override { return overWindow; }
    bool PickUnderCursor(Vector3& out, ZPUID*) override
    {
        out = point;
        return true;
    }
    int32_t state = 2;
    bool overWindow = false;
    Vector3 point;
};

TEST_F(Geobrush, APaintClickPlacesOneNodeOfTheSelectedBrush)
{
    ZPGeobrush* object = Make();
    ASSERT_NE(object, nullptr);
    BrushClickHost host;
    SceneryEditHost::Set(&host);
    object->selectedBrush = 1;
    host.point = Vector3(3.9f, 0.5f, -3.9f);
    const struct
    {
        bool paint;
        bool overWindow;
        int32_t state;
        size_t nodes;
    } steps[] = {
        {false, false, 2, 0}, // paint mode off
        {true, true, 2, 0},   // over a window
        {true, false, 1, 0},  // held, not just pressed
        {true, false, 2, 1},
        {true, false, 2, 2},
    };
    for (const auto& step : steps)
    {
        object->paintMode = step.paint;
        host.overWindow = step.overWindow;
        host.state = step.state;
        object->Render();
        EXPECT_EQ(object->library.Get(1)->nodes.size(), step.nodes);
    }
    EXPECT_EQ(object->library.Get(1)->nodes.back()->position.x, 2.0f) << "snapped";
    EXPECT_EQ(object->library.Get(1)->batches.size(), 1u) << "the brush rebuilt after each click";
    SceneryEditHost::Set(nullptr);
}

} // namespace
