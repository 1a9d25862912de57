// Geometry brushes: the 44-byte node layout, the library's removal order,
// and on the tile terrain the copies placed and erased, the geobrush_data
// records read (or refused) and written, and the copies merged per patch.
#include "tile_terrain_world.h"

#include "base/crt_rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> NodeBytes(const std::vector<GeobrushNode>& nodes)
{
    std::vector<uint8_t> out(nodes.size() * kGeobrushNodeBytes);
    for (size_t k = 0; k < nodes.size(); ++k)
        WriteGeobrushNode(nodes[k], &out[k * kGeobrushNodeBytes]);
    return out;
}

GeobrushNode NodeAt(float x, float z, uint32_t part = 0)
{
    GeobrushNode node;
    node.part = part;
    node.position = Vector3(x, 0.0f, z);
    node.scale = Vector3(1.0f, 1.0f, 1.0f);
    return node;
}

} // namespace

TEST(GeobrushRecords, NodeIsFortyFourLittleEndianBytesInFieldOrder)
{
    GeobrushNode node;
    node.part = 0x01020304;
    node.position = Vector3(1.0f, -2.0f, 0.5f);
    node.rotation = Vector3(0.0f, 3.25f, 0.0f);
    node.scale = Vector3(2.0f, 4.0f, 8.0f);
    uint8_t bytes[kGeobrushNodeBytes];
    WriteGeobrushNode(node, bytes);
    const uint8_t head[8] = {0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, head, 8), 0);
    // 1.0f = 0x3F800000 at offset 8; 8.0f = 0x41000000 at offset 40.
    const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F}, eight[4] = {0x00, 0x00, 0x00, 0x41};
    EXPECT_EQ(std::memcmp(bytes + 8, one, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 40, eight, 4), 0);
    const GeobrushNode back = ReadGeobrushNode(bytes);
    EXPECT_EQ(back.part, node.part);
    EXPECT_EQ(back.reserved, -1);
    EXPECT_FLOAT_EQ(back.position.y, -2.0f);
    EXPECT_FLOAT_EQ(back.rotation.y, 3.25f);
    EXPECT_FLOAT_EQ(back.scale.z, 8.0f);
}

TEST(GeobrushRecords, EntryDefaultsAndRemovalMovesTheLastIntoPlace)
{
    GeobrushLibrary library;
    for (const char* name : {"a", "b", "c", "d"})
        library.Append(name);
    const GeobrushEntry& fresh = *library.Get(0);
    EXPECT_STREQ(fresh.techniqueName.GetText(), "modelalphatest");
    EXPECT_STREQ(fresh.landType.GetText(), "neutral");
    EXPECT_EQ(fresh.mesh[0], -1);
    EXPECT_FLOAT_EQ(fresh.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(fresh.spacing.z, 1.0f);
    EXPECT_FLOAT_EQ(fresh.scaleJitter.y, 0.0f);
    const struct
    {
        uint32_t remove;
        bool done;
        std::string left;
    } steps[] = {{1, true, "adc"}, {0, true, "cd"}, {5, false, "cd"}, {1, true, "c"}};
    for (const auto& s : steps)
    {
        EXPECT_EQ(library.Remove(s.remove), s.done);
        std::string names;
        for (uint32_t i = 0; i < library.GetCount(); ++i)
            names += library.Get(i)->name.GetText();
        EXPECT_EQ(names, s.left);
    }
    library.RemoveAll();
    EXPECT_EQ(library.GetCount(), 0u);
    EXPECT_EQ(library.Get(0), nullptr);
}

TEST(TileTerrainGeobrush, ReadingRecordsReplacesOrRefusesWhole)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(32, 32, 1.0f);
    t.geobrushLibrary.Append("rocks");
    const std::vector<GeobrushNode> three = {NodeAt(1, 1, 7), NodeAt(2, 2, 8), NodeAt(3, 3, 9)};
    const std::vector<uint8_t> bytes = NodeBytes(three);
    ASSERT_TRUE(t.ReadGeobrushData(0, 3, bytes.data(), bytes.size()));
    const struct
    {
        int32_t entry;
        uint32_t n;
        size_t byteCount;
        bool nullBytes;
    } refused[] = {
        {0, 2, 3 * 44, false}, {0, 4, 3 * 44, false}, {0, 3, 3 * 44 - 1, false},
        {0, 0x80000000u, 3 * 44, false}, {1, 3, 3 * 44, false}, {-1, 3, 3 * 44, false}, {0, 3, 3 * 44, true},
    };
    for (const auto& r : refused)
    {
        EXPECT_FALSE(t.ReadGeobrushData(r.entry, r.n, r.nullBytes ? nullptr : bytes.data(), r.byteCount))
            << r.entry << " " << r.n << " " << r.byteCount;
        const GeobrushEntry& entry = *t.geobrushLibrary.Get(0);
        ASSERT_EQ(entry.nodes.size(), 3u);
        EXPECT_EQ(entry.nodes[2]->part, 9u);
    }
    // Zero records empty the entry.
    EXPECT_TRUE(t.ReadGeobrushData(0, 0, bytes.data(), 0));
    EXPECT_TRUE(t.geobrushLibrary.Get(0)->nodes.empty());
}

TEST(TileTerrainGeobrush, ErasingTakesCopiesStrictlyInsideTheRadius)
{
    const struct
    {
        float radius;
        std::vector<float> xs;
        float at;
        std::vector<float> left;
    } cases[] = {
        {0.0f, {0, 1, 2}, 0.0f, {0, 1, 2}},
        // Both neighbours, the first of the list among them.
        {1.5f, {0, 1, 5}, 0.5f, {5}},
        {1.0f, {0, 1, 5}, 0.0f, {1, 5}},
        {10.0f, {0, 1, 5}, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        world.MakeFlat(32, 32, 1.0f);
        GeobrushEntry* entry = t.geobrushLibrary.Append("rocks");
        for (float x : c.xs)
            entry->nodes.push_back(std::make_unique<GeobrushNode>(NodeAt(x, 0)));
        t.geobrushRadius = c.radius;
        EXPECT_TRUE(t.EraseGeobrushes(0, Vector3(c.at, 0.0f, 0.0f)));
        std::vector<float> left;
        for (const auto& node : entry->nodes)
            left.push_back(node->position.x);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left) << c.radius << " at " << c.at;
    }
}

TEST(TileTerrainGeobrush, PlacingDrawsPartYawAndJitteredScaleInOrder)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(32, 32, 1.0f);
    GeobrushEntry* entry = t.geobrushLibrary.Append("shrubs");
    entry->partCount = 4;
    entry->randomYaw = 1;
    entry->scale = Vector3(1.0f, 2.0f, 3.0f);
    entry->scaleJitter = Vector3(0.5f, 1.0f, 2.0f);
    crt_srand(77);
    const float r[5] = {float(crt_rand()), float(crt_rand()), float(crt_rand()), float(crt_rand()),
                        float(crt_rand())};
    crt_srand(77);
    ASSERT_TRUE(t.PlaceGeobrush(0, Vector3(4.0f, 0.5f, -6.0f)));
    ASSERT_EQ(entry->nodes.size(), 1u);
    const GeobrushNode& node = *entry->nodes[0];
    EXPECT_EQ(node.part, uint32_t(r[0] * 4.0f * (1.0f / 32767.0f)));
    EXPECT_EQ(node.reserved, -1);
    EXPECT_FLOAT_EQ(node.rotation.y, r[1] * 0.00019175345f);
    EXPECT_FLOAT_EQ(node.scale.z, 3.0f + (r[2] / 32767.0f - 0.5f) * 2.0f);
    EXPECT_FLOAT_EQ(node.scale.y, 2.0f + (r[3] / 32767.0f - 0.5f) * 1.0f);
    EXPECT_FLOAT_EQ(node.scale.x, 1.0f + (r[4] / 32767.0f - 0.5f) * 0.5f);
    EXPECT_FLOAT_EQ(node.position.z, -6.0f);
    // Without jitter the scale is the entry's; a bad index places nothing.
    entry->scaleJitter = Vector3();
    ASSERT_TRUE(t.PlaceGeobrush(0, Vector3()));
    EXPECT_FLOAT_EQ(entry->nodes[1]->scale.y, 2.0f);
    EXPECT_FALSE(t.PlaceGeobrush(1, Vector3()));
    // In erase mode placing erases.
    t.geobrushEraseMode = 1;
    t.geobrushRadius = 0.5f;
    EXPECT_TRUE(t.PlaceGeobrush(0, Vector3()));
    EXPECT_EQ(entry->nodes.size(), 1u);
}

TEST(TileTerrainGeobrush, CopiesMergePerPatchClampedAtTheEdges)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(32, 32, 1.0f);
    ASSERT_EQ(t.patchesX, 2u);
    const struct
    {
        float x, z;
        int32_t patch;
    } cases[] = {{-16, -16, 0}, {-0.5f, -0.5f, 0}, {0, -1, 1}, {16, 16, 3}, {100, -100, 1}, {-100, 100, 2}};
    GeobrushEntry* entry = t.geobrushLibrary.Append("rocks");
    for (const auto& c : cases)
    {
        EXPECT_EQ(t.GeobrushPatchOf(Vector3(c.x, 0.0f, c.z)), c.patch) << c.x << "," << c.z;
        entry->nodes.push_back(std::make_unique<GeobrushNode>(NodeAt(c.x, c.z)));
    }
    t.RebuildGeobrushBatches(0);
    // Patches 0, 1, 2 and 3 in row order with the copies in list order.
    ASSERT_EQ(entry->batches.size(), 4u);
    const std::vector<std::vector<int32_t>> expected = {{0, 1}, {2, 4}, {5}, {3}};
    for (size_t b = 0; b < 4; ++b)
        EXPECT_EQ(entry->batches[b].nodeIndices, expected[b]) << b;
}

TEST(TileTerrainGeobrush, BlockWritesRecordsAndReadsThemBack)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(32, 32, 1.0f);
    t.geobrushLibrary.Append("rocks");
    t.geobrushLibrary.Append("shrubs");
    const std::vector<GeobrushNode> two = {NodeAt(1.5f, 2.5f, 3), NodeAt(-7, 9, 1)};
    const std::vector<uint8_t> bytes = NodeBytes(two);
    ASSERT_TRUE(t.ReadGeobrushData(1, 2, bytes.data(), bytes.size()));
    const std::string text = world.Write();
    EXPECT_NE(text.find("\tgeobrush_data 1,2;@ "), std::string::npos);
    EXPECT_EQ(text.find("geobrush_data 0,"), std::string::npos);
    // Read into a terrain with the same set: entry 1 gets the copies again,
    // and the text written from it is the same.
    TileTerrainWorld other;
    other.terrain->geobrushLibrary.Append("rocks");
    other.terrain->geobrushLibrary.Append("shrubs");
    ASSERT_TRUE(other.Read(text));
    const GeobrushEntry& entry = *other.terrain->geobrushLibrary.Get(1);
    ASSERT_EQ(entry.nodes.size(), 2u);
    EXPECT_EQ(entry.nodes[0]->part, 3u);
    EXPECT_FLOAT_EQ(entry.nodes[1]->position.z, 9.0f);
    // The records are written back byte for byte.
    const std::string head = "\tgeobrush_data 1,2;";
    const size_t length = head.size() + 6 + 2 * kGeobrushNodeBytes;
    const std::string again = other.Write();
    ASSERT_NE(again.find(head), std::string::npos);
    EXPECT_TRUE(again.substr(again.find(head), length) == text.substr(text.find(head), length));
    // A terrain whose set lacks the entry takes no copies but keeps the
    // records and writes them back as read.
    TileTerrainWorld bare;
    ASSERT_TRUE(bare.Read(text));
    EXPECT_EQ(bare.terrain->GetGeobrushCount(), 0);
    const std::string kept = bare.Write();
    ASSERT_NE(kept.find(head), std::string::npos);
    EXPECT_TRUE(kept.substr(kept.find(head), length) == text.substr(text.find(head), length));
}

TEST(TileTerrainGeobrush, NamesAreFoundWithoutRegardToCase)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    for (const char* name : {"Rocks", "", "shrubs"})
        t.geobrushLibrary.Append(name);
    t.geobrushLibrary.Get(2)->icon = "icon_shrubs";
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"rocks", 0}, {"SHRUBS", 2}, {"", 1}, {nullptr, 1}, {"tree", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(t.FindGeobrush(c.name), c.index) << (c.name ? c.name : "null");
    EXPECT_STREQ(t.GetGeobrushName(2), "shrubs");
    EXPECT_STREQ(t.GetGeobrushInfo(2), "icon_shrubs");
    EXPECT_EQ(t.GetGeobrushName(3), nullptr);
    EXPECT_FALSE(t.SetCurrentGeobrush(3, false));
    EXPECT_TRUE(t.SetCurrentGeobrush(2, false));
    EXPECT_EQ(t.currentGeobrush, 2);
}
