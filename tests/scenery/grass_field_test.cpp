// The grass field: its grid and corner order, the scene block, the atlas
// cells and sprite buffers, the brush's budget, placement and erasing, the
// incremental sort, the editor clicks and device loss, on the null device.
#include "grass_road_test_support.h"

#include "base/crt_rand.h"
#include "kernel/zp_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace scenery_test;

namespace {

class GrassField : public GrassRoadTest
{
protected:
    // A field over [0, 10] x [0, 10] with step 1 on the test's ground.
    ZPGoGrass* Field(uint32_t brushMin, uint32_t brushMax, float radius)
    {
        ZPGoGrass* grass = MakeGrass();
        if (!grass)
            return nullptr;
        grass->gridMin = Vector3(0.0f, 0.0f, 0.0f);
        grass->gridMax = Vector3(10.0f, 0.0f, 10.0f);
        grass->gridStep = 1.0f;
        EXPECT_TRUE(grass->CreateGrid());
        grass->target = host.ground;
        grass->brushMin = brushMin;
        grass->brushMax = brushMax;
        grass->brushRadius = radius;
        return grass;
    }
};

TEST_F(GrassField, CornersAreOrderedAndTheSizesFollowTheStep)
{
    const struct
    {
        Vector3 min, max;
        float step;
        bool made;
        Vector3 wantMin, wantMax;
        uint32_t sizeX, sizeZ;
    } cases[] = {
        {{5, 0, 5}, {1, 0, 2}, 0.5f, true, {1, 0, 2}, {5, 0, 5}, 9, 7},
        {{0, 3, 0}, {2, 7, 1}, 0.5f, true, {0, 0, 0}, {2, 0, 1}, 5, 3},
        {{0, 0, 0}, {0, 0, 0}, 0.1f, true, {0, 0, 0}, {0, 0, 0}, 1, 1},
        {{0, 0, 0}, {2, 0, 1}, -0.5f, true, {0, 0, 0}, {2, 0, 1}, 5, 3},
        // 4095 steps give the largest grid there is; one more is refused.
        {{0, 0, 0}, {4095, 0, 1}, 1.0f, true, {0, 0, 0}, {4095, 0, 1}, 4096, 2},
        {{0, 0, 0}, {4096, 0, 1}, 1.0f, false, {0, 0, 0}, {4096, 0, 1}, 0, 0},
        {{0, 0, 0}, {1000, 0, 1}, 0.1f, false, {0, 0, 0}, {1000, 0, 1}, 0, 0},
        {{0, 0, 0}, {2, 0, 1}, 0.0f, false, {0, 0, 0}, {2, 0, 1}, 0, 0},
        {{0, 0, 0}, {2, 0, 1}, NAN, false, {0, 0, 0}, {2, 0, 1}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Text(c.min) + " " + Text(c.max) + " step " + std::to_string(c.step));
        ZPGoGrass* grass = MakeGrass();
        ASSERT_NE(grass, nullptr);
        grass->gridMin = c.min;
        grass->gridMax = c.max;
        grass->gridStep = c.step;
        log.Clear();
        EXPECT_EQ(grass->CreateGrid(), c.made);
        EXPECT_EQ(grass->HasGrid(), c.made);
        EXPECT_TRUE(Close(grass->gridMin, c.wantMin)) << Text(grass->gridMin);
        EXPECT_TRUE(Close(grass->gridMax, c.wantMax)) << Text(grass->gridMax);
        EXPECT_EQ(grass->gridSizeX, c.sizeX);
        EXPECT_EQ(grass->gridSizeZ, c.sizeZ);
        EXPECT_EQ(log.Contains("no grid for step"), !c.made) << log.Text();
        if (c.made)
        {
            EXPECT_NE(grass->GetCell(c.sizeX - 1, c.sizeZ - 1), nullptr);
        }
        EXPECT_EQ(grass->GetCell(c.sizeX, 0), nullptr);
    }
}

TEST_F(GrassField, ANewFieldReadsBackAsAOneCellGridAtTheOrigin)
{
    ZPGoGrass* made = MakeGrass();
    ASSERT_NE(made, nullptr);
    made->name = "fresh";
    const std::string text = Written(*made);
    EXPECT_NE(text.find("\tgridcreate\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("griddata"), std::string::npos) << text;
    EXPECT_EQ(text.find("\tgr "), std::string::npos) << text;
    EXPECT_NE(text.find("\tgr_create\r\n}\r\n\r\n"), std::string::npos) << text;
    auto* grass = dynamic_cast<ZPGoGrass*>(Load(text, "fresh"));
    ASSERT_NE(grass, nullptr);
    EXPECT_TRUE(grass->HasGrid());
    EXPECT_EQ(grass->gridSizeX, 1u);
    EXPECT_EQ(grass->gridSizeZ, 1u);
    EXPECT_FLOAT_EQ(grass->gridStep, 0.1f);
    EXPECT_TRUE(Close(grass->gridMin, Vector3(0, 0, 0)));
    EXPECT_TRUE(Close(grass->gridMax, Vector3(0, 0, 0)));
    EXPECT_TRUE(grass->GetRecords().empty());
}

TEST_F(GrassField, BlocksReadItemsWithoutMarkingCellsAndRefuseBadGrids)
{
    const std::string head = "goclass \"ZPGoGrass\" \"g\" \n{\n";
    const struct
    {
        const char* lines;
        size_t items;
        uint32_t sizeX, sizeZ;
        float polySize; // read after the grid lines: the block went on
    } cases[] = {
        // griddata ones do not outlive the load; gr adds items only.
        {"gridstep 1\ngridmin 0 0 0\ngridmax 1 0 1\ngridcreate\ngriddata\n1 1\n1 1\n"
         "gr 0.5 0 0.5 0 0 0\ngr 2 1 3 0 1 1\npolysize 2\n",
         2, 2, 2, 2.0f},
        // A run longer than the grid: the extra numbers are skipped.
        {"gridstep 1\ngridmin 0 0 0\ngridmax 1 0 1\ngridcreate\ngriddata\n1 1 1 1 1 1 1 1 1\npolysize 3\n", 0, 2, 2,
         3.0f},
        // A run shorter than the grid stops at the next keyword.
        {"gridstep 1\ngridmin 0 0 0\ngridmax 1 0 1\ngridcreate\ngriddata\n1\ngr 1 0 1 0 0 0\npolysize 4\n", 1, 2, 2,
         4.0f},
        // Sizes claimed without a grid allocate nothing.
        {"gridsizex 100000\ngridsizez 100000\ngriddata\n1 1\ngridstep 0\ngridcreate\npolysize 5\n", 0, 0, 0, 5.0f},
        // A step that makes a grid beyond the limit is refused.
        {"gridstep 0.0001\ngridmin -100 0 -100\ngridmax 100 0 100\ngridcreate\npolysize 6\n", 0, 0, 0, 6.0f},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        const std::string objectName = "g" + std::to_string(n++);
        std::string text = head + c.lines + "}\n";
        text.replace(text.find("\"g\""), 3, "\"" + objectName + "\"");
        auto* grass = dynamic_cast<ZPGoGrass*>(Load(text, objectName.c_str()));
        ASSERT_NE(grass, nullptr);
        EXPECT_EQ(grass->GetRecords().size(), c.items);
        EXPECT_EQ(grass->gridSizeX, c.sizeX);
        EXPECT_EQ(grass->gridSizeZ, c.sizeZ);
        EXPECT_EQ(grass->CountOccupied(), 0u);
        EXPECT_FLOAT_EQ(grass->polySize, c.polySize);
    }
    auto* two = dynamic_cast<ZPGoGrass*>(Load(head + "gr 2 1 3 0 1 1\ngr -1 4 0 0 0 0\n}\n", "g"));
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(Close(two->GetBoundsMin(), Vector3(-1, 1, 0)));
    EXPECT_TRUE(Close(two->GetBoundsMax(), Vector3(2, 4, 3)));
}

TEST_F(GrassField, WrittenBlocksReadBackTheSameField)
{
    ZPGoGrass* grass = Field(3, 3, 2.0f);
    ASSERT_NE(grass, nullptr);
    grass->name = "round";
    crt_srand(5);
    grass->PaintAt(5.0f, 0.0f, 5.0f);
    ASSERT_EQ(grass->GetRecords().size(), 3u);
    const std::string text = Written(*grass);
    // Every grid value on a line of its own: 11 rows of 11, each row opened
    // by a line of its own.
    size_t values = 0, rows = 0;
    for (size_t at = 0, end = 0; at < text.size(); at = end + 2)
    {
        end = text.find("\r\n", at);
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(at, end - at);
        values += line == "0 " || line == "1 " ? 1 : 0;
        rows += line == "\t" ? 1 : 0;
    }
    EXPECT_EQ(values, 121u) << text;
    EXPECT_EQ(rows, 11u) << text;
    size_t ones = 0;
    for (size_t at = text.find("\r\n1 \r\n"); at != std::string::npos; at = text.find("\r\n1 \r\n", at + 1))
        ++ones;
    EXPECT_EQ(ones, size_t(grass->CountOccupied()));
    auto* back = dynamic_cast<ZPGoGrass*>(Load(text, "round"));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetRecords().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const GrassRecord& a = grass->GetRecords()[i];
        const GrassRecord& b = back->GetRecords()[i];
        EXPECT_TRUE(Close(Vector3(a.x, a.y, a.z), Vector3(b.x, b.y, b.z)));
        EXPECT_NEAR(a.angle, b.angle, 1e-5f);
        EXPECT_EQ(a.column, b.column);
        EXPECT_EQ(a.row, b.row);
    }
    EXPECT_EQ(back->gridSizeX, 11u);
    EXPECT_EQ(back->CountOccupied(), 0u);
}

TEST_F(GrassField, AtlasCellsSplitTheTextureEvenly)
{
    const struct
    {
        float column, row, n;
        float uv[4];
    } cases[] = {
        {1, 0, 2, {0.5f, 0.0f, 1.0f, 0.5f}},
        {0, 1, 2, {0.0f, 0.5f, 0.5f, 1.0f}},
        {2, 3, 4, {0.5f, 0.75f, 0.75f, 1.0f}},
        {0, 0, 1, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        float uv[4];
        GrassAtlasCell(c.column, c.row, c.n, uv);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(uv[i], c.uv[i]) << c.column << "," << c.row << " of " << c.n << " #" << i;
    }
}

TEST_F(GrassField, SpriteBuffersHoldFourCornersAndSixIndicesAnItem)
{
    ZPGoGrass* grass = MakeGrass();
    ASSERT_NE(grass, nullptr);
    grass->polySize = 2.0f;
    grass->spriteInTexture = 2.0f;
    GrassRecord a;
    a.x = 1;
    a.y = 2;
    a.z = 3;
    a.column = 1;
    GrassRecord b;
    b.x = -4;
    b.row = 1;
    grass->AddRecord(a);
    grass->AddRecord(b);
    grass->CreateBuffers();
    grass->FillVertexBuffer();
    std::vector<GrassSpriteVertex> v;
    std::vector<uint32_t> idx;
    ASSERT_TRUE(grass->ReadBuffers(v, idx));
    ASSERT_EQ(v.size(), 8u);
    const float corners[4][5] = {{-1, 2, 0.5f, 0.0f}, {1, 2, 1.0f, 0.0f}, {1, 0, 1.0f, 0.5f}, {-1, 0, 0.5f, 0.5f}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(v[k].cx, corners[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].cy, corners[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].u, corners[k][2]) << k;
        EXPECT_FLOAT_EQ(v[k].v, corners[k][3]) << k;
        EXPECT_TRUE(Close(Vector3(v[k].px, v[k].py, v[k].pz), Vector3(1, 2, 3)));
        EXPECT_TRUE(Close(Vector3(v[4 + k].px, v[4 + k].py, v[4 + k].pz), Vector3(-4, 0, 0)));
    }
    EXPECT_FLOAT_EQ(v[4].v, 0.5f);
    EXPECT_FLOAT_EQ(v[6].v, 1.0f);
    EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
}

TEST_F(GrassField, TheBrushKeepsItsBudgetAndItsRules)
{
    const struct
    {
        const char* what;
        uint32_t brushMin, brushMax;
        float radius, clickX, clickZ, groundY;
        bool groundIsTarget;
        size_t items;       // SIZE_MAX: at least one
        uint32_t attempts;  // 0: any
    } cases[] = {
        {"no items asked: no attempt", 0, 0, 3.0f, 5, 5, 0, true, 0, 0},
        {"the whole circle off the grid", 5, 5, 1.0f, 50, 50, 0, true, 0, 50},
        {"a ground step above the radius", 5, 5, 1.0f, 5, 5, 3, true, 0, 50},
        {"radius 0 takes any height, one cell", 4, 4, 0.0f, 5.5f, 5.5f, 3, true, 1, 4},
        {"the ray meets another object", 5, 5, 3.0f, 5, 5, 0, false, 0, 50},
        {"a stroke on the ground", 6, 6, 3.0f, 5, 5, 0, true, SIZE_MAX, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZPGoGrass* grass = Field(c.brushMin, c.brushMax, c.radius);
        ASSERT_NE(grass, nullptr);
        host.groundY = c.groundY;
        if (!c.groundIsTarget)
            grass->target = MakeDrawn("other");
        crt_srand(3);
        grass->PaintAt(c.clickX, 0.0f, c.clickZ);
        if (c.items == SIZE_MAX)
        {
            // Candidates falling on a cell already taken count without an
            // item: between one and the target count.
            EXPECT_GE(grass->GetRecords().size(), 1u);
            EXPECT_LE(grass->GetRecords().size(), size_t(c.brushMax));
        }
        else
            EXPECT_EQ(grass->GetRecords().size(), c.items);
        EXPECT_EQ(grass->CountOccupied(), uint32_t(grass->GetRecords().size()));
        if (c.attempts)
        {
            EXPECT_EQ(grass->GetLastPaintAttempts(), c.attempts);
        }
        for (const GrassRecord& r : grass->GetRecords())
        {
            EXPECT_NEAR(r.y, c.groundY, 1e-4f);
            EXPECT_LE(std::fabs(r.x - c.clickX), c.radius + 1.0f);
            EXPECT_LE(std::fabs(r.z - c.clickZ), c.radius + 1.0f);
            EXPECT_TRUE(r.column == 0.0f || r.column == 1.0f);
            EXPECT_TRUE(r.row == 0.0f || r.row == 1.0f);
        }
        host.groundY = 0.0f;
    }
}

TEST_F(GrassField, AtlasCellsStayInsideTheAtlas)
{
    const struct
    {
        float spriteInTexture;
        float last;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {2.0f, 1.0f}, {3.9f, 2.0f}};
    for (const auto& c : cases)
    {
        ZPGoGrass* grass = Field(40, 40, 4.0f);
        ASSERT_NE(grass, nullptr);
        grass->spriteInTexture = c.spriteInTexture;
        crt_srand(12);
        grass->PaintAt(5.0f, 0.0f, 5.0f);
        ASSERT_GE(grass->GetRecords().size(), 10u);
        float highest = 0.0f;
        for (const GrassRecord& r : grass->GetRecords())
        {
            EXPECT_GE(r.column, 0.0f) << c.spriteInTexture;
            EXPECT_GE(r.row, 0.0f) << c.spriteInTexture;
            EXPECT_LE(r.column, c.last) << c.spriteInTexture;
            EXPECT_LE(r.row, c.last) << c.spriteInTexture;
            highest = std::max({highest, r.column, r.row});
        }
        EXPECT_EQ(highest, c.last) << "every cell is drawn for " << c.spriteInTexture;
    }
}

TEST_F(GrassField, AnOccupiedCellCountsButGetsNoSecondItem)
{
    ZPGoGrass* grass = Field(4, 4, 0.0f);
    ASSERT_NE(grass, nullptr);
    crt_srand(9);
    grass->PaintAt(2.5f, 0.0f, 7.5f);
    ASSERT_EQ(grass->GetRecords().size(), 1u);
    const GrassRecord first = grass->GetRecords()[0];
    // Inside the first 60 % of cell (2, 7).
    EXPECT_GE(first.x, 2.0f);
    EXPECT_LE(first.x, 2.6f);
    EXPECT_GE(first.z, 7.0f);
    EXPECT_LE(first.z, 7.6f);
    ASSERT_NE(grass->GetCell(2, 7), nullptr);
    EXPECT_EQ(grass->GetCell(2, 7)->occupied, 1);
    grass->PaintAt(2.5f, 0.0f, 7.5f);
    EXPECT_EQ(grass->GetRecords().size(), 1u);
    EXPECT_EQ(grass->GetLastPaintAttempts(), 4u);
}

TEST_F(GrassField, TheSameSeedPaintsTheSameItems)
{
    std::vector<std::vector<GrassRecord>> runs;
    for (uint32_t seed : {17u, 17u, 18u})
    {
        ZPGoGrass* grass = Field(20, 40, 4.0f);
        ASSERT_NE(grass, nullptr);
        crt_srand(seed);
        grass->PaintAt(5.0f, 0.0f, 5.0f);
        grass->PaintAt(3.0f, 0.0f, 6.0f);
        runs.push_back(grass->GetRecords());
    }
    auto same = [](const std::vector<GrassRecord>& a, const std::vector<GrassRecord>& b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].z != b[i].z || a[i].angle != b[i].angle || a[i].column != b[i].column)
                return false;
        return true;
    };
    ASSERT_GE(runs[0].size(), 20u);
    EXPECT_TRUE(same(runs[0], runs[1]));
    EXPECT_FALSE(same(runs[0], runs[2]));
}

TEST_F(GrassField, EraseTakesItemsWithinTheRadiusAndFreesTheirCells)
{
    const struct
    {
        float distance, radius;
        bool kept;
    } cases[] = {{0.5f, 0.5f, false}, {0.51f, 0.5f, true}, {0.0f, 0.0f, false}, {3.0f, 5.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.distance) + " in " + std::to_string(c.radius));
        ZPGoGrass* grass = Field(1, 1, 0.0f);
        ASSERT_NE(grass, nullptr);
        crt_srand(1);
        grass->PaintAt(4.2f, 0.0f, 4.2f);
        ASSERT_EQ(grass->GetRecords().size(), 1u);
        const GrassRecord item = grass->GetRecords()[0];
        GrassRecord far;
        far.x = 9.5f;
        far.z = 9.5f;
        grass->AddRecord(far);
        grass->brushRadius = c.radius;
        grass->EraseAt(item.x + c.distance, item.y, item.z);
        EXPECT_EQ(grass->GetRecords().size(), c.kept ? 2u : 1u);
        EXPECT_EQ(grass->GetCell(4, 4)->occupied, c.kept ? 1 : 0);
        EXPECT_FLOAT_EQ(grass->GetRecords().back().x, 9.5f);
        // The bounds are not shrunk.
        EXPECT_LE(grass->GetBoundsMin().x, item.x);
    }
}

TEST_F(GrassField, SortingMovesTowardNearestFirstAFewPassesAFrame)
{
    const struct
    {
        uint32_t level;
        int frames;
        std::vector<float> order; // x of the items after the frames
    } cases[] = {
        {1, 1, {2, 1, 3}},
        {1, 2, {1, 2, 3}},
        {2, 1, {1, 2, 3}},
        {0, 3, {3, 2, 1}},
    };
    for (const auto& c : cases)
    {
        ZPGoGrass* grass = MakeGrass();
        ASSERT_NE(grass, nullptr);
        grass->sortedLevel = c.level;
        for (float x : {3.0f, 2.0f, 1.0f})
        {
            GrassRecord r;
            r.x = x;
            grass->AddRecord(r);
        }
        for (int f = 0; f < c.frames; ++f)
            grass->SortStep(Vector3(0.0f, 0.0f, 0.0f));
        std::vector<float> order;
        for (const GrassRecord& r : grass->GetRecords())
            order.push_back(r.x);
        EXPECT_EQ(order, c.order) << "level " << c.level << " frames " << c.frames;
        EXPECT_FLOAT_EQ(grass->GetRecords()[0].sortKey, order[0] * order[0]);
    }
}

TEST_F(GrassField, EditorClicksSetCornersTargetsAndPaint)
{
    ZPGoGrass* grass = Field(3, 3, 2.0f);
    ASSERT_NE(grass, nullptr);
    crt_srand(2);
    grass->PaintAt(5.0f, 0.0f, 5.0f);
    ASSERT_EQ(grass->GetRecords().size(), 3u);
    host.clickState = INPUT_STATE_PRESSED;
    host.overWindow = true;
    grass->gridCornerMode = 1;
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 1);
    EXPECT_EQ(grass->GetRecords().size(), 3u);
    host.overWindow = false;
    host.clickState = INPUT_STATE_HELD;
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 1);
    host.clickState = INPUT_STATE_PRESSED;
    grass->gridStep = 0.5f;
    host.pickPoint = Vector3(0, 0, 0);
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 2);
    EXPECT_TRUE(grass->GetRecords().empty());
    host.pickPoint = Vector3(2, 0, 1);
    grass->Process();
    EXPECT_EQ(grass->gridCornerMode, 0);
    EXPECT_EQ(grass->gridSizeX, 5u);
    EXPECT_EQ(grass->gridSizeZ, 3u);
    EXPECT_TRUE(grass->GetRecords().empty());
    // The next click picks the target.
    const ZPUID other = MakeDrawn("other ground");
    grass->selectingTarget = true;
    host.pickObject = other;
    grass->Process();
    EXPECT_FALSE(grass->selectingTarget);
    EXPECT_EQ(grass->target, other);
    grass->target = host.ground;
    grass->brushMode = 1;
    host.pickPoint = Vector3(1, 0, 0.5f);
    grass->brushMin = grass->brushMax = 2;
    grass->brushRadius = 0.4f;
    grass->Process();
    EXPECT_GE(grass->GetRecords().size(), 1u);
    grass->brushMode = 2;
    grass->brushRadius = 10.0f;
    grass->Process();
    EXPECT_TRUE(grass->GetRecords().empty());
    EXPECT_EQ(grass->CountOccupied(), 0u);
}

TEST_F(GrassField, DeviceLossDropsTheBuffersAndRestoreRefillsThem)
{
    ZPGoGrass* grass = Field(5, 5, 3.0f);
    ASSERT_NE(grass, nullptr);
    crt_srand(4);
    grass->PaintAt(5.0f, 0.0f, 5.0f);
    std::vector<GrassSpriteVertex> before, after;
    std::vector<uint32_t> indices;
    ASSERT_TRUE(grass->ReadBuffers(before, indices));
    const size_t items = grass->GetRecords().size();
    ASSERT_GE(items, 1u);
    ASSERT_EQ(before.size(), 4 * items);
    grass->Process_DeviceLost();
    EXPECT_FALSE(grass->HasBuffers());
    EXPECT_EQ(grass->GetRecords().size(), items);
    grass->Process_DeviceRestored();
    ASSERT_TRUE(grass->ReadBuffers(after, indices));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(std::memcmp(&after[i], &before[i], sizeof(GrassSpriteVertex)), 0) << i;
}

} // namespace
