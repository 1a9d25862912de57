// The tile terrain's cliffs: corner painting and the case table, the tile
// catalog of a cliff model (also with hostile attribute values), weighted
// picks, the merged pieces per patch, the water cliff map handed to the
// water object, device loss, a saved scene that rebuilds its pieces, and the
// ambience mix of the cliffs in view handed to the sound service.
#include "terrain/tile_terrain_world.h"
#include "terrain/zp_terrain_water_link.h"

#include "base/crt_rand.h"
#include "graphics/zp_graphics.h"
#include "sound/zp_sound_ambience.h"
#include "sound/zp_sound_service.h"
#include "mesh/zp_rc_mesh.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// A mesh part of one triangle with the attributes a cliff model's author
// gives it.
class CliffTestPart : public ZPMeshResource
{
public:
    int32_t GetPartCount() const override { return 1; }
    int32_t GetPartVertexCount(int32_t) const override { return 3; }
    void GetVertex(int32_t, int32_t v, Vector3& position, Vector3& normal) override
    {
        position = Vector3(v == 1 ? 1.0f : -1.0f, 0.25f * float(v), v == 2 ? 1.0f : -1.0f);
        normal = Vector3(0.0f, 1.0f, 0.0f);
    }
    int32_t GetPartIndexCount(int32_t) const override { return 3; }
    int32_t GetPartIndex(int32_t, int32_t i) const override { return i; }
};

// One attribute of a part: a text, a real, an integer or a name without a value.
struct PartAttribute
{
    const char* name;
    enum Kind
    {
        Text,
        Real,
        Integer,
        Untyped
    } kind;
    const char* text = "";
    float real = 0.0f;
    int32_t integer = 0;
};

int32_t AddModel(ZP_GEOMETRY& geometry, const std::vector<std::vector<PartAttribute>>& parts)
{
    const int32_t id = geometry.meshes.CreateVirtualMesh();
    for (const auto& attributes : parts)
    {
        auto part = std::make_unique<CliffTestPart>();
        for (const PartAttribute& a : attributes)
            switch (a.kind)
            {
            case PartAttribute::Text: part->attributes.SetString(a.name, a.text); break;
            case PartAttribute::Real: part->attributes.SetFloat(a.name, a.real); break;
            case PartAttribute::Integer: part->attributes.SetInt(a.name, a.integer); break;
            case PartAttribute::Untyped: part->attributes.Add(a.name); break;
            }
        geometry.meshes.AddResource(id, std::move(part));
    }
    return id;
}

PartAttribute Int(const char* name, int32_t v)
{
    return {name, PartAttribute::Integer, "", 0.0f, v};
}

// The model of the sample's shape: one tile per case 0..14, a second full
// tile, and stubs of case 2 on side 0 and of case 8 on side 3.
std::vector<std::vector<PartAttribute>> SampleParts()
{
    std::vector<std::vector<PartAttribute>> parts;
    for (int32_t c = 0; c < 15; ++c)
        parts.push_back({Int("gtile", c)});
    parts.push_back({Int("gtile", 0), {"random", PartAttribute::Real, "", 0.25f}});
    parts.push_back({Int("stub", 2), Int("side", 0)});
    parts.push_back({Int("stub", 8), Int("side", 3)});
    return parts;
}

// Records what the terrain hands its water object.
struct WaterRecorder : TerrainWaterLink
{
    std::vector<uint8_t> map;
    uint32_t w = 0, h = 0, maps = 0;
    float cell = 0.0f;
    std::array<float, 4> area{};
    void SetCliffMap(uint32_t mw, uint32_t mh, const uint8_t* m, float cs) override
    {
        ++maps;
        w = mw;
        h = mh;
        cell = cs;
        map.assign(m, m + size_t(mw) * mh);
    }
    void SetCliffMapArea(const float rect[4]) override { area = {rect[0], rect[1], rect[2], rect[3]}; }
    void SetLinkedObjects(const std::vector<ZPUID>&) override {}
};

WaterRecorder* g_waterRecorder = nullptr;
TerrainWaterLink* RecordedWater(const ZPUID&)
{
    return g_waterRecorder;
}

// A 32 x 32 terrain of cell size 2 (4 x 4 groups of 8 cells, 2 x 2
// patches) with two cliff brushes on one model: 0 plain (flags given), 1 a
// water cliff.
struct CliffWorld
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    int32_t model = -1;

    explicit CliffWorld(uint32_t plainFlags = kCliffFullPieces)
    {
        crt_srand(7);
        world.MakeFlat(32, 32, 2.0f);
        model = AddModel(world.geometry, SampleParts());
        AddBrush("rocks", plainFlags);
        AddBrush("bank", kCliffWater | kCliffFollowTerrain);
    }
    void AddBrush(const char* name, uint32_t flags)
    {
        CliffBrush* brush = t.AddCliffBrush(name);
        brush->flags = flags;
        brush->modelHandle[0] = model;
        brush->modelHandle[1] = 0;
        brush->modelLoaded = true;
        CollectGeometryTiles(brush->modelHandle, brush->tiles, brush->tileWeights, brush->stubs);
    }
    const uint8_t* Group(uint32_t gx, uint32_t gz) const { return &t.groupRecords[(gx + gz * 4) * kGroupRecordBytes]; }
    std::vector<uint8_t> Corners(uint32_t gx, uint32_t gz) const
    {
        return std::vector<uint8_t>(Group(gx, gz) + 5, Group(gx, gz) + 9);
    }
    static int32_t Node(int32_t gx, int32_t gz) { return gx + gz * 5; }
    uint32_t Count(const std::vector<CliffPiece>& list) const
    {
        uint32_t n = 0;
        for (const CliffPiece& p : list)
            n += p.id >= 0 ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(TileTerrainCliffs, CornerFlagsGiveTheirCase)
{
    const struct
    {
        uint8_t corners[4];
        int32_t cliffCase;
    } cases[] = {
        {{1, 1, 1, 1}, 0},  {{1, 1, 1, 0}, 9},  {{1, 1, 0, 1}, 10}, {{1, 1, 0, 0}, 6}, {{1, 0, 1, 1}, 12},
        {{1, 0, 1, 0}, 4},  {{1, 0, 0, 1}, 13}, {{1, 0, 0, 0}, 5},  {{0, 1, 1, 1}, 11}, {{0, 1, 1, 0}, 14},
        {{0, 1, 0, 1}, 8},  {{0, 1, 0, 0}, 7},  {{0, 0, 1, 1}, 2},  {{0, 0, 1, 0}, 3},  {{0, 0, 0, 1}, 1},
        {{0, 0, 0, 0}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CliffCaseOfCorners(c.corners), c.cliffCase)
            << int(c.corners[0]) << int(c.corners[1]) << int(c.corners[2]) << int(c.corners[3]);
}

TEST(TileTerrainCliffs, OneNodePaintsTheFourGroupsAroundItAndFourNodesMakeAFullGroup)
{
    CliffWorld w;
    w.t.PaintCliffAtGroupNode(0, CliffWorld::Node(1, 1), false);
    EXPECT_EQ(w.Corners(1, 1), (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(w.Corners(1, 0), (std::vector<uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(w.Corners(0, 1), (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(w.Corners(0, 0), (std::vector<uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(w.Group(2, 2)[4], 255);
    for (int32_t n : {CliffWorld::Node(2, 1), CliffWorld::Node(1, 2), CliffWorld::Node(2, 2)})
        w.t.PaintCliffAtGroupNode(0, n, false);
    const uint8_t* full = w.Group(1, 1);
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[4], 0);
    // Its cells carry the brush and the case; the full case picks tile 0 or
    // the second full tile (15).
    const uint8_t* cell = &w.t.cellRecords[(8 + 8 * 32) * kCellRecordBytes];
    EXPECT_EQ(cell[3], 0);
    EXPECT_EQ(cell[4], 0);
    EXPECT_TRUE(full[2] == 0 || full[2] == 15) << int(full[2]);
    // A corner group: case 1 (only c3), tile 1.
    EXPECT_EQ(w.Group(0, 0)[0], 1);
    EXPECT_EQ(w.Group(0, 0)[2], 1);
}

TEST(TileTerrainCliffs, SingleGroupModeAndCtrlTouchOneGroup)
{
    CliffWorld w;
    w.t.cliffSingleGroupMode = 1;
    w.t.PaintCliffAtGroupNode(0, CliffWorld::Node(1, 1), false);
    EXPECT_EQ(w.Corners(1, 1), (std::vector<uint8_t>{1, 0, 0, 0}));
    for (auto g : {std::array<uint32_t, 2>{0, 0}, {1, 0}, {0, 1}})
        EXPECT_EQ(w.Group(g[0], g[1])[4], 255) << g[0] << "," << g[1];
}

TEST(TileTerrainCliffs, ASecondBrushErasesTheFirstAtTheGroupsCornersAndErasingAnotherBrushDoesNothing)
{
    CliffWorld w;
    for (int32_t n : {CliffWorld::Node(1, 1), CliffWorld::Node(2, 1)})
        w.t.PaintCliffAtGroupNode(0, n, false);
    ASSERT_EQ(w.Group(2, 1)[4], 0);
    ASSERT_EQ(w.Group(0, 1)[4], 0);
    // Brush 1 takes corner 3 of group (1, 1): brush 0 is first erased at the
    // group's four corner nodes, which clears those corners in its
    // neighbours too: (2, 1) loses corner 0, (0, 1) corner 1, (1, 0)
    // corners 2 and 3.
    ASSERT_TRUE(w.t.SetCliffCorner(1, 1 + 1 * 4, 3));
    EXPECT_EQ(w.Group(1, 1)[4], 1);
    EXPECT_EQ(w.Group(1, 1)[0], 1);
    EXPECT_EQ(w.Corners(1, 1), (std::vector<uint8_t>{0, 0, 0, 1}));
    for (auto g : {std::array<uint32_t, 2>{2, 1}, {0, 1}, {1, 0}, {0, 0}, {2, 0}})
    {
        EXPECT_EQ(w.Group(g[0], g[1])[4], 255) << g[0] << "," << g[1];
        EXPECT_EQ(w.Group(g[0], g[1])[0], 255) << g[0] << "," << g[1];
    }
    // The cells of an emptied group name no brush; those of (1, 1) brush 1.
    EXPECT_EQ(w.t.cellRecords[(16 + 8 * 32) * kCellRecordBytes + 3], 255);
    EXPECT_EQ(w.t.cellRecords[(8 + 8 * 32) * kCellRecordBytes + 3], 1);
    // Erase mode with brush 0 on brush 1's group: nothing changes.
    w.t.cliffEraseMode = 1;
    EXPECT_FALSE(w.t.SetCliffCorner(0, 1 + 1 * 4, 3));
    EXPECT_EQ(w.Corners(1, 1), (std::vector<uint8_t>{0, 0, 0, 1}));
    // Erasing brush 1's last corner empties the group.
    EXPECT_TRUE(w.t.SetCliffCorner(1, 1 + 1 * 4, 3));
    EXPECT_EQ(w.Group(1, 1)[0], 255);
    EXPECT_EQ(w.Group(1, 1)[4], 255);
    EXPECT_EQ(w.t.cellRecords[(8 + 8 * 32) * kCellRecordBytes + 3], 255);
}

TEST(TileTerrainCliffs, BadIndexesPaintNothing)
{
    CliffWorld w;
    const struct
    {
        int32_t brush, group, corner;
    } cases[] = {{2, 0, 0}, {-1, 0, 0}, {0, 16, 0}, {0, -1, 0}, {0, 0, 4}};
    for (const auto& c : cases)
        EXPECT_FALSE(w.t.SetCliffCorner(c.brush, c.group, c.corner)) << c.brush << " " << c.group << " " << c.corner;
    for (size_t g = 0; g < 16; ++g)
        EXPECT_EQ(w.t.groupRecords[g * kGroupRecordBytes + 4], 255);
}

TEST(TileTerrainCliffs, RandomPartWithAModelWithoutPartsTakesPartZero)
{
    CliffWorld w;
    CliffBrush& brush = *w.t.cliffBrushes[0];
    brush.flags |= kCliffRandomPart;
    brush.modelHandle[0] = w.world.geometry.meshes.CreateVirtualMesh();
    for (int k = 0; k < 20; ++k)
    {
        ASSERT_TRUE(w.t.SetCliffCorner(0, 5, k % 4));
        EXPECT_EQ(w.Group(1, 1)[2], 0);
    }
}

TEST(TileTerrainCliffs, PickWeightedFollowsTheWeightsAndNeverDividesByZero)
{
    crt_srand(11);
    const struct
    {
        std::vector<float> weights;
        std::vector<int32_t> allowed;
    } cases[] = {
        {{}, {0}},
        {{0.0f, 0.0f, 0.0f}, {0}},
        {{0.0f, 1.0f}, {1}},
        {{2.0f, 0.0f}, {0}},
        {{0.0f, 0.0f, 3.0f, 0.0f}, {2}},
        {{1.0f, 1.0f}, {0, 1}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 200; ++k)
        {
            const int32_t pick = PickWeighted(c.weights);
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), pick), c.allowed.end())
                << c.weights.size() << " weights gave " << pick;
        }
    // Both parts of an even pair come up.
    int32_t seen[2] = {0, 0};
    for (int k = 0; k < 200; ++k)
        ++seen[PickWeighted({1.0f, 1.0f})];
    EXPECT_GT(seen[0], 40);
    EXPECT_GT(seen[1], 40);
}

TEST(TileTerrainCliffs, TheCatalogReadsTilesWeightsAndStubs)
{
    TileTerrainWorld world;
    const int32_t id = AddModel(world.geometry, {{Int("gtile", 5), {"random", PartAttribute::Real, "", 0.25f}},
                                                 {Int("gtile", 5)},
                                                 {Int("stub", 2), Int("side", 3)},
                                                 {Int("gtile", 9), Int("stub", 4), Int("side", 0)},
                                                 {Int("stub", 2), Int("side", 3)}});
    const int32_t model[2] = {id, 0};
    std::vector<uint32_t> tiles[kCliffTileCodes];
    std::vector<float> weights[kCliffTileCodes];
    int32_t stubs[kCliffStubCodes][kCliffStubSides];
    for (int pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE(CollectGeometryTiles(model, tiles, weights, stubs));
        EXPECT_EQ(tiles[5], (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(weights[5], (std::vector<float>{0.25f, 1.0f}));
        EXPECT_EQ(tiles[9], (std::vector<uint32_t>{3}));
        // A later stub of the same code and side replaces the earlier one.
        EXPECT_EQ(stubs[2][3], 4);
        EXPECT_EQ(stubs[4][0], 3);
        EXPECT_EQ(stubs[0][0], -1);
        size_t total = 0;
        for (const auto& list : tiles)
            total += list.size();
        EXPECT_EQ(total, 3u) << "pass " << pass;
    }
}

TEST(TileTerrainCliffs, HostileCatalogValuesNeverLeaveTheTables)
{
    const struct
    {
        std::vector<PartAttribute> attributes;
        int32_t tileCode; // -1: no tile
        int32_t stubCode, stubSide; // -1: no stub
        bool logged;
    } cases[] = {
        {{{"gtile", PartAttribute::Text, "7"}}, 7, -1, -1, false},
        {{{"gtile", PartAttribute::Real, "", 7.9f}}, 7, -1, -1, false},
        {{{"gtile", PartAttribute::Text, "rock"}}, 0, -1, -1, false},
        {{{"gtile", PartAttribute::Untyped}}, 0, -1, -1, true},
        {{Int("gtile", 300)}, -1, -1, -1, true},
        {{Int("gtile", 256)}, -1, -1, -1, true},
        {{Int("gtile", -1)}, -1, -1, -1, true},
        // A code past the table leaves the part's stub out too.
        {{Int("gtile", 300), Int("stub", 1), Int("side", 1)}, -1, -1, -1, true},
        {{Int("stub", 16), Int("side", 0)}, -1, -1, -1, true},
        {{Int("stub", -1), Int("side", 0)}, -1, -1, -1, true},
        {{Int("stub", 3), Int("side", 4)}, -1, -1, -1, true},
        {{Int("stub", 3), Int("side", -2)}, -1, -1, -1, true},
        {{Int("stub", 3)}, -1, -1, -1, false},
        {{{"stub", PartAttribute::Text, "15"}, {"side", PartAttribute::Real, "", 3.5f}}, -1, 15, 3, false},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const auto& c = cases[k];
        TileTerrainWorld world;
        const int32_t model[2] = {AddModel(world.geometry, {c.attributes}), 0};
        std::vector<uint32_t> tiles[kCliffTileCodes];
        std::vector<float> weights[kCliffTileCodes];
        int32_t stubs[kCliffStubCodes][kCliffStubSides];
        LogCapture log;
        ASSERT_TRUE(CollectGeometryTiles(model, tiles, weights, stubs));
        for (int32_t code = 0; code < int32_t(kCliffTileCodes); ++code)
            EXPECT_EQ(tiles[code].size(), code == c.tileCode ? 1u : 0u) << "case " << k << " code " << code;
        for (int32_t code = 0; code < int32_t(kCliffStubCodes); ++code)
            for (int32_t side = 0; side < int32_t(kCliffStubSides); ++side)
                EXPECT_EQ(stubs[code][side], code == c.stubCode && side == c.stubSide ? 0 : -1)
                    << "case " << k << " stub " << code << " " << side;
        EXPECT_EQ(!log.Text().empty(), c.logged) << "case " << k << ": " << log.Text();
    }
}

TEST(TileTerrainCliffs, PiecesMergePerPatchAndFullGroupsNeedTheirFlag)
{
    for (const uint32_t flags : {uint32_t(kCliffFullPieces), 0u})
    {
        CliffWorld w(flags);
        // A plateau: group (1, 1) full, the eight around it edges; the
        // groups lie in all four patches.
        for (int32_t n : {CliffWorld::Node(1, 1), CliffWorld::Node(2, 1), CliffWorld::Node(1, 2), CliffWorld::Node(2, 2)})
            w.t.PaintCliffAtGroupNode(0, n, false);
        ASSERT_TRUE(w.t.BuildCliffPieces(0));
        const CliffBrush& brush = *w.t.cliffBrushes[0];
        EXPECT_EQ(w.t.lastCliffInstances, flags ? 9u : 8u);
        EXPECT_EQ(w.Count(brush.pieces), 4u);
        // Border groups with a stub: (0, 1) case 8 on the west side and
        // (1, 0) case 2 on the north side, both in patch 0.
        EXPECT_EQ(w.Count(brush.stubPieces), 1u);
        ASSERT_FALSE(brush.stubPieces.empty());
        EXPECT_EQ(brush.stubPieces[0].patch, 0);
        // The same instances unmerged: one placement per tile and stub.
        ZPTerrain::CliffInstances tiles, stubs;
        w.t.CollectCliffInstances(0, tiles, stubs);
        EXPECT_EQ(tiles.parts.size(), size_t(w.t.lastCliffInstances));
        EXPECT_EQ(tiles.matrices.size(), tiles.parts.size());
        EXPECT_EQ(stubs.matrices.size(), stubs.parts.size());
        EXPECT_FALSE(stubs.parts.empty());
        for (const auto& part : tiles.parts)
            EXPECT_EQ(part[0], brush.modelHandle[0]);
        ZPTerrain::CliffInstances none, noStubs;
        w.t.CollectCliffInstances(2, none, noStubs);
        EXPECT_TRUE(none.parts.empty());
        EXPECT_EQ(w.t.BuildCliffPieces(2), false);
        EXPECT_TRUE(w.t.BuildCliffPieces(1));
        EXPECT_EQ(w.t.cliffBrushes[1]->pieces.size(), 0u);
    }
}

TEST(TileTerrainCliffs, ADirtyRebuildReplacesOnlyMarkedPatchesInTheirSlots)
{
    CliffWorld w;
    for (int32_t n : {CliffWorld::Node(1, 1), CliffWorld::Node(3, 3)})
        w.t.PaintCliffAtGroupNode(0, n, false);
    ASSERT_TRUE(w.t.BuildCliffPieces(0));
    const std::vector<CliffPiece> before = w.t.cliffBrushes[0]->pieces;
    ASSERT_EQ(before.size(), 2u);
    // Patch 3 (groups 2..3 x 2..3) is marked; its piece is rebuilt in its slot.
    w.t.MarkAllPatches(0);
    w.t.patchFlags[3] = 1;
    w.t.dirtyZonesOnly = 1;
    ASSERT_TRUE(w.t.BuildCliffPieces(0));
    w.t.dirtyZonesOnly = 0;
    const std::vector<CliffPiece>& after = w.t.cliffBrushes[0]->pieces;
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, before[0].id);
    EXPECT_EQ(after[0].patch, 0);
    EXPECT_EQ(after[1].patch, 3);
    EXPECT_GE(after[1].id, 0);
}

TEST(TileTerrainCliffs, TheWaterObjectReceivesTheMapOfWaterCliffs)
{
    CliffWorld w;
    WaterRecorder water;
    g_waterRecorder = &water;
    TerrainWaterLinkResolver saved = TerrainWaterLinkLookup();
    TerrainWaterLinkLookup() = RecordedWater;
    for (int32_t n : {CliffWorld::Node(0, 4), CliffWorld::Node(1, 4)})
        w.t.PaintCliffAtGroupNode(1, n, false);
    w.t.PaintCliffAtGroupNode(0, CliffWorld::Node(2, 2), false);
    w.t.RebuildAllCliffs();
    TerrainWaterLinkLookup() = saved;
    g_waterRecorder = nullptr;
    ASSERT_EQ(water.maps, 1u);
    EXPECT_EQ(water.w, 32u);
    EXPECT_EQ(water.h, 32u);
    EXPECT_EQ(water.cell, 2.0f);
    // The terrain spans -32..32, shrunk by one cell.
    EXPECT_EQ(water.area, (std::array<float, 4>{-30.0f, -30.0f, 30.0f, 30.0f}));
    // Groups (0, 3) case 2 (c2 c3) and (1, 3) case 3 (c2): the water cliff's
    // cells carry them; brush 0's cells and the rest are 255.
    EXPECT_EQ(water.map[0 + 24 * 32], 2);
    EXPECT_EQ(water.map[12 + 31 * 32], 3);
    EXPECT_EQ(water.map[20 + 24 * 32], 255);
    EXPECT_EQ(water.map[15 + 15 * 32], 255);
}

TEST(TileTerrainCliffs, DeviceLossReleasesOnceAndTheRestoreRebuildsTheSamePieces)
{
    CliffWorld w;
    for (int32_t n : {CliffWorld::Node(1, 1), CliffWorld::Node(2, 1), CliffWorld::Node(1, 2), CliffWorld::Node(2, 2)})
        w.t.PaintCliffAtGroupNode(0, n, false);
    w.t.RebuildAllCliffs();
    const uint32_t pieces = w.Count(w.t.cliffBrushes[0]->pieces), stubs = w.Count(w.t.cliffBrushes[0]->stubPieces);
    ASSERT_EQ(pieces, 4u);
    const std::vector<uint8_t> groups = w.t.groupRecords;
    // A restore without a loss does nothing.
    w.t.Process_DeviceRestored();
    EXPECT_EQ(w.t.deviceLostFlag, 0);
    w.t.Process_DeviceLost();
    w.t.Process_DeviceLost();
    EXPECT_EQ(w.t.deviceLostFlag, 1);
    EXPECT_TRUE(w.t.cliffBrushes[0]->pieces.empty());
    EXPECT_TRUE(w.t.cliffBrushes[0]->stubPieces.empty());
    EXPECT_EQ(w.t.cliffBrushes[0]->modelHandle[0], -1);
    EXPECT_FALSE(w.t.cliffBrushes[0]->modelLoaded);
    // The model is loaded again by name on the rebuild; here it has none,
    // so the brushes are given their model back as a restored device would.
    for (auto& brush : w.t.cliffBrushes)
    {
        brush->modelHandle[0] = w.model;
        brush->modelLoaded = true;
    }
    w.t.Process_DeviceRestored();
    EXPECT_EQ(w.t.deviceLostFlag, 0);
    EXPECT_EQ(w.Count(w.t.cliffBrushes[0]->pieces), pieces);
    EXPECT_EQ(w.Count(w.t.cliffBrushes[0]->stubPieces), stubs);
    EXPECT_EQ(w.t.groupRecords, groups);
}

TEST(TileTerrainCliffs, ASavedTerrainKeepsItsCliffBytesAndRebuildsTheSamePieces)
{
    CliffWorld w;
    for (int32_t n : {CliffWorld::Node(1, 1), CliffWorld::Node(2, 1), CliffWorld::Node(4, 2)})
        w.t.PaintCliffAtGroupNode(0, n, false);
    w.t.PaintCliffAtGroupNode(1, CliffWorld::Node(1, 4), false);
    w.t.RebuildAllCliffs();
    const std::string text = w.world.Write();

    CliffWorld again;
    ASSERT_TRUE(again.world.Read(text));
    EXPECT_EQ(again.t.groupRecords, w.t.groupRecords);
    EXPECT_EQ(again.t.cellRecords, w.t.cellRecords);
    // The read block names no cliff set: the brushes stay those of the world.
    ASSERT_EQ(again.t.GetCliffBrushCount(), 2);
    for (int32_t k = 0; k < 2; ++k)
    {
        ASSERT_TRUE(w.t.BuildCliffPieces(k));
        const uint32_t instances = w.t.lastCliffInstances;
        ASSERT_TRUE(again.t.BuildCliffPieces(k));
        EXPECT_EQ(again.t.lastCliffInstances, instances) << k;
        EXPECT_EQ(again.Count(again.t.cliffBrushes[size_t(k)]->pieces), w.Count(w.t.cliffBrushes[size_t(k)]->pieces));
        EXPECT_EQ(again.Count(again.t.cliffBrushes[size_t(k)]->stubPieces),
                  w.Count(w.t.cliffBrushes[size_t(k)]->stubPieces));
    }
}

namespace {

// Looks straight down on the grid centred on the origin: a point's x + 32
// is its screen column, its z + 32 its row.
class TopDownGraphics : public ZP_GRAPHICS
{
public:
    RECT screen{0, 0, 40, 64};
    void GetScreenRect(RECT& rect) override { rect = screen; }
    bool ProjectToScreenInt(const Vector3& point, POINT* at, bool* offscreen) override
    {
        at->x = LONG(point.x + 32.0f);
        at->y = LONG(point.z + 32.0f);
        if (offscreen)
            *offscreen = false;
        return true;
    }
};

// Records the mixes the terrain asks of the sound service.
class AmbienceRecorder : public SoundService
{
public:
    int calls = 0;
    ZPUID id;
    std::vector<AmbienceWeight> weights;
    void SetAmbienceWeights(const ZPUID& ambience, const AmbienceWeight* list, int32_t count) override
    {
        ++calls;
        id = ambience;
        weights.assign(list, list + count);
    }
};

} // namespace

TEST(TileTerrainCliffs, TheCliffsInViewMixTheBoundAmbience)
{
    CliffWorld w;
    TopDownGraphics graphics;
    w.t.graphics = &graphics;
    AmbienceRecorder sound;
    w.t.cliffBrushes[0]->ambienceValue = 2;
    w.t.cliffBrushes[1]->ambienceValue = 5;
    // Group centres of the 4 x 4 groups of 16 units lie at 8, 24, 40 and 56;
    // the 40 x 64 screen sees the columns at 8, 24 and 40 (its edge).
    for (uint32_t g = 0; g < 16; ++g)
        w.t.groupRecords[g * kGroupRecordBytes + 4] = 0xFF;
    w.t.groupRecords[(1 + 1 * 4) * kGroupRecordBytes + 4] = 0;
    w.t.groupRecords[(2 + 3 * 4) * kGroupRecordBytes + 4] = 1;
    w.t.groupRecords[(3 + 0 * 4) * kGroupRecordBytes + 4] = 1;
    const ZPUID bound(0, 7, 9, 3);
    w.t.SetAmbience(bound);
    w.t.UpdateTerrainAmbience();
    ASSERT_EQ(sound.calls, 1);
    EXPECT_EQ(sound.id, bound);
    ASSERT_EQ(sound.weights.size(), 12u);
    // Centre (20, 32), norm 20 x 20 + 32 x 32 = 1424.
    const auto distance = [](float x, float z) { return ((x - 20) * (x - 20) + (z - 32) * (z - 32)) / 1424.0f; };
    int32_t seen = 0;
    for (const AmbienceWeight& entry : sound.weights)
    {
        if (entry.group == 2)
        {
            EXPECT_FLOAT_EQ(entry.weight, distance(24, 24));
            ++seen;
        }
        else if (entry.group == 5)
        {
            EXPECT_FLOAT_EQ(entry.weight, distance(40, 56));
            ++seen;
        }
        else
            EXPECT_EQ(entry.group, 0) << "a group without a cliff brush mixes sound 0";
    }
    // The brush of the group at column 56 lies off the screen.
    EXPECT_EQ(seen, 2);

    // A screen of no size: the norm is taken as 1 after the error line,
    // and no group lies on it; the empty mix still reaches the service.
    graphics.screen = RECT{0, 0, 0, 0};
    {
        LogCapture log;
        w.t.UpdateTerrainAmbience();
        EXPECT_NE(log.Text().find("ERROR: zp_go_terrainx"), std::string::npos);
    }
    EXPECT_EQ(sound.calls, 2);
    EXPECT_TRUE(sound.weights.empty());
    // Without a sound service the list goes nowhere.
    g_soundService = nullptr;
    w.t.UpdateTerrainAmbience();
    g_soundService = &sound;
    EXPECT_EQ(sound.calls, 2);
    w.t.graphics = nullptr;
}
