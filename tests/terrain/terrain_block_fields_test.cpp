// The terrains' block fields: every line the blocks write, each set away from
// its default, reads back into a fresh object that writes the same text; and
// every word of the field tables is registered by the class as the row's own
// token.
#include "tile_terrain_world.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_heap.h"
#include "support/log_capture.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

struct TerrainCase
{
    const char* name;
    std::function<void(ZPTerrain&)> set;
    const char* line; // a line the written block holds
};

} // namespace

TEST(TerrainBlockFields, EveryFieldSetReadsBackIntoTheSameText)
{
    const TerrainCase cases[] = {
        {"flags and level",
         [](ZPTerrain& t) {
             t.fuzzyEdge = 0;
             t.nodeClipping = 1;
             t.dwflags = 0x1441;
             t.plvl = 7;
         },
         "\tnode_clipping;\r\n\tdwflags 5185\r\n\tplvl 7\r\n"},
        {"set files that cannot be read",
         [](ZPTerrain& t) {
             t.cliffSetName = "cliffs \"old\".tcs";
             t.stampSetName = "stamps.tss";
             t.geobrushSetName = "geo.gbs";
         },
         "\tstamp_set \"stamps.tss\";\r\n\tgeobrush_set \"geo.gbs\";\r\n"},
        {"attributes and link",
         [](ZPTerrain& t) {
             t.attributes.SetString("say \"hi\"", "back\\slash");
             t.bonesLink = "rig";
         },
         "\tboneslink \"rig\"\r\n"},
        {"walls and node attributes",
         [](ZPTerrain& t) {
             t.SetWalls(true);
             t.SetNodeAttributes(20, true);
             t.GetNodeAttributes(20)->SetString("spawn", "x y");
         },
         "\twalls;\r\n"},
        {"stamps whose brush is missing",
         [](ZPTerrain& t) { t.unplacedStamps.push_back({3, Vector3(4.0f, 0.5f, -6.0f)}); },
         "\tstamp_data 3,4.000000,0.500000,-6.000000;"},
    };
    for (const TerrainCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::string first;
        {
            TileTerrainWorld world;
            ASSERT_NE(world.terrain, nullptr);
            world.MakeFlat(16, 16, 2.0f);
            c.set(*world.terrain);
            world.terrain->BuildOctree(true);
            first = world.Write();
        }
        EXPECT_NE(first.find(c.line), std::string::npos) << first.substr(0, 300);
        TileTerrainWorld world;
        ASSERT_TRUE(world.Read(first));
        const std::string second = world.Write();
        EXPECT_EQ(second.size(), first.size());
        const size_t at = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first - first.begin();
        EXPECT_EQ(at, first.size()) << "first differs at " << at << ": " << first.substr(at > 40 ? at - 40 : 0, 80)
                                    << "\nsecond: " << second.substr(at > 40 ? at - 40 : 0, 80);
    }
}

namespace {

std::string MeshText(ZPProgressiveMesh& mesh)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    mesh.WriteToScript(buffer, length, nullptr);
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    return text;
}

// Reads a block as the scene reader hands it over: after its class name.
void ReadMeshText(ZPProgressiveMesh& mesh, const std::string& text)
{
    const std::string head = "\"ZPProgressiveMesh\"";
    const size_t at = text.find(head);
    const std::string body = at == std::string::npos ? text : text.substr(at + head.size());
    ZP_PARSER parser(true);
    mesh.RegisterKeywords(parser);
    parser.SetText(body.c_str(), int32_t(body.size()));
    parser.SetLineMode(true);
    CDynamicArray<GoLinkRecord> links;
    mesh.ReadFromScript(ZPUID(), parser, links, nullptr);
}

struct MeshCase
{
    const char* name;
    std::function<void(ZPProgressiveMesh&)> set;
    const char* line;
};

} // namespace

TEST(TerrainBlockFields, EverySculptedFieldSetReadsBackIntoTheSameText)
{
    const MeshCase cases[] = {
        {"shared lines",
         [](ZPProgressiveMesh& m) {
             m.position = Vector3(1.0f, 2.0f, 3.0f);
             m.dwflags = 0x21;
             m.plvl = 9;
             m.attributes.SetString("kind", "hill");
         },
         "\tdwflags 33\r\n\tplvl 9\r\n\tattr \"kind\" \"hill\"\r\n"},
        {"switches",
         [](ZPProgressiveMesh& m) {
             m.autoRelaxUv = 0;
             m.createProjector = 0;
             m.createWater = 1;
             m.lmBufferStore = "light.lmb";
         },
         "auto_relax_uv 0\r\nlmbufferstore \"light.lmb\";\r\n"},
        {"texture entries",
         [](ZPProgressiveMesh& m) {
             m.ResetTextures();
             m.textures[0]->file = "a.tga";
             m.textures[0]->hasMaskColour = 1;
             m.textures[0]->maskColour = 0x11223344u;
             m.AddTexture("b.tga");
             m.textures[1]->paintLock = 1;
             m.textures[1]->setName = "set";
         },
         " texture \"a.tga\";\r\nmask_color 287454020;\r\n texture \"b.tga\";\r\npaintlock 1;\r\n"},
    };
    for (const MeshCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A grid read once, so that its blocks hold what reading makes of them.
        ZPProgressiveMesh made(nullptr);
        ASSERT_TRUE(made.InitGrid(2, 2, 4, 4, 1.0f));
        ZPProgressiveMesh mesh(nullptr);
        ReadMeshText(mesh, MeshText(made));
        c.set(mesh);
        const std::string first = MeshText(mesh);
        EXPECT_NE(first.find(c.line), std::string::npos) << first.substr(0, 300);
        ZPProgressiveMesh back(nullptr);
        ReadMeshText(back, first);
        EXPECT_EQ(MeshText(back), first);
    }
}

TEST(TerrainBlockFields, TableWordsAreReadAsTheirTokens)
{
    TileTerrainWorld world;
    ASSERT_NE(world.terrain, nullptr);
    ZPProgressiveMesh mesh(nullptr);
    const std::pair<ZPIGObject*, GoFieldTable> tables[] = {
        {world.terrain, ZPTerrain::Fields()},
        {&mesh, ZPProgressiveMesh::Fields()},
    };
    for (const auto& [object, table] : tables)
    {
        SCOPED_TRACE(object->GetClassName());
        ZP_PARSER parser;
        object->RegisterKeywords(parser);
        std::set<int32_t> tokens;
        for (const GoField& row : table)
        {
            if (row.token == 0)
                continue;
            EXPECT_TRUE(tokens.insert(row.token).second) << "token " << row.token << " twice";
            if (!row.word)
                continue;
            const int32_t index = parser.FindKeyword(row.word);
            ASSERT_GE(index, 0) << row.word;
            EXPECT_EQ(parser.GetKeyword(uint32_t(index)).id, row.token) << row.word;
        }
    }
}

// Each check box of the cliff brush sets and clears its own flag bit; the
// boxes only shown leave the flags alone; the mode boxes set their mode.
TEST(TerrainBlockFields, PanelClicksSetTheirOwnFlagOrMode)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    ASSERT_NE(t.AddCliffBrush("rocks"), nullptr);
    t.SetCurrentCliffBrush(0);
    CliffBrush* brush = t.CurrentCliffBrushRecord();
    ASSERT_NE(brush, nullptr);
    const struct
    {
        int32_t id;
        uint32_t flag; // 0: a box that is only shown
    } boxes[] = {{2909, 0x1},     {2910, 0x2},     {2911, 0},       {2917, 0x8},     {2918, 0x20},
                 {2919, 0},       {2920, 0x40},    {2921, 0x80},    {2923, 0x100},   {2924, 0x200},
                 {2925, 0x400},   {2926, 0x800},   {2927, 0x1000},  {2928, 0x2000},  {2929, 0},
                 {2930, 0x8000},  {2931, 0x10000}, {2932, 0x20000}, {2933, 0x40000}, {2956, 0x80000},
                 {2958, 0x100000}};
    for (const auto& box : boxes)
    {
        SCOPED_TRACE(box.id);
        brush->flags = 0;
        t.OnEditorEvent(2, box.id, box.id, 1);
        EXPECT_EQ(brush->flags, box.flag);
        brush->flags = 0xFFFFFFFFu;
        t.OnEditorEvent(2, box.id, box.id, 0);
        EXPECT_EQ(brush->flags, ~box.flag);
    }
    brush->flags = 0;
    const struct
    {
        int32_t id;
        std::function<bool()> on;
    } modes[] = {{2828, [&] { return t.GetBrushPaintMode(); }}, {2829, [&] { return t.GetCliffPaintMode(); }},
                 {2830, [&] { return t.editorOptionFlag != 0; }},  {2831, [&] { return t.allowAnyBrushIndex != 0; }},
                 {2913, [&] { return t.cliffEraseMode != 0; }},    {2957, [&] { return t.cliffSingleGroupMode != 0; }}};
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.id);
        t.OnEditorEvent(2, mode.id, mode.id, 1);
        EXPECT_TRUE(mode.on());
        t.OnEditorEvent(2, mode.id, mode.id, 0);
        EXPECT_FALSE(mode.on());
    }
    EXPECT_EQ(brush->flags, 0u);
}
