// zptool hex run over the terrain: a cell's geometry, the built terrain and
// border blocks and the batches of the sample map, the tile mapping and the
// shader define lists as the map asked for them.

#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_config.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const char* name)
{
    return SourceDir() + "/tests/data/hex/" + name;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Runs a script written into a temporary folder.
ToolResult RunTerrainScript(const TempDir& dir, const std::string& text, const std::string& options = "")
{
    const std::string path = dir.Path() + "/map.hexrun";
    std::ofstream(path) << text;
    return RunZptool("hex", "run " + ShellQuote(path) + " --program " + SampleProgram() + options);
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& head)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.compare(0, head.size(), head) == 0)
            out.push_back(l);
    return out;
}

} // namespace

TEST(ZptoolHexTerrain, TheSampleMapListsItsBlocksBordersAndBatches)
{
    // The land kinds come from the script's own "paints" line.
    std::ifstream in(Fixture("terrain.hexrun"));
    std::string line, paints;
    while (std::getline(in, line))
        if (line.compare(0, 7, "paints ") == 0)
            paints = line.substr(7);
    const uint32_t w = 20, h = 14;
    ASSERT_EQ(paints.size(), size_t(w * h));
    auto kind = [&](uint32_t c) { return uint32_t(paints[c] - '0'); };
    // The rock and the gate keep their cells' land: the sample types stand
    // on the ground, their models bring none of their own.
    const uint32_t rock = 203;

    ToolResult r = RunZptool("hex", "run " + ShellQuote(Fixture("terrain.hexrun")) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);

    // Terrain blocks: the plain cells of each (kind, block), 7 vertices and 6
    // triangles each off dwarf land, more where dwarf hexes slope.
    auto blockOf = [&](uint32_t c) { return (c % w) / 3 + (c / w) / 2 * 8; };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> expected;
    for (uint32_t c = 0; c < w * h; ++c)
        if (kind(c) < 6)
            ++expected[{kind(c), blockOf(c)}];
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> seen;
    for (const std::string& l : Starting(lines, "block "))
    {
        const std::vector<std::string> v = Words(l);
        ASSERT_EQ(v.size(), 14u) << l;
        const uint32_t p = std::stoul(v[1]), b = std::stoul(v[2]), cells = std::stoul(v[4]);
        const uint32_t vertices = std::stoul(v[6]), triangles = std::stoul(v[8]);
        seen[{p, b}] = cells;
        EXPECT_EQ(v[10], "2") << l;
        EXPECT_EQ(v[12] + " " + v[13], "0 0") << l;
        if (p == 5)
        {
            EXPECT_GE(vertices, cells * 7) << l;
            EXPECT_GE(triangles, cells * 6) << l;
        }
        else
        {
            EXPECT_EQ(vertices, cells * 7) << l;
            EXPECT_EQ(triangles, cells * 6) << l;
        }
    }
    EXPECT_EQ(seen, expected);
    // Nothing slopes toward a cell that keeps its land: the rock's dwarf
    // block is plain cells only.
    bool found = false;
    for (const std::string& l : Starting(lines, "block 5 " + std::to_string(blockOf(rock)) + " "))
    {
        found = true;
        EXPECT_EQ(Words(l)[6], std::to_string(7 * std::stoul(Words(l)[4]))) << l;
    }
    EXPECT_TRUE(found);

    // Borders: every block with two touching land kinds that blend has one;
    // river against sea alone makes none.
    HexGrid grid;
    grid.Init({w, h, 1.5f});
    std::set<uint32_t> mustBlend, mayBlend;
    for (uint32_t c = 0; c < w * h; ++c)
    {
        for (uint32_t k = 0; k < 6; ++k)
        {
            const uint32_t n = grid.GetNeighbour(c, k);
            if (n == HEX_NO_CELL || kind(n) == kind(c))
                continue;
            mayBlend.insert(blockOf(c));
            const bool waters = (kind(c) == 6 && kind(n) == 7) || (kind(c) == 7 && kind(n) == 6);
            if (!waters)
                mustBlend.insert(blockOf(c));
        }
    }
    std::set<uint32_t> borders;
    for (const std::string& l : Starting(lines, "border "))
    {
        const std::vector<std::string> v = Words(l);
        ASSERT_EQ(v.size(), 13u) << l;
        borders.insert(std::stoul(v[1]));
        EXPECT_GT(std::stoul(v[3]), 0u) << l;
    }
    for (uint32_t b : mustBlend)
        EXPECT_TRUE(borders.count(b)) << b;
    for (uint32_t b : borders)
        EXPECT_TRUE(mayBlend.count(b)) << b;

    // Batches: one shore instance per river and sea cell, in the mesh groups
    // of their land kind.
    uint32_t water = 0;
    for (uint32_t c = 0; c < w * h; ++c)
        water += kind(c) >= 6 ? 1 : 0;
    uint32_t instances = 0;
    for (const std::string& l : Starting(lines, "meshbatch "))
    {
        const std::vector<std::string> v = Words(l);
        ASSERT_EQ(v.size(), 11u) << l;
        EXPECT_EQ(v[2 + 6], v[1]) << l;  // land = the paint set of the group
        instances += std::stoul(v[10]);
    }
    EXPECT_EQ(instances, water);
    EXPECT_TRUE(Starting(lines, "height ").empty());
}

TEST(ZptoolHexTerrain, GeometryListsVerticesAndTaggedTriangles)
{
    TempDir dir;
    ToolResult r =
        RunTerrainScript(dir, "size 3 1\npaint 2 5\ngeometry 1\ngeometry 2\n", " --set DwarvesGroundLiftUp=0.3");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[0], "geometry 1 vertices 7 triangles 6");
    EXPECT_EQ(lines[1], "vertex 0 2.250000 0.000000 1.299038 corner 0");
    EXPECT_EQ(lines[2], "vertex 1 3.750000 0.000000 1.299038 corner 1");
    EXPECT_EQ(lines[8], "tri 0 1 6 side 5");
    EXPECT_EQ(lines[13], "tri 0 6 5 side 4");
    // Cell 2 on dwarf land at the map's east end: raised by 0.3 with slopes.
    const std::vector<std::string> dwarf = Starting(lines, "geometry 2 ");
    ASSERT_EQ(dwarf.size(), 1u);
    EXPECT_NE(dwarf[0], "geometry 2 vertices 7 triangles 6");
    bool centre = false;
    for (const std::string& l : lines)
        centre = centre || l == "vertex 0 4.500000 0.300000 0.000000 corner 0";
    EXPECT_TRUE(centre);
}

TEST(ZptoolHexTerrain, TileMapPrintsTheAtlasPlace)
{
    struct Row
    {
        const char* args;
        const char* expected;
    };
    const Row rows[] = {
        {"0 0 0 71", "tilemap origin 0.064453 0.000000 0.074219 u 0.000000 0.000000 0.069336 v -0.069336 0.000000 "
                     "0.000000"},
        {"1 1 3 102.4", "tilemap origin 0.282617 0.000000 0.212305 u -0.000000 0.000000 -0.100000 v 0.100000 0.000000 "
                        "-0.000000"},
    };
    for (const Row& row : rows)
    {
        ToolResult r = RunZptool("hex", std::string("tilemap ") + row.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{row.expected}) << row.args;
    }
    EXPECT_EQ(RunZptool("hex", "tilemap 1 2 3").code, 1);
    EXPECT_EQ(RunZptool("hex", "tilemap -1 2 3 71").code, 1);
}

TEST(ZptoolHexTerrain, ShadersListTheDefinesAsTheLoadsAskedThem)
{
    TempDir dir;
    ToolResult r = RunTerrainScript(dir, "device\nsize 2 2\nshaders 0x0404\n", " --set HexmapParallaxEnable=1");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 16u + 8u + 4u + 8u);
    EXPECT_EQ(lines[2], "terrain ps 2 \"HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW, BUMP, PARALLAX\"");
    EXPECT_EQ(lines[5], "terrain ps 5 none");
    EXPECT_EQ(lines[9], "terrain ps 9 \"HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW, TILES_ALPHA_MASK, BORDER\"");
    EXPECT_EQ(lines[16 + 7], "terrain vs 7 none");
    EXPECT_EQ(lines[24 + 2], "batch vs 2 \"HEX_NODE,SHADOW,CLOUDS_SHADOW, HEX_ALIGN_POINTS\"");
    EXPECT_EQ(lines[28 + 0], "batch ps 0 \"HEX_NODE,SHADOW,CLOUDS_SHADOW\"");

    r = RunTerrainScript(dir, "device\nshaders 4\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> plain = OutputLines(r.out);
    ASSERT_EQ(plain.size(), 36u);
    EXPECT_EQ(plain[24 + 2], "batch vs 2 none");
    EXPECT_EQ(plain[24 + 3], "batch vs 3 none");
    EXPECT_EQ(plain[24 + 1], "batch vs 1 \"SHADOW,CLOUDS_SHADOW, BUMP\"");
}

TEST(ZptoolHexTerrain, BadTerrainLinesExitOne)
{
    TempDir dir;
    for (const char* script : {"size 2 2\ngeometry 4\n", "size 2 2\nshaders 0xZZ\n", "blocks 1 2\n", "borders x\n"})
        EXPECT_EQ(RunTerrainScript(dir, script).code, 1) << script;
}

// The widest permutation of each family and every other hex map shader
// compile on the OpenGL back end (headless llvmpipe); the tests of the hex
// shaders compile every permutation on the null back end.
TEST(ZptoolHexTerrain, TheWidestPermutationsCompileOnTheGlBackEnd)
{
    struct Row
    {
        const char* file;
        bool vertex;
        const char* defines;
    };
    const Row rows[] = {
        {"HexmapObjPS.fx", false, "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW, TILES_ALPHA_MASK, BUMP, PARALLAX, LIGHTMAP"},
        {"HexmapObjPS.fx", false, "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW, TILES_ALPHA_MASK, BORDER, BUMP"},
        {"HexmapObjVS.fx", true,
         "WORLD_COORDINATES, NOT_HAS_COLOR, HEX_NODE, SHADOW, CLOUDS_SHADOW, HEX_ALIGN_POINTS, BUMP, LIGHTMAP"},
        {"HexmapObjVS.fx", true, "WORLD_COORDINATES, NOT_HAS_COLOR, HEX_NODE, SHADOW, CLOUDS_SHADOW, BORDER, BUMP"},
        {"HexmapObjVS.fx", true,
         "HEX_NODE,LIGHTMAP,SHADOW,CLOUDS_SHADOW,ALPHA_MASK,ALPHA_MASK2,SELF_ILLUMINATION,SPECULAR,REFLECTION, BUMP, "
         "HEX_ALIGN_POINTS"},
        {"HexmapObjPS.fx", false,
         "HEX_NODE,LIGHTMAP,SHADOW,CLOUDS_SHADOW,ALPHA_MASK,ALPHA_MASK2,SELF_ILLUMINATION,SPECULAR,REFLECTION, BUMP, "
         "TILES_ALPHA_MASK, UNDERGROUND"},
        {"HexmapObjVS.fx", true,
         "MESH, HEX_NODE, SHADOW, CLOUDS_SHADOW, BONES4, POINT_LIGHTS1, BUMP, LIGHTMAP, HEX_ALIGN_POINTS"},
        {"HexmapObjPS.fx", false, "HEX_NODE, TILES, SHADOW, CLOUDS_SHADOW, TILES_ALPHA_MASK, UNDERGROUND, BUMP, LIGHTMAP"},
        {"HexmapObjVS.fx", true,
         "MESH, BONES4, POINT_LIGHTS1, LIGHTMAP, SHADOW, CLOUDS_SHADOW, NO_LIGHT, SCROLL_UV, HEX_ALIGN_POINTS, "
         "SPECULAR, REFLECTION"},
        {"HexmapObjPS.fx", false,
         "TILES, LIGHTMAP, SHADOW, CLOUDS_SHADOW, NO_LIGHT, SELF_ILLUMINATION, ALPHA_MASK, SPECULAR, REFLECTION, "
         "UNDERGROUND"},
        {"HexmapObjVS.fx", true, "TREE, LIGHTMAP, SHADOW, CLOUDS_SHADOW"},
        {"HexmapObjVS.fx", true, "WORLD_COORDINATES, BORDER, BORDER_MULT"},
        {"HexmapObjPS.fx", false, "BORDER_MULT"},
        {"HexmapObj_tosm.fx", true, "TREE"},
        {"HexmapObj_tosmPS.fx", false, "SHADOW, ALPHA"},
        {"HexmapFogBorder.fx", true, ""},
        {"HexmapFogBorderPS.fx", false, ""},
        {"HexmapObj_waterfoam.fx", true, ""},
        {"HexmapObj_waterfoam2.fx", true, ""},
        {"HexmapObj_waterfoamPS.fx", false, ""},
        {"HexmapWaterBorder.fx", true, ""},
        {"HexmapWaterBorderPS.fx", false, ""},
    };
    for (const Row& r : rows)
    {
        std::string args = std::string("shader compile ") + ShellQuote(std::string("system\\shaders\\") + r.file) +
                           (r.vertex ? " --vs" : " --ps") + " --backend gl --program " + SampleProgram();
        if (*r.defines)
            args += " --defines " + ShellQuote(r.defines);
        ToolResult result = RunZptool("gfx", args);
        EXPECT_EQ(result.code, 0) << r.file << " " << r.defines << "\n" << result.err;
    }
}

// The sample maps, loaded from their scenes, list terrain blocks over most of
// their cells, border strips where lands meet (the world map's several lands;
// the arena has one) and batches of their placed objects and shores.
TEST(ZptoolHexTerrain, TheSampleMapScenesListTheirBlocksBordersAndBatches)
{
    struct Case
    {
        const char* scene;
        uint32_t cells;
        bool borders;
        bool shores;
    };
    const Case cases[] = {
        {"Maps/world_small.scene", 24 * 16, true, true},
        {"Arenas/arena_back_land_elves_01_noon.scene", 16 * 11, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scene);
        TempDir dir;
        // The scene is copied beside the script: the script's words are
        // split at blanks, which a checkout's path may hold.
        const std::string scene = dir.Path() + "/map.scene";
        const std::string script = dir.Path() + "/map.hexrun";
        {
            std::ifstream in(SourceDir() + "/data/Resources/" + c.scene, std::ios::binary);
            std::ofstream copy(scene, std::ios::binary);
            copy << in.rdbuf();
            std::ofstream out(script);
            out << "load " << scene << "\ndevice\nrebuild\nblocks\nborders\nbatches\n";
        }
        ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        uint32_t blockCells = 0, borders = 0, batches = 0, shores = 0;
        for (const std::string& line : OutputLines(r.out))
        {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "block")
            {
                uint32_t kind = 0, block = 0, cells = 0;
                std::string label;
                words >> kind >> block >> label >> cells;
                EXPECT_EQ(label, "cells") << line;
                EXPECT_LT(block, 81u) << line;
                blockCells += cells;
            }
            borders += word == "border";
            batches += word == "batch";
            shores += word == "meshbatch";
        }
        EXPECT_GT(blockCells, c.cells / 2);
        EXPECT_LE(blockCells, c.cells);
        EXPECT_EQ(borders > 0, c.borders) << r.out;
        EXPECT_GT(batches, 0u) << r.out;
        EXPECT_EQ(shores > 0, c.shores) << r.out;
    }
}
