// The hex map's buffer holder on the null device: index sizes, filling, and
// terrain and border blocks whose vertices do not fit 16-bit indexes.

#include "hexmap/hex_graphics_fixture.h"

#include <cstring>
#include <memory>
#include <vector>

using HexBuffers = hexmap_test::HexGraphicsTest;


// Fills mesh buffers first by hand, then through the map's terrain and border builders, and reads
// the indexes back to see that none was cut. Create leaves the buffers locked for writing,
// CreateAndFill copies and unlocks, and Release empties them. Index width follows the vertex
// count: two bytes while they can reach each vertex, four beyond that.
TEST_F(HexBuffers, CreateTakesTwoOrFourByteIndexesAndNothingForEmptyCounts)
{
    struct Row
    {
        uint32_t vertices, triangles, indexSize;
        bool ok, made;
    };
    // An index size other than 2 or 4 fails. Zero vertices or zero triangles is a success that
    // makes nothing, so callers must ask IsEmpty and not rely on the result alone.
    const Row rows[] = {
        {3, 1, 2, true, true}, {3, 1, 4, true, true}, {3, 1, 3, false, false},
        {3, 1, 0, false, false}, {0, 1, 2, true, false}, {3, 0, 4, true, false},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.vertices << " " << r.triangles << " " << r.indexSize);
        HexMeshBuffers b;
        EXPECT_EQ(b.Create(r.vertices, r.triangles, 40, r.indexSize), r.ok);
        EXPECT_EQ(!b.IsEmpty(), r.made);
        EXPECT_EQ(b.locked, r.made);
        EXPECT_EQ(b.vertexCount, r.made ? r.vertices : 0u);
        // Called while the made buffers are still locked, and also on those never made; both must
        // end up empty and unlocked.
        b.Release();
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_FALSE(b.locked);
        EXPECT_EQ(b.triangleCount, 0u);
    }
}

TEST_F(HexBuffers, CreateAndFillWritesVerticesAndIndexes)
{
    std::vector<HexGroundVertex> vertices(4);
    for (uint32_t i = 0; i < 4; ++i)
        vertices[i].position[0] = float(i);
    const uint32_t indexes[] = {0, 1, 2, 2, 1, 3};
    HexMeshBuffers b;
    // Takes 32-bit indexes and stores them in two bytes, since four vertices need no more. The
    // counts are vertices and triangles, so 2 stands for six indexes.
    ASSERT_TRUE(b.CreateAndFill(vertices.data(), indexes, 4, 2));
    EXPECT_FALSE(b.locked);
    EXPECT_EQ(b.stride, 48u);
    EXPECT_EQ(b.indexSize, 2u);
    EXPECT_EQ(Indexes(b), std::vector<uint32_t>(std::begin(indexes), std::end(indexes)));
    void* p = nullptr;
    ASSERT_GE(b.vertexBuffer->Lock(0, 0, &p, 0), 0);
    HexGroundVertex back[4];
    std::memcpy(back, p, sizeof back);
    b.vertexBuffer->Unlock();
    EXPECT_EQ(back[3].position[0], 3.0f);
}

TEST_F(HexBuffers, ABlockOfMoreThan65536VerticesGetsWholeIndexes)
{
    auto map = std::make_unique<ZPHexmap>();
    map->SetSize(2, 1);
    // The same cell listed 10000 times: 70000 vertices in one block.
    std::vector<uint32_t> list(10000, 0);
    HexTerrainBlock block;
    ASSERT_TRUE(map->BuildTerrainBlock(list.data(), uint32_t(list.size()), block, 0.0f, nullptr));
    ASSERT_EQ(block.buffers.vertexCount, 70000u);
    EXPECT_EQ(block.buffers.indexSize, 4u);
    const std::vector<uint32_t> indexes = Indexes(block.buffers);
    ASSERT_EQ(indexes.size(), 60000u * 3u);
    // The last hex: centre 69993, corners 69994..69999.
    EXPECT_EQ(indexes[indexes.size() - 3], 69993u);
    EXPECT_EQ(indexes[indexes.size() - 2], 69999u);
    EXPECT_EQ(indexes[indexes.size() - 1], 69998u);
    // A small block keeps 16-bit indexes.
    HexTerrainBlock small;
    map->BuildTerrainBlock(list.data(), 2, small, 0.0f, nullptr);
    EXPECT_EQ(small.buffers.indexSize, 2u);
    // Six triangles fill indexes 0 to 17, so 18 opens the second hex, whose centre is vertex 7.
    EXPECT_EQ(Indexes(small.buffers)[18], 7u);
}

TEST_F(HexBuffers, TheRebuildMakesTerrainAndBorderBuffersPerBlock)
{
    auto map = std::make_unique<ZPHexmap>();
    map->SetSize(16, 16);
    // The left eight columns get paint set 0, the right eight 1. That edge falls between blocks of
    // two columns, so no block mixes the two.
    for (uint32_t i = 0; i < map->GetCellCount(); ++i)
        map->cells[i].paintSet = i % 16 < 8 ? 0 : 1;
    map->Rebuild();
    ASSERT_TRUE(map->terrain);
    uint32_t blocks = 0, borders = 0;
    for (uint32_t p = 0; p < 8; ++p)
    {
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            HexTerrainBlock& block = map->terrain->blocks[p][b];
            if (block.buffers.IsEmpty())
                continue;
            ++blocks;
            // 2 x 2 cells of 7 vertices and 6 triangles.
            EXPECT_EQ(block.buffers.vertexCount, 28u);
            EXPECT_EQ(block.buffers.triangleCount, 24u);
            EXPECT_EQ(block.collision.GetTriangleCount(), 24u);
            // b % 8 is the block column: block 11 is in column 3, cells 6 and 7, and so belongs to
            // paint set 0.
            EXPECT_EQ(p, b % 8 < 4 ? 0u : 1u);
        }
    }
    EXPECT_EQ(blocks, 64u);
    for (const HexBorderBlock& b : map->terrain->borders)
        borders += b.buffers.IsEmpty() ? 0 : 1;
    // The blocks on both sides of column 7 | 8.
    EXPECT_EQ(borders, 16u);
    map->ClearContent();
    EXPECT_FALSE(map->terrain);
}

TEST_F(HexBuffers, BorderBlocksBeyond16BitReachGetWholeIndexes)
{
    // Six land kinds mixed so that nearly every hex is a border hex; blocks
    // of 41 x 41 cells then hold more vertices than 16-bit indexes reach.
    auto map = std::make_unique<ZPHexmap>();
    // Eight blocks a side give 328 / 8 = 41 cells each. SetSize accepts this side, although
    // mapdata above 256 is refused on reading.
    map->SetSize(328, 328);
    for (uint32_t i = 0; i < map->GetCellCount(); ++i)
        map->cells[i].paintSet = int32_t((i % 328 * 7 + i / 328 * 3) % 6);
    map->BuildBorderMeshes();
    uint32_t wide = 0;
    for (HexBorderBlock& b : map->terrain->borders)
    {
        if (b.buffers.IsEmpty())
            continue;
        EXPECT_EQ(b.buffers.indexSize, HexIndexSizeFor(b.buffers.vertexCount));
        // 65536 vertices end at index 65535, which two bytes still hold; only larger blocks matter
        // here.
        if (b.buffers.vertexCount <= 0x10000)
            continue;
        ++wide;
        const std::vector<uint32_t> indexes = Indexes(b.buffers);
        uint32_t top = 0;
        for (uint32_t i : indexes)
            top = std::max(top, i);
        // Two-byte indexes could not get past 65535, so reaching the last vertex proves the full
        // width.
        EXPECT_EQ(top, b.buffers.vertexCount - 1);
    }
    // Without at least one such block the loop would have tested nothing.
    EXPECT_GT(wide, 0u);
}
