// The battle's experience: its share over the winner's members in rounds by
// weight with rooms and bonus percents, the per-side table and its save
// lines; the damage of a battle past its round limit; when a game may be
// saved in the arena.
#include "core/core_test_support.h"
#include "game/core/gmMRVCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace core_test;

namespace {

struct ShareCase
{
    const char* name;
    int32_t pool;
    std::vector<BattleExpShare> members;
    std::vector<int32_t> given;
    std::vector<int32_t> bonus;
    int32_t left;
};

BattleExpShare Member(int64_t weight, int32_t room, int32_t bonusPercent)
{
    BattleExpShare share;
    share.weight = weight;
    share.room = room;
    share.bonusPercent = bonusPercent;
    return share;
}

} // namespace

TEST(BattleExperience, SharesInRoundsByWeightWithinRoomsAndBonusClamps)
{
    const std::vector<ShareCase> cases = {
        // 66, 16, 16 in the first round, 1 more to the first with the 2
        // left, nothing of the last point.
        {"example", 100, {Member(100, 1000, 0), Member(25, 1000, 0), Member(25, 1000, 0)}, {67, 16, 16}, {0, 0, 0}, 1},
        // The member at 10 of room takes 10, the rest goes to the other in later
        // rounds, halving, until a round gives nothing.
        {"room", 100, {Member(100, 10, 0), Member(100, 1000, 0)}, {10, 89}, {0, 0}, 1},
        // -50 % of 40 takes 20 away; 200 % of 40 is cut to the room left.
        {"bonus", 80, {Member(100, 1000, -50), Member(100, 50, 200)}, {40, 40}, {-20, 10}, 0},
        {"bonus below the given", 40, {Member(100, 1000, -300)}, {40}, {-40}, 0},
        // Only reserve members with both weights 0: nothing, no division.
        {"weights zero", 100, {Member(0, 1000, 0), Member(0, 1000, 0)}, {0, 0}, {0, 0}, 100},
        {"empty pool", 0, {Member(100, 1000, 50)}, {0}, {0}, 0},
        {"negative pool", -5, {Member(100, 1000, 0)}, {0}, {0}, -5},
        {"everyone capped", 100, {Member(100, 0, 0), Member(25, 0, 0)}, {0, 0}, {0, 0}, 100},
        {"nobody", 100, {}, {}, {}, 100},
        // A pool whose weight products pass 32 bits.
        {"large", 2000000000, {Member(100, 2000000000, 0), Member(100, 2000000000, 0)}, {1000000000, 1000000000},
         {0, 0}, 0},
    };
    for (const ShareCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BattleExpShare> members = c.members;
        EXPECT_EQ(DistributeBattleExp(c.pool, members), c.left);
        ASSERT_EQ(members.size(), c.given.size());
        for (size_t i = 0; i < members.size(); ++i)
        {
            EXPECT_EQ(members[i].given, c.given[i]) << i;
            EXPECT_EQ(members[i].bonus, c.bonus[i]) << i;
        }
    }
}

TEST(BattleExperience, RoundLimitDamageIsAFifthAtLeastOneAndAtMostTheHitPoints)
{
    struct Case
    {
        int32_t maxHp, hp, percent, damage;
    };
    const Case cases[] = {
        {100, 100, 20, 20}, {4, 4, 20, 1}, {4, 1, 20, 1}, {100, 7, 20, 7}, {0, 5, 20, 1}, {50, 50, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maxHp) + " " + std::to_string(c.hp));
        EXPECT_EQ(GetBattleDurationDamage(c.maxHp, c.hp, c.percent), c.damage);
    }
}

namespace {
using BattleExpTable = CoreWithoutScreensTest;
} // namespace

TEST_F(BattleExpTable, OneEntryPerSideIgnoringCaseWithNullAndEmptyAlike)
{
    GMMRVCORE core;
    core.AddBattleExp("empire", 10);
    core.AddBattleExp("EMPIRE", 5);
    core.AddBattleExp(nullptr, 3);
    core.AddBattleExp("", 4);
    core.AddBattleExp("elves", -2);
    EXPECT_EQ(core.GetBattleExp("Empire"), 15);
    EXPECT_EQ(core.GetBattleExp(""), 7);
    EXPECT_EQ(core.GetBattleExp(nullptr), 7);
    EXPECT_EQ(core.GetBattleExp("undead"), 0);
    EXPECT_STREQ(core.SaveArenaBattleExp().GetText(),
                 "arena_battle_exp \"empire\" 15;\narena_battle_exp \"\" 7;\narena_battle_exp \"elves\" -2;\n");
    core.ClearBattleExp();
    EXPECT_EQ(core.GetBattleExp("empire"), 0);
    EXPECT_STREQ(core.SaveArenaBattleExp().GetText(), "");
}

TEST_F(BattleExpTable, ArenaSavesOnlyInAUnitTurnWithoutCoverOrBusyUnits)
{
    GMMRVCORE core;
    core.gameMode = MRV_GAME_MODE_ARENA;
    struct Case
    {
        int32_t state;
        bool cover;
        bool counts;
        bool can;
    };
    const Case cases[] = {
        {0, false, true, false}, {1, false, true, false}, {2, false, true, true},  {3, false, true, false},
        {4, false, true, false}, {5, false, true, false}, {6, false, true, false}, {2, true, true, false},
        {2, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        core.arenaState = c.state;
        core.coverPending = c.cover;
        core.battleResultCounts = c.counts;
        EXPECT_EQ(core.CanSaveGame(), c.can);
        EXPECT_EQ(core.IsArenaBannerPhase(), c.state == 0 || c.state == 1 || c.state == 4 || c.state == 5);
    }
    core.gameMode = 17;
    core.arenaState = 2;
    core.coverPending = false;
    EXPECT_FALSE(core.CanSaveGame());
}
