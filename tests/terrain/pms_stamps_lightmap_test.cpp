// The sculpted terrain's stamp tool on its node layers, the block lightmap
// images and the lightmap buffer file, raw heightmaps, imports, regrid and
// water, and the grid queries.
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A stamp of block size 4 with one variant: a 4 x 4-tile height atlas whose
// every sample is `sample`, and a lightmap atlas whose tile (c, r) holds the
// colour 0xFF0000(c * 4 + r).
Stamp& AddTestStamp(ZPProgressiveMesh& mesh, uint16_t sample)
{
    auto stamp = std::make_unique<Stamp>();
    stamp->index = int32_t(mesh.stamps.size());
    stamp->blockSize = 4;
    stamp->height = 8.0f;
    stamp->zeroLevel = 0.0f;
    stamp->deformMode = 4; // set
    auto variant = std::make_unique<StampVariant>();
    variant->heightImage.assign(64 * 64, sample);
    variant->heightWidth = variant->heightHeight = 64;
    variant->lightmapImage.resize(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            variant->lightmapImage[y * 16 + x] = 0xFF000000u | ((x / 4) * 4 + y / 4);
    variant->lightmapWidth = variant->lightmapHeight = 16;
    stamp->variants.push_back(std::move(variant));
    mesh.stamps.push_back(std::move(stamp));
    mesh.currentStamp = int32_t(mesh.stamps.size() - 1);
    mesh.stampImageWidth = mesh.stampImageHeight = 64;
    return *mesh.stamps.back();
}

// A 2 x 2 grid of 8 x 8-cell blocks with lightmap images of 2 texels a cell.
void SmallLightmappedGrid(ZPProgressiveMesh& mesh)
{
    ASSERT_TRUE(mesh.InitGrid(2, 2, 8, 8, 1.0f));
    mesh.SetLevel(0, false, false);
    mesh.lightmapSize = 2;
    ASSERT_TRUE(mesh.AllocLightmapBuffers(2));
    mesh.FillLightmapBuffers(0xFF808080u);
}

} // namespace

TEST(PmsStamps, TileCodesOfAStampOnANode)
{
    // 6 x 6 stamp cells over 7 x 7 nodes; stamp 2 placed on node (3, 3).
    std::vector<uint8_t> nodes(49, PMS_NO_STAMP), codes(36, 0);
    ASSERT_TRUE(ZPProgressiveMesh::MarkStampNode(nodes.data(), 7, 7, 3, 3, 2));
    ZPProgressiveMesh::BuildTileCodes(codes.data(), nodes.data(), 6, 6, 2);
    const struct
    {
        uint32_t x, z;
        uint8_t code;
    } cells[] = {{2, 2, 9}, {3, 2, 5}, {2, 3, 3}, {3, 3, 4}, {0, 0, 255}, {4, 4, 255}, {1, 3, 255}};
    for (const auto& c : cells)
        EXPECT_EQ(codes[c.z * 6 + c.x], c.code) << c.x << "," << c.z;
    // The four corners set give code 0; code 11 is never made.
    std::vector<uint8_t> full(49, 2), all(36, 0);
    ZPProgressiveMesh::BuildTileCodes(all.data(), full.data(), 6, 6, 2);
    EXPECT_EQ(all[0], 0);
}

TEST(PmsStamps, MarkingANodeClearsOtherStampsAroundIt)
{
    std::vector<uint8_t> nodes(25, 1);
    nodes[0] = 3;
    ASSERT_TRUE(ZPProgressiveMesh::MarkStampNode(nodes.data(), 5, 5, 1, 1, 3));
    // The 3 x 3 around (1, 1) holds 3 or nothing; the rest keeps stamp 1.
    for (uint32_t z = 0; z < 5; ++z)
        for (uint32_t x = 0; x < 5; ++x)
        {
            const uint8_t want = x == 1 && z == 1 ? 3 : x == 0 && z == 0 ? 3 : x <= 2 && z <= 2 ? PMS_NO_STAMP : 1;
            EXPECT_EQ(nodes[z * 5 + x], want) << x << "," << z;
        }
    EXPECT_FALSE(ZPProgressiveMesh::MarkStampNode(nodes.data(), 5, 5, 5, 0, 3));
    EXPECT_FALSE(ZPProgressiveMesh::MarkStampNode(nodes.data(), 5, 5, 0, 5, 3));
}

TEST(PmsStamps, PlacingTwiceChangesNothingAndErasingWhitensAndResets)
{
    ZPProgressiveMesh mesh(nullptr);
    SmallLightmappedGrid(mesh);
    Stamp& stamp = AddTestStamp(mesh, 65535);
    // Node (1, 1) of the 4-cell grid: terrain point (4, 4).
    mesh.ApplyStampTool(5.0f, 5.0f, false);
    const std::vector<uint8_t> cellsAfterFirst = stamp.cellMap;
    ASSERT_EQ(cellsAfterFirst.size(), 16u);
    const uint8_t want[16] = {9, 5, 255, 255, 3, 4, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(cellsAfterFirst[size_t(c)], want[c]) << c;
    // "set" with samples of 65535 and zero level 0: height 8 in the squares.
    const ZPPmsBlockSubdivision& level = *mesh.Block(0)->Level(0);
    EXPECT_FLOAT_EQ(level.positions[4 * 9 + 4].y, 8.0f);
    // Cell (0, 0) of code 9 takes the lightmap tile (3, 2): colour 14.
    EXPECT_EQ(mesh.Block(0)->lightmapPixels[1 * 16 + 1], 0xFF00000Eu);
    // Cell (1, 0) of code 5 takes tile (3, 3): colour 15.
    EXPECT_EQ(mesh.Block(0)->lightmapPixels[1 * 16 + 9], 0xFF00000Fu);

    const std::vector<uint32_t> image = mesh.Block(0)->lightmapPixels;
    const std::vector<Vector3> heights = level.positions;
    mesh.ApplyStampTool(4.5f, 6.0f, false);
    EXPECT_EQ(stamp.cellMap, cellsAfterFirst);
    EXPECT_EQ(mesh.Block(0)->lightmapPixels, image);
    for (size_t v = 0; v < heights.size(); ++v)
        EXPECT_EQ(level.positions[v].y, heights[v].y) << v;

    mesh.ApplyStampTool(4.0f, 4.0f, true);
    for (uint8_t code : stamp.cellMap)
        EXPECT_EQ(code, PMS_NO_STAMP);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(mesh.Block(0)->lightmapPixels[y * 16 + x], 0xFFFFFFFFu) << x << "," << y;
    for (const Vector3& p : level.positions)
        EXPECT_FLOAT_EQ(p.y, 0.0f);
    // Erasing an empty node changes nothing.
    mesh.FillLightmapBuffers(0xFF123456u);
    mesh.ApplyStampTool(4.0f, 4.0f, true);
    EXPECT_EQ(mesh.Block(0)->lightmapPixels[0], 0xFF123456u);
}

TEST(PmsStamps, ErasingKeepsCellsAnotherStampTookInTheSameStep)
{
    ZPProgressiveMesh mesh(nullptr);
    SmallLightmappedGrid(mesh);
    Stamp& first = AddTestStamp(mesh, 65535);
    Stamp& second = AddTestStamp(mesh, 65535);
    mesh.currentStamp = first.index;
    mesh.ApplyStampTool(4.0f, 4.0f, false);
    // The second stamp on the next node replaces the first around it: the
    // first's cells go, the second's come, and the shared cells are the
    // second's.
    mesh.currentStamp = second.index;
    mesh.ApplyStampTool(8.0f, 4.0f, false);
    for (size_t c = 0; c < 16; ++c)
        EXPECT_EQ(first.cellMap[c], PMS_NO_STAMP) << c;
    EXPECT_EQ(second.cellMap[1], 9);
    EXPECT_EQ(second.cellMap[2], 5);
    // Cell 1 keeps the second stamp's heights although the first erased it.
    EXPECT_FLOAT_EQ(mesh.Block(0)->Level(0)->positions[4 * 9 + 8].y, 8.0f);
}

TEST(PmsLightmap, StampingCopiesScaledTilesOrWritesWhite)
{
    ZPProgressiveMesh mesh(nullptr);
    SmallLightmappedGrid(mesh);
    ZPPmsBlock& block = *mesh.Block(3); // texels (16, 16) to (31, 31)
    std::vector<uint32_t> source(4 * 4);
    for (uint32_t i = 0; i < 16; ++i)
        source[i] = 0xFF000000u | i;
    const struct
    {
        int32_t dest[4];
        int32_t src[4];
        uint32_t mode;
        bool changed;
        uint32_t x, y, texel;
    } cases[] = {
        // The 2 x 2 source spread over 4 x 4 texels in block 3's corner.
        {{16, 16, 19, 19}, {0, 0, 1, 1}, 0, true, 3, 3, 0xFF000005u},
        {{16, 16, 19, 19}, {0, 0, 1, 1}, 0, true, 0, 0, 0xFF000000u},
        {{14, 14, 17, 17}, {0, 0, 3, 3}, 1, true, 1, 1, 0xFFFFFFFFu},
        {{0, 0, 15, 15}, {0, 0, 3, 3}, 0, false, 0, 0, 0xFF808080u},
    };
    for (const auto& c : cases)
    {
        mesh.FillLightmapBuffers(0xFF808080u);
        EXPECT_EQ(block.StampLightmap(source.data(), 4, 4, c.mode, c.dest, c.src), c.changed);
        EXPECT_EQ(block.lightmapPixels[c.y * 16 + c.x], c.texel) << c.x << "," << c.y;
    }
    ZPPmsBlock& bare = *mesh.Block(0);
    bare.ReleaseLightmapBuffer();
    const int32_t d[4] = {0, 0, 3, 3}, s[4] = {0, 0, 3, 3};
    EXPECT_FALSE(bare.StampLightmap(source.data(), 4, 4, 1, d, s));
}

TEST(PmsLightmap, LayerBlendBakeRampsAcrossAPaintEdge)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.InitGrid(1, 1, 2, 2, 1.0f));
    mesh.SetLevel(0, false, false);
    mesh.lightmapSize = 16;
    ASSERT_TRUE(mesh.AllocLightmapBuffers(16));
    mesh.FillLightmapBuffers(0xFF112233u);
    ZPPmsBlockSubdivision& level = *mesh.Block(0)->Level(0);
    // Cell (0, 0): p0 = p1 = 1 (column 0), p2 = p3 = 2 (column 1).
    // Cell (1, 1) and (1, 0) share one value.
    std::fill(level.paint.begin(), level.paint.end(), uint8_t(2));
    level.paint[0] = level.paint[3] = 1;
    mesh.BakeLayerBlends();
    const std::vector<uint32_t>& image = mesh.Block(0)->lightmapPixels;
    uint32_t firstColumn = 0, lastColumn = 0;
    for (uint32_t y = 0; y < 16; ++y)
    {
        firstColumn += (image[y * 32] >> 8) & 0xFFu;
        lastColumn += (image[y * 32 + 15] >> 8) & 0xFFu;
        EXPECT_EQ(image[y * 32] & 0xFFFF00FFu, 0xFF110033u) << y;
    }
    // Green near 0 on the p0/p1 side and near 255 on the p2/p3 side.
    EXPECT_LT(firstColumn / 16, 90u);
    EXPECT_GT(lastColumn / 16, 165u);
    // The tiles of one-value cells keep their texels.
    for (uint32_t y = 16; y < 32; ++y)
        for (uint32_t x = 16; x < 32; ++x)
            EXPECT_EQ(image[y * 32 + x], 0xFF112233u);
}

TEST(PmsLightmap, BufferFileRoundTripsAndRefusesWhatDoesNotFit)
{
    TempDir dir;
    const std::string file = dir.File("a.lmb");
    ZPProgressiveMesh mesh(nullptr);
    SmallLightmappedGrid(mesh);
    for (uint32_t b = 0; b < 4; ++b)
        for (size_t i = 0; i < mesh.Block(b)->lightmapPixels.size(); ++i)
            mesh.Block(b)->lightmapPixels[i] = b << 24 | uint32_t(i);
    ASSERT_TRUE(mesh.WriteLightmapBufferFile(file.c_str()));
    EXPECT_EQ(std::string(mesh.lmBufferStore.GetText()), file);
    const std::string bytes = ReadBytes(file);
    ASSERT_EQ(bytes.size(), 16u + 4u * 16u * 16u * 4u);
    EXPECT_EQ(bytes.substr(0, 16), std::string("\x04\0\0\0\x08\0\0\0\x08\0\0\0\x02\0\0\0", 16));

    mesh.FillLightmapBuffers(0);
    ASSERT_TRUE(mesh.ReadLightmapBufferFile(file.c_str()));
    for (uint32_t b = 0; b < 4; ++b)
        for (size_t i = 0; i < mesh.Block(b)->lightmapPixels.size(); ++i)
            ASSERT_EQ(mesh.Block(b)->lightmapPixels[i], b << 24 | uint32_t(i));

    const struct
    {
        const char* what;
        std::string contents;
    } bad[] = {
        {"short", bytes.substr(0, bytes.size() - 1)},
        {"header only", bytes.substr(0, 16)},
        {"other lightmap size", bytes.substr(0, 12) + std::string("\x01\0\0\0", 4) + bytes.substr(16)},
        {"other block count", std::string("\x05\0\0\0", 4) + bytes.substr(4)},
        {"empty", ""},
    };
    for (const auto& c : bad)
    {
        const std::string path = dir.File("bad.lmb");
        WriteBytes(path, c.contents);
        mesh.FillLightmapBuffers(0xFFABCDEFu);
        EXPECT_FALSE(mesh.ReadLightmapBufferFile(path.c_str())) << c.what;
        for (uint32_t b = 0; b < 4; ++b)
            for (uint32_t t : mesh.Block(b)->lightmapPixels)
                ASSERT_EQ(t, 0xFFABCDEFu) << c.what;
    }
    EXPECT_FALSE(mesh.ReadLightmapBufferFile(dir.File("none.lmb").c_str()));
    // A block without an image writes nothing and leaves the old file.
    mesh.Block(2)->ReleaseLightmapBuffer();
    EXPECT_FALSE(mesh.WriteLightmapBufferFile(file.c_str()));
    EXPECT_EQ(ReadBytes(file), bytes);
    // A terrain of another lightmap size refuses the file and keeps its images.
    ZPProgressiveMesh other(nullptr);
    SmallLightmappedGrid(other);
    other.lightmapSize = 4;
    ASSERT_TRUE(other.AllocLightmapBuffers(4));
    other.FillLightmapBuffers(0xFF010203u);
    EXPECT_FALSE(other.ReadLightmapBufferFile(file.c_str()));
    EXPECT_EQ(other.Block(0)->lightmapPixels[0], 0xFF010203u);
}

TEST(PmsImport, RawHeightmapsAreReadLittleEndianOrRefused)
{
    TempDir dir;
    const std::string file = dir.Write("h.raw", std::string("\x00\x01\xff\xff\x10\x00", 6));
    std::vector<uint16_t> values;
    ASSERT_TRUE(ZPProgressiveMesh::LoadRaw16Heightmap(file.c_str(), values, 2, 1));
    EXPECT_EQ(values, (std::vector<uint16_t>{256, 65535}));
    LogCapture log;
    EXPECT_FALSE(ZPProgressiveMesh::LoadRaw16Heightmap(file.c_str(), values, 2, 2));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(log.Contains("cant read raw 16 data : ")) << log.Lines().size();
    const std::string missing = dir.File("none.raw");
    EXPECT_FALSE(ZPProgressiveMesh::LoadRaw16Heightmap(missing.c_str(), values, 1, 1));
    EXPECT_TRUE(log.Contains("resource not found : " + missing));
}

TEST(PmsImport, HeightImportsMoveEveryLevelByHalfTheScale)
{
    const struct
    {
        int32_t mode;
        uint32_t value;
        float dy;
    } cases[] = {{1, 65535, 2.0f}, {1, 0, -2.0f}, {1, 32768, 4.0f * (32768.0f / 65535.0f - 0.5f)},
                 {0, 0xFF000000u, 2.0f}, {0, 0x00FFFFFFu, -2.0f}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        ASSERT_TRUE(mesh.InitGrid(2, 2, 4, 4, 1.0f));
        ASSERT_TRUE(mesh.AddLevel());
        mesh.SetLevel(1, false, false);
        if (c.mode == 1)
        {
            mesh.stampImageWidth = mesh.stampImageHeight = 8;
            mesh.stampImage.assign(64, uint16_t(c.value));
        }
        else
        {
            mesh.brushImageWidth = mesh.brushImageHeight = 8;
            mesh.brushImage.assign(64, c.value);
        }
        const std::vector<uint32_t> image = mesh.brushImage;
        const uint32_t w = 9, h = 9;
        for (auto& block : mesh.blocks)
            block->ImportHeights(c.mode == 1 ? static_cast<const void*>(mesh.stampImage.data()) : image.data(), 8, 8,
                                 w, h, 4.0f, c.mode);
        for (auto& block : mesh.blocks)
            for (uint32_t l = 0; l < 2; ++l)
                for (const Vector3& p : block->Level(l)->positions)
                    ASSERT_NEAR(p.y, c.dy, 1e-4f) << c.mode << " " << c.value << " level " << l;
    }
}

TEST(PmsImport, LevelImportSamplesTheTerrainWideImage)
{
    // 4 x 4 blocks of 16 cells: vertex (i, j) of block (1, 0) reads pixel
    // (w (i + 16) / 65, h j / 65).
    ZPProgressiveMesh mesh(nullptr);
    std::vector<uint16_t> source(130 * 65);
    for (uint32_t y = 0; y < 65; ++y)
        for (uint32_t x = 0; x < 130; ++x)
            source[y * 130 + x] = uint16_t(x + 200 * y);
    ZPPmsBlockSubdivision& level = *mesh.Block(1)->Level(0);
    std::vector<float> before(level.positions.size());
    for (size_t v = 0; v < before.size(); ++v)
        before[v] = level.positions[v].y;
    ASSERT_TRUE(level.ImportHeights(source.data(), 130, 65, 65, 65, 65535.0f, 1));
    for (const uint32_t v : {0u, 5u, 16u, 17u * 7 + 3, 17u * 16 + 16})
    {
        const uint32_t i = v % 17, j = v / 17;
        const uint32_t sx = 130 * (i + 16) / 65, sy = 65 * j / 65;
        EXPECT_NEAR(level.positions[v].y - before[v], float(source[sy * 130 + sx]) - 32767.5f, 0.05f) << v;
    }
}

TEST(PmsImport, MaskColoursChooseTheNearestTextureEarliestOnTies)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.textures.clear();
    // No texture with a mask colour gives 0. Ties (0x00100010 is 16 from b
    // and from c) go to the earlier entry; the top byte does not count.
    EXPECT_EQ(mesh.TextureFromMaskColour(0xFF123456u, 0), 0);
    const struct
    {
        const char* file;
        uint32_t mask;
    } entries[] = {{"a.tga", 0x00000000u}, {"b.tga", 0x00100000u}, {"c.tga", 0x00000010u}, {"d.tga", 0x0000FF00u}};
    for (const auto& e : entries)
    {
        auto entry = std::make_unique<TextureEntry>();
        entry->file = e.file;
        entry->hasMaskColour = 1;
        entry->maskColour = e.mask;
        mesh.textures.push_back(std::move(entry));
    }
    ZPPmsBlock& block = *mesh.Block(5);
    const struct
    {
        uint32_t colour;
        const char* file;
    } cases[] = {{0x000C0000u, "b.tga"}, {0x00100010u, "b.tga"}, {0x00000008u, "a.tga"},
                 {0xFF00000Cu, "c.tga"}, {0x12000000u, "a.tga"}, {0xAB00F000u, "d.tga"}};
    for (const auto& c : cases)
    {
        // The index of the terrain's texture list, which drawing binds; the
        // block records that it uses the texture.
        const uint8_t index = mesh.TextureFromMaskColour(c.colour, 5);
        ASSERT_LT(index, mesh.textures.size()) << c.file;
        EXPECT_EQ(std::string(mesh.textures[index]->file.GetText()), c.file) << std::hex << c.colour;
        bool recorded = false;
        for (const auto& t : block.textures)
            recorded = recorded || std::string(t->name.GetText()) == c.file;
        EXPECT_TRUE(recorded) << c.file;
    }
    EXPECT_EQ(mesh.TextureFromMaskColour(0x00080008u, 16), 0);
}

TEST(PmsImport, RegridKeepsTheSurfaceOrDoesNothing)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.Sculpt(20.0f, 12.0f, {0.0f, 1.0f, 0.0f}, 6.0f, 3.0f, PMS_SCULPT_PLAIN));
    std::vector<Vector3> before(65 * 65);
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i)
            ASSERT_TRUE(mesh.LevelSurfacePoint(0, int32_t(i), int32_t(j), before[j * 65 + i]));
    mesh.Regrid(2, 2, 16, 16, 1.0f);
    EXPECT_EQ(mesh.blocksX, 4u);
    mesh.Regrid(2, 2, 32, 32, 2.0f);
    ASSERT_EQ(mesh.blocks.size(), 4u);
    EXPECT_EQ(mesh.blockCellsX, 32u);
    EXPECT_EQ(mesh.cellSize, 2.0f);
    EXPECT_EQ(mesh.levelCount, 1u);
    for (uint32_t j = 0; j <= 64; ++j)
        for (uint32_t i = 0; i <= 64; ++i)
        {
            Vector3 p;
            ASSERT_TRUE(mesh.LevelSurfacePoint(0, int32_t(i), int32_t(j), p));
            const Vector3& q = before[j * 65 + i];
            ASSERT_EQ(p.x, q.x) << i << "," << j;
            ASSERT_EQ(p.y, q.y) << i << "," << j;
            ASSERT_EQ(p.z, q.z) << i << "," << j;
        }
}

namespace {

struct RecordingWaterMaker : PmsWaterMaker
{
    bool CreateWater(ZPUID& out) override
    {
        ++made;
        out.object = 77;
        return canMake;
    }
    bool BuildFromHeights(const ZPUID& water, uint32_t c, uint32_t r, const float* heights, float level) override
    {
        builtFor = water.object;
        columns = c;
        rows = r;
        grid.assign(heights, heights + size_t(c + 1) * (r + 1));
        waterLevel = level;
        return true;
    }
    bool canMake = true;
    int made = 0;
    uint32_t builtFor = 0, columns = 0, rows = 0;
    std::vector<float> grid;
    float waterLevel = 0.0f;
};

struct UseWaterMaker
{
    explicit UseWaterMaker(PmsWaterMaker* maker) { SetPmsWaterMaker(maker); }
    ~UseWaterMaker() { SetPmsWaterMaker(nullptr); }
};

} // namespace

TEST(PmsWater, TheGridGoesOverColumnByColumnFromLevelZero)
{
    RecordingWaterMaker maker;
    UseWaterMaker use(&maker);
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.InitGrid(2, 1, 4, 4, 1.0f));
    ASSERT_TRUE(mesh.AddLevel());
    mesh.SetLevel(1, false, false);
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t v = 0; v < 25; ++v)
            mesh.Block(b)->Level(0)->positions[v].y = float(100 * b + v);
    ASSERT_TRUE(mesh.CreateWater());
    EXPECT_EQ(maker.builtFor, 77u);
    EXPECT_EQ(maker.columns, 8u);
    EXPECT_EQ(maker.rows, 4u);
    ASSERT_EQ(maker.grid.size(), 45u);
    EXPECT_EQ(maker.waterLevel, 10.0f);
    // Grid point (x, z) at x * 5 + z; the seam column 4 holds block 1's.
    EXPECT_EQ(maker.grid[0 * 5 + 0], 0.0f);
    EXPECT_EQ(maker.grid[3 * 5 + 2], float(2 * 5 + 3));
    EXPECT_EQ(maker.grid[4 * 5 + 1], float(100 + 5));
    EXPECT_EQ(maker.grid[8 * 5 + 4], float(100 + 24));

    maker.canMake = false;
    const float kept = maker.grid[3];
    EXPECT_FALSE(mesh.CreateWater());
    EXPECT_EQ(maker.grid[3], kept);
    // After a load, water is made only when the terrain asks for it.
    maker.made = 0;
    CDynamicArray<GoLinkRecord> links;
    mesh.createWater = 0;
    mesh.ResolveLinks(links);
    EXPECT_EQ(maker.made, 0);
    mesh.createWater = 1;
    mesh.ResolveLinks(links);
    EXPECT_EQ(maker.made, 1);
}

TEST(PmsGrid, GridSizeAndCellReadoutFollowTheShownLevel)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.SetLevel(1, false, false));
    uint32_t w = 0, h = 0;
    float unit = 0.0f;
    mesh.GetGridSize(w, h, &unit);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(h, 128u);
    EXPECT_EQ(unit, mesh.brushSizeUnit);
    // Cell (70, 40) lies in block (2, 1).
    PmsCellReadout readout;
    ASSERT_TRUE(mesh.GetCellInfoAt(128 * 40 + 70, readout));
    PmsCellInfo direct;
    ASSERT_TRUE(mesh.Block(6)->GetCellInfo(70.0f, 40.0f, direct));
    EXPECT_EQ(readout.centre.x, direct.centre.x);
    EXPECT_EQ(readout.centre.z, direct.centre.z);
    EXPECT_FALSE(mesh.GetCellInfoAt(128 * 128 + 5, readout));
}

TEST(PmsMaterials, IndexMapsOfTheTerrainSizeRepaintAndMasksShowStamps)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.InitGrid(2, 1, 4, 4, 1.0f));
    mesh.SetLevel(0, false, false);
    mesh.textures.clear();
    for (const char* file : {"a.tga", "b.tga", "c.tga"})
        ASSERT_TRUE(mesh.AddTexture(file));
    const std::vector<CString> names = {CString("c.tga"), CString("b.tga")};
    // A map of another size is refused and changes nothing.
    std::vector<uint8_t> wrong(9 * 4, 0);
    EXPECT_FALSE(mesh.ApplyMaterialIndexMap(wrong.data(), 9, 4, names, false, false));
    for (auto& block : mesh.blocks)
        for (uint8_t v : block->Level(0)->paint)
            ASSERT_EQ(v, 0);
    // Map value 0 names c.tga (texture 2), 1 names b.tga (texture 1); 255
    // keeps the "original" snapshot, taken before.
    mesh.SavePaintSnapshot("original");
    std::vector<uint8_t> map(8 * 4, 255);
    map[0] = 0;            // cell (0, 0)
    map[1 * 8 + 5] = 1;    // cell (5, 1)
    ASSERT_TRUE(mesh.ApplyMaterialIndexMap(map.data(), 8, 4, names, false, false));
    EXPECT_EQ(map[0], 2);
    EXPECT_EQ(map[1 * 8 + 5], 1);
    const ZPPmsBlockSubdivision& left = *mesh.Block(0)->Level(0);
    const ZPPmsBlockSubdivision& right = *mesh.Block(1)->Level(0);
    EXPECT_EQ(left.paint[0], 2);
    EXPECT_EQ(left.paint[1], 0);
    EXPECT_EQ(right.paint[1 * 5 + 1], 1);

    // The stamp mask: 0 where a stamp index layer overrides a vertex.
    ASSERT_TRUE(mesh.Block(1)->Level(0)->AddStampLayer(16));
    mesh.Block(1)->Level(0)->FindStampLayer(16)->values[2 * 5 + 2] = 4;
    std::vector<uint8_t> mask(8 * 4, 7);
    EXPECT_FALSE(mesh.BuildStampMask(mask.data(), 4, 4));
    EXPECT_EQ(mask[0], 7);
    ASSERT_TRUE(mesh.BuildStampMask(mask.data(), 8, 4));
    for (uint32_t z = 0; z < 4; ++z)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(mask[z * 8 + x], x == 6 && z == 2 ? 0 : 255) << x << "," << z;
}

namespace {

// A diagonal material map: value 0 on the cells where x equals z.
struct DiagonalSource : PmsMaterialSource
{
    void GetMapSize(uint32_t& width, uint32_t& height) const override
    {
        width = w;
        height = h;
    }
    uint8_t GetMapValue(uint32_t x, uint32_t z) const override { return x == z ? 0 : PMS_NO_STAMP; }
    uint32_t w = 8, h = 4;
};

} // namespace

TEST(PmsMaterials, SourcesOfTheTerrainSizeRepaintByTextureName)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.InitGrid(2, 1, 4, 4, 1.0f));
    mesh.SetLevel(0, false, false);
    mesh.textures.clear();
    for (const char* file : {"a.tga", "b.tga"})
        ASSERT_TRUE(mesh.AddTexture(file));
    const std::vector<CString> names = {CString("b.tga")};
    DiagonalSource wrong;
    wrong.w = 4;
    EXPECT_FALSE(mesh.ApplyMaterialIndexSource(wrong, names, false));
    EXPECT_EQ(mesh.Block(0)->Level(0)->paint[0], 0);
    mesh.SavePaintSnapshot("original");
    ASSERT_TRUE(mesh.ApplyMaterialIndexSource(DiagonalSource(), names, false));
    const ZPPmsBlockSubdivision& level = *mesh.Block(0)->Level(0);
    for (uint32_t j = 0; j < 4; ++j)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(level.paint[j * 5 + i], i == j ? 1 : 0) << i << "," << j;
}
