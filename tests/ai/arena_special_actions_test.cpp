// The battle opponent's skill choice: when the best skill is used, how a
// skill's target mode narrows its targets, and where a resurrected unit
// stands.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "hexmap/zp_hexgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ArenaSkillUse, ScoreDrawAndTheEndedUnitTask)
{
    struct Case
    {
        uint32_t score;
        bool taskEnded;
        int32_t draw;
        bool used;
    };
    const std::vector<Case> cases{
        {0, false, 32767, true},     // use at once
        {1000, false, 0, false},     // only once the unit task has ended
        {1000, true, 32767, true},
        {7, true, 32767, true},      // after the task any kept skill is used
        {1, false, 16383, true},     // 16383 x 100 < 1638350
        {1, false, 16384, false},
        {2, false, 8191, true},      // 8191 x 200 = 1638200
        {2, false, 8192, false},
        {3, false, 5461, true},      // 5461 x 300 = 1638300
        {3, false, 5462, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideSkillUse(c.score, c.taskEnded, c.draw), c.used)
            << c.score << " " << c.taskEnded << " " << c.draw;
    // Over every draw, score s is used before the task about once in 2 s.
    for (uint32_t score : {1u, 2u, 3u, 4u, 10u})
    {
        int32_t used = 0;
        for (int32_t draw = 0; draw < 32768; ++draw)
            used += DecideSkillUse(score, false, draw) ? 1 : 0;
        EXPECT_NEAR(double(used) / 32768.0, 1.0 / (2.0 * score), 0.001) << score;
    }
}

class ArenaSkillTargets : public ::testing::Test
{
protected:
    void SetUp() override { grid.Init(HexGridSource{10, 8, 1.0f}); }
    ArenaSkillTarget Target(uint32_t tag, int32_t hex, uint32_t summons = 0)
    {
        ArenaSkillTarget t;
        t.unit = ZPUID(tag, 0, 0, 0);
        t.hex = hex;
        t.summons = summons;
        return t;
    }
    static std::vector<uint32_t> Tags(const CDynamicArray<ArenaSkillTarget>& list)
    {
        std::vector<uint32_t> out;
        for (const ArenaSkillTarget& t : list)
            out.push_back(t.unit.kind);
        return out;
    }
    HexGrid grid;
};

TEST_F(ArenaSkillTargets, ModesKeepAllTheAdjacentOrOne)
{
    const int32_t planned = 44;
    const int32_t next = int32_t(grid.GetNeighbour(uint32_t(planned), 2));
    ASSERT_TRUE(grid.AreCellsNeighbours(uint32_t(planned), uint32_t(next)));
    struct Case
    {
        const char* name;
        int32_t mode, kind;
        std::vector<std::pair<int32_t, uint32_t>> targets; // hex, summons
        std::vector<uint32_t> kept;                        // tags 1, 2, 3 in input order
    };
    const std::vector<Case> cases{
        {"all keeps every target", MRV_SKILL_CAST_ALL, 1, {{2, 0}, {70, 0}, {next, 0}}, {1, 2, 3}},
        {"around keeps only the one next to the planned hex", MRV_SKILL_CAST_AROUND, 5,
         {{2, 0}, {70, 0}, {next, 0}}, {3}},
        {"around with none adjacent keeps nothing", MRV_SKILL_CAST_AROUND, 5, {{2, 0}, {70, 0}}, {}},
        {"single keeps the first", MRV_SKILL_CAST_SINGLE, 1, {{2, 3}, {70, 5}}, {1}},
        {"kind 4 puts the strongest summoner first", MRV_SKILL_CAST_SINGLE, 4, {{2, 1}, {70, 5}, {9, 5}}, {2}},
        {"kind 7 too", MRV_SKILL_CAST_HEX, 7, {{2, 0}, {70, 0}, {9, 2}}, {3}},
        {"no summons: the first stays", MRV_SKILL_CAST_SINGLE, 4, {{2, 0}, {70, 0}}, {1}},
        {"other kinds ignore summons", MRV_SKILL_CAST_SINGLE, 12, {{2, 0}, {70, 9}}, {1}},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<ArenaSkillTarget> targets;
        uint32_t tag = 1;
        for (const auto& [hex, summons] : c.targets)
            targets.Add(Target(tag++, hex, summons));
        int32_t hex = -1;
        ApplySkillTargetMode(c.mode, c.kind, planned, 1, grid, targets, hex);
        EXPECT_EQ(Tags(targets), c.kept) << c.name;
        EXPECT_EQ(hex, -1) << c.name;
    }
}

TEST_F(ArenaSkillTargets, AnAreaTakesTheCellReachingMostAndPrefersAnOccupiedOne)
{
    // Two targets side by side: their two common neighbours reach both too,
    // one of them earlier in index order, but a target's own cell wins.
    const uint32_t a = 33;
    uint32_t b = HEX_NO_CELL, firstCommon = HEX_NO_CELL;
    for (uint32_t direction = 0; direction < 6 && firstCommon == HEX_NO_CELL; ++direction)
    {
        b = grid.GetNeighbour(a, direction);
        CDynamicArray<uint32_t> aroundA, aroundB;
        grid.GetNeighbours(a, aroundA);
        grid.GetNeighbours(b, aroundB);
        uint32_t common = HEX_NO_CELL;
        for (uint32_t cell : aroundA)
            if (aroundB.Find(cell) >= 0 && cell < common)
                common = cell;
        if (common < std::min(a, b))
            firstCommon = common;
    }
    ASSERT_TRUE(grid.AreCellsNeighbours(a, b));
    ASSERT_LT(firstCommon, std::min(a, b)) << "the fixture needs an earlier empty cell reaching both";

    CDynamicArray<ArenaSkillTarget> targets;
    targets.Add(Target(1, int32_t(b)));
    targets.Add(Target(2, int32_t(a)));
    targets.Add(Target(3, 79)); // far away: no cell reaches all three
    int32_t hex = -1;
    ApplySkillTargetMode(MRV_SKILL_CAST_ZONE, 4, 0, 1, grid, targets, hex);
    EXPECT_EQ(hex, int32_t(std::min(a, b)));
    EXPECT_TRUE(targets.IsEmpty()) << "an area use aims at the hex alone";

    // A radius of 0 reaches only the cell itself: the first target's cell in
    // index order.
    targets.Add(Target(1, 60));
    targets.Add(Target(2, 12));
    hex = -1;
    ApplySkillTargetMode(MRV_SKILL_CAST_ZONE, 4, 0, 0, grid, targets, hex);
    EXPECT_EQ(hex, 12);
}

TEST(ArenaResurrection, TheDrawPicksAmongTheFreeHexes)
{
    struct Case
    {
        std::vector<uint32_t> hexes;
        int32_t draw;
        int32_t wanted;
    };
    const std::vector<Case> cases{
        {{}, 0, -1},                 // no free hex: nothing happens
        {{}, 32767, -1},
        {{5, 6, 7}, 0, 5},
        {{5, 6, 7}, 32767, 7},
        {{5, 6}, 16383, 5},
        {{5, 6}, 16384, 6},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<uint32_t> hexes;
        for (uint32_t h : c.hexes)
            hexes.Add(h);
        EXPECT_EQ(PickResurrectHex(hexes, c.draw), c.wanted) << c.hexes.size() << " " << c.draw;
    }
}

} // namespace
