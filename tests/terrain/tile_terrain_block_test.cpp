// The tile terrain's block of the scene text: writing, reading back, the
// refusals of the map data reader and the completion of a read block.
#include "tile_terrain_world.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string Block(const std::string& body)
{
    return "TERRAIN \"t\" \n{\r\n" + body + "}\r\n\r\n";
}

std::vector<uint8_t> Bytes(size_t count, uint8_t value)
{
    return std::vector<uint8_t>(count, value);
}

// The map data of a 16 x 16 grid: cell records, marks, group records,
// heights; each may be replaced.
struct MapRuns
{
    // No cliff brush on any cell.
    std::vector<uint8_t> cells = [] {
        std::vector<uint8_t> r = Bytes(256 * 5, 0);
        for (size_t c = 0; c < 256; ++c)
            r[c * 5 + 3] = 255;
        return r;
    }();
    std::vector<uint8_t> marks = Bytes(17 * 17, 0);
    std::vector<uint8_t> groups = Bytes(4 * 9, 0);
    std::vector<uint8_t> heights = FloatBytes(std::vector<float>(17 * 17, 2.0f));
};

// A reader of child blocks that takes every token up to the closing brace
// of the terrain block, as the scene reader does.
class ChildReader : public ZPSceneReader
{
public:
    bool FindBonesUid(ZPUID&, const ZPUID&) override { return false; }
    bool ReadSceneObjects(const ZPUID&, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>&, int32_t) override
    {
        ++calls;
        int32_t depth = 0;
        for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        {
            if (token == BLOCK_IN)
                ++depth;
            else if (token == BLOCK_OUT && depth-- == 0)
                break;
        }
        return true;
    }
    void WriteChild(const ZPUID&, char*&, uint32_t&) override {}
    int32_t GetKeywordId(const char*, const char*) override { return -1; }
    int32_t GetMode() override { return 0; }
    int calls = 0;
};

} // namespace

TEST(TileTerrainBlock, WrittenReadAndWrittenAgainIsTheSame)
{
    std::string first;
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        world.MakeGrid(32, 16, 2.0f, [](uint32_t x, uint32_t z) { return std::sin(float(x) * 0.4f) + float(z) * 0.25f; });
        t.name = "hills";
        t.brushSetName = "brushes.tbs";
        t.nodeClipping = 1;
        t.attributes.SetString("kind", "test");
        t.nodeMarks[40] = 3;
        t.cellRecords[7 * 5 + 1] = 9;
        t.groupRecords[2 * 9 + 6] = 4;
        t.SetNodeAttributes(70, true);
        t.GetNodeAttributes(70)->SetString("spawn", "a");
        t.GetNodeAttributes(70)->SetString("facing", "north");
        t.SetWalls(true);
        t.BuildOctree(true);
        first = world.Write();
    }
    ASSERT_NE(first.find("\toctreedata;@ "), std::string::npos);
    ASSERT_NE(first.find("\tattr_node 70;\r\n\tnattr \"spawn\" \"a\";\r\n"), std::string::npos);
    EXPECT_EQ(first.substr(0, 17), "TERRAIN \"hills\" \n");
    TileTerrainWorld world;
    ASSERT_TRUE(world.Read(first));
    ZPTerrain& t = *world.terrain;
    EXPECT_EQ(t.width, 32u);
    EXPECT_EQ(t.height, 16u);
    EXPECT_TRUE(t.HasWalls());
    EXPECT_EQ(t.fuzzyEdge, 1);
    EXPECT_EQ(t.nodeMarks[40], 3);
    EXPECT_NEAR(t.GetHeightAt(Vector3(-32.0f + 2.0f * 5, 0, -16.0f)), std::sin(2.0f), 1e-6f);
    EXPECT_EQ(world.Write(), first);
}

// A name or attribute read between single quotes may hold a double quote:
// the written block quotes it so that it reads back whole, and the block
// after it is read as it was.
TEST(TileTerrainBlock, NamesHoldingAQuoteMarkReadBackWhole)
{
    TileTerrainWorld world;
    world.MakeFlat(16, 16, 1.0f);
    ZPTerrain& t = *world.terrain;
    t.name = "the \"old\" moor\r\n{ size 48,48";
    t.brushSetName = "\"x\".tbs";
    t.attributes.SetString("say \"hi\"", "it's");
    t.SetNodeAttributes(3, true);
    t.GetNodeAttributes(3)->SetString("\"", "'");
    const std::string first = world.Write();
    TileTerrainWorld again;
    ASSERT_TRUE(again.Read(first));
    ZPTerrain& r = *again.terrain;
    EXPECT_STREQ(r.name.GetText(), t.name.GetText());
    EXPECT_STREQ(r.brushSetName.GetText(), t.brushSetName.GetText());
    EXPECT_EQ(r.width, 16u);
    EXPECT_EQ(r.height, 16u);
    ASSERT_EQ(r.attributes.GetCount(), 1);
    EXPECT_STREQ(r.attributes.GetAt(0)->name.GetText(), "say \"hi\"");
    EXPECT_STREQ(r.attributes.GetAt(0)->text.GetText(), "it's");
    ASSERT_NE(r.GetNodeAttributes(3), nullptr);
    ASSERT_EQ(r.GetNodeAttributes(3)->GetCount(), 1);
    EXPECT_STREQ(r.GetNodeAttributes(3)->GetAt(0)->name.GetText(), "\"");
    EXPECT_STREQ(r.GetNodeAttributes(3)->GetAt(0)->text.GetText(), "'");
}

TEST(TileTerrainBlock, MapDataRefusals)
{
    struct Case
    {
        const char* what;
        std::string data;
        bool heightsApplied;
        uint8_t firstCellByte;
        bool tailRead = true;
    };
    MapRuns ok;
    ok.cells[0] = 7;
    auto with = [&](auto change) {
        MapRuns runs = ok;
        change(runs);
        return runs;
    };
    auto all = [](const MapRuns& r) { return RawRun(r.cells) + RawRun(r.marks) + RawRun(r.groups) + RawRun(r.heights); };
    // A run whose count is right but whose bytes the text does not hold: it
    // takes the rest of the text, and nothing is read past it.
    const std::string cut = "@ " + std::string("\x00\x05\x00\x00", 4) + std::string(100, '\x01');
    const Case cases[] = {
        {"whole", all(ok) + ";", true, 7},
        {"with node bytes", all(ok) + RawRun(Bytes(289, 1)) + ";", true, 7},
        {"no runs", ";", false, 0},
        {"short cell records", all(with([](MapRuns& r) { r.cells.pop_back(); })), false, 0},
        {"empty cell records take the heights", RawRun({}) + RawRun(ok.heights), true, 0},
        {"long node marks", all(with([](MapRuns& r) { r.marks.push_back(0); })), false, 7},
        {"empty node marks", all(with([](MapRuns& r) { r.marks.clear(); })), true, 7},
        {"short group records", all(with([](MapRuns& r) { r.groups.resize(27); })), false, 7},
        {"short heights", all(with([](MapRuns& r) { r.heights.resize(17 * 17 * 4 - 4); })), false, 7},
        {"no heights", RawRun(ok.cells) + RawRun(ok.marks) + RawRun(ok.groups) + ";", false, 7},
        {"bad node bytes", all(ok) + RawRun(Bytes(3, 1)), true, 7},
        {"a count past the text", cut, false, 0, false},
    };
    for (const Case& c : cases)
    {
        QuietLog quiet;
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        // The entries after the map data are read whatever it held.
        ASSERT_TRUE(world.Read(Block("\tsize 16,16,1.000000\r\n\tmapdata;" + c.data + "\r\n\twalls;\r\n")));
        SCOPED_TRACE(c.what);
        ASSERT_EQ(t.width, 16u);
        ASSERT_EQ(t.height, 16u);
        ASSERT_EQ(t.nodeHeights.size(), 289u);
        EXPECT_FLOAT_EQ(t.nodeHeights[100], c.heightsApplied ? 2.0f : 0.0f);
        EXPECT_FLOAT_EQ(t.nodePositions[100].y, c.heightsApplied ? 2.0f : 0.0f);
        EXPECT_EQ(t.cellRecords[0], c.firstCellByte);
        EXPECT_EQ(t.HasWalls(), c.tailRead);
        EXPECT_EQ(t.patches.size(), 1u);
    }
}

TEST(TileTerrainBlock, MapDataWithoutSizeIsRefused)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    LogCapture log;
    MapRuns runs;
    ASSERT_TRUE(world.Read(Block("\tmapdata;" + RawRun(runs.cells) + RawRun(runs.marks) + RawRun(runs.groups) +
                                 RawRun(runs.heights) + ";\r\n")));
    EXPECT_TRUE(log.Contains("map data without an earlier size"));
    EXPECT_EQ(t.width, 16u);
    for (float h : t.nodeHeights)
        EXPECT_EQ(h, 0.0f);
}

TEST(TileTerrainBlock, SizesAreCutToWholePatchesKeepingTheirNodes)
{
    struct Case
    {
        uint32_t w, h;
        uint32_t finalW, finalH;
    } cases[] = {{100, 100, 96, 96}, {33, 16, 32, 16}, {16, 47, 16, 32}};
    for (const Case& c : cases)
    {
        const size_t nodes = size_t(c.w + 1) * (c.h + 1);
        std::vector<float> heights(nodes);
        for (size_t n = 0; n < nodes; ++n)
            heights[n] = float(n % (c.w + 1)) + 1000.0f * float(n / (c.w + 1));
        const std::string data = RawRun(Bytes(size_t(c.w) * c.h * 5, 0)) + RawRun(Bytes(nodes, 0)) +
                                 RawRun(Bytes(size_t(c.w / 8) * (c.h / 8) * 9, 0)) + RawRun(FloatBytes(heights)) + ";";
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        ASSERT_TRUE(world.Read(Block("\tsize " + std::to_string(c.w) + "," + std::to_string(c.h) + ",1.000000\r\n"
                                     "\tmapdata;" + data + "\r\n")));
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_EQ(t.width, c.finalW);
        ASSERT_EQ(t.height, c.finalH);
        ASSERT_EQ(t.nodePositions.size(), size_t(c.finalW + 1) * (c.finalH + 1));
        ASSERT_EQ(t.cellRecords.size(), size_t(c.finalW) * c.finalH * 5);
        // Node (x, z) keeps its height and lies where the smaller grid puts it.
        const uint32_t x = c.finalW, z = c.finalH;
        const Vector3& p = t.nodePositions[t.NodeIndex(x, z)];
        EXPECT_FLOAT_EQ(p.y, float(x) + 1000.0f * float(z));
        EXPECT_FLOAT_EQ(p.x, -float(c.finalW / 2) + float(x));
        EXPECT_FLOAT_EQ(t.GetHeightAt(t.nodePositions[t.NodeIndex(3, 2)]), 2003.0f);
    }
}

TEST(TileTerrainBlock, CompletionRunsAfterChildren)
{
    MapRuns runs;
    const std::string map = RawRun(runs.cells) + RawRun(runs.marks) + RawRun(runs.groups) + RawRun(runs.heights) + ";";
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    ChildReader reader;
    ASSERT_TRUE(world.Read(Block("\tsize 16,16,1.000000\r\n\twalls;\r\n\tmapdata;" + map +
                                 "\r\n\tchild goclass \"ZPNothing\" \"x\" \n{\r\n}\r\n"),
                           &reader));
    EXPECT_EQ(reader.calls, 1);
    ASSERT_EQ(t.patches.size(), 1u);
    EXPECT_FALSE(t.patches[0]->empty);
    EXPECT_TRUE(t.HasWalls());
    EXPECT_EQ(t.wallVertexCount, 6u * 64u);
    EXPECT_GT(t.octree.header.triangleCount, 0u);
    EXPECT_EQ(t.hiResMap.size(), 512u * 512u);
}

TEST(TileTerrainBlock, BlockEntriesAndTheirDefaults)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.SetWalls(true);
    t.fuzzyEdge = 1;
    // No opening brace: the block ends at once, walls off, fuzzy edge off.
    ASSERT_TRUE(world.Read("terrain \"bare\"\r\n"));
    EXPECT_FALSE(t.HasWalls());
    EXPECT_EQ(t.fuzzyEdge, 0);
    EXPECT_STREQ(t.name.GetText(), "bare");

    MapRuns runs;
    const std::string map = RawRun(runs.cells) + RawRun(runs.marks) + RawRun(runs.groups) + RawRun(runs.heights) + ";";
    ASSERT_TRUE(world.Read(Block("\tsize 16,16,1.000000\r\n\thilowparams 1,2,3,4\r\n\tmapdata;" + map +
                                 "\r\n\tnattr \"lost\" \"1\";\r\n\tattr_node 3;\r\n\tnattr \"a\" \"1\";\r\n"
                                 "\tnattr \"b\" \"2\";\r\n\tattr_node 300;\r\n\tnattr \"c\" \"3\";\r\n"
                                 "\tnode_clipping;\r\n\tgeobrush_set \"g.gbs\";\r\n\tsector 5\r\n"
                                 "\tdispmap \"x\"\r\n")));
    EXPECT_EQ(t.hilowParams[0], 128u);
    EXPECT_EQ(t.hilowParams[3], 512u);
    EXPECT_EQ(t.hiResWidth, 512u);
    EXPECT_EQ(t.loResWidth, 128u);
    ASSERT_EQ(t.GetNodeAttributeCount(), 1);
    ZP_ATTRIBUTES* list = t.GetNodeAttributes(3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_STREQ(list->GetString("b"), "2");
    EXPECT_EQ(t.nodeClipping, 1);
    EXPECT_STREQ(t.geobrushSetName.GetText(), "g.gbs");
    // The heights came with the map data and the octree was built and
    // sampled from them.
    EXPECT_NEAR(t.snappedPositions[50].y, 2.0f, 1e-3f);
    const std::string text = world.Write();
    EXPECT_NE(text.find("\thilowparams 128,128,512,512\r\n"), std::string::npos);
    EXPECT_NE(text.find("\tmapdata;@ "), std::string::npos);
}

TEST(TileTerrainBlock, OctreeDataIsTakenAsItIs)
{
    std::string text;
    {
        TileTerrainWorld world;
        world.MakeGrid(16, 16, 1.0f, [](uint32_t x, uint32_t) { return float(x); });
        world.terrain->BuildOctree(true);
        text = world.Write();
    }
    // Without the snapped heights, a rebuilt octree would sample them
    // again; the saved octree stands and the heights stay flat.
    const size_t at = text.find("\toctreeheightdata;");
    const size_t end = text.find("\toctreedata;");
    ASSERT_NE(at, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    text.erase(at, end - at);
    TileTerrainWorld world;
    ASSERT_TRUE(world.Read(text));
    ZPTerrain& t = *world.terrain;
    EXPECT_GT(t.octree.header.triangleCount, 0u);
    EXPECT_FLOAT_EQ(t.snappedPositions[5].y, 0.0f);
    EXPECT_FLOAT_EQ(t.nodePositions[5].y, 5.0f);
}

TEST(TileTerrainBlock, WritingWithoutCellRecordsLeavesTheMapDataEmpty)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    t.cellRecords.clear();
    t.snappedPositions.clear();
    const std::string text = world.Write();
    EXPECT_NE(text.find("\tmapdata;}\r\n\r\n"), std::string::npos);
}
