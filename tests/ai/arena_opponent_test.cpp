// The battle opponent's rankings and thresholds: the melee ranking of attack
// hexes, the ranged flag word, the lone unit's retreat threshold and the
// wait node's set-up.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVLogicNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CDynamicArray<uint32_t> ArenaPath(const std::vector<uint32_t>& values)
{
    CDynamicArray<uint32_t> list;
    for (uint32_t v : values)
        list.Add(v);
    return list;
}

struct MeleeOffer
{
    uint32_t grade, interception, summons, walk;
};

TEST(ArenaMeleeRanking, GradeThenLanesThenSummonersThenWalk)
{
    struct Case
    {
        const char* name;
        MeleeOffer first, second;
        bool secondWins;
    };
    const std::vector<Case> cases{
        {"a zone hex beats a nearer one outside", {1, 0, 0, 1}, {0, 0, 0, 4}, true},
        {"a safe hex beats a hazard hex in a zone", {4, 9, 9, 1}, {1, 0, 0, 5}, true},
        {"an approach never beats a hex reached now", {1, 0, 0, 5}, {2, 9, 9, 1}, false},
        {"on equal grades the open lane wins", {0, 0, 5, 1}, {0, 2, 0, 6}, true},
        {"on equal lanes the summoner wins", {0, 1, 0, 1}, {0, 1, 2, 6}, true},
        {"then the shorter walk", {0, 1, 1, 3}, {0, 1, 1, 2}, true},
        {"an equal candidate keeps the earlier", {3, 1, 1, 2}, {3, 1, 1, 2}, false},
        {"a longer walk loses", {3, 1, 1, 2}, {3, 1, 1, 7}, false},
    };
    for (const Case& c : cases)
    {
        MeleeChoice best;
        auto* firstTarget = reinterpret_cast<MRVUNIT*>(0x10);
        auto* secondTarget = reinterpret_cast<MRVUNIT*>(0x20);
        EXPECT_TRUE(OfferMeleeChoice(best, c.first.grade, c.first.interception, c.first.summons, c.first.walk,
                                     firstTarget, ArenaPath({1})))
            << c.name;
        const bool replaced = OfferMeleeChoice(best, c.second.grade, c.second.interception, c.second.summons,
                                               c.second.walk, secondTarget, ArenaPath({2, 3}));
        EXPECT_EQ(replaced, c.secondWins) << c.name;
        EXPECT_EQ(best.target, c.secondWins ? secondTarget : firstTarget) << c.name;
        EXPECT_EQ(best.path.GetCount(), c.secondWins ? 2u : 1u) << c.name;
    }
}

struct RangedOffer
{
    uint32_t flags, walk, count;
};

TEST(ArenaRangedRanking, FlagWordThenCountThenWalkWithTheApproachRule)
{
    struct Case
    {
        const char* name;
        RangedOffer first, second;
        bool secondWins;
    };
    const uint32_t safe = kRangedSafe;
    const std::vector<Case> cases{
        {"firing now beats an approach of equal safety", {safe | kRangedApproach | 0xF8, 1, 9},
         {safe | kRangedFireNow, 6, 1}, true},
        {"a safe approach beats an unsafe firing hex", {kRangedFireNow | 0xF8, 1, 1}, {safe | kRangedApproach, 9, 1},
         true},
        {"the summoner bit outranks the lower bits", {safe | kRangedFireNow | 0x78, 1, 1},
         {safe | kRangedFireNow | kRangedSummoner, 9, 1}, true},
        {"out of melee reach beats zone and cover", {safe | kRangedFireNow | kRangedZone | kRangedCovered, 1, 1},
         {safe | kRangedFireNow | kRangedOutOfThreat, 9, 1}, true},
        {"equal flags: more targets win", {safe | kRangedFireNow, 1, 1}, {safe | kRangedFireNow, 9, 2}, true},
        {"equal flags and count: the shorter walk", {safe | kRangedFireNow, 4, 1}, {safe | kRangedFireNow, 3, 1},
         true},
        {"an equal candidate keeps the earlier", {safe | kRangedFireNow, 4, 1}, {safe | kRangedFireNow, 4, 1},
         false},
        {"two approaches: a safe route must not walk farther",
         {safe | kRangedApproach | kRangedSafeRoute, 2, 1},
         {safe | kRangedApproach | kRangedSafeRoute | kRangedOutOfThreat, 3, 1}, false},
        {"two approaches: a higher word with a shorter walk wins",
         {safe | kRangedApproach | kRangedSafeRoute, 2, 1},
         {safe | kRangedApproach | kRangedSafeRoute | kRangedOutOfThreat, 1, 1}, true},
    };
    for (const Case& c : cases)
    {
        RangedChoice best;
        EXPECT_TRUE(OfferRangedChoice(best, c.first.flags, c.first.walk, c.first.count, ArenaPath({5})))
            << c.name;
        const bool replaced =
            OfferRangedChoice(best, c.second.flags, c.second.walk, c.second.count, ArenaPath({6, 7}));
        EXPECT_EQ(replaced, c.secondWins) << c.name;
        EXPECT_EQ(best.flags, c.secondWins ? c.second.flags : c.first.flags) << c.name;
    }
}

TEST(ArenaRetreat, OnlyALoneUnitAtHalfOrBelowHasAThreshold)
{
    struct Case
    {
        int32_t maxHp, hp;
        uint32_t living;
        int32_t wanted;
    };
    const std::vector<Case> cases{
        {100, 50, 1, 3276},   // at half: about 10 %
        {100, 0, 1, 16383},   // near death: about 50 %
        {100, 25, 1, 9829},   // (50 - 25) x 13107 / 50 + 3276
        {100, 51, 1, -1},     // above half
        {100, 10, 2, -1},     // not alone
        {101, 50, 1, 3276},   // half rounds towards zero
        {1, 0, 1, -1},        // half 0: no division
    };
    for (const Case& c : cases)
        EXPECT_EQ(RetreatThreshold(c.maxHp, c.hp, c.living), c.wanted)
            << c.maxHp << " " << c.hp << " " << c.living;
}

TEST(ArenaWait, SetupRefusesAUnitThatDoesNotExist)
{
    MRVLOGICNODE_WAIT_FOR_AP_CHANGE wait;
    EXPECT_FALSE(wait.Setup(ZPUID(), 12));
    EXPECT_EQ(wait.targetHex, -1);
}

} // namespace
