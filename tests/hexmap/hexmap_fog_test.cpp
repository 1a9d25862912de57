// The hex map's fog of war: texture sizes, stamps on the cells' fog bytes,
// the reveals that open the mask over two seconds, the history the mask is
// redrawn from and the darkening layer.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_fog.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "hexmap/zp_hexmap_settings.h"
#include "kernel/zp_hooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class NoticeRecorder : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override { return 0; }
    void Notify(const char* name) override { notices.push_back(name); }
    std::vector<std::string> notices;
};

struct FogMap
{
    FogMap(uint32_t w, uint32_t h)
    {
        map.hexSize = 1.0f;
        map.SetSize(w, h);
        map.RebuildCellLinks();
    }
    uint32_t OpenCells() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            n += map.GetCell(i).fog == 0 ? 1u : 0u;
        return n;
    }
    uint32_t ObjectOpenCells() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            n += map.GetCell(i).objectFog == 0 ? 1u : 0u;
        return n;
    }
    float Distance(uint32_t a, uint32_t b) const
    {
        Vector3 ca, cb;
        map.GetCellCenter(a, ca);
        map.GetCellCenter(b, cb);
        return std::sqrt((ca.x - cb.x) * (ca.x - cb.x) + (ca.y - cb.y) * (ca.y - cb.y) +
                         (ca.z - cb.z) * (ca.z - cb.z));
    }
    ZPHexmap map;
};

int32_t TotalSteps(const std::vector<HexFogSpriteDraw>& draws)
{
    int32_t n = 0;
    for (const HexFogSpriteDraw& d : draws)
        n += d.count;
    return n;
}

} // namespace

TEST(HexmapFog, TextureSizeFollowsTheMapSize)
{
    struct Row
    {
        uint32_t w, h;
        uint32_t texW, texH;
    } rows[] = {
        {40, 30, 128, 64},     // 80 x 60 raised to powers of two
        {1, 1, 2, 2},          // at least 2
        {0, 0, 2, 2},
        {128, 128, 256, 256},  // already a power of two
        {1025, 3, 2048, 8},    // limited to 2048
        {1024, 2000, 2048, 2048},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
        ZPHexmap map;
        map.SetSize(r.w, r.h);
        EXPECT_EQ(map.fogTextureWidth, r.texW);
        EXPECT_EQ(map.fogTextureHeight, r.texH);
    }
}

TEST(HexmapFog, StampsOpenAndCloseCirclesOfCells)
{
    FogMap f(12, 10);
    const uint32_t centre = 5 + 5 * 12;
    // Radius 0 opens only the stamped cell; object fog opens within 8 hex sizes.
    EXPECT_TRUE(f.map.StampFog(centre, 0, false, false));
    EXPECT_EQ(f.OpenCells(), 1u);
    EXPECT_EQ(f.map.GetCell(centre).fog, 0);
    uint32_t within8 = 0;
    for (uint32_t i = 0; i < f.map.GetCellCount(); ++i)
    {
        const bool near = f.Distance(centre, i) <= 8.0f;
        within8 += near ? 1u : 0u;
        EXPECT_EQ(f.map.GetCell(i).objectFog, near ? 0 : 1) << i;
    }
    EXPECT_LT(within8, f.map.GetCellCount());
    EXPECT_EQ(f.ObjectOpenCells(), within8);
    // Radius 2: the cell and its six neighbours (centres sqrt(3) apart).
    EXPECT_TRUE(f.map.StampFog(centre, 2, false, false));
    EXPECT_EQ(f.OpenCells(), 7u);
    // The same stamp again changes no fog flag.
    EXPECT_FALSE(f.map.StampFog(centre, 2, false, false));
    // Closing radius 0 fogs the centre again.
    EXPECT_TRUE(f.map.StampFog(centre, 0, true, false));
    EXPECT_EQ(f.OpenCells(), 6u);
    EXPECT_EQ(f.map.GetCell(centre).fog, 1);
    // Every stamp is recorded, the close flag in bit 31.
    ASSERT_EQ(f.map.fogHistory.size(), 4u);
    EXPECT_EQ(f.map.fogHistory[1].radiusAndClose, 2u);
    EXPECT_EQ(f.map.fogHistory[3].radiusAndClose, 0x80000000u);
    EXPECT_TRUE(f.map.fogHistory[3].Close());
    EXPECT_EQ(f.map.fogHistory[3].Radius(), 0u);
    EXPECT_EQ(f.map.reveals.size(), 4u);
}

TEST(HexmapFog, StampsOutsideTheMapAreIgnored)
{
    FogMap f(4, 4);
    for (uint32_t cell : {16u, 1000u, 0xFFFFFFFFu})
    {
        EXPECT_FALSE(f.map.StampFog(cell, 3, false, true));
        EXPECT_TRUE(f.map.fogHistory.empty());
        EXPECT_TRUE(f.map.reveals.empty());
        EXPECT_EQ(f.OpenCells(), 0u);
    }
    // A huge radius opens the whole map without overflowing.
    EXPECT_TRUE(f.map.StampFog(0, 0x7FFFFFFFu, false, false));
    EXPECT_EQ(f.OpenCells(), 16u);
}

TEST(HexmapFog, ObjectsInTheCircleNotifyTheGame)
{
    NoticeRecorder game;
    HexmapHooks hooks;
    hooks.game = &game;
    ScopedHooks<HexmapHooks> scoped(GetHexmapHooks, SetHexmapHooks, hooks);
    struct Row
    {
        bool objectInside;
        bool close;
        size_t notices;
    } rows[] = {
        {false, false, 0},  // nothing to show
        {true, false, 1},   // an object without a scene group counts as shown
        {true, true, 1},    // closing over an object refreshes them
        {false, true, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.objectInside) + std::to_string(r.close));
        FogMap f(6, 6);
        if (r.close)
            f.map.SetAllCellFogFlags(0);
        f.map.cells[7].objectType = r.objectInside ? 0 : -1;
        game.notices.clear();
        f.map.StampFog(8, 1, r.close, true);
        ASSERT_EQ(game.notices.size(), r.notices);
        if (r.notices)
        {
            EXPECT_EQ(game.notices[0], "UpdateMinimap");
        }
    }
}

TEST(HexmapFog, AStampOpensOverTwoSecondsInSixteenSteps)
{
    FogMap f(6, 6);
    f.map.StampFog(14, 3, false, false);
    std::vector<HexFogSpriteDraw> draws;
    // Nothing is due before the first eighth of a second.
    f.map.Step(0.1f);
    f.map.TakeRevealSteps(draws);
    EXPECT_TRUE(draws.empty());
    // One second: eight steps, still fading.
    for (int i = 0; i < 9; ++i)
    {
        f.map.Step(0.1f);
        f.map.TakeRevealSteps(draws);
    }
    EXPECT_EQ(TotalSteps(draws), 8);
    ASSERT_EQ(f.map.reveals.size(), 1u);
    for (const HexFogSpriteDraw& d : draws)
    {
        EXPECT_EQ(d.cell, 14u);
        EXPECT_EQ(d.radius, 3u);
        EXPECT_FALSE(d.close);
    }
    // The second second completes the sixteen steps and the reveal leaves.
    for (int i = 0; i < 12; ++i)
    {
        f.map.Step(0.1f);
        f.map.TakeRevealSteps(draws);
    }
    EXPECT_EQ(TotalSteps(draws), 16);
    EXPECT_TRUE(f.map.reveals.empty());
}

TEST(HexmapFog, RevealStepsTable)
{
    struct Row
    {
        bool instant;
        float frame;
        int frames;
        int32_t steps;
        size_t left;
    } rows[] = {
        {true, 0.0f, 1, 16, 0},    // an instant stamp draws all 16 at once
        {false, 0.3f, 1, 2, 1},    // 2.4 steps due
        {false, 0.125f, 16, 16, 0},
        {false, 5.0f, 1, 16, 0},   // a long frame stops at two seconds
        {false, 0.0f, 3, 0, 1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.instant) + " " + std::to_string(r.frame) + " x" + std::to_string(r.frames));
        FogMap f(5, 5);
        f.map.StampFog(12, 1, false, r.instant);
        std::vector<HexFogSpriteDraw> draws;
        for (int i = 0; i < r.frames; ++i)
        {
            f.map.Step(r.frame);
            f.map.TakeRevealSteps(draws);
        }
        EXPECT_EQ(TotalSteps(draws), r.steps);
        EXPECT_EQ(f.map.reveals.size(), r.left);
    }
}

TEST(HexmapFog, HistoryRedrawsEveryStampInOrder)
{
    FogMap f(8, 8);
    f.map.StampFog(9, 2, false, true);
    f.map.StampFog(20, 1, true, false);
    f.map.StampFog(40, 4, false, false);
    f.map.StampFog(99, 4, false, false);  // beyond the map: not recorded
    std::vector<HexFogSpriteDraw> due;
    f.map.TakeRevealSteps(due);
    // Only the instant stamp was due; the history holds all three.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].cell, 9u);
    std::vector<HexFogSpriteDraw> all;
    f.map.HistorySteps(all);
    ASSERT_EQ(all.size(), 3u);
    const uint32_t cells[] = {9, 20, 40};
    const uint32_t radii[] = {2, 1, 4};
    const bool closes[] = {false, true, false};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(all[i].cell, cells[i]);
        EXPECT_EQ(all[i].radius, radii[i]);
        EXPECT_EQ(all[i].close, closes[i]);
        EXPECT_EQ(all[i].count, 16);
    }
}

TEST(HexmapFog, DarkeningLayerAlphaFollowsTheLevel)
{
    ZPHexmap map;
    struct Row
    {
        float level;
        uint32_t alpha;
    } rows[] = {{0.0f, 128}, {0.125f, 160}, {0.25f, 192}, {0.0625f, 144}};
    for (const Row& r : rows)
    {
        map.fogDarkenLevel = r.level;
        EXPECT_EQ(map.DarkeningAlpha(), r.alpha) << r.level;
    }
    // Darkening requests during steps reach the full alpha and stop there.
    map.fogDarkenLevel = 0.0f;
    for (int i = 0; i < 10; ++i)
    {
        map.RequestFogDarkening();
        map.Step(0.05f);
    }
    EXPECT_EQ(map.DarkeningAlpha(), 192u);
}
