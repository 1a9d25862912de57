// The unit record: defaults, holders, the unique text ids, the action-state
// stack and the movement points.

#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnitRecord, AFreshUnitHasTheRecordDefaults)
{
    UnitWorld world;
    MRVUNIT unit;
    EXPECT_EQ(unit.level, 1);
    EXPECT_EQ(unit.aggroRadius, 1);
    EXPECT_EQ(unit.movwmLimit, -1);
    EXPECT_STREQ(unit.side.GetText(), "neutral");
    EXPECT_EQ(unit.hex, -1);
    EXPECT_EQ(unit.id.kind, MRV_UNIT_KIND);
    EXPECT_EQ(MRVUNIT::FromId(unit.id), &unit);
    EXPECT_EQ(*unit.GetReceiverRecord(), unit.id);
    EXPECT_EQ(unit.GetLeaderUnit(), nullptr);
    EXPECT_EQ(unit.GetHolderTown(), nullptr);
    EXPECT_TRUE(unit.sceneReleased);
    EXPECT_TRUE(unit.mapRefresh);
}

TEST(UnitRecord, HoldersResolveByKind)
{
    UnitWorld world;
    MRVUNIT leader;
    int town = 0;
    MRVUNIT member;
    member.holder = leader.id;
    EXPECT_EQ(member.GetLeaderUnit(), &leader);
    EXPECT_EQ(member.GetHolderTown(), nullptr);
    member.holder = world.ids.Add(&town, MRV_TOWN_KIND);
    EXPECT_EQ(member.GetLeaderUnit(), nullptr);
    EXPECT_EQ(member.GetHolderTown(), &town);
    EXPECT_TRUE(member.IsInTown());
    world.ids.Remove(member.holder);
    EXPECT_EQ(member.GetLeaderUnit(), nullptr);
    EXPECT_EQ(member.GetHolderTown(), nullptr);
}

TEST(UnitRecord, AUnitIsGoneFromItsIdWithItsDestruction)
{
    UnitWorld world;
    ZPUID id;
    {
        MRVUNIT unit;
        unit.SetUnitId("gone");
        id = unit.id;
        EXPECT_TRUE(MRVUNIT::FindByUnitId("GONE") == &unit);
    }
    EXPECT_EQ(MRVUNIT::FromId(id), nullptr);
    EXPECT_TRUE(MRVUNIT::IsUnitIdFree("gone"));
}

TEST(UnitRecord, SideSpreadsToThePartyInLowerCase)
{
    UnitWorld world;
    MRVUNIT leader;
    auto* member = new MRVUNIT();
    leader.partyMembers.Add(member->id);
    leader.SetSide("Elves");
    EXPECT_STREQ(leader.side.GetText(), "elves");
    EXPECT_STREQ(member->side.GetText(), "elves");
    world.AddSide("elves", 1, 0);
    EXPECT_EQ(leader.GetPlayside(), world.core.GetPlaysideByRaceName("ELVES"));
}

TEST(UnitRecord, AttackerRecordsFollowAReplacedUnit)
{
    UnitWorld world;
    MRVUNIT unit, a, b;
    unit.attackerRecords.push_back({a.id, 3, 100});
    unit.attackerRecords.push_back({b.id, 4, 90});
    unit.attackerRecords.push_back({a.id, 5, 80});
    unit.ReplaceAttackerRecord(a.id, b.id);
    for (const MRVATTACKERRECORD& record : unit.attackerRecords)
        EXPECT_EQ(record.other, b.id);
}

TEST(UnitIds, CollidingIdsGetSuffixesWithoutRegardToCase)
{
    UnitWorld world;
    MRVUNIT first, second, third;
    first.SetUnitId("Archer");
    EXPECT_TRUE(first.idRegistered);
    second.SetUnitId("Archer");
    EXPECT_FALSE(second.idRegistered) << "the first to register keeps the id";
    second.AssignUnitId(false);
    third.SetUnitId("ARCHER");
    third.AssignUnitId(false);
    const std::string a = second.unitId.GetText();
    const std::string b = third.unitId.GetText();
    ASSERT_EQ(a.rfind("Archer_", 0), 0u) << a;
    ASSERT_EQ(b.rfind("ARCHER_", 0), 0u) << b;
    EXPECT_EQ(std::stoi(b.substr(7)), std::stoi(a.substr(7)) + 1) << "one counter for every base";
    EXPECT_TRUE(second.idRegistered);
    EXPECT_TRUE(third.idRegistered);
    const std::string before = a;
    second.AssignUnitId(false);
    EXPECT_EQ(before, second.unitId.GetText()) << "a registered id stays";
}

TEST(UnitIds, AnEmptyBaseIsNameId)
{
    UnitWorld world;
    MRVUNIT holder;
    if (MRVUNIT::IsUnitIdFree("name_id"))
    {
        EXPECT_STREQ(MRVUNIT::MakeUniqueUnitId("").GetText(), "name_id");
    }
    holder.SetUnitId("name_id");
    const std::string next = MRVUNIT::MakeUniqueUnitId(nullptr).GetText();
    EXPECT_EQ(next.rfind("name_id_", 0), 0u) << next;
}

TEST(UnitIds, ALongBaseIsCutSoThatItsSuffixFits)
{
    UnitWorld world;
    const std::string base(600, 'x');
    MRVUNIT holder;
    holder.SetUnitId(base.c_str());
    ASSERT_FALSE(MRVUNIT::IsUnitIdFree(base.c_str()));
    const std::string unique = MRVUNIT::MakeUniqueUnitId(base.c_str()).GetText();
    EXPECT_LE(unique.size(), 511u);
    EXPECT_NE(unique.find('_'), std::string::npos);
    EXPECT_TRUE(MRVUNIT::IsUnitIdFree(unique.c_str()));
    MRVUNIT second;
    second.SetUnitId(unique.c_str());
    const std::string again = MRVUNIT::MakeUniqueUnitId(base.c_str()).GetText();
    EXPECT_NE(again, unique);
    EXPECT_LE(again.size(), 511u);
}

TEST(UnitStack, PushRulesByTypeAndFlags)
{
    UnitWorld world;
    const struct
    {
        const char* name;
        uint32_t first, second;
        uint32_t entries;
    } cases[] = {
        {"walk twice", 9, 9, 1},
        {"ordered walk twice", 0x10009, 0x10009, 2},
        {"walk on an ordered walk", 0x10009, 9, 1},
        {"idle on an empty stack", 0, 0, 1},
        {"attack then walk", 3, 9, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MRVUNIT unit;
        EXPECT_NE(unit.PushState(c.first, -1), 0u);
        unit.PushState(c.second, 7);
        EXPECT_EQ(unit.actionStates.GetCount(), c.entries);
    }
}

TEST(UnitStack, SerialsWrapPastZero)
{
    UnitWorld world;
    MRVUNIT unit;
    MRVUNIT::SetStateSerial(0xFFFFFFFEu);
    EXPECT_EQ(unit.PushState(1, -1), 0xFFFFFFFFu);
    EXPECT_EQ(unit.PushState(2, -1), 1u);
    EXPECT_TRUE(unit.HasStateParam(1u));
    EXPECT_FALSE(unit.HasStateParam(0u));
}

TEST(UnitStack, QueriesAndSideEffects)
{
    UnitWorld world;
    MRVUNIT unit;
    EXPECT_EQ(unit.GetState(), 0);
    EXPECT_EQ(unit.GetStateParam(), -1);
    EXPECT_EQ(unit.GetStateFlags(), 0u);
    unit.attackAnimationStarted = true;
    unit.PushState(0x20003, 41);
    unit.PushState(5, -1);
    EXPECT_FALSE(unit.attackAnimationStarted);
    EXPECT_TRUE(unit.IsAttacking());
    unit.nextHex = 12;
    unit.stepGranted = true;
    unit.PushState(9, -1);
    EXPECT_EQ(unit.nextHex, -1);
    EXPECT_FALSE(unit.stepGranted);
    unit.PushState(8, -1);
    EXPECT_TRUE(unit.deathStarted);
    unit.PushState(9, -1);
    EXPECT_TRUE(unit.FindState(3));
    unit.RemoveStatesOfType(9);
    EXPECT_FALSE(unit.FindState(9));
    EXPECT_EQ(unit.actionStates.GetCount(), 3u);
    EXPECT_FALSE(unit.PopStateIfTop(8, 2));
    EXPECT_FALSE(unit.PopStateIfTop(5, 3));
    EXPECT_TRUE(unit.PopStateIfTop(8, 3));
    unit.PopState();
    EXPECT_EQ(unit.GetState(), 3);
    EXPECT_EQ(unit.GetStateParam(), 41);
    EXPECT_EQ(unit.GetStateFlags(), 0x20000u);
    EXPECT_FALSE(unit.IsOrderedState());
}

TEST(UnitStack, ResetFiresUnitStopOnlyForAnOrderedTopWhenAsked)
{
    const struct
    {
        uint32_t top;
        bool fire;
        size_t events;
    } cases[] = {{0x10009, true, 1}, {0x10009, false, 0}, {9, true, 0}};
    for (const auto& c : cases)
    {
        UnitWorld world;
        MRVUNIT unit;
        unit.SetUnitId("walker");
        unit.PushState(c.top, -1);
        unit.mapRefresh = false;
        unit.ResetStates(c.fire);
        EXPECT_EQ(unit.actionStates.GetCount(), 0u);
        EXPECT_EQ(TraceOf(world.core).GetScriptEvents().GetCount(), c.events);
        if (c.events)
        {
            EXPECT_STREQ(TraceOf(world.core).GetScriptEvents()[0].eventName.GetText(), "Unit Stop");
            EXPECT_STREQ(TraceOf(world.core).GetScriptEvents()[0].first.GetText(), "walker");
            EXPECT_TRUE(unit.mapRefresh);
            EXPECT_EQ(TraceOf(world.core).GetRecords().back().operation, "SelectUnit");
        }
    }
}

TEST(UnitStack, APoppedSkillAttackReportsItsSpentSkill)
{
    UnitWorld world;
    MRVUNIT unit;
    unit.PushState(6, -1);
    unit.pendingSkillReport = 4;
    unit.ResetStates(false);
    EXPECT_EQ(unit.pendingSkillReport, 0);
    ASSERT_FALSE(TraceOf(world.core).GetRecords().empty());
    EXPECT_EQ(TraceOf(world.core).GetRecords().back().operation, "Net_SendSpentSkill");
}

TEST(UnitMoves, ClampsOfSpentMovePoints)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("walker");
    d.stats.stats[MRV_STAT_MOVWM] = 8;
    MRVUNIT& unit = world.Make("walker");
    const struct
    {
        int32_t spent, request, expect;
    } cases[] = {{5, 10, 3}, {5, -2, 0}, {0, -3, 0}, {9, 1, 0}, {-2, -5, 2}, {-2, 4, 4}};
    for (const auto& c : cases)
    {
        unit.movesSpent[0] = c.spent;
        EXPECT_EQ(unit.ClampMoveSpend(0, c.request), c.expect) << c.spent << " " << c.request;
    }
    unit.movesSpent[0] = 5;
    EXPECT_EQ(unit.SpendMovePoints(0, 10), 3);
    EXPECT_EQ(unit.GetRemainingMovePoints(0), 0);
    unit.PushState(0x10009, -1);
    EXPECT_EQ(unit.GetRemainingMovePoints(-1), 10000);
    EXPECT_EQ(unit.ClampMoveSpend(0, 1), 0);
}

TEST(UnitMoves, BattleMoveCostIsAQuarterForALocalHumanSide)
{
    const struct
    {
        int32_t playerType;
        int32_t spent;
    } cases[] = {{1, 2}, {0, 4}, {2, 4}};
    for (const auto& c : cases)
    {
        UnitWorld world;
        MRVUNITDESC& d = world.AddDesc("walker");
        d.stats.stats[MRV_STAT_MOVWM] = 9;
        world.AddSide("elves", c.playerType, 0);
        MRVUNIT& unit = world.Make("walker");
        unit.SetSide("elves");
        unit.SpendBattleMoveCost();
        EXPECT_EQ(unit.movesSpent[0], c.spent);
    }
}

} // namespace
