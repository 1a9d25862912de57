// The party and reserve of a leader, the formation rules, party patterns and
// the unit's save block and battle line.
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/zp_unit_town.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "base/crt_rand.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A world whose units all belong to the fixture: parties are broken up
// before the units go, so no leader deletes a member.
struct PartyWorld : UnitWorld
{
    // Runs before the destructor of UnitWorld, while the units still exist. The false leaves the
    // members alive, as the tests that go on reading a member after DisbandParty(false) need.
    ~PartyWorld()
    {
        for (auto& unit : units)
            if (unit)
                unit->DisbandParty(false);
    }
    // Gives every unit a description of its own, "d_" plus the unit's id, so a test can change the
    // stats of one unit without touching another. The stats are filled in before Make, and the hit
    // points are then taken from GetMaxHp. With a maximum of 100, hit points and percentages are
    // the same numbers.
    MRVUNIT& Unit(const char* unitId, int32_t cost = 1, bool guardian = false)
    {
        std::string descId = std::string("d_") + unitId;
        MRVUNITDESC& desc = AddDesc(descId.c_str());
        desc.leadership_cost = cost;
        desc.landguardian = guardian ? 1 : 0;
        desc.stats.stats[MRV_STAT_HP] = 100;
        desc.stats.stats[MRV_STAT_LEADERSHIP] = 10;
        MRVUNIT& unit = Make(descId.c_str(), unitId);
        unit.hp = unit.GetMaxHp();
        return unit;
    }
};

// Changes the leadership after the unit was made, which takes a const_cast because a unit holds
// its description as const. statsDirty is set with it so that the new value counts; the tests that
// change a description later do the same.
MRVUNIT& Leader(PartyWorld& w, const char* id, int32_t leadership = 50)
{
    MRVUNIT& unit = w.Unit(id);
    const_cast<MRVUNITDESC*>(unit.desc)->stats.stats[MRV_STAT_LEADERSHIP] = leadership;
    unit.statsDirty = true;
    unit.leader = true;
    return unit;
}

// Indices run from the leader at 0 over the members to the reserve. With seven members and four
// reserve units that makes 1 to 7 for the party, 8 to 11 for the reserve, and null from 12 on.
TEST(Party, LimitsMembershipAndIndices)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    std::vector<MRVUNIT*> members;
    for (int i = 0; i < 12; ++i)
        members.push_back(&w.Unit(("u" + std::to_string(i)).c_str()));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(lord.AddPartyMember(members[i])) << i;
    // Seven members beside the leader fill the party, so the eighth is refused.
    EXPECT_FALSE(lord.AddPartyMember(members[7]));
    EXPECT_FALSE(lord.AddToReserve(members[0])); // already a member
    for (int i = 7; i < 11; ++i)
        EXPECT_TRUE(lord.AddToReserve(members[i])) << i;
    // Units 7 to 10 took the four reserve places, so unit 11 finds none.
    EXPECT_FALSE(lord.AddToReserve(members[11]));
    EXPECT_FALSE(lord.AddPartyMember(&lord));
    EXPECT_FALSE(lord.AddPartyMember(nullptr));
    EXPECT_EQ(lord.GetPartyMember(0), &lord);
    EXPECT_EQ(lord.GetPartyMember(7), members[6]);
    EXPECT_EQ(lord.GetPartyMember(8), members[7]);
    EXPECT_EQ(lord.GetPartyMember(11), members[10]);
    EXPECT_EQ(lord.GetPartyMember(12), nullptr);
    EXPECT_EQ(members[8]->holder, lord.id);
    EXPECT_TRUE(lord.IsInReserve(members[8]->id));
    // Index 0 is the leader, who cannot be removed from his own party.
    EXPECT_FALSE(lord.RemovePartyMemberAt(0));
    EXPECT_TRUE(lord.RemovePartyMemberAt(8)); // the first reserve unit
    EXPECT_TRUE(members[7]->holder.IsNull());
    EXPECT_EQ(lord.reserve.GetCount(), 3u);
    EXPECT_TRUE(lord.RemovePartyMember(members[0]));
    // A second removal of the same unit fails, since it is no longer a member.
    EXPECT_FALSE(lord.RemovePartyMember(members[0]));
    // The member leaves by itself, without the test naming the leader; its holder id tells where
    // it belongs.
    EXPECT_TRUE(members[1]->LeaveHolder());
    // Seven members less members[0] and members[1].
    EXPECT_EQ(lord.partyMembers.GetCount(), 5u);
    lord.DisbandParty(false);
    EXPECT_EQ(lord.GetPartyMember(1), nullptr);
    EXPECT_TRUE(members[9]->holder.IsNull());
}

TEST(Party, ReserveMemberCannotJoinTheParty)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& b = w.Unit("b");
    MRVUNIT& r = w.Unit("r");
    ASSERT_TRUE(lord.AddPartyMember(&a));
    ASSERT_TRUE(lord.AddPartyMember(&b));
    ASSERT_TRUE(lord.AddToReserve(&r));
    EXPECT_FALSE(lord.AddPartyMember(&r));
    // The reserve follows straight after the last member: leader 0, a 1, b 2, r 3. Its first index
    // moves with the size of the party and is 8 only when the party is full. Index 4 is null, so
    // the refused call did not enter r a second time.
    EXPECT_EQ(lord.GetPartyMember(3), &r);
    EXPECT_EQ(lord.GetPartyMember(4), nullptr);
}

TEST(Party, SideBattleRefRevivalAndPendingExperienceReachMembers)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& r = w.Unit("r");
    lord.AddPartyMember(&a);
    lord.AddToReserve(&r);
    // The mixed case shows that the side is stored in lower case, and one call on the leader
    // reaches party and reserve alike.
    lord.SetSide("EmPire");
    EXPECT_STREQ(lord.side.GetText(), "empire");
    EXPECT_STREQ(a.side.GetText(), "empire");
    EXPECT_STREQ(r.side.GetText(), "empire");
    const ZPUID battle(99, 1, 2, 3);
    lord.SetBattleRef(battle);
    EXPECT_EQ(r.battleRef, battle);
    a.hp = 0;
    lord.hp = 0;
    // Dead units come back with a single hit point, not with their full 100.
    EXPECT_TRUE(lord.ReviveAll(true));
    EXPECT_EQ(lord.hp, 1);
    EXPECT_EQ(a.hp, 1);
    lord.AddPendingExperience(30, true);
    EXPECT_EQ(a.pendingExperience, 30);
    EXPECT_EQ(r.pendingExperience, 0); // the reserve stays out
    CDynamicArray<ZPUID> ids;
    ids.Add(lord.id);
    ids.Add(a.id);
    // Of the three ids the null one stands for no unit and a is dead by the time of the count,
    // which leaves the leader.
    ids.Add(ZPUID());
    a.hp = 0;
    EXPECT_EQ(CountAliveUnits(ids), 1u);
}

TEST(Party, HitPointPercentAverageAndLowest)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& b = w.Unit("b");
    lord.AddPartyMember(&a);
    lord.AddPartyMember(&b);
    lord.hp = 60;
    a.hp = 80;
    b.hp = 40;
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t dead = -1;
    ZPUID weakest;
    // With false the result is the lowest percentage in the party, here b with 40 of 100, and the
    // last argument receives the id of that unit.
    EXPECT_EQ(lord.GetPartyHpPercent(false, &dead, &weakest), 40);
    EXPECT_EQ(weakest, b.id);
    EXPECT_EQ(dead, 0);
    // With true the result is the average, (60 + 80 + 40) / 3 = 60. The id of the weakest may be
    // left out with a null pointer.
    EXPECT_EQ(lord.GetPartyHpPercent(true, &dead, nullptr), 60);
    b.hp = 0;
    // A dead member counts as 0 percent, so it pulls the lowest value down to 0 and is counted in
    // dead as well.
    EXPECT_EQ(lord.GetPartyHpPercent(false, &dead, &weakest), 0);
    EXPECT_EQ(dead, 1);
    // 60 + 80 + 0, a plain sum of hit points.
    EXPECT_EQ(lord.GetPartyHpTotal(), 140);
}

// Moving and dismissal are separate rules: a guardian refuses both, a story unit just the
// dismissal, and a leader just the move.
TEST(Party, GuardiansAndStoryUnitsRefuseMovingOrDismissal)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& guard = w.Unit("guard", 1, true);
    MRVUNIT& hero = w.Unit("hero");
    hero.story = true;
    MRVUNIT& plain = w.Unit("plain");
    // The same text is used for all calls, so the empty strings in the table also check that an
    // allowed call clears the message of an earlier refusal. The move of hero, for example, comes
    // right after "Msg_GuardDismiss" was set.
    CString text;
    struct Case
    {
        MRVUNIT* unit;
        bool move;
        const char* moveText;
        bool dismiss;
        const char* dismissText;
    } cases[] = {
        {&guard, false, "Msg_GuardianMove", false, "Msg_GuardDismiss"},
        {&hero, true, "", false, "Msg_StoryDismiss"},
        {&lord, false, "Msg_LeaderNoMove", true, ""},
        {&plain, true, "", true, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(MRVUNIT::CanMoveInParty(c.unit->id, &lord, text), c.move) << c.unit->unitId.GetText();
        EXPECT_STREQ(text.GetText(), c.moveText);
        EXPECT_EQ(MRVUNIT::GetDismissMessage(c.unit->id, text), c.dismiss) << c.unit->unitId.GetText();
        EXPECT_STREQ(text.GetText(), c.dismissText);
    }
}

// Hit points are handed over as a share of the maximum: 50 of 100 becomes 15 of 30. Counters and
// spent action points are copied as they are.
TEST(Party, MorphHandOverScalesHitPointsAndSpendsTheTurn)
{
    PartyWorld w;
    MRVUNIT& from = w.Unit("from");
    MRVUNIT& to = w.Unit("to");
    const_cast<MRVUNITDESC*>(to.desc)->stats.stats[MRV_STAT_HP] = 30;
    const_cast<MRVUNITDESC*>(to.desc)->stats.stats[MRV_STAT_AP] = 3;
    to.statsDirty = true;
    from.hp = 50;
    from.spentAp = 5;
    from.arenaCounters[1] = 9;
    from.CopyStateTo(to);
    EXPECT_EQ(to.hp, 15);
    EXPECT_EQ(to.arenaCounters[1], 9);
    EXPECT_EQ(to.spentAp, 5);
    // Five points are spent but the new form has three, and what is left reads as 0, not as -2.
    EXPECT_EQ(to.GetActionPoints(), 0);
    from.hp = 1; // 0.3 rounds to 0 and becomes 1
    from.CopyStateTo(to);
    EXPECT_EQ(to.hp, 1);
    // A dead unit stays dead: the lift to 1 is for a living unit whose share rounds down to
    // nothing.
    from.hp = 0;
    from.CopyStateTo(to);
    EXPECT_EQ(to.hp, 0);
}

TEST(Party, LevelProgressIsExperienceOverTheNextLevel)
{
    PartyWorld w;
    MRVUNIT& u = w.Unit("u");
    const int32_t needed = CalcLevelExp(u.level, u.Desc().exp_base);
    // Stops the test before needed is used as a divisor below.
    ASSERT_GT(needed, 0);
    // Integer halving may drop a remainder, so the expected value repeats needed / 2 instead of
    // assuming 0.5.
    u.experience = needed / 2;
    EXPECT_FLOAT_EQ(u.GetLevelProgress(), float(needed / 2) / float(needed));
}

// The slots are numbered row by row, four columns to a row: slot = stackPosition[0] * 4 +
// stackPosition[1]. Slots 0 to 7 are the formation and the reserve begins at 8.
TEST(PartySlots, FillPlacesLeaderAndUnplacedUnits)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    lord.stackPosition[0] = 0;
    lord.stackPosition[1] = 4; // a reserve column
    MRVUNIT& fresh = w.Unit("fresh");
    lord.AddPartyMember(&fresh);
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(&lord);
    EXPECT_EQ(slots.reserveSize, 0);
    // The stored column 4 lies outside the formation and this leader has no reserve slots, so he
    // is put at slot 3, in the last column of his row.
    EXPECT_EQ(slots.FindSlotOf(lord.id), 3);
    EXPECT_EQ(slots.FindSlotOf(fresh.id), 7); // no place yet
    CDynamicArray<ZPUID> removed;
    MRVPARTYSLOTS::Apply(lord.id, slots, &removed);
    EXPECT_EQ(removed.GetCount(), 0u);
    // Apply writes the slot back to the unit as row and column: 7 = 1 * 4 + 3, so the place chosen
    // while loading is now stored.
    EXPECT_EQ(fresh.stackPosition[0], 1);
    EXPECT_EQ(fresh.stackPosition[1], 3);
}

TEST(PartySlots, SameStoredPlaceSpillsIntoReserveSlots)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    // Asks for seven reserve slots, while the slots loaded below offer four, so the size is
    // capped.
    const_cast<MRVUNITDESC*>(lord.desc)->stats.stats[MRV_STAT_RESERVE] = 7;
    lord.statsDirty = true;
    lord.stackPosition[0] = 0;
    lord.stackPosition[1] = 0;
    for (int i = 0; i < 7; ++i)
    {
        MRVUNIT& u = w.Unit(("u" + std::to_string(i)).c_str());
        // All seven members claim row 1, column 0, which is slot 4. One can have it and the others
        // must be given other slots, without any unit being lost.
        u.stackPosition[0] = 1;
        u.stackPosition[1] = 0;
        lord.AddPartyMember(&u);
    }
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(&lord);
    EXPECT_EQ(slots.reserveSize, 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(slots.slots[i].IsNull()) << i;
    // Leader and seven members take up slots 0 to 7, so the first free one is slot 8, the start of
    // the reserve.
    EXPECT_EQ(slots.FindFirstFree(), 8);
    CString reason;
    EXPECT_TRUE(MRVPARTYSLOTS::Validate(lord.id, slots, reason)) << reason.GetText();
}

// Takes the refusals one after the other, each from a set of slots built to break one rule. The
// changed sets are copies or new objects, so slots keeps the loaded formation for the CheckSlot
// and InsertUnit calls at the end.
TEST(PartySlots, ValidationReasons)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord", 3);
    const_cast<MRVUNITDESC*>(lord.desc)->stats.stats[MRV_STAT_RESERVE] = 1;
    MRVUNIT& a = w.Unit("a", 2);
    MRVUNIT& b = w.Unit("b", 3);
    MRVUNIT& c = w.Unit("c", 1);
    MRVUNIT& other = Leader(w, "other");
    lord.AddPartyMember(&a);
    lord.AddPartyMember(&b); // cost 5 over leadership 3
    CString reason;
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(&lord);
    // The formation the leader already has passes although it costs 2 + 3 = 5 against a leadership
    // of 3. Adding c below raises the cost to 6, and that is refused.
    EXPECT_TRUE(MRVPARTYSLOTS::Validate(lord.id, slots, reason)) << reason.GetText();
    MRVPARTYSLOTS more = slots;
    more.slots[more.FindFreeSlot()] = c.id;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, more, reason));
    EXPECT_STREQ(reason.GetText(), "msg_LeaderNoLeadership");
    MRVPARTYSLOTS two = slots;
    two.slots[two.FindFreeSlot()] = other.id;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, two, reason));
    // This set is over the leadership too, with 5 + 1 = 6 against 3, yet the second leader is the
    // reason given. The order of the checks decides which message is seen.
    EXPECT_STREQ(reason.GetText(), "msg_TwoLeadersInParty");
    // Only dead units in the formation and a living one in the reserve.
    MRVPARTYSLOTS dead;
    dead.reserveSize = 1;
    dead.slots[0] = lord.id;
    dead.slots[8] = c.id;
    lord.hp = 0;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, dead, reason));
    EXPECT_STREQ(reason.GetText(), "msg_NoAliveInParty");
    // The leader has to live again, or his death could be what decides the cases that follow. Here
    // he stands in reserve slot 8 himself, which is not allowed even with a living unit in the
    // formation.
    lord.hp = 10;
    MRVPARTYSLOTS reserved;
    reserved.reserveSize = 1;
    reserved.slots[8] = lord.id;
    reserved.slots[0] = c.id;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, reserved, reason));
    EXPECT_STREQ(reason.GetText(), "msg_CantReserveUnit");
    // A leader with no units at all in his slots is refused, whereas an empty set is valid for a
    // town.
    MRVPARTYSLOTS none;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, none, reason));
    EXPECT_STREQ(reason.GetText(), "msg_NoUnitsInParty");
    MRVPARTYSLOTS noLeader;
    // The unit in the formation is alive, so the missing leader is what fails.
    noLeader.slots[0] = c.id;
    EXPECT_FALSE(MRVPARTYSLOTS::Validate(lord.id, noLeader, reason));
    EXPECT_STREQ(reason.GetText(), "msg_NoLeadersInParty");
    // With a reserve of 1 the last usable slot is 8, which puts slot 10 out of reach.
    EXPECT_FALSE(MRVPARTYSLOTS::CheckSlot(lord.id, c.id, 10, slots, reason));
    EXPECT_STREQ(reason.GetText(), "Msg_SlotIsNotAvailable");
    EXPECT_FALSE(MRVPARTYSLOTS::CheckSlot(lord.id, c.id, slots.FindSlotOf(a.id), slots, reason));
    EXPECT_STREQ(reason.GetText(), "Msg_SlotIsOccupied");
    // The formation is over its cost: the reserve slot takes the new unit.
    EXPECT_EQ(MRVPARTYSLOTS::InsertUnit(lord.id, c.id, slots, reason), 8);
    // Without a holder there is no place to choose: the result is -1 instead of a slot, and the
    // reason is filled in.
    EXPECT_EQ(MRVPARTYSLOTS::InsertUnit(ZPUID(), c.id, slots, reason), -1);
    EXPECT_STREQ(reason.GetText(), "msg_Impossible");
}

TEST(PartySlots, TownsAndMovesBetweenHolders)
{
    PartyWorld w;
    MRVTOWN town;
    town.side = "elves";
    town.leadership = 2;
    MRVPARTYSLOTS empty;
    CString reason;
    // A town may stand empty, so no units and no leader are needed here.
    EXPECT_TRUE(MRVPARTYSLOTS::Validate(town.id, empty, reason));
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& guard = w.Unit("guard", 1, true);
    lord.AddPartyMember(&a);
    lord.AddPartyMember(&guard);
    MRVPARTYSLOTS source, target;
    source.LoadFromUnit(&lord);
    target.LoadFromTown(&town);
    EXPECT_FALSE(MRVPARTYSLOTS::MoveBetweenHolders(guard.id, source, lord.id, town.id, target, 0, reason));
    EXPECT_STREQ(reason.GetText(), "Msg_GuardianMove");
    // Slot 9 lies beyond the eight formation slots, and the town has no such place to give. The
    // failed moves leave a where it was, so the next call can still move it.
    EXPECT_FALSE(MRVPARTYSLOTS::MoveBetweenHolders(a.id, source, lord.id, town.id, target, 9, reason));
    EXPECT_STREQ(reason.GetText(), "msg_NoPlaceInPaty");
    ASSERT_TRUE(MRVPARTYSLOTS::MoveBetweenHolders(a.id, source, lord.id, town.id, target, 0, reason))
        << reason.GetText();
    // The move works on the two sets of slots, so both are applied before the units and holders
    // are checked. Source and target must come from the same successful move, or a could end up in
    // both places or in neither.
    MRVPARTYSLOTS::Apply(town.id, target, nullptr);
    MRVPARTYSLOTS::Apply(lord.id, source, nullptr);
    EXPECT_EQ(a.holder, town.id);
    // The unit takes over the side of its new holder.
    EXPECT_STREQ(a.side.GetText(), "elves");
    EXPECT_EQ(town.garrison.GetCount(), 1u);
    EXPECT_FALSE(lord.IsInParty(a.id));
    // LeaveHolder works for a garrison as it does for a party.
    EXPECT_TRUE(a.LeaveHolder());
    EXPECT_EQ(town.garrison.GetCount(), 0u);
}

// big1 and big2 are set up like the melee unit except for their cost of 2 and 3, and they end in
// slots 3 and 5. The unit that is both caster and healer goes to slot 2, while the melee unit
// keeps slot 1.
TEST(PartySlots, AutoArrangeByClassAndSize)
{
    PartyWorld w;
    MRVUNIT& big1 = w.Unit("big1", 2);
    MRVUNIT& big2 = w.Unit("big2", 3);
    MRVUNIT& melee = w.Unit("melee");
    MRVUNIT& healer = w.Unit("healer");
    const_cast<MRVUNITDESC*>(healer.desc)->unit_class = MRV_UNIT_CLASS_CASTER;
    const_cast<MRVUNITDESC*>(healer.desc)->healer = 1;
    MRVPARTYSLOTS slots;
    slots.slots[0] = healer.id;
    slots.slots[1] = melee.id;
    slots.slots[4] = big1.id;
    slots.slots[6] = big2.id;
    EXPECT_TRUE(slots.AutoArrange());
    EXPECT_EQ(slots.slots[3], big1.id);
    EXPECT_EQ(slots.slots[5], big2.id);
    EXPECT_EQ(slots.slots[1], melee.id);
    EXPECT_EQ(slots.slots[2], healer.id);
}

TEST(PartySlots, MoveToSlotSwapsOrMakesRoom)
{
    PartyWorld w;
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& b = w.Unit("b");
    MRVUNIT& c = w.Unit("c");
    MRVPARTYSLOTS slots;
    slots.slots[0] = a.id;
    slots.slots[1] = b.id;
    EXPECT_FALSE(slots.MoveToSlot(-1, a.id));
    // The unit already stands in slot 0, so there is nothing to move and the answer is false.
    EXPECT_FALSE(slots.MoveToSlot(0, a.id));
    // Both units are in the set, so they trade places.
    EXPECT_TRUE(slots.MoveToSlot(1, a.id));
    EXPECT_EQ(slots.slots[0], b.id);
    EXPECT_EQ(slots.slots[1], a.id);
    // c comes from outside and has no slot to trade. The unit in its way, b, is moved to slot 2,
    // the first free one, since a holds slot 1.
    EXPECT_TRUE(slots.MoveToSlot(0, c.id));
    EXPECT_EQ(slots.slots[0], c.id);
    EXPECT_EQ(slots.slots[2], b.id);
}

// A small set of descriptions in which the patterns below have few answers. At levels 1 and 2 the
// empire has just sword and axe, its highest melee unit is the knight at 5, and the elves have one
// caster of level 4, the mage. A new entry can change what the resolution tests pick.
struct PatternWorld : PartyWorld
{
    PatternWorld()
    {
        Desc("sword", 1, "empire", 1);
        Desc("axe", 1, "empire", 2);
        Desc("knight", 1, "empire", 5);
        Desc("mage", 2, "elves", 4);
        Desc("priest", 5, "elves", 1);
    }
    // kind uses the numbers a parsed slot carries: 1 for melee, 2 for caster and 5 for healer. A
    // healer is stored as a caster with the healer flag set, so the class alone does not tell the
    // two apart.
    void Desc(const char* id, int32_t kind, const char* side, int32_t level)
    {
        MRVUNITDESC& d = AddDesc(id);
        d.side = side;
        d.level = level;
        d.unit_class = kind == 2 || kind == 5 ? MRV_UNIT_CLASS_CASTER : MRV_UNIT_CLASS_MELEE;
        d.healer = kind == 5 ? 1 : 0;
    }
    // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. The
    // descriptions are passed along so that names in unit statements can be looked up.
    MRVPARTYPATTERN Parse(const char* text)
    {
        MRVPARTYPATTERN pattern;
        EXPECT_TRUE(ParseInlinePartyPattern(text, "test", pattern, &descs));
        return pattern;
    }
};

TEST(PartyPattern, ReadsClassAndUnitStatements)
{
    PatternWorld w;
    struct Case
    {
        const char* text;
        // The numbers are checked after they were put in order. A range "5 - 2" becomes 5 to 5,
        // level 0 becomes 1 and count 0 becomes 1. In "healer elves 3 - 6 2" the level 2 is raised
        // to the minimum 3, while the 7 in "rouge 0 any 2 7" stays although the range ends at 2. A
        // value that was not given is -1.
        int32_t kind, count, min, max, level;
        const char* race;
    } cases[] = {
        {"melee empire 3 - 5", 1, 1, 3, 5, -1, "empire"},
        {"caster 2 elves 4", 2, 2, 4, 4, -1, "elves"},
        {"melee empire 5 - 2", 1, 1, 5, 5, -1, "empire"},
        {"melee empire 0", 1, 1, 1, 1, -1, "empire"},
        {"healer elves 3 - 6 2", 5, 1, 3, 6, 3, "elves"},
        {"rouge 0 any 2 7", 4, 1, 2, 2, 7, "any"},
        {"unit 3 knight 0", 0, 3, -1, -1, 1, ""},
    };
    for (const Case& c : cases)
    {
        const MRVPARTYPATTERN p = w.Parse(c.text);
        ASSERT_EQ(p.slots.GetCount(), 1u) << c.text;
        const MRVPARTYSLOT& s = p.slots[0];
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.count, c.count) << c.text;
        EXPECT_EQ(s.min_level, c.min) << c.text;
        EXPECT_EQ(s.max_level, c.max) << c.text;
        EXPECT_EQ(s.level, c.level) << c.text;
        EXPECT_STREQ(s.race.GetText(), c.race) << c.text;
    }
    // An unknown unit loses its statement, but the parse as a whole still succeeds, as Parse
    // itself checks.
    EXPECT_EQ(w.Parse("unit nobody 2").slots.GetCount(), 0u);
    EXPECT_STREQ(w.Parse("id Guards melee empire 1").id.GetText(), "Guards");
}

TEST(PartyPattern, ResolutionPicksDistinctDescriptionsAndRelaxes)
{
    PatternWorld w;
    // The picks are random, so a fixed seed keeps the run repeatable.
    crt_srand(5);
    std::vector<MRVPARTYENTRY> out;
    // Sword and axe both fit both slots. The second slot avoids the description already taken, so
    // the result holds one of each, whichever comes first.
    ASSERT_TRUE(ResolvePartyPattern(w.Parse("melee empire 1 - 2 melee empire 1 - 2"), out, &w.descs));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].unit_id.EqualNoCase(out[1].unit_id.GetText()));
    // Only one description fits: both slots take it.
    ASSERT_TRUE(ResolvePartyPattern(w.Parse("caster elves 4 caster elves 4"), out, &w.descs));
    EXPECT_STREQ(out[0].unit_id.GetText(), "mage");
    EXPECT_STREQ(out[1].unit_id.GetText(), "mage");
    // Nothing at level 9 or above; the level drops to the highest below.
    ASSERT_TRUE(ResolvePartyPattern(w.Parse("melee empire 9 - 12"), out, &w.descs));
    EXPECT_STREQ(out[0].unit_id.GetText(), "knight");
    // An unknown race goes only after the levels ran out.
    ASSERT_TRUE(ResolvePartyPattern(w.Parse("healer orcs 3"), out, &w.descs));
    EXPECT_STREQ(out[0].unit_id.GetText(), "priest");
    // A first slot that finds nothing at all leaves the leader to the next.
    MRVPARTYPATTERN p = w.Parse("unit 2 sword 3");
    ASSERT_TRUE(ResolvePartyPattern(p, out, &w.descs));
    EXPECT_EQ(out.size(), 1u);
    // The entry carries the level from the statement, not the level 1 of the sword's description.
    EXPECT_EQ(out[0].level, 3);
}

TEST(PartyPattern, HugeCountsAndLevelsStopAtAFullParty)
{
    PatternWorld w;
    std::vector<MRVPARTYENTRY> out;
    // The count of a billion must stop at the entry limit instead of growing the list. No
    // description reaches level 2000000000 either, so the search drops to the knight at 5.
    ASSERT_TRUE(ResolvePartyPattern(w.Parse("melee 1000000000 empire 2000000000 caster 5 elves 1"), out, &w.descs));
    EXPECT_EQ(out.size(), MRV_PARTY_PATTERN_MAX_ENTRIES);
    EXPECT_STREQ(out[0].unit_id.GetText(), "knight");
}

TEST(PartyPattern, CreatePartyMakesLeaderAndMembers)
{
    PatternWorld w;
    const ZPUID made = gmMRVPartyPatternDatabase::CreateParty(w.Parse("unit knight 6 melee 2 empire 1 - 2 caster elves 4"));
    MRVUNIT* lord = MRVUNIT::FromId(made);
    ASSERT_NE(lord, nullptr);
    EXPECT_STREQ(lord->desc->id.GetText(), "knight");
    // The first statement supplies the leader; the two melee units and the caster make the three
    // members.
    EXPECT_EQ(lord->partyMembers.GetCount(), 3u);
    CString reason;
    MRVPARTYSLOTS slots;
    slots.LoadFromUnit(lord);
    EXPECT_TRUE(MRVPARTYSLOTS::Validate(lord->id, slots, reason)) << reason.GetText();
    delete lord; // the leader owns the party it was made with
}


TEST(PartyPattern, InlineSlotsWithoutCandidatesAreReported)
{
    PatternWorld w;
    LogCapture log;
    w.Parse("melee orcs 2 - 3 caster elves 4");
    EXPECT_TRUE(log.Contains("test : not found any unit for party pattern 'melee orcs 2 - 3 caster elves 4' "
                             "(melee orcs 2-3)"))
        << log.Text();
    // One report for two slots: the caster slot finds the mage, so just the orc slot is named. The
    // message quotes the whole pattern and then the slot that failed.
    EXPECT_EQ(log.Count("not found any unit"), 1u);
    log.Clear();
    w.Parse("unit ghost");
    EXPECT_TRUE(log.Contains("unknown unit : 'ghost'")) << log.Text();
}

// The faulty statements come first and level last, so reading level 3 proves that each bad entry
// was passed over up to its own end. Even an unknown profile leaves a unit to return, which the
// test has to delete.
TEST(UnitSave, UnknownNamesInABlockAreReportedAndSkipped)
{
    PartyWorld w;
    LogCapture log;
    MRVUNIT* unit = LoadUnitFromText("unit_data { profile \"nobody\",\"x\",1,0,0,0; unit_id \"lost\"; "
                                     "item \"nothing\",2,0; effect none,3; level 3; }",
                                     "bad");
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(log.Contains("invalid unit id: nobody")) << log.Text();
    EXPECT_TRUE(log.Contains("unknown item 'nothing'")) << log.Text();
    EXPECT_TRUE(log.Contains("unknown effect 'none'")) << log.Text();
    EXPECT_EQ(unit->level, 3); // the rest of the block still loads
    EXPECT_STREQ(unit->unitId.GetText(), "lost");
    delete unit;
}

// Writes the save form, with all three switches off; the network test turns on the first two.
std::string Block(MRVUNIT& unit)
{
    std::string text;
    unit.WriteUnit(text, false, false, false);
    return text;
}

// Writes a leader with party and reserve, loads the text and writes it again; both texts must be
// equal. A new field in the block has to be written and read in the same way to keep this true.
TEST(UnitSave, LeaderBlockRoundTripsByteForByte)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    // Double quotes enclose strings in the block, so those inside the name are written as single
    // ones. The loaded name then has single quotes, and the second text still equals the first.
    lord.name = "Say \"hi\"";
    lord.prevHex = 12;
    lord.battlePartners.push_back("orc");
    MRVUNIT& a = w.Unit("a");
    MRVUNIT& b = w.Unit("b");
    MRVUNIT& r = w.Unit("r");
    a.summon = true;
    a.story = true;
    lord.AddPartyMember(&a);
    lord.AddPartyMember(&b);
    lord.AddToReserve(&r);
    // Larger than the 2147483647 a signed 32-bit number can hold, so the value survives only if it
    // is written and read as unsigned.
    lord.battleParameters[2] = 4000000000u;
    const std::string first = Block(lord);
    EXPECT_NE(first.find("name \"Say 'hi'\";"), std::string::npos) << first;
    EXPECT_NE(first.find("summon;story;stackpos -1,-1;\n"), std::string::npos);
    EXPECT_NE(first.find("was_battle_with \"orc\";skillgrid_freepoint"), std::string::npos);
    EXPECT_EQ(first.find("aggro_radius"), std::string::npos);
    EXPECT_EQ(first.find("movwm_limit"), std::string::npos);
    const size_t prev = first.find(" prev_hex 12;\n");
    // The search begins at 2 so that the opening of the leader's own block is not taken for a
    // nested one.
    const size_t nested = first.find("\nunit_data {", 2);
    const size_t reserveBlock = first.find("\nunit_reserve {");
    // Searches from the end, because the nested blocks have details of their own. The checks below
    // fix the order: the leader's prev_hex, the member blocks, the reserve, then the rest of the
    // leader.
    const size_t ownDetails = first.rfind(" unit_state_info");
    ASSERT_NE(prev, std::string::npos);
    EXPECT_LT(prev, nested);
    EXPECT_LT(nested, reserveBlock);
    EXPECT_LT(reserveBlock, ownDetails);
    // The originals go, so the loaded units take their ids back.
    for (auto& unit : w.units)
        unit->DisbandParty(false);
    // From here on lord, a, b and r refer to units that are gone; the rest of the test uses just
    // the saved text.
    w.units.clear();
    MRVUNIT* loaded = LoadUnitFromText(first.c_str(), "test");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->partyMembers.GetCount(), 2u);
    EXPECT_EQ(loaded->reserve.GetCount(), 1u);
    // The two pieces joined give first again, so this compares the whole text.
    EXPECT_EQ(Block(*loaded), first.substr(0, first.find("name ")) + first.substr(first.find("name ")));
    EXPECT_EQ(loaded->battleParameters[2], 4000000000u);
    delete loaded;
}

TEST(UnitSave, NetworkFormWritesMemberIds)
{
    PartyWorld w;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    a.networkId = 17;
    lord.AddPartyMember(&a);
    lord.partyMembers.Add(ZPUID(77, 5, 5, 5)); // stale
    std::string text;
    lord.WriteUnit(text, true, true, false);
    // 17 is the network id of a, and the stale id, which belongs to no unit, is written as -1
    // instead of being left out.
    EXPECT_NE(text.find(" unit_net_subunits -1 2 0, 17, -1;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("net_profile \"d_lord\""), std::string::npos);
    EXPECT_NE(text.find("unit_rand_state \""), std::string::npos);
    // Takes the stale id out again, so that the fixture breaks up a party of real members.
    lord.partyMembers.RemoveAt(1);
}

TEST(UnitSave, BadBlocksLoadWhatTheyCan)
{
    PartyWorld w;
    // Unknown names, a block without its closing brace and an empty profile with nested blocks cut
    // short. In each case a block was opened, and that is enough to get a unit back; the text
    // without a block gives null.
    const char* texts[] = {
        "unit_data { profile \"nobody\",\"x\",1,0,0,0; hp 5; item \"nothing\",1,0; effect none,3; }",
        "unit_data { skillgrid2 99 1 2 3; level 4;",
        "unit_data { profile ; unit_data { unit_reserve {",
    };
    for (const char* text : texts)
    {
        MRVUNIT* unit = LoadUnitFromText(text, "bad");
        ASSERT_NE(unit, nullptr) << text;
        delete unit;
    }
    EXPECT_EQ(LoadUnitFromText("nothing here", "bad"), nullptr);
}

// Member blocks are read one level of the reader at a time, down to the
// nesting limit; a deeper text is refused with its log line, also one deep
// enough to overflow the stack of a reader that went on down.
TEST(UnitSave, MemberBlocksNestNoDeeperThanTheLimit)
{
    PartyWorld w;
    // Builds blocks one inside the other and closes them all at the end: depth 2 gives two opening
    // lines followed by "}}". With reserve set, the outermost block is a unit_reserve as well.
    const auto nested = [](uint32_t depth, bool reserve) {
        std::string text;
        for (uint32_t i = 0; i < depth; ++i)
            text += reserve ? "unit_reserve {\n" : "unit_data {\n";
        return text + std::string(depth, '}');
    };
    struct Case
    {
        uint32_t depth;
        bool reserve;
        bool whole;
    };
    // The limit itself must still load whole and one level more must not, for both kinds of block.
    for (const Case& c : std::vector<Case>{{3, false, true},
                                           {kUnitBlockDepthLimit, false, true},
                                           {kUnitBlockDepthLimit, true, true},
                                           {kUnitBlockDepthLimit + 1, false, false},
                                           {kUnitBlockDepthLimit + 1, true, false},
                                           {200000, false, false}})
    {
        LogCapture log;
        MRVUNIT* unit = LoadUnitFromText(nested(c.depth, c.reserve).c_str(), "deep");
        ASSERT_NE(unit, nullptr) << c.depth;
        // Each level is the only member of the level above it, down to the
        // limit.
        uint32_t levels = 1;
        for (const MRVUNIT* at = unit; at; ++levels)
        {
            const CDynamicArray<ZPUID>& members = c.reserve ? at->reserve : at->partyMembers;
            at = members.GetCount() == 1 ? MRVUNIT::FromId(members[0]) : nullptr;
        }
        EXPECT_EQ(levels - 1, std::min(c.depth, kUnitBlockDepthLimit)) << c.depth;
        // The 16 is part of the expected text, so a change of kUnitBlockDepthLimit has to be made
        // here too.
        EXPECT_EQ(log.Contains("MRVUNIT::LoadUnit : unit blocks nested deeper than 16 in 'deep'"), !c.whole)
            << c.depth << log.Text();
        EXPECT_EQ(log.Contains("block of '' ends early"), !c.whole) << c.depth << log.Text();
        delete unit;
    }
}

TEST(BattleState, ParametersNeedExactlyEight)
{
    PartyWorld w;
    MRVUNIT& u = w.Unit("u");
    struct Case
    {
        const char* text;
        bool ok;
    } cases[] = {{"1 2 3 4 5 6 7 8", true}, {"1 2 3 4 5 6 7", false}, {"1 2 3 4 5 6 7 8 9", false}, {"", false}};
    for (const Case& c : cases)
    {
        // Puts a known value in place before each parse. A refused text must leave the 42 alone,
        // which shows that nothing is stored until the count of eight is certain.
        u.battleParameters[0] = 42;
        EXPECT_EQ(ParseBattleParameters(c.text, &u), c.ok) << c.text;
        EXPECT_EQ(u.battleParameters[0], c.ok ? 1u : 42u) << c.text;
    }
    // 2 to 8 are left from the one text that was accepted, and the 42 was set again by the later
    // rounds of the loop.
    EXPECT_STREQ(u.GetBattleParametersText().GetText(), "42 2 3 4 5 6 7 8");
}

// Hands the parser the part of an arena line that ReadArenaUnitLine expects, which starts behind
// the name and the two values after it. The text is taken away from the parser again before the
// parser goes.
bool ReadLine(MRVUNIT& unit, const std::string& rest)
{
    ZP_PARSER parser;
    SFLoadGameParserInit(parser);
    parser.SetText(rest.c_str(), int32_t(rest.size()), CString("arena"));
    const bool ok = unit.ReadArenaUnitLine(parser);
    parser.SetText(nullptr, 0);
    return ok;
}

TEST(BattleState, ArenaLineRoundTripAndUnknownSummoner)
{
    PartyWorld w;
    MRVUNIT& u = w.Unit("u");
    MRVUNIT& s = w.Unit("s");
    u.movesSpent[1] = 3;
    u.spentAp = 2;
    u.summon = true;
    u.summoner = s.id;
    u.arenaCounters[0] = -4;
    u.spentUp = 1;
    std::string line;
    u.WriteArenaUnit(line);
    // rfind with position 0 can match only at the start, so this asks whether the line begins with
    // the expected text.
    EXPECT_EQ(line.rfind("arena_unit \"u\" 4294967295 0.0000 3 2 0 0 0 0 0 1 0 \"s\" -4 0 0 \"\" \"\" 0 1 ;\n", 0), 0u)
        << line;
    MRVUNIT& v = w.Unit("v");
    // "0.0000 " is 7 characters long, so rest begins with "3 2", the moves and action points
    // spent.
    const std::string rest = line.substr(line.find("0.0000 ") + 7);
    EXPECT_TRUE(ReadLine(v, rest));
    EXPECT_EQ(v.summoner, s.id);
    EXPECT_EQ(v.arenaCounters[0], -4);
    EXPECT_EQ(v.spentUp, 1);
    MRVUNIT& x = w.Unit("x");
    // Nine numbers stand before the summoner, as in the written line. The reader stores them as it
    // goes and gives up at the unknown name, so movesSpent[1] is already 1 while the 5s after the
    // name never arrive.
    EXPECT_FALSE(ReadLine(x, "1 1 1 1 1 1 1 1 1 \"ghost\" 5 5 5 \"\" \"\" 1 1 ;"));
    EXPECT_EQ(x.movesSpent[1], 1);
    EXPECT_EQ(x.arenaCounters[0], 0); // left unread
}

} // namespace

// A town of the test's own, found by the units through its id alone: its gate
// lets no unit out.
class ShutGateTown final : public UnitTown
{
public:
    // Registers the object as a UnitTown, because those who look up the id know the base and not
    // this class. The destructor removes the entry, so the id does not outlive the town.
    ShutGateTown() { id = g_objectRegistry->Add(static_cast<UnitTown*>(this), MRV_TOWN_KIND); }
    ~ShutGateTown() override { g_objectRegistry->Remove(id); }
    int32_t GetGarrisonSize() const override { return int32_t(garrison.GetCount()); }
    // The comma sets the message first and then returns false, so each refusal comes with its
    // reason.
    bool CanMoveUnit(const ZPUID&, CString& message) const override { return message = "Msg_GateShut", false; }
    // Stores the id alone; the unit's own holder is not changed.
    bool AddToGarrison(const ZPUID& unitId) override { return garrison.Add(unitId), true; }
    bool RemoveFromGarrison(const ZPUID&) override { return false; }
    bool IsFriendlyTo(const char*) const override { return false; }
};

// MoveBetweenHolders is given just the id of the town, and "Msg_GateShut" is set by ShutGateTown
// alone. Seeing that text proves that the registered town was asked through its virtual method.
TEST(PartySlots, UnitsFollowTheRulesOfAnyRegisteredTown)
{
    PartyWorld w;
    // Declared after the world, so the town leaves the registry before the units are destroyed.
    ShutGateTown town;
    MRVUNIT& lord = Leader(w, "lord");
    MRVUNIT& a = w.Unit("a");
    town.AddToGarrison(a.id);
    MRVPARTYSLOTS source, target;
    source.InitFromHolder(town.id);
    EXPECT_GE(source.FindSlotOf(a.id), 0) << "the garrison fills the town's slots";
    target.LoadFromUnit(&lord);
    CString reason;
    EXPECT_FALSE(MRVPARTYSLOTS::MoveBetweenHolders(a.id, source, town.id, lord.id, target, 1, reason));
    EXPECT_STREQ(reason.GetText(), "Msg_GateShut");
}
