/*
 * Checks the grass without a graphics device: layout of blades, shaping at borders and obstacles,
 * impulses, node lifetime and vertex slots. An ini text is read into a map's config, the grass
 * takes its sets and is then bound to the map's cells, and nodes are made per cell on demand or by
 * a cell pass. StepNode and CellPass shape the blades and fire due impulses; a whole frame runs
 * NewFrame, CellPass and BuildDrawList in that order. Layout draws from a seeded generator, so the
 * seed has to be set before the sets are handed over. Deviation settings and the count of live
 * impulses are shared by the whole process.
 */
#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_grass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two sets: "meadow" with a neutral, an elves and an empire layer (the
// elves layer shares the neutral layer's texture and density), and "bare"
// whose neutral layer has no sprites.
constexpr const char* kGrassIni = R"(hexmap_object "house" { paintset all, "house.scene" }
hexmap_object "pond" { draw_water }
hexmap_object "fence" { no_grass_obstacles }
hexgrass "meadow"
{
	paintset neutral
	{
		texture "grass_a.t"
		size 0.5, 0.75
		div 4, 2
		density 40
		sprite 0, 0 3 1.0, 1.0
		sprite 1, 1 1 0.5, 1.0
	}
	paintset elves
	{
		texture "grass_a.t"
		size 0.5, 0.75
		div 4, 2
		density 40
		sprite 2, 0 1 1.0, 1.0
	}
	paintset empire
	{
		texture "grass_b.t"
		texture_extension "grass_b_glow.t"
		size 1.0, 1.0
		div 2, 2
		density 7
		sprite 0, 0 2 1.0, 1.0
	}
}
hexgrass "bare"
{
	paintset neutral
	{
		texture "grass_a.t"
		size 0.5, 0.75
		div 4, 2
		density 40
	}
}
)";

// A round obstacle: distance 0 within radius of the shape's origin, 1 beyond.
struct RoundObstacle
{
    // Smaller than the hexagon's size of 1, so that a cell of blades holds both covered and free
    // ones.
    float radius = 0.6f;
    // The data pointer has to be the RoundObstacle itself, because it is cast back without a
    // check.
    static float Distance(const void* data, float x, float z)
    {
        const float r = static_cast<const RoundObstacle*>(data)->radius;
        // The comparison is strict, and the obstacle test uses the same one, so both agree on a
        // blade exactly on the rim. Example: (0.3, 0.4) gives 0.25 < 0.36, hence distance 0.
        return x * x + z * z < r * r ? 0.0f : 1.0f;
    }
};

// Hands out one round shape for every object type but none for placed
// objects; counts the questions.
class FakeObstacles : public GrassShapeSource
{
public:
    RoundObstacle round;
    // Points at the member round, so the source has to outlive every use of the shape.
    GrassObstacleShape shape;
    int typeQuestions = 0;
    FakeObstacles()
    {
        shape.data = &round;
        shape.distance = &RoundObstacle::Distance;
    }
    // Null leaves the type's shape as the only one a cell can contribute, which is why one object
    // gives exactly one obstacle.
    const GrassObstacleShape* PlacedShape(const ZPHexCell& /*cell*/, Matrix4& /*world*/) override { return nullptr; }
    // Answers alike for every type. A type that clears nothing must therefore be sorted out by the
    // grass itself, as the fence check relies on.
    const GrassObstacleShape* TypeShape(int32_t /*type*/, int32_t /*paintSet*/) override
    {
        ++typeQuestions;
        return &shape;
    }
};

// Gives each test an 8 x 8 map of hexagon size 1 whose cells all carry the neutral meadow layer,
// 40 blades to a cell. A cell's index is column + 8 x row.
class HexGrassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Seeded before SetGrassSets, which already draws random numbers for the patterns.
        crt_srand(7);
        std::string text = kGrassIni;
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.hexSize = 1.0f;
        map.SetSize(8, 8);
        for (ZPHexCell& c : map.cells)
        {
            c.grassSet = 0;
            // The paint set picks the layer: 0 is neutral, 1 empire, 3 elves, and 2 has no layer
            // in this config.
            c.paintSet = 0;
        }
        grass.SetGrassSets(&map.config.grassSets);
        Bind();
    }
    // Hands over pointers into the map, so later edits of a cell's paint set or object type are
    // seen without a new call. Tests call it again after changing the map's size, a grass set, an
    // owner cell or a placed object, since slots are dealt out here.
    void Bind() { grass.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells); }
    // Creates the node if the cell has none yet, so it raises the node count: tests that expect no
    // nodes have to read the count first. Null means that the cell has no slot or no layer.
    GrassCellNode* Node(uint32_t cell)
    {
        const int32_t slot = grass.FindSlot(cell);
        return slot < 0 ? nullptr : grass.GetOrCreateNode(uint32_t(slot));
    }
    // Drops the height, as blades are compared in the x/z plane only.
    Vector3 Centre(uint32_t cell) const
    {
        const ZPHexCell& c = map.GetCell(cell);
        return Vector3(c.center[0], 0.0f, c.center[2]);
    }
    // A camera high above the map looking down, seeing everything.
    static GrassView TopView()
    {
        GrassView v;
        v.camera = Vector3(6.0f, 20.0f, 7.0f);
        v.direction = Vector3(0.0f, -1.0f, 0.0f);
        // No clipping planes, so only the distance from the camera can rule a cell out.
        v.planeCount = 0;
        return v;
    }
    // Counts the blades an impulse has reached; an amplitude of 0 means the blade was not pushed.
    static uint32_t Moved(const GrassCellNode& node)
    {
        uint32_t n = 0;
        for (const GrassBlade& b : node.blades)
            n += b.moveAmplitude != 0 ? 1u : 0u;
        return n;
    }

    // Declared before the grass so that it is destroyed after it: the grass holds pointers into
    // the map.
    ZPHexmap map;
    HexmapGrass grass;
};

bool InsidePatternHexagon(int32_t x, int32_t z, uint32_t f)
{
    // Grid units, with a unit of slack for the squares on the edge.
    const float az = std::fabs(float(z));
    // The hexagon has corners at +-f on the x axis and flat sides at 0.866 f. Its half width
    // shrinks by z / sqrt(3): for f = 8 and z = 6 the bound is 8 - 3.46 + 1 = 5.54, so x = 5
    // passes and x = 6 fails.
    return az <= float(f) * 0.8660254f + 1.0f && std::fabs(float(x)) <= float(f) - az / 1.7320508f + 1.0f;
}

} // namespace

TEST(HexGrassPattern, GridAndPointsFollowTheDensity)
{
    struct Case
    {
        uint32_t density;
        uint32_t f;
        uint32_t h;
    };
    // F = max(8, ceil(sqrt(min(100 d, 2^20) x 0.28867513))), H = ceil(F x 0.866).
    const Case cases[] = {{1, 8, 7}, {12, 19, 17}, {40, 34, 30}, {300, 94, 82}};
    for (const Case& c : cases)
    {
        crt_srand(3);
        // The two leading values stand for an earlier density's points: the pool is shared, so a
        // new pattern has to append and leave them alone.
        std::vector<int16_t> pool = {5, 5};
        GrassPatternInfo info;
        const float spacing = GenerateGrassPattern(c.density, pool, &info);
        EXPECT_EQ(info.gridHalfWidth, c.f) << c.density;
        EXPECT_EQ(info.gridHalfHeight, c.h) << c.density;
        // Turns grid units into parts of the hexagon's radius: a coordinate of f becomes 1.
        EXPECT_FLOAT_EQ(spacing, 1.0f / float(c.f));
        // Sixteen patterns of two numbers per point make 32 values per unit of density; density 12
        // ends at 2 + 384 = 386.
        ASSERT_EQ(pool.size(), 2u + 32u * c.density) << "16 patterns appended after what was there";
        EXPECT_EQ(pool[0], 5);
        for (uint32_t p = 0; p < 16; ++p)
        {
            std::set<std::pair<int16_t, int16_t>> seen;
            for (uint32_t j = 0; j < c.density; ++j)
            {
                // Patterns lie one after another behind the two old values. With density 12,
                // pattern 1 starts at 2 + 12 x 2 = 26.
                const size_t at = 2 + (size_t(p) * c.density + j) * 2;
                EXPECT_TRUE(InsidePatternHexagon(pool[at], pool[at + 1], c.f)) << pool[at] << " " << pool[at + 1];
                seen.insert({pool[at], pool[at + 1]});
            }
            // A placed point's own square drops to level 0, so no square is
            // taken twice while the hexagon has room.
            EXPECT_EQ(seen.size(), c.density) << "pattern " << p << " density " << c.density;
        }
    }
}

// The info reports the density really used, which callers need for indexing the pool; a density of
// 0 appends nothing.
TEST(HexGrassPattern, DensityAboveTheLayoutLimitMakesOnlyThatMany)
{
    crt_srand(5);
    std::vector<int16_t> pool;
    GrassPatternInfo info;
    GenerateGrassPattern(kGrassMaxDensity + 5000, pool, &info);
    EXPECT_EQ(info.density, kGrassMaxDensity);
    EXPECT_EQ(pool.size(), size_t(32) * kGrassMaxDensity);
    std::vector<int16_t> none;
    GenerateGrassPattern(0, none, &info);
    EXPECT_TRUE(none.empty());
}

TEST(HexGrassRectangles, DivisionsAreDrawnWithinOneAndTheShaderArray)
{
    EXPECT_EQ(GrassDrawDivision(0), 1);
    EXPECT_EQ(GrassDrawDivision(-3), 1);
    EXPECT_EQ(GrassDrawDivision(4), 4);
    EXPECT_EQ(GrassDrawDivision(300), 256);
    HexmapGrass grass;
    struct Case
    {
        int32_t divX, divY;
        uint32_t rectangles;
    };
    // Divisions of 0 count as 1, so 0 x 3 gives 3 rectangles. 16 x 8 measures 128, of which the
    // shader array takes 64.
    const Case cases[] = {{0, 0, 1}, {0, 3, 3}, {4, 2, 8}, {8, 8, 64}, {16, 8, 64}, {256, 256, 64}};
    for (const Case& c : cases)
    {
        GrassTextureBatch batch;
        batch.divX = c.divX;
        batch.divY = c.divY;
        MeasureGrassRectangles(nullptr, 0, 0, c.divX, c.divY, batch.rectangles);
        EXPECT_EQ(batch.rectangles.size(), size_t(GrassDrawDivision(c.divX)) * size_t(GrassDrawDivision(c.divY)));
        // Four floats more than the array needs act as a guard; the -7 behind the last rectangle
        // must survive even when the batch has more rectangles than fit.
        std::vector<float> out(size_t(kGrassMaxRectangles) * 4 + 4, -7.0f);
        EXPECT_EQ(grass.ShaderRectangles(batch, out.data()), c.rectangles) << c.divX << "x" << c.divY;
        EXPECT_EQ(out[size_t(kGrassMaxRectangles) * 4], -7.0f) << "nothing written beyond the array";
    }
}

// Each atlas cell is 4 x 2 pixels here. Rectangles are in cell units with the cell's own position
// added, columns running fastest, so r[1] is cell (1,0) and r[2] is cell (0,1).
TEST(HexGrassRectangles, MeasuredFromTheAlphaOfEachAtlasCell)
{
    // 8 x 4 pixels, 2 x 2 cells: cell (0,0) has one opaque pixel at (1,1),
    // cell (1,0) is empty, cell (0,1) is fully opaque, cell (1,1) has (6,3).
    std::vector<uint8_t> alpha(32, 0);
    alpha[1 * 8 + 1] = 255;
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            alpha[size_t(y) * 8 + size_t(x)] = 9;
    // The values 9 and 1 show that faint alpha counts as covered too, not just opaque pixels.
    alpha[3 * 8 + 6] = 1;
    std::vector<GrassRect> r;
    MeasureGrassRectangles(alpha.data(), 8, 4, 2, 2, r);
    ASSERT_EQ(r.size(), 4u);
    // (1,1) spans x 0.25..0.5 and y 0.5..1.0 in cell units.
    EXPECT_FLOAT_EQ(r[0].left, 0.25f);
    EXPECT_FLOAT_EQ(r[0].top, 0.5f);
    EXPECT_FLOAT_EQ(r[0].width, 0.25f);
    // The pixel reaches the cell's lower edge, where a margin of 1/32 is kept free: the height is
    // 0.96875 - 0.5 = 0.46875.
    EXPECT_FLOAT_EQ(r[0].height, 1.0f - 1.0f / 32.0f - 0.5f);
    // An empty cell collapses to a point in its middle instead of keeping a full rectangle.
    EXPECT_FLOAT_EQ(r[1].left, 1.5f);
    EXPECT_FLOAT_EQ(r[1].width, 0.0f);
    EXPECT_FLOAT_EQ(r[1].height, 0.0f);
    EXPECT_FLOAT_EQ(r[2].left, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(r[2].top, 1.0f + 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(r[2].width, 1.0f - 2.0f / 32.0f);
    // Pixel (6,3) is the third column and second row of its cell: 1 + 2/4 and 1 + 1/2.
    EXPECT_FLOAT_EQ(r[3].left, 1.5f);
    EXPECT_FLOAT_EQ(r[3].top, 1.5f);
    EXPECT_FLOAT_EQ(r[3].width, 0.25f);
    // Without alpha the whole cell less its margins is used, 1 - 2/32 = 0.9375. The vector is
    // refilled, not appended to, or r[3] would still hold the measured value.
    MeasureGrassRectangles(nullptr, 8, 4, 2, 2, r);
    EXPECT_FLOAT_EQ(r[3].left, 1.0f + 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(r[3].width, 0.9375f);
}

TEST_F(HexGrassTest, SetsShareBatchesAndPatterns)
{
    // meadow: neutral and elves share texture, divisions and density.
    ASSERT_EQ(grass.GetBatches().size(), 2u);
    // Patterns depend on density alone: 40 for the grass_a layers and 7 for the empire layer.
    ASSERT_EQ(grass.GetPatterns().size(), 2u);
    const GrassLayerRef* neutral = grass.GetLayerRef(0, 0);
    const GrassLayerRef* elves = grass.GetLayerRef(0, 3);
    const GrassLayerRef* empire = grass.GetLayerRef(0, 1);
    ASSERT_TRUE(neutral && elves && empire);
    EXPECT_EQ(neutral->batch, elves->batch);
    EXPECT_EQ(neutral->pattern, elves->pattern);
    EXPECT_NE(neutral->batch, empire->batch);
    EXPECT_EQ(grass.GetBatches()[empire->batch].extension, CString("grass_b_glow.t"));
    // The bare set's layer has the same texture and density.
    ASSERT_NE(grass.GetLayerRef(1, 0), nullptr);
    EXPECT_EQ(grass.GetLayerRef(1, 0)->batch, neutral->batch);
    EXPECT_EQ(grass.GetLayerRef(0, 2), nullptr) << "a layer without texture";
    // The maxima run over all layers and come from the empire layer here. They matter to the other
    // layers too, because a blade's width is stored as a byte relative to the widest.
    EXPECT_FLOAT_EQ(grass.GetMaxWidth(), 1.0f);
    EXPECT_FLOAT_EQ(grass.GetMaxHeight(), 1.0f);
    // Shared patterns are stored once: 32 x 47 = 1504 values, although three layers have density
    // 40.
    EXPECT_EQ(grass.GetPool().size(), size_t(32) * (40 + 7));
}

TEST_F(HexGrassTest, LayoutPlacesTheLayersDensityInsideTheCell)
{
    const uint32_t cell = 3 + 3 * 8;
    GrassCellNode* node = Node(cell);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->blades.size(), 40u);
    EXPECT_EQ(node->drawable, 40u);
    const Vector3 c = Centre(cell);
    uint32_t narrow = 0;
    for (const GrassBlade& b : node->blades)
    {
        const float dx = b.baseX - c.x, dz = b.baseZ - c.z;
        // The slack of 5 percent allows for points on the grid squares along the hexagon's edge.
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), map.hexSize * 1.05f);
        // Layout alone leaves a blade at its base; only stepping the node may shift it.
        EXPECT_EQ(b.x, b.baseX);
        EXPECT_LT(b.tilt, 32);
        EXPECT_EQ(b.impulseTime, -1000.0f);
        ASSERT_LT(b.sprite, 2);
        // sprite 0: width 255 x 0.5 / 1 x 1.0; sprite 1 half of it.
        EXPECT_EQ(b.width, b.sprite == 0 ? 127 : 63);
        // The cell number is column + row x divisions across: sprite (1,1) with 4 columns gives 1
        // + 4 = 5.
        EXPECT_EQ(b.textureCell, b.sprite == 0 ? 0 : 5);
        narrow += b.sprite;
    }
    // Weights 3 : 1.
    EXPECT_GT(narrow, 0u);
    // On average 10 of the 40 blades are narrow; the wide bound leaves room for the random draw
    // while still telling 3 : 1 from an even split.
    EXPECT_LT(narrow, 20u);
}

// The patterns and the layout draw from the program's own rand: one seed
// gives the same blades whatever the host C library's generator holds, and
// the draws move the program's generator on.
TEST_F(HexGrassTest, PatternsAndLayoutDrawFromTheProgramsRand)
{
    struct Blade
    {
        float x, z;
        int32_t sprite, tilt;
        bool operator==(const Blade& o) const { return x == o.x && z == o.z && sprite == o.sprite && tilt == o.tilt; }
    };
    const uint32_t cell = 3 + 3 * 8;
    // Lays out one cell with a new grass object, so no earlier pattern or node is reused. Both
    // generators are seeded first because SetGrassSets already draws.
    auto layout = [&](unsigned hostSeed, int& nextDraw) {
        crt_srand(21);
        std::srand(hostSeed);
        HexmapGrass fresh;
        fresh.SetGrassSets(&map.config.grassSets);
        fresh.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
        const int32_t slot = fresh.FindSlot(cell);
        GrassCellNode* node = slot < 0 ? nullptr : fresh.GetOrCreateNode(uint32_t(slot));
        std::vector<Blade> blades;
        if (node)
            for (const GrassBlade& b : node->blades)
                blades.push_back({b.baseX, b.baseZ, int32_t(b.sprite), int32_t(b.tilt)});
        // The next number reveals how far the generator has moved: equal values after both runs
        // mean equally many draws.
        nextDraw = crt_rand();
        return blades;
    };
    int afterFirst = 0, afterSecond = 0;
    const std::vector<Blade> first = layout(1, afterFirst);
    const std::vector<Blade> second = layout(2, afterSecond);
    // Checked before the comparison, since two empty lists would compare equal as well.
    ASSERT_EQ(first.size(), 40u);
    EXPECT_TRUE(first == second);
    EXPECT_EQ(afterFirst, afterSecond);
    // Starting over from the same seed gives the first number of the sequence; had the layout
    // drawn nothing, it would equal the number read after it.
    crt_srand(21);
    EXPECT_NE(afterFirst, crt_rand()) << "the grass drew nothing from the program's generator";
}

TEST_F(HexGrassTest, CellsWithoutGrassGetNoBlades)
{
    struct Case
    {
        int32_t grassSet;
        int32_t paintSet;
        bool node;
        size_t blades;
    };
    const Case cases[] = {
        {0, 0, true, 40},   // meadow neutral
        {0, 1, true, 7},    // meadow empire
        {0, 2, false, 0},   // a layer without texture
        {1, 0, true, 0},    // no sprites
        {0, 9, false, 0},   // paint set beyond the layers
        {5, 0, false, 0},   // no such set
        {-1, 0, false, 0},  // no grass at all: no slot
    };
    for (const Case& c : cases)
    {
        map.cells[9].grassSet = c.grassSet;
        map.cells[9].paintSet = c.paintSet;
        // A new grass object per case, so that a node made for the previous case cannot answer for
        // this one.
        HexmapGrass fresh;
        fresh.SetGrassSets(&map.config.grassSets);
        fresh.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
        const int32_t slot = fresh.FindSlot(9);
        // A slot depends only on the cell asking for grass. Set 5 does not exist, yet its cell has
        // a slot, and only making the node fails.
        EXPECT_EQ(slot >= 0, c.grassSet != -1);
        GrassCellNode* node = slot < 0 ? nullptr : fresh.GetOrCreateNode(uint32_t(slot));
        EXPECT_EQ(node != nullptr, c.node) << c.grassSet << "/" << c.paintSet;
        if (node)
        {
            EXPECT_EQ(node->blades.size(), c.blades) << c.grassSet << "/" << c.paintSet;
        }
    }
}

TEST_F(HexGrassTest, ZeroWeightOrDensityGivesNoBladesAndTheLimitHolds)
{
    map.config.grassSets[0].layers[0].totalWeight = 0;
    map.config.grassSets[0].layers[3].density = 0;
    // The changed layers have to be handed over again before binding. Both cells still get nodes,
    // only without blades, so the results can be dereferenced.
    grass.SetGrassSets(&map.config.grassSets);
    map.cells[10].paintSet = 3;
    Bind();
    EXPECT_TRUE(Node(9)->blades.empty());
    EXPECT_TRUE(Node(10)->blades.empty());
}

TEST_F(HexGrassTest, WaterObjectsHaveNoSlot)
{
    ASSERT_TRUE(map.SetCellObject(12, "pond", 0));
    Bind();
    EXPECT_EQ(grass.FindSlot(12), -1);
    EXPECT_GE(grass.FindSlot(13), 0);
    EXPECT_EQ(grass.GetSlotCount(), 63u);
    // A cell the pond covers takes its owner's type.
    map.cells[13].ownerCell = 12;
    Bind();
    EXPECT_EQ(grass.FindSlot(13), -1);
    EXPECT_EQ(grass.GetSlotCount(), 62u);
}

TEST_F(HexGrassTest, ChunksListTheirCellsInDescendingOrder)
{
    // An 8 x 8 map has one cell per block: 64 chunks of one slot each.
    uint32_t chunks = 0;
    for (uint32_t k = 0; k < kGrassChunks; ++k)
    {
        const GrassChunk& chunk = grass.GetChunk(k);
        // A chunk without any slot is marked by a negative first slot.
        if (chunk.firstSlot < 0)
            continue;
        ++chunks;
        EXPECT_FLOAT_EQ(chunk.extents[0], map.hexSize + 0.5f);
        EXPECT_FLOAT_EQ(chunk.extents[1], 0.5f);
    }
    EXPECT_EQ(chunks, 64u);
    map.SetSize(20, 4);
    for (ZPHexCell& c : map.cells)
        c.grassSet = 0;
    Bind();
    // 20 columns in 8 blocks: 3 columns per block, so block 0 holds cells
    // 0..2 and lists 2 first; block 1 follows with 5, 4, 3.
    const GrassChunk& first = grass.GetChunk(0);
    // Descending order inside the block: cells 2, 1, 0 take slots 0, 1, 2. That the next chunk
    // starts at 3 also shows that the block spans a single row of the four.
    ASSERT_EQ(first.firstSlot, 0);
    EXPECT_EQ(grass.FindSlot(2), 0);
    EXPECT_EQ(grass.FindSlot(0), 2);
    EXPECT_EQ(grass.GetChunk(1).firstSlot, 3);
    EXPECT_EQ(grass.FindSlot(5), 3);
}

TEST_F(HexGrassTest, FullyCoveredNeighboursKeepBladesWhereTheyGrew)
{
    const uint32_t inner = 3 + 3 * 8, edge = 0;
    GrassCellNode* a = Node(inner);
    // Shaping happens in this step, not in the layout, so the mask and the border widths can only
    // be judged after it.
    grass.StepNode(*a);
    for (const GrassBlade& b : a->blades)
    {
        EXPECT_EQ(b.x, b.baseX);
        EXPECT_EQ(b.z, b.baseZ);
        // The two widths are stages: obstacles first, then the border, which may only narrow
        // further. Equal values mean the border took nothing away.
        EXPECT_EQ(b.borderWidth, b.obstacleWidth);
    }
    // Six bits, one for each side, all set when every neighbour has matching grass.
    EXPECT_EQ(a->neighbourMask, 63);
    // A corner cell has three neighbours outside the map: its blades facing
    // them reach out and narrow towards the edge.
    GrassCellNode* b = Node(edge);
    grass.StepNode(*b);
    EXPECT_NE(b->neighbourMask, 63);
    uint32_t moved = 0, narrowed = 0;
    for (const GrassBlade& blade : b->blades)
    {
        moved += (blade.x != blade.baseX || blade.z != blade.baseZ) ? 1u : 0u;
        narrowed += blade.borderWidth < blade.obstacleWidth ? 1u : 0u;
    }
    EXPECT_GT(moved, 0u);
    EXPECT_GT(narrowed, 0u);
}

// Uses a corner cell, where other blades are shifted. A blade exactly at the centre points towards
// no side, and dividing by its distance of zero would spoil its position.
TEST_F(HexGrassTest, ABladeAtTheCentreIsNeverShaped)
{
    GrassCellNode* node = Node(0);
    GrassBlade& centre = node->blades[0];
    const Vector3 c = Centre(0);
    // The base is moved as well, since shaping starts from the base and would otherwise bring the
    // old place back.
    centre.x = centre.baseX = c.x;
    centre.z = centre.baseZ = c.z;
    const uint8_t width = centre.width;
    grass.StepNode(*node);
    EXPECT_EQ(centre.x, c.x);
    EXPECT_EQ(centre.z, c.z);
    EXPECT_EQ(centre.width, width);
}

TEST_F(HexGrassTest, DeviationAboveTheRangeIsWrittenBack)
{
    // The setting is global and is clamped in place while a node is laid out, so the first layout
    // is enough to change it for everyone.
    GrassDeviationAmplitude = 200;
    Node(5);
    EXPECT_EQ(GrassDeviationAmplitude, 127);
}

TEST_F(HexGrassTest, ObstaclesClearOnlyTheBladesTheyCover)
{
    const uint32_t cell = 3 + 3 * 8;
    ASSERT_TRUE(map.SetCellObject(cell, "house", 0));
    Bind();
    // Without an obstacle source nothing is gathered.
    GrassCellNode* node = Node(cell);
    grass.StepNode(*node);
    EXPECT_EQ(node->drawable, 40u);
    EXPECT_TRUE(node->obstacles.empty());

    FakeObstacles fake;
    grass.SetObstacleSource(&fake);
    // Stepping again is enough to pick up the new source; no binding is needed.
    grass.StepNode(*node);
    ASSERT_EQ(node->obstacles.size(), 1u);
    EXPECT_GT(fake.typeQuestions, 0);
    const Vector3 c = Centre(cell);
    uint32_t cleared = 0;
    for (uint32_t i = 0; i < node->blades.size(); ++i)
    {
        const GrassBlade& b = node->blades[i];
        const float dx = b.x - c.x, dz = b.z - c.z;
        const bool under = dx * dx + dz * dz < fake.round.radius * fake.round.radius;
        EXPECT_EQ(b.width == 0, under) << i;
        // Covered blades are moved behind the others, so that drawing can stop at the drawable
        // count. A blade's index may therefore change with every step.
        EXPECT_EQ(i < node->drawable, !under) << "drawn blades first";
        cleared += under ? 1u : 0u;
    }
    EXPECT_GT(cleared, 0u);
    EXPECT_LT(cleared, 40u);
    // A neighbour sees the same object; the fence type clears nothing.
    GrassCellNode* next = Node(cell + 1);
    grass.StepNode(*next);
    EXPECT_EQ(next->obstacles.size(), 1u);
    // Changed without binding again: the step reads the cell's type afresh.
    map.cells[cell].objectType = map.FindObjectType("fence");
    grass.StepNode(*node);
    EXPECT_TRUE(node->obstacles.empty());
    EXPECT_EQ(node->drawable, 40u) << "cleared blades come back";
    // The source is a local object while the grass belongs to the fixture and lives on, so the
    // pointer has to be taken back.
    grass.SetObstacleSource(nullptr);
}

TEST_F(HexGrassTest, ImpulsesOfMovingObjects)
{
    const Vector3 c = Centre(3 + 3 * 8);
    // A purely vertical move does nothing, not even make nodes.
    grass.AddImpulse(c, Vector3(c.x, c.y + 2.0f, c.z), 0.5f, 0.3f);
    EXPECT_EQ(grass.GetNodeCount(), 0u);
    grass.SetTime(4.0);
    // The first point is the new position and the second the old one, which makes this a move
    // towards +x. Radius 0.5 gives the 0.25 in the check below.
    grass.AddImpulse(c, Vector3(c.x - 1.0f, c.y, c.z), 0.5f, 0.3f);
    GrassCellNode* node = Node(3 + 3 * 8);
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->time, 4.0f);
    uint32_t hit = 0;
    for (const GrassBlade& b : node->blades)
    {
        const float dx = b.x - c.x, dz = b.z - c.z;
        const bool inside = dx * dx + dz * dz <= 0.25f;
        EXPECT_EQ(b.moveAmplitude != 0, inside);
        if (!inside)
            continue;
        ++hit;
        EXPECT_EQ(b.impulseTime, 4.0f);
        // Direction 0 (+x) spread by at most two steps either way.
        EXPECT_TRUE(b.moveDirection <= 2 || b.moveDirection >= 22) << int(b.moveDirection);
        // 0.3 x 255 = 76, spread by a quarter.
        EXPECT_GE(b.moveAmplitude, 76 - 19);
        EXPECT_LE(b.moveAmplitude, 76 + 19);
    }
    EXPECT_GT(hit, 0u);
    // Marks the node's vertices as out of date; building the draw list clears the flag.
    EXPECT_TRUE(node->flags & GRASSNODE_DIRTY);
}

TEST_F(HexGrassTest, WavesTravelOutwardsAndMissTheirCentre)
{
    const uint32_t cell = 3 + 3 * 8;
    GrassCellNode* node = Node(cell);
    // The wave starts on a blade of the cell.
    const GrassBlade first = node->blades[0];
    const Vector3 at(first.x, 0.0f, first.z);
    // The count covers the whole process, so the test compares with the value before and not with
    // zero.
    const uint32_t live = GrassImpulse::LiveCount();
    grass.AddWave(at, 2.0f, 1.0f, 4.0f);
    // One impulse is shared by the events of every cell it reaches, however many those are.
    EXPECT_EQ(GrassImpulse::LiveCount(), live + 1);
    EXPECT_EQ(node->events.size(), 1u);
    EXPECT_EQ(Moved(*node), 0u) << "nothing moves before the wave arrives";
    grass.NewFrame(0.1f);
    grass.StepNode(*node);
    EXPECT_TRUE(node->events.empty());
    uint32_t hit = 0;
    for (const GrassBlade& b : node->blades)
    {
        const float dx = b.x - at.x, dz = b.z - at.z;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (dx == 0.0f && dz == 0.0f)
        {
            EXPECT_EQ(b.moveAmplitude, 0) << "the centre blade stays";
            continue;
        }
        if (d > 2.0f)
            continue;
        ++hit;
        // The event fires for the whole cell at once, but each blade gets its own start time,
        // which may lie ahead: at distance 1 it is 0.25 while the clock stands at 0.1.
        EXPECT_NEAR(b.impulseTime, d / 4.0f, 1e-5f);
        // Full strength is 255, spread by up to a quarter, so about 64 below is the least.
        EXPECT_EQ(b.moveAmplitude >= 255 - 64, true);
    }
    EXPECT_GT(hit, 0u);
    // Other cells reached get their own events; they drop the impulse when
    // they fire or are freed.
    grass.SetMap(nullptr, 0, 0, 0.0f, nullptr);
    EXPECT_EQ(GrassImpulse::LiveCount(), live);
}

TEST_F(HexGrassTest, WavesOverCellsWithoutGrassLeaveNothing)
{
    for (ZPHexCell& c : map.cells)
        c.grassSet = -1;
    Bind();
    const uint32_t live = GrassImpulse::LiveCount();
    grass.AddWave(Centre(20), 3.0f, 1.0f, 2.0f);
    // With no cell to hold an event, nobody keeps the impulse and it has to be gone at once.
    EXPECT_EQ(GrassImpulse::LiveCount(), live);
    grass.AddWave(Centre(20), 3.0f, 0.0f, 2.0f);
    // A speed of zero would never arrive, and arrival times divide by it.
    grass.AddWave(Centre(20), 3.0f, 1.0f, 0.0f);
    EXPECT_EQ(GrassImpulse::LiveCount(), live);
}

TEST_F(HexGrassTest, TrailsSweepFromTheirStart)
{
    const uint32_t live = GrassImpulse::LiveCount();
    const Vector3 start = Centre(3 + 3 * 8);
    // Start and end coincide, so the trail has no direction and is dropped before any node is
    // made.
    grass.AddImpulseRect(start, start, 0.5f, 1.0f, 5.0f);
    EXPECT_EQ(grass.GetNodeCount(), 0u) << "a trail of no length";
    const Vector3 end(start.x + 3.0f, 0.0f, start.z);
    // The arguments are end, start, half width, strength and speed. A length of 3 exceeds the
    // cell's reach, so the far end plays no part in the checks.
    grass.AddImpulseRect(end, start, 0.3f, 1.0f, 5.0f);
    GrassCellNode* node = Node(3 + 3 * 8);
    ASSERT_FALSE(node->events.empty());
    grass.NewFrame(2.0f);
    grass.StepNode(*node);
    uint32_t hit = 0;
    for (const GrassBlade& b : node->blades)
    {
        const float rx = b.x - start.x, rz = b.z - start.z;
        // Behind the start only within the half width of the start point.
        const bool inside = rx < 0.0f ? rx * rx + rz * rz <= 0.09f : std::fabs(rz) <= 0.3f;
        EXPECT_EQ(b.moveAmplitude != 0, inside) << rx << " " << rz;
        if (inside)
        {
            ++hit;
            // A blade 0.5 ahead starts after 0.5 / 5 = 0.1 seconds; those behind the start begin
            // at once.
            EXPECT_NEAR(b.impulseTime, std::max(rx, 0.0f) / 5.0f, 1e-5f);
        }
    }
    EXPECT_GT(hit, 0u);
    grass.SetMap(nullptr, 0, 0, 0.0f, nullptr);
    EXPECT_EQ(GrassImpulse::LiveCount(), live);
}

TEST_F(HexGrassTest, AnImpulseReachingARelaidCellFiresOnTheNewBlades)
{
    GrassCellNode* node = Node(27);
    // Arrives at the cell after (3 - 1) / 0.5 = 4 seconds.
    const Vector3 c = Centre(27);
    // The radius of 4.5 covers the far side of the cell as well, which lies 3 + 1 = 4 away.
    grass.AddWave(Vector3(c.x + 3.0f, 0.0f, c.z), 4.5f, 1.0f, 0.5f);
    ASSERT_FALSE(node->events.empty());
    map.cells[27].paintSet = 3;  // elves: same density, other sprites
    GrassView view = TopView();
    // The pass notices the new paint set and lays the blades out again in the same node, so the
    // pointer stays valid and the waiting event is kept.
    grass.CellPass(view);
    ASSERT_EQ(node->paintSet, 3);
    EXPECT_EQ(Moved(*node), 0u);
    // Later than (3 + 1) / 0.5 = 8 seconds, when the wave has crossed the whole cell.
    grass.NewFrame(10.0f);
    grass.CellPass(view);
    EXPECT_GT(Moved(*node), 0u);
    for (const GrassBlade& b : node->blades)
        EXPECT_EQ(b.sprite, 0);
}

TEST(HexGrassSpread, DirectionsStayWithinTheDeviationAcrossZero)
{
    crt_srand(11);
    const int32_t saved = GrassMoveDeviationDirection;
    GrassMoveDeviationDirection = 2;
    std::set<int> seen;
    // With five possible results, 400 draws make it practically impossible to miss one, so the set
    // can be compared exactly.
    for (int i = 0; i < 400; ++i)
        seen.insert(HexmapGrass::SpreadDirection(0));
    EXPECT_EQ(seen, (std::set<int>{22, 23, 0, 1, 2}));
    seen.clear();
    for (int i = 0; i < 400; ++i)
        seen.insert(HexmapGrass::SpreadDirection(23));
    EXPECT_EQ(seen, (std::set<int>{21, 22, 23, 0, 1}));
    GrassMoveDeviationDirection = saved;
    struct Case
    {
        float x, z;
        int index;
    };
    // One step is 15 degrees. (1, -0.01) lies at -0.57 degrees and has to give 0, not wrap to 23;
    // (1, 0.27) lies at 15.1 degrees and gives 1.
    const Case cases[] = {{1, 0, 0}, {0, 1, 6}, {-1, 0, 12}, {0, -1, 18}, {1, -0.01f, 0}, {1, 0.27f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(HexmapGrass::DirectionIndex(c.x, c.z), c.index) << c.x << "," << c.z;
    EXPECT_EQ(HexmapGrass::StrengthByte(2.0f), 255);
    // 0.5 x 255 = 127.5 is cut off, not rounded; strengths above 1 are held at 255.
    EXPECT_EQ(HexmapGrass::StrengthByte(0.5f), 127);
}

TEST_F(HexGrassTest, CellPassMakesNodesForVisibleCellsAndExpiresThemLater)
{
    GrassView view = TopView();
    grass.CellPass(view);
    EXPECT_EQ(grass.GetNodeCount(), 64u);
    // A camera far away sees nothing and makes nothing.
    HexmapGrass other;
    other.SetGrassSets(&map.config.grassSets);
    other.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
    GrassView away = view;
    away.camera = Vector3(500.0f, 20.0f, 500.0f);
    other.CellPass(away);
    EXPECT_EQ(other.GetNodeCount(), 0u);
    // The last cell made (at the head of its list) is pushed and keeps
    // moving for the moving time.
    const Vector3 c = Centre(63);
    grass.AddImpulse(c, Vector3(c.x - 1.0f, 0.0f, c.z), 0.5f, 1.0f);
    // No cell pass runs in this loop, so no node counts as seen and all of them age.
    for (int i = 0; i < 100; ++i)
        grass.NewFrame(0.05f);
    EXPECT_EQ(grass.GetNodeCount(), 64u) << "100 frames are not yet too old";
    // The 101st frame crosses the age limit, and everything behind the moving node in the list
    // goes at once.
    grass.NewFrame(0.05f);
    EXPECT_EQ(grass.GetNodeCount(), 1u) << "the walk from the tail stops at the moving node";
    EXPECT_NE(grass.SlotNode(uint32_t(grass.FindSlot(63))), nullptr);
}

TEST_F(HexGrassTest, RebindingKeepsTheNodesOfCellsThatKeepGrass)
{
    GrassCellNode* kept = Node(10);
    Node(11);
    map.cells[11].grassSet = -1;
    Bind();
    EXPECT_EQ(grass.GetNodeCount(), 1u);
    // The same node, not an equal one: pointers to nodes of cells that keep their grass survive a
    // new binding.
    EXPECT_EQ(grass.SlotNode(uint32_t(grass.FindSlot(10))), kept);
    EXPECT_EQ(grass.FindSlot(11), -1);
}

TEST_F(HexGrassTest, UploadBudgetDefersWhatDoesNotFit)
{
    // No device creates the buffers here, so the list of free slots is filled by hand before
    // anything is counted.
    grass.ResetSlotLists();
    GrassView view = TopView();
    grass.NewFrame(0.0f);
    grass.CellPass(view);
    EXPECT_EQ(grass.BuildDrawList(), 64u);
    EXPECT_EQ(grass.GetFreeSlotCount(), kGrassSlots - 64u * 40u);
    // The next frame: nothing changed, nothing uploaded again.
    grass.NewFrame(0.0f);
    grass.CellPass(view);
    EXPECT_EQ(grass.BuildDrawList(), 64u);
    EXPECT_EQ(grass.GetFreeSlotCount(), kGrassSlots - 64u * 40u);
    // A changed node gets fresh slots for its changed blades; the old ones
    // come back two frames later.
    GrassCellNode* node = Node(27);
    grass.AddImpulse(Centre(27), Vector3(Centre(27).x - 1.0f, 0.0f, Centre(27).z), 0.6f, 1.0f);
    const uint32_t changed = Moved(*node);
    ASSERT_GT(changed, 0u);
    grass.NewFrame(0.0f);
    grass.CellPass(view);
    grass.BuildDrawList();
    EXPECT_FALSE(node->flags & GRASSNODE_DIRTY);
    // For now the moved blades hold two slots each, old and new, because the old vertices may
    // still be in use by the previous frame. With 10 moved blades, 2570 slots are taken.
    EXPECT_EQ(grass.GetFreeSlotCount(), kGrassSlots - 64u * 40u - changed);
    // Released by a node drawn in the previous frame: free from the next.
    grass.NewFrame(0.0f);
    EXPECT_EQ(grass.GetFreeSlotCount(), kGrassSlots - 64u * 40u);
    // Distinct slots for every blade of the drawn nodes.
    std::set<uint32_t> used;
    for (uint32_t cell = 0; cell < 64; ++cell)
        for (const GrassBlade& b : Node(cell)->blades)
            used.insert(b.firstVertex);
    // Any slot given out twice would make the set smaller than 2560.
    EXPECT_EQ(used.size(), 64u * 40u);
}

TEST(HexGrassBudget, MoreBladesThanSlotsDrawTheNearestCellsWithoutSharingSlots)
{
    // 64 cells of 2,000 blades: twice what the vertex buffer holds.
    const std::string text = "hexgrass \"dense\" { paintset neutral { texture \"grass_a.t\" size 0.5, 0.5 div 1, 1 "
                             "density 2000 sprite 0, 0 1 } }\n";
    ZPHexmap map;
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    map.hexSize = 1.0f;
    map.SetSize(8, 8);
    for (ZPHexCell& c : map.cells)
        c.grassSet = 0;
    crt_srand(2);
    HexmapGrass grass;
    grass.SetGrassSets(&map.config.grassSets);
    grass.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
    grass.ResetSlotLists();
    // Collects the slots of all uploaded nodes and returns their blade count. Nodes without the
    // flag are skipped, as the positions they hold no longer belong to them.
    auto slotsDistinct = [&]() {
        std::set<uint32_t> used;
        size_t uploaded = 0;
        for (uint32_t s = 0; s < grass.GetSlotCount(); ++s)
        {
            GrassCellNode* node = grass.SlotNode(s);
            if (!node || !(node->flags & GRASSNODE_UPLOADED))
                continue;
            for (const GrassBlade& b : node->blades)
            {
                // A slot is four vertices, so the first vertex stays below four times the slot
                // count.
                EXPECT_LT(b.firstVertex, kGrassSlots * 4);
                used.insert(b.firstVertex);
            }
            uploaded += node->blades.size();
        }
        EXPECT_EQ(used.size(), uploaded);
        return uploaded;
    };
    auto frame = [&](float x, float z) {
        GrassView view;
        view.camera = Vector3(x, 3.0f, z);
        view.planeCount = 0;
        grass.NewFrame(0.0f);
        grass.CellPass(view);
        return grass.BuildDrawList();
    };
    // The 32 nearest cells fit; the rest wait.
    EXPECT_EQ(frame(0.0f, 0.0f), 32u);
    EXPECT_EQ(slotsDistinct(), 32u * 2000u);
    EXPECT_EQ(frame(0.0f, 0.0f), 32u);
    // Seen from the far corner the old cells are still in use for a frame:
    // nothing new is uploaded, only old cells within the cut-off are drawn.
    const uint32_t free = grass.GetFreeSlotCount();
    EXPECT_LT(frame(11.0f, 13.0f), 32u);
    EXPECT_EQ(grass.GetFreeSlotCount(), free);
    EXPECT_EQ(slotsDistinct(), 32u * 2000u);
    // One frame later the cells not drawn give their slots to the near ones.
    EXPECT_GE(frame(11.0f, 13.0f), 26u);
    EXPECT_LE(slotsDistinct(), size_t(kGrassSlots));
    // Far and near are meant from the first camera: cell 63 is now the closest and has to be
    // uploaded, while cell 0 has lost its slots.
    GrassCellNode* far = grass.SlotNode(uint32_t(grass.FindSlot(63)));
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->flags & GRASSNODE_UPLOADED);
    GrassCellNode* near = grass.SlotNode(uint32_t(grass.FindSlot(0)));
    ASSERT_NE(near, nullptr);
    EXPECT_FALSE(near->flags & GRASSNODE_UPLOADED);
}

TEST(HexGrassBadData, OddLayersLayOutWithinTheirLimits)
{
    // Layers a mod's file might hold: no or huge divisions, sizes of zero
    // or below, negative density or weights, sprites outside the atlas.
    const char* const layers[] = {
        "div 0, 0 size 0.5, 0.5 density 9 sprite 0, 0 1",
        "div 1000, 1000 size 0.5, 0.5 density 9 sprite 999, 999 1",
        "div -4, -4 size 0.5, 0.5 density 9 sprite -1, -1 1",
        "div 2, 2 size -1, -1 density 9 sprite 0, 0 1",
        "div 2, 2 size 0, 0 density 9 sprite 0, 0 1",
        "div 2, 2 size 0.5, 0.5 density -3 sprite 0, 0 1",
        "div 2, 2 size 0.5, 0.5 density 9 sprite 0, 0 -5 sprite 1, 1 7",
        "div 2, 2 size 1e30, 1e-30 density 9 sprite 0, 0 1 1e30, 0",
    };
    for (const char* layer : layers)
    {
        const std::string text =
            std::string("hexgrass \"odd\" { paintset neutral { texture \"odd.t\" ") + layer + " } }\n";
        ZPHexmap map;
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.hexSize = 1.0f;
        map.SetSize(3, 3);
        for (ZPHexCell& c : map.cells)
            c.grassSet = 0;
        // Leaves a hole in the grass, so that borders are shaped with these layers too.
        map.cells[0].grassSet = -1;
        crt_srand(4);
        HexmapGrass grass;
        ASSERT_EQ(grass.SetGrassSets(&map.config.grassSets), 1u) << layer;
        grass.SetMap(&map.config.objectTypes, map.height, map.width, map.hexSize, &map.cells);
        GrassView view;
        view.camera = Vector3(2.0f, 10.0f, 2.0f);
        view.planeCount = 0;
        grass.NewFrame(0.1f);
        grass.CellPass(view);
        // Placed between two passes, so that the second one pushes blades already laid out and the
        // direction spread is exercised as well.
        grass.AddWave(Vector3(2.0f, 0.0f, 2.0f), 3.0f, 1.0f, 2.0f);
        grass.NewFrame(1.0f);
        grass.CellPass(view);
        const GrassTextureBatch& batch = grass.GetBatches().at(0);
        float rectangles[kGrassMaxRectangles * 4];
        EXPECT_LE(grass.ShaderRectangles(batch, rectangles), kGrassMaxRectangles) << layer;
        // Even divisions of zero or below are drawn as one, so at least one rectangle exists.
        EXPECT_GE(batch.rectangles.size(), 1u) << layer;
        for (uint32_t cell = 1; cell < 9; ++cell)
        {
            const int32_t slot = grass.FindSlot(cell);
            ASSERT_GE(slot, 0);
            GrassCellNode* node = grass.SlotNode(uint32_t(slot));
            ASSERT_NE(node, nullptr) << layer;
            // Nine is the density most layers ask for; a negative density may give fewer but must
            // not wrap to a huge count.
            EXPECT_LE(node->blades.size(), 9u) << layer;
            EXPECT_LE(node->drawable, node->blades.size()) << layer;
            for (const GrassBlade& b : node->blades)
            {
                EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.z)) << layer;
                EXPECT_LT(b.tilt, 32);
                EXPECT_LT(b.moveDirection, 24);
            }
        }
    }
}
