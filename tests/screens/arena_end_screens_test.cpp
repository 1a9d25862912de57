// The battle's action and end screens over their sample layouts on a game
// core with two small parties: the summary's side totals, the details'
// rows, the unseen-battle screen and the scene drawing, the arena
// inventory's list and refusals, and the skill bar and unit actions of the
// battle HUD; their rules as tables.

#include "game/screens/gmMRVArenaActionLink.h"
#include "game/screens/gmMRVArenaEndScreens.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/screens/gmMRVArenaInventory.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVUnitInfo.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "screens/front_end_support.h"
#include "support/any_screen_notice.h"
#include "kit/core_trace.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using Hud = GMMRV_ARENA_INTERFACE;

// --- Rules free of windows ---

TEST(ArenaEndRules, DamageTemplateIsUsedOnlyWithTwoIntegerConversions)
{
    // A template is used when it holds exactly two conversions that each read a plain int; width
    // and flags are allowed and %% reads nothing. The others would misuse the two integers: %s
    // takes a pointer, %ld a long, %n writes through a pointer, a third %d has no argument and a
    // lone % at the end is incomplete. Those, and an empty or null template, give the built-in
    // wording, such as "120 (3 killed)".
    const struct
    {
        const char* format;
        int32_t dealt, kills;
        const char* text;
    } cases[] = {
        {"%d (%d killed)", 120, 3, "120 (3 killed)"},
        {"%d / %d", 7, 1, "7 / 1"},
        {"%5d|%-3d|", 7, 1, "    7|1  |"},
        {"100%% %d %d", 7, 1, "100% 7 1"},
        {"%i (%i)", 9, 2, "9 (2)"},
        // Translations that would read other arguments fall back.
        {"%s (%d killed)", 120, 3, "120 (3 killed)"},
        {"%d killed", 120, 3, "120 (3 killed)"},
        {"%d %d %d", 120, 3, "120 (3 killed)"},
        {"%ld (%d)", 120, 3, "120 (3 killed)"},
        {"%n%d %d", 120, 3, "120 (3 killed)"},
        {"%d (%d killed)%", 120, 3, "120 (3 killed)"},
        {"", 120, 3, "120 (3 killed)"},
        {nullptr, 120, 3, "120 (3 killed)"},
        // A unit that killed nobody shows its damage alone, whatever the
        // template.
        {"%d (%d killed)", 45, 0, "45"},
        {"%s", 0, 0, "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format ? c.format : "(null)");
        EXPECT_EQ(std::string(ArenaEndRules::DamageText(c.format, c.dealt, c.kills).GetText()), c.text);
    }
}

TEST(ArenaEndRules, ExperienceCellShowsTheBonusWithItsSignOrTheLevelCap)
{
    // The share comes first and a bonus other than zero follows with its sign. The cap text
    // replaces the number when the unit is capped and both values are zero: a capped unit with 0
    // and 3 still shows "0+3", and one with 12 and 0 shows "12".
    const struct
    {
        int32_t share, bonus;
        bool capped;
        const char* text;
    } cases[] = {
        {40, -5, false, "40-5"}, {40, 5, false, "40+5"}, {40, 0, false, "40"}, {0, 0, true, "CAP"},
        {0, 0, false, "0"},      {0, 3, true, "0+3"},    {12, 0, true, "12"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.share) + " " + std::to_string(c.bonus));
        EXPECT_EQ(std::string(ArenaEndRules::ExperienceText(c.share, c.bonus, c.capped, "CAP").GetText()), c.text);
    }
}

TEST(SkillBarRules, ButtonsGrowUpInColumnsOfEightAndOnlyTheFirstTenHaveHotKeys)
{
    // Columns are 64 apart and rows go up by 64: x = 32 + 64 * (n / 8), y = 705 - 64 * (n % 8),
    // less another 64 when raised. For n = 15 raised that is x = 32 + 64 = 96 and y = 705 - 448 -
    // 64 = 193. The tenth button takes key 0, and from n = 10 on the key is null.
    const struct
    {
        int32_t n;
        bool raised;
        int32_t x, y;
        const char* key;
    } cases[] = {
        {0, false, 32, 705, "GUI_HotKey_1"},  {1, false, 32, 641, "GUI_HotKey_2"},
        {7, false, 32, 257, "GUI_HotKey_8"},  {8, false, 96, 705, "GUI_HotKey_9"},
        {9, false, 96, 641, "GUI_HotKey_0"},  {10, false, 96, 577, nullptr},
        {16, false, 160, 705, nullptr},       {0, true, 32, 641, "GUI_HotKey_1"},
        {8, true, 96, 641, "GUI_HotKey_9"},   {15, true, 96, 193, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.n) + (c.raised ? " raised" : ""));
        const SkillButtonPlace place = Hud::PlaceSkillButton(c.n, c.raised);
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.y, c.y);
        // A std::string cannot be built from a null pointer, so both sides turn a missing key into
        // a dash first.
        EXPECT_EQ(std::string(place.hotKey ? place.hotKey : "-"), std::string(c.key ? c.key : "-"));
    }
    // The argument decides about the ready bit alone; the battle bit is set either way.
    EXPECT_EQ(Hud::SkillFilter(true), uint32_t(MRV_SKILL_FILTER_BATTLE));
    EXPECT_EQ(Hud::SkillFilter(false), uint32_t(MRV_SKILL_FILTER_BATTLE | MRV_SKILL_FILTER_READY));
}

// Starts from the defaults of ArenaCursorQuery, on which the cases below build: they name just the
// fields that differ, so a changed default changes what many cases mean.
ArenaCursorQuery Query(int32_t mode)
{
    ArenaCursorQuery q;
    q.targetMode = mode;
    return q;
}

TEST(SkillBarRules, CursorFollowsTheTargetMode)
{
    struct Case
    {
        const char* what;
        ArenaCursorQuery q;
        int32_t cursor;
    };
    // The cases build on one another: q keeps its earlier flags until the next Query call resets
    // it, so reordering the lines between two resets changes the later cases. The add helper takes
    // q by value because each case needs its own snapshot.
    std::vector<Case> cases;
    auto add = [&](const char* what, ArenaCursorQuery q, int32_t cursor) { cases.push_back({what, q, cursor}); };
    ArenaCursorQuery q = Query(0);
    q.human = false;
    q.targetMode = 1;
    add("not a human side", q, 0);
    add("nothing acts", Query(0), 0);
    q = Query(0);
    q.hasActive = true;
    add("idle unit over nothing", q, 0);
    q.noMovement = true;
    add("no movement left", q, 6);
    // Being over the GUI outranks the missing movement, so the cursor goes back from 6 to 0.
    q.overGui = true;
    add("no movement left, over the GUI", q, 0);
    q = Query(0);
    q.hasActive = true;
    // For a busy unit the hex decides: on the field the cursor stays 0, off it, with hex -1, it
    // becomes 6.
    q.activeBusy = true;
    q.hex = 12;
    add("busy unit over a hex", q, 0);
    q.hex = -1;
    add("busy unit off the field", q, 6);
    q = Query(0);
    q.hasActive = true;
    // With the select key held and the target in reach the cursor is 5, and a healer turns it into
    // 2, the same pair as over a living enemy and a living ally.
    q.selectKey = true;
    q.canReach = true;
    add("select key, reachable", q, 5);
    q.healer = true;
    add("select key, reachable, healer", q, 2);
    q = Query(0);
    q.hasActive = true;
    q.bannerUnder = true;
    add("banner under the cursor", q, 4);
    q = Query(0);
    q.hasActive = true;
    q.unitUnder = true;
    // The side flag is still unset here, which makes this unit an enemy. The next three cases add
    // to it: an ally gives 6, a healer over that ally 2, and a fallen ally 6 again even for the
    // healer.
    q.underAlive = true;
    add("living enemy", q, 5);
    q.underSameSide = true;
    add("living ally", q, 6);
    q.healer = true;
    add("healer over a living ally", q, 2);
    q.underAlive = false;
    add("healer over a fallen ally", q, 6);
    // In modes 1 and 2 whether the unit under the cursor can be targeted picks 2 over 1. These
    // queries leave hasActive unset, so the mode is looked at before the acting unit.
    q = Query(1);
    add("item, nothing under", q, 1);
    q.unitUnder = true;
    q.canTarget = true;
    add("item on a unit it may be used on", q, 2);
    q = Query(2);
    q.unitUnder = true;
    add("skill over a unit it may not target", q, 1);
    q.canTarget = true;
    add("skill over its target", q, 2);
    // A zone needs no unit under the cursor, but both the key and targets at the hex; dropping the
    // key alone falls back to 1.
    q = Query(2);
    q.selectKey = true;
    q.targetsAtHex = true;
    add("skill zone with targets", q, 2);
    q.selectKey = false;
    add("skill zone without the key", q, 1);
    // The three point modes agree except that mode 4 also asks whether the unit may act at the
    // hex. With canActAtHex false, modes 3 and 5 give 2 and mode 4 gives 1. A unit on the hex or
    // the GUI under the cursor gives 1 in all three, even though the hex is still marked free.
    for (int32_t mode : {3, 4, 5})
    {
        q = Query(mode);
        q.hexFree = true;
        q.canActAtHex = false;
        add(mode == 4 ? "resurrection where the unit may not act" : "free hex", q, mode == 4 ? 1 : 2);
        q.canActAtHex = true;
        add("free hex where it may act", q, 2);
        q.unitUnder = true;
        add("point over a unit", q, 1);
        q.unitUnder = false;
        q.overGui = true;
        add("point over the GUI", q, 1);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hud::ChooseCursor(c.q), c.cursor);
    }
}

// The bottom pane follows the target mode: the living units for moves,
// summons and teleports, the fallen ones for a resurrection point and for
// an item in use that brings units back; a skill keeps the group it
// started from.
TEST(ArenaHudRules, ThePaneFollowsTheTargetMode)
{
    // The forced modes start from the opposite pane, so leaving the pane alone would fail: modes
    // 0, 5 and 3 start with the fallen shown and must end without them, mode 4 the other way
    // round. Mode 1 without such an item and mode 2 hand back the pane they were given.
    const struct
    {
        int32_t mode;
        bool start;
        bool usableItem;
        bool fallen;
    } cases[] = {
        {0, true, false, false}, {5, true, false, false}, {3, true, false, false}, {4, false, false, true},
        {1, false, true, true},  {1, false, false, false}, {1, true, false, true}, {2, true, false, true},
        {2, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " start " << c.start << " item " << c.usableItem);
        EXPECT_EQ(Hud::WantsFallenPane(c.mode, c.start, c.usableItem), c.fallen);
    }
}

// --- Screens over a game core with two parties ---

class ArenaScreens : public front_end_test::FrontEndTest
{
protected:
    // Builds the world the tests share. The order matters: the base class comes first because core
    // is used right after it, the items and the walker description must exist before Make creates
    // units from them, and the sides before units are put on them.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The core receives plain pointers to databases that belong to this fixture, which is why
        // TearDown clears them after the base class is done.
        core->itemDatabase = &items;
        core->unitDescDatabase = &descs;
        descs.SetServices(&items, &skills);
        // The last two arguments are the item type and its price in use points. Types 9 and 10
        // show up in the arena inventory and the sword's type 0 does not. Prices of 1, 3 and 0 let
        // a test choose which items are affordable.
        AddItem("potion", 9, 1);
        AddItem("dear_potion", 9, 3);
        AddItem("rune", 10, 0);
        AddItem("sword", 0, 0);
        // The fixture does not delete the description and leaves it to the database after AddDesc.
        auto* desc = new MRVUNITDESC();
        desc->id = "walker";
        desc->name = "Walker";
        // Use and action points for the item and action rules.
        desc->stats.stats[MRV_STAT_UP] = 5;
        desc->stats.stats[MRV_STAT_AP] = 3;
        descs.AddDesc(desc);
        MRV_PLAYSIDE* empire = core->worldScene.GetOrAddPlaySide("empire");
        // Player type 1 marks the side played on this machine, so the attacker can be given orders
        // here and the defender cannot.
        empire->playerType = 1;
        core->worldScene.GetOrAddPlaySide("legions")->playerType = 0;
        core->worldScene.GetOrAddPlaySide("neutral")->playerType = 0;
        core->worldScene.CurrentSide = "empire";
        attacker = Make("Attacker", "empire");
        defender = Make("Defender", "legions");
        core->gameMode = MRV_GAME_MODE_ARENA;
        // The battle and the arena scene each keep their own pair of ids, so both are filled with
        // the same two leaders.
        core->Battle().battleAttacker = attacker->id;
        core->Battle().battleDefender = defender->id;
        core->arenaScene.BattleUnitA = attacker->id;
        core->arenaScene.BattleUnitB = defender->id;
    }
    // Takes things down in reverse dependence: screens first, then the lists and ids that refer to
    // units, then the units, then the base class and last the databases.
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        // Closing all screens spares the unseen-battle screen, so it has to be closed by name, as
        // the HUD and the details are here.
        for (const char* name : {"ArenaInvisibleInterface", "ArenaInterface", "ArenaEndDetailsInterface"})
            if (GMMRV_INTERFACE* screen = core->Screens().GetInterfaceByName(name))
                screen->Close();
        core->Battle().battleUnits.RemoveAll();
        core->arenaScene.Units.RemoveAll();
        core->arenaScene.SetActiveUnitId(ZPUID());
        core->arenaScene.BattleUnitA = core->arenaScene.BattleUnitB = ZPUID();
        // The used item points into the item database, so it is let go before that is cleared.
        core->SetUsedItem(nullptr);
        core->targetingKind = 0;
        // An id whose unit a test has already deleted resolves to null, and deleting null does
        // nothing; this is why ids are kept and not pointers.
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
        FrontEndTest::TearDown();
        descs.Clear();
        items.Clear();
        skills.Clear();
    }
    // The name repeats the id, so a failing comparison shows which item it was.
    void AddItem(const char* id, int32_t type, int32_t cost)
    {
        auto* item = new MRVITEM();
        item->id = id;
        item->name = id;
        item->type = type;
        item->usage_cost = cost;
        items.AddItem(item);
    }
    // Creates a unit from the walker description and enters it in the battle, in the arena scene
    // and in the list TearDown deletes from. The caller may use the pointer but does not own it; a
    // test that deletes the unit itself must not touch the pointer again.
    MRVUNIT* Make(const char* name, const char* side)
    {
        ZPUID id;
        EXPECT_TRUE(core->CreateUnit("walker", id, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(id);
        unit->SetSide(side);
        unit->name = name;
        unit->hp = 10;
        made.push_back(id);
        core->Battle().battleUnits.Add(id);
        core->arenaScene.Units.Add(id);
        return unit;
    }
    // The member takes its leader's side and, through Make, also counts as having taken part in
    // the battle. A test that wants an absentee has to remove it from the battle's units
    // afterwards.
    MRVUNIT* Member(MRVUNIT* leader, const char* name)
    {
        MRVUNIT* unit = Make(name, leader->side.GetText());
        // The party list alone: what the end screens walk.
        leader->partyMembers.Add(unit->id);
        return unit;
    }
    // Shows the screen by name and returns it as T. A refused show is recorded without stopping
    // the test, so callers check the pointer themselves.
    template <class T>
    T* Open(const char* name)
    {
        EXPECT_TRUE(core->ShowInterface(name, true)) << name;
        return Screen<T>(name);
    }
    // The screen's own list and not a copy: it follows later opening and closing, so a caller that
    // needs an earlier state has to save it.
    const CDynamicArray<ZPUID>& Windows(GMMRV_INTERFACE* screen) { return *screen->GetWindowList(); }
    // Asks the window itself by message and makes the answer unsigned, so that it compares
    // directly with the colour constants.
    uint32_t Colour(const CDynamicArray<ZPUID>& list, int32_t id)
    {
        const ZPUID window = Window(list, id);
        return uint32_t(gui.SendMessage(&window, 17000, 0, 0));
    }

    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    gmMRVSkillDatabase skills;
    // Ids of the units Make created, in order; TearDown resolves them again before deleting.
    std::vector<ZPUID> made;
    MRVUNIT* attacker = nullptr;
    MRVUNIT* defender = nullptr;
};

TEST_F(ArenaScreens, SideTotalsNeedAMatchingSideAndASummedRecord)
{
    core->Battle().battleStatistics[0].side = "empire";
    core->Battle().battleStatistics[1].side = "legions";
    for (int32_t i = 0; i < 9; ++i)
    {
        // Each total is its index plus 10 or 100, so a result tells which side and which counter
        // it was read from.
        core->Battle().battleStatistics[0].totals[i] = 10 + i;
        core->Battle().battleStatistics[1].totals[i] = 100 + i;
    }
    const struct
    {
        const char* owner;
        bool unsummed;
        // With the values above, 10, 15, 18, 11, 16, 13 means counters 0, 5, 8, 1, 6 and 3 in that
        // order. The owner's side is matched without regard to case. An unknown side, an empty one
        // and a record not yet summed each give -1 in all six places.
        std::vector<int32_t> totals;
    } cases[] = {
        // First counter, kills, average damage, damage, experience
        // received, experience gained.
        {"empire", false, {10, 15, 18, 11, 16, 13}},
        {"LEGIONS", false, {100, 105, 108, 101, 106, 103}},
        {"elves", false, {-1, -1, -1, -1, -1, -1}},
        {"", false, {-1, -1, -1, -1, -1, -1}},
        {"empire", true, {-1, -1, -1, -1, -1, -1}},
        {"legions", true, {-1, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.owner) + (c.unsummed ? " unsummed" : ""));
        // True here means that the sums are still outstanding, so the unsummed cases set it.
        core->Battle().battleStatisticsReady = c.unsummed;
        int32_t totals[6];
        ArenaEndRules::SideTotals(*core, c.owner, totals);
        EXPECT_EQ(std::vector<int32_t>(totals, totals + 6), c.totals);
    }
}

TEST_F(ArenaScreens, EndScreenAveragesTheDamageOverTheLeaderAndItsMembers)
{
    // The members have to join before InitBattleStatistics runs. The counters given along the way
    // do not survive that call, which is why they are written a second time below.
    attacker->battleParameters[ArenaEndRules::kDamageDealt] = 60;
    for (const char* name : {"A1", "A2", "A3"})
        Member(attacker, name)->battleParameters[ArenaEndRules::kDamageDealt] = 20;
    Member(defender, "D1")->battleParameters[ArenaEndRules::kKills] = 2;
    core->Battle().battleStatisticsReady = false;
    core->Battle().InitBattleStatistics(attacker, defender);
    // The counters were zeroed by the start of the battle: set them again.
    attacker->battleParameters[ArenaEndRules::kDamageDealt] = 60;
    for (uint32_t i = 0; i < attacker->partyMembers.GetCount(); ++i)
        MRVUNIT::FromId(attacker->partyMembers[i])->battleParameters[ArenaEndRules::kDamageDealt] = 20;
    MRVUNIT::FromId(defender->partyMembers[0])->battleParameters[ArenaEndRules::kKills] = 2;

    auto* end = Open<GMMRV_ARENA_END_INTERFACE>("ArenaEndInterface");
    ASSERT_NE(end, nullptr);
    // Opened before the sums: every total of both sides is -1.
    for (int32_t id : {1011, 1012, 1013, 1014, 1015, 1016, 1021, 1022, 1023, 1024, 1025, 1026})
        EXPECT_EQ(Text(Windows(end), id), "-1") << id;
    // The screen is closed, the sums are made and it is opened again, so the texts checked next
    // come from an opening that already had the totals.
    end->Close();
    core->Battle().SumBattleStatistics();
    end->Open();
    EXPECT_EQ(Text(Windows(end), 1004), "Attacker");
    EXPECT_EQ(Text(Windows(end), 1007), "Defender");
    // 60 from the leader and 20 from each of three members make 120; over four units that is 30.
    EXPECT_EQ(Text(Windows(end), 1014), "120");
    EXPECT_EQ(Text(Windows(end), 1013), "30") << "120 over the leader and three members";
    // Both kills come from the member D1, so a total taken from the leader alone would be 0.
    EXPECT_EQ(Text(Windows(end), 1022), "2");
    // Outside network games the countdown stays hidden.
    EXPECT_FALSE(Shown(Windows(end), 1027));
}

TEST_F(ArenaScreens, DetailsListUnitsThatTookPartByExperienceWithOtherSidesInRed)
{
    struct Row
    {
        const char* name;
        MRVUNIT* leader;
        int32_t share, bonus, kills;
        bool tookPart;
    };
    // Shares are chosen so that each rule shows. Absent has the highest share of the attacker's
    // side and would come first if it were listed. Enemy has 60, more than High's 40, yet must
    // come after the attacker's whole side, so experience orders units within a side and not
    // across both.
    const Row rows[] = {
        {"Low", attacker, 5, 0, 0, true},  {"High", attacker, 40, -5, 2, true}, {"Absent", attacker, 90, 0, 0, false},
        {"Mid", attacker, 20, 5, 0, true}, {"Enemy", defender, 60, 0, 1, true},
    };
    for (const Row& row : rows)
    {
        MRVUNIT* unit = Member(row.leader, row.name);
        // The counters are unsigned, so the bonus of -5 is stored wrapped around and has to come
        // back as negative for the cell to read "40-5".
        unit->battleParameters[ArenaEndRules::kExperienceShare] = uint32_t(row.share);
        unit->battleParameters[ArenaEndRules::kBonusExperience] = uint32_t(row.bonus);
        unit->battleParameters[ArenaEndRules::kKills] = uint32_t(row.kills);
        unit->battleParameters[ArenaEndRules::kDamageDealt] = 33;
        // The unit leaves the battle's list but stays in its leader's party, so a screen that
        // walks the party without asking who fought would still show it.
        if (!row.tookPart)
            core->Battle().battleUnits.RemoveAt(uint32_t(core->Battle().battleUnits.Find(unit->id)));
    }
    auto* details = Open<GMMRV_ARENA_END_DETAILS_INTERFACE>("ArenaEndDetailsInterface");
    ASSERT_NE(details, nullptr);
    const std::vector<std::string> expected = {"High", "Mid", "Low", "Attacker", "Enemy", "Defender"};
    std::vector<std::string> names;
    // Row r of the name column is window 2100 + r. Rows without a unit are empty and are skipped,
    // so the comparison covers the order and also that no seventh name appears.
    for (int32_t r = 0; r < GMMRV_ARENA_END_DETAILS_INTERFACE::kRows; ++r)
        if (!Text(Windows(details), 2100 + r).empty())
            names.push_back(Text(Windows(details), 2100 + r));
    EXPECT_EQ(names, expected);
    // Row 0 is High with two kills, so the damage template applies; row 1 is Mid with none.
    EXPECT_EQ(Text(Windows(details), 2200), "33 (2 killed)");
    EXPECT_EQ(Text(Windows(details), 2201), "33") << "no kills: the damage alone";
    EXPECT_EQ(Text(Windows(details), 2600), "40-5");
    EXPECT_EQ(Text(Windows(details), 2601), "20+5");
    EXPECT_EQ(Text(Windows(details), 2602), "5");
    // Each number is the first window of a column. Row 0 is High on the attacker's side, rows 4
    // and 5 are Enemy and Defender, so the colour has to cover the whole row and not just the
    // name.
    for (int32_t column : {2100, 2200, 2300, 2400, 2600})
    {
        EXPECT_NE(Colour(Windows(details), column + 0), GMMRV_ARENA_END_DETAILS_INTERFACE::kOtherSideColour);
        EXPECT_EQ(Colour(Windows(details), column + 4), GMMRV_ARENA_END_DETAILS_INTERFACE::kOtherSideColour);
        EXPECT_EQ(Colour(Windows(details), column + 5), GMMRV_ARENA_END_DETAILS_INTERFACE::kOtherSideColour);
    }
    // Its close button reaches it as the topmost screen.
    Click(Windows(details), 2001);
    EXPECT_FALSE(details->isOpen);
}

TEST_F(ArenaScreens, DetailsShowAtMostEighteenRows)
{
    // Twelve members and a leader make thirteen units on each side, 26 in all, eight more than the
    // rows can hold.
    for (int32_t i = 0; i < 12; ++i)
    {
        Member(attacker, ("A" + std::to_string(i)).c_str());
        Member(defender, ("D" + std::to_string(i)).c_str());
    }
    auto* details = Open<GMMRV_ARENA_END_DETAILS_INTERFACE>("ArenaEndDetailsInterface");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->GetRowUnits().size(), 18u);
    // The attacker's thirteen units come first, then five of the defender's.
    for (size_t r = 0; r < details->GetRowUnits().size(); ++r)
        EXPECT_EQ(MRVUNIT::FromId(details->GetRowUnits()[r])->side.GetText(), std::string(r < 13 ? "empire" : "legions"))
            << r;
}

// The victory or defeat banner stands whole above the summary that opens
// with it.
TEST_F(ArenaScreens, TheResultBannerStandsAboveTheSummary)
{
    // The summary is opened first and stays open, so that its frame gives the edge the banners are
    // measured against.
    auto* summary = Open<GMMRV_INTERFACE>("ArenaEndInterface");
    ASSERT_NE(summary, nullptr);
    RECT below{0, 0, 0, 0};
    const ZPUID frame = Window(Windows(summary), 1002);
    ASSERT_TRUE(gui.GetWindowRect(&frame, &below));
    for (const char* name : {"ArenaVictoryInterface", "ArenaDefeatInterface"})
    {
        SCOPED_TRACE(name);
        auto* result = Open<GMMRV_INTERFACE>(name);
        ASSERT_NE(result, nullptr);
        RECT banner{0, 0, 0, 0};
        const ZPUID window = Window(Windows(result), 1000);
        ASSERT_TRUE(gui.GetWindowRect(&window, &banner));
        // Together the two edges keep the banner whole: its top on the screen and its bottom no
        // lower than the top of the summary's frame.
        EXPECT_GE(banner.top, 0);
        EXPECT_LE(banner.bottom, below.top);
        EXPECT_GT(banner.bottom - banner.top, 40) << "room for the title";
        result->Close();
    }
    summary->Close();
}

TEST_F(ArenaScreens, UnseenBattleScreenStopsTheSceneOnlyWhileOpen)
{
    // The screen switches drawing through the global geometry, so the test puts its own there. The
    // guard is declared after the geometry and is therefore destroyed before it.
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    auto* unseen = Screen<GMMRV_ARENA_INVISIBLE_INTERFACE>("ArenaInvisibleInterface");
    ASSERT_NE(unseen, nullptr);
    // Closing a closed screen leaves the drawing as it is.
    geometry.SetSceneDrawing(false);
    // Drawing was switched off by the test and not by the screen, so closing a screen that is not
    // open must not switch it on.
    unseen->Close();
    EXPECT_FALSE(geometry.IsSceneDrawing());
    geometry.SetSceneDrawing(true);

    ASSERT_TRUE(unseen->Open());
    EXPECT_FALSE(geometry.IsSceneDrawing());
    const ZPUID status = unseen->GetStatusWindow();
    ASSERT_FALSE(status.IsNull());
    // Remembered so that the refused second opening can be shown to have loaded no further
    // windows.
    const uint32_t windows = unseen->GetWindowList()->GetCount();
    EXPECT_FALSE(unseen->Open()) << "a second open";
    EXPECT_EQ(unseen->GetWindowList()->GetCount(), windows) << "nothing loaded twice";
    EXPECT_TRUE(unseen->IsMouseOver());
    EXPECT_FALSE(unseen->IsAutoClosable());
    // The screen has to stay up while the others are closed, so ending it takes its own Close,
    // which also brings the drawing back and empties its window list.
    core->CloseAllInterfaces(nullptr);
    EXPECT_TRUE(unseen->isOpen) << "close-all spares it";
    unseen->Close();
    EXPECT_TRUE(geometry.IsSceneDrawing());
    EXPECT_EQ(unseen->GetWindowList()->GetCount(), 0u);

    // A layout that cannot be loaded still opens and stops the scene; the
    // status window of the last good load is kept.
    unseen->layout = "system\\NoSuchLayout.rs";
    // Opening succeeds although no window was loaded, because stopping the scene does not depend
    // on the layout.
    EXPECT_TRUE(unseen->Open());
    EXPECT_TRUE(unseen->isOpen);
    EXPECT_FALSE(geometry.IsSceneDrawing());
    EXPECT_EQ(unseen->GetStatusWindow(), status);
    // Runs a frame while the status id is left over from the earlier load, whose windows were
    // released by Close.
    unseen->Update();
    unseen->Close();
    // The right layout is put back so that a later opening of this screen finds it.
    unseen->layout = "system\\MRVArenaInvisibleInterface.rs";
    EXPECT_TRUE(geometry.IsSceneDrawing());
}

TEST_F(ArenaScreens, UnseenBattleScreenTakesOnlyTexts)
{
    auto* unseen = Screen<GMMRV_ARENA_INVISIBLE_INTERFACE>("ArenaInvisibleInterface");
    ASSERT_NE(unseen, nullptr);
    ASSERT_TRUE(unseen->Open());
    const ZPUID status = unseen->GetStatusWindow();
    // Both the text and the window id are kept, so a call that is turned down can be shown to have
    // changed neither.
    const std::string before = Text(Windows(unseen), 1000);
    // A number and an empty argument list both return 0, as neither carries a text to show.
    EXPECT_EQ(TellAny<"ArenaInvisibleInterface">(*core, int32_t(5)), 0);
    EXPECT_EQ(TellAny<"ArenaInvisibleInterface">(*core), 0);
    EXPECT_EQ(Text(Windows(unseen), 1000), before);
    EXPECT_EQ(unseen->GetStatusWindow(), status);
    unseen->Close();
}

// --- The arena inventory ---

// An arena that could not be loaded says so over the battle hex, once the
// parties are back on the world map.
TEST_F(ArenaScreens, AnArenaThatFailsToLoadSaysSoInAFloatingText)
{
    // Starting from no floating text makes the single one found below the work of the failed load.
    ASSERT_EQ(core->View().FloatingTexts().GetCount(), 0u);
    core->Battle().FailArenaLoad(nullptr);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);
    ASSERT_EQ(core->View().FloatingTexts().GetCount(), 1u);
    const BattleBubble& bubble = core->View().FloatingTexts().GetBubble(0);
    EXPECT_EQ(bubble.colour, 0xFFFF0000u);
    EXPECT_FALSE(bubble.screenAnchored) << "it floats over the battle hex";
    core->View().FloatingTexts().Clear();
}

class ArenaInventory : public ArenaScreens
{
protected:
    // The active unit and the items need the attacker, so the base SetUp comes first. The order in
    // which the items are added matters: the list keeps it within its affordable and its greyed
    // group.
    void SetUp() override
    {
        ArenaScreens::SetUp();
        core->arenaScene.SetActiveUnitId(attacker->id);
        for (const char* item : {"dear_potion", "sword", "potion", "rune"})
            ASSERT_TRUE(attacker->AddItem(item, 1, nullptr));
    }
    // Leaves the attacker with exactly the given points by setting what it has spent. With a
    // maximum of 5, asking for 2 sets spentUp to 3. The stats are updated first because the
    // maximum is read from them.
    void SetUsePoints(int32_t points)
    {
        attacker->UpdateStats();
        attacker->spentUp = attacker->stats.GetUp() - points;
        ASSERT_EQ(attacker->GetUsePoints(), points);
    }
};

TEST_F(ArenaInventory, ListsPotionsAndRunesAffordableFirst)
{
    attacker->UpdateStats();
    ASSERT_GE(attacker->stats.GetUp(), 3);
    // Prices are 3 for dear_potion, 1 for potion and 0 for rune. With 2 points dear_potion is
    // greyed and moves behind the other two. With 0 points the free rune leads, and the greyed
    // pair follows in the order it was added. The sword is carried but is not listed at any number
    // of points.
    const struct
    {
        int32_t points;
        std::vector<std::string> order;
        std::vector<bool> greyed;
    } cases[] = {
        {3, {"dear_potion", "potion", "rune"}, {false, false, false}},
        {2, {"potion", "rune", "dear_potion"}, {false, false, true}},
        {0, {"rune", "dear_potion", "potion"}, {false, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.points);
        // The points are passed in and not read from the unit, so no screen has to be open and the
        // unit's spent points play no part.
        const std::vector<ArenaInventoryEntry> list = GMMRV_ARENA_INVENTORY_INTERFACE::ListItems(*attacker, c.points);
        std::vector<std::string> order;
        std::vector<bool> greyed;
        for (const ArenaInventoryEntry& entry : list)
        {
            order.push_back(entry.item->id.GetText());
            greyed.push_back(entry.greyed);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(greyed, c.greyed);
    }
}

TEST_F(ArenaInventory, OpeningClearsTheUsedItemAndRefusalsChangeNothing)
{
    // A used item and a targeting kind are set beforehand, so that opening the screen has
    // something to clear.
    core->SetUsedItem(items.FindItem("potion"));
    core->targetingKind = 2;
    auto* screen = Open<GMMRV_ARENA_INVENTORY_INTERFACE>("ArenaInventoryInterface");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(core->GetUsedItem(), nullptr);
    EXPECT_EQ(ArenaActionLink::TargetMode(*core), 0);

    // Each case leaves one reason for the refusal: the first item costs 3 with 2 points left on
    // the right side, the second is cheap but belongs to a unit whose side is not played here.
    const struct
    {
        const char* what;
        const char* item;
        const char* activeSide;
        int32_t points;
        const char* box;
    } cases[] = {
        {"too dear", "dear_potion", "empire", 2, "str_NotEnoughUsePoints"},
        {"unit of another machine", "potion", "legions", 5, "str_CannotUseItem"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUsePoints(c.points);
        core->arenaScene.SetActiveUnitId(c.activeSide == std::string("empire") ? attacker->id : defender->id);
        if (c.activeSide != std::string("empire"))
        {
            // The defender has to carry the item; without it the refusal could come from the
            // missing item, which shows no box.
            ASSERT_TRUE(defender->AddItem(c.item, 1, nullptr));
        }
        screen->UseItem(true, c.item);
        auto* box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
        ASSERT_TRUE(BoxOpen());
        EXPECT_EQ(std::string(box->text.GetText()), TranslateText(c.box, c.box));
        EXPECT_EQ(core->GetUsedItem(), nullptr);
        EXPECT_EQ(ArenaActionLink::TargetMode(*core), 0);
        // Closed after each case, so that an open box in the next one is a new refusal.
        core->Screens().CloseInterface("MessageBoxInterface");
    }
}

TEST_F(ArenaInventory, ChosenItemBecomesTheUsedItemAtTheNextFrame)
{
    // One point is exactly the potion's price, so an item that uses up the last point is still
    // accepted.
    SetUsePoints(1);
    auto* screen = Open<GMMRV_ARENA_INVENTORY_INTERFACE>("ArenaInventoryInterface");
    ASSERT_NE(screen, nullptr);
    screen->ChooseItem(items.FindItem("potion")->uid);
    EXPECT_EQ(core->GetUsedItem(), nullptr) << "not before the frame";
    // The choice is carried out here: the item becomes the used one, the target mode turns to 1
    // and the screen closes itself.
    screen->Update();
    EXPECT_EQ(core->GetUsedItem(), items.FindItem("potion"));
    EXPECT_EQ(ArenaActionLink::TargetMode(*core), 1);
    EXPECT_FALSE(screen->isOpen);
}

TEST_F(ArenaInventory, ItemsAndUnitsThatAreGoneChangeNothing)
{
    auto* screen = Open<GMMRV_ARENA_INVENTORY_INTERFACE>("ArenaInventoryInterface");
    ASSERT_NE(screen, nullptr);
    // An id that names no item profile (a unit's), then an item the leader
    // does not carry, then no active unit at all.
    screen->ChooseItem(defender->id);
    // ChooseItem just notes the id, so a frame has to run before the unknown id is looked up.
    screen->Update();
    screen->UseItem(true, "no_such_item");
    // The attacker does carry a potion, so from here on the missing active unit is the one thing
    // that stops the use.
    core->arenaScene.SetActiveUnitId(ZPUID());
    screen->UseItem(true, "potion");
    EXPECT_EQ(core->GetUsedItem(), nullptr);
    EXPECT_EQ(ArenaActionLink::TargetMode(*core), 0);
    // Unlike the refusals for price or side, these cases pass without a message.
    EXPECT_FALSE(BoxOpen());
}

// --- The HUD's unit actions ---

class ArenaActions : public ArenaScreens
{
protected:
    // The active unit is set before the HUD is shown, so the HUD opens with someone to act.
    void SetUp() override
    {
        ArenaScreens::SetUp();
        core->arenaScene.SetActiveUnitId(attacker->id);
        hud = Screen<Hud>("ArenaInterface");
        ASSERT_NE(hud, nullptr);
        ASSERT_TRUE(core->ShowInterface("ArenaInterface", true));
    }
    // Refusals of the HUD appear as floating texts, so the tests compare this count before and
    // after an action.
    size_t Bubbles() const { return core->View().FloatingTexts().GetCount(); }
    Hud* hud = nullptr;
};

// A cover decision held for the player ends by the HUD's accept (1020) or
// decline (1021) button, and as accepted when the automatic battle (1006),
// on before the click, is clicked; switching the automatic battle on leaves
// the decision to the player.
TEST_F(ArenaActions, TheCoverButtonsEndACoverDecisionHeldForThePlayer)
{
    // Bit 0x20 of the core flags holds the decision and bit 0x01 is the automatic battle, so 0x21
    // is a held decision with the automatic battle already on. The last field is the argument of
    // the traced FinishCover call, or null where no such call may come.
    const struct
    {
        const char* what;
        int32_t window;
        uint32_t flags;
        const char* finished;
    } cases[] = {
        {"accept", 1020, 0x20, "1"},
        {"decline", 1021, 0x20, "0"},
        {"automatic battle on before the click", 1006, 0x21, "1"},
        {"automatic battle off before the click", 1006, 0x20, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both bits are cleared first, because each click changes them and the next case would
        // otherwise start from what the last one left.
        core->coreFlags = (core->coreFlags & ~0x21u) | c.flags;
        TraceOf(*core).ClearRecords();
        hud->OnGuiEvent(0, 2, c.window, 0);
        std::string finished;
        // Collects the argument of FinishCover; the text stays empty when the trace holds no such
        // call, which is what the null case expects.
        for (const CoreRecord& r : TraceOf(*core).GetRecords())
            if (r.operation == "FinishCover")
                finished = r.args;
        EXPECT_EQ(finished, c.finished ? c.finished : "");
        EXPECT_EQ((core->coreFlags & 0x20u) != 0, c.finished == nullptr) << "the turn is no longer held";
    }
}

// The mouse over a window of the HUD keeps its press off the field; the
// lines that only show text over the field (the hint line across the middle
// of the screen, the preview, the battle log) do not.
TEST_F(ArenaActions, OnlyTheHudsOwnControlsKeepTheMouseOffTheField)
{
    const struct
    {
        int32_t window;
        bool over;
    } cases[] = {{1101, true}, {1100, true}, {1030, false}, {1022, false}, {1028, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.window);
        // The window of the HUD's layout with that id.
        ZPUID uid;
        // Walks the gui's windows by index and takes the first with the wanted id. The assertion
        // after it stops the test if the layout holds none.
        for (int32_t index = 1; index < 4096 && uid.IsNull(); ++index)
        {
            ZPUID candidate;
            gui.GetWindowUid(&candidate, index);
            if (!candidate.IsNull() && gui.GetWindowId(&candidate) == c.window)
                uid = candidate;
        }
        ASSERT_FALSE(uid.IsNull());
        // Shown first, so that a window the layout keeps hidden can still be met by the cursor.
        gui.ShowWindow(&uid, 1);
        RECT rect{};
        ASSERT_TRUE(gui.GetWindowRect(&uid, &rect));
        Cursor(int32_t(rect.left + rect.right) / 2, int32_t(rect.top + rect.bottom) / 2);
        // The frame lets the gui and the screens take in the new cursor position before they are
        // asked about it.
        Frame();
        ZPUID under;
        // Makes sure that a false answer below means the window was met and ignored, and not that
        // the cursor missed it.
        ASSERT_TRUE(gui.GetWindowUnderCursor(&under)) << "a window lies under the cursor";
        EXPECT_EQ(hud->IsMouseOver(), c.over);
        EXPECT_EQ(core->IsMouseOverInterface(), c.over);
    }
}

TEST_F(ArenaActions, ARightClickOnALeadersPortraitOpensItsUnitCard)
{
    auto* card = Screen<GMMRV_UNIT_INFO_INTERFACE>("UnitInfoInterface");
    ASSERT_NE(card, nullptr);
    const struct
    {
        int32_t window;
        const MRVUNIT* leader;
        const char* record;
    } cases[] = {{1016, attacker, "attacker"}, {1017, defender, "defender"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.record);
        // The card is closed and the trace emptied in each round, otherwise the second portrait
        // could pass on what the first one left.
        card->Close();
        TraceOf(*core).ClearRecords();
        hud->OnGuiEvent(0, 2001, c.window, 0);
        EXPECT_TRUE(card->isOpen);
        EXPECT_EQ(card->shownUnit, c.leader->id);
        ASSERT_FALSE(TraceOf(*core).GetRecords().empty());
        // The request has to be the first thing recorded after the click, with the leader's role
        // as its argument.
        EXPECT_EQ(TraceOf(*core).GetRecords().front().operation, "ShowUnitInfo");
        EXPECT_EQ(TraceOf(*core).GetRecords().front().args, c.record);
    }
    card->Close();
}

TEST_F(ArenaActions, RetreatIsRefusedInStoryBattlesAndNeverOfferedToNeutrals)
{
    // Being allowed and leaving are separate answers. In a story battle the button is allowed, but
    // pressing it gives a floating text and the unit stays. For the neutral side it is not
    // allowed, and a call to Retreat is dropped without a text.
    const struct
    {
        const char* what;
        const char* side;
        bool story;
        bool allowed;
        bool leaves;
    } cases[] = {
        {"story battle", "empire", true, true, false},
        {"open battle", "empire", false, true, true},
        {"neutral unit", "neutral", false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh unit, since a retreat that succeeds finishes the one it is used
        // on.
        MRVUNIT* unit = Make("Runner", c.side);
        core->arenaScene.SetActiveUnitId(unit->id);
        core->Battle().battleScripted = c.story;
        // The neutral side is played here too: only its race forbids it.
        core->worldScene.GetOrAddPlaySide(c.side)->playerType = 1;
        // Action points are made available, so that running out of them cannot be what stops the
        // retreat.
        unit->spentAp = 0;
        ASSERT_GT(unit->GetActionPoints(), 0);
        EXPECT_EQ(hud->IsRetreatAllowed(), c.allowed);
        const size_t before = Bubbles();
        hud->Retreat();
        EXPECT_EQ(unit->GetState() == MRV_STATE_FINISHED, c.leaves);
        EXPECT_EQ(Bubbles() > before, c.story);
        // The neutral side goes back to the player type SetUp gave it; the empire already had 1.
        core->worldScene.GetOrAddPlaySide("neutral")->playerType = 0;
    }
    core->Battle().battleScripted = false;
}

TEST_F(ArenaActions, CancellingAnItemUseBringsBackTheLivingUnits)
{
    hud->StartItemUse(true, "potion");
    EXPECT_TRUE(hud->IsItemUse());
    EXPECT_EQ(ArenaActionLink::TargetMode(*core), 1);
    // Switches the pane from the living to the fallen by hand, so that the cancelling below has
    // something to turn back.
    hud->SetBottomPane();
    ASSERT_TRUE(hud->ShowsFallen());
    hud->StartItemUse(false, nullptr);
    EXPECT_FALSE(hud->IsItemUse());
    EXPECT_FALSE(hud->ShowsFallen());
    EXPECT_EQ(ArenaActionLink::TargetMode(*core), 0);
    EXPECT_EQ(core->GetUsedItem(), nullptr);
    // Cancelling again with the living units shown leaves the pane.
    hud->StartItemUse(false, nullptr);
    EXPECT_FALSE(hud->ShowsFallen());
}

TEST_F(ArenaActions, AUnitInMotionRefusesPassAndEndOfActivity)
{
    // The three moving states are refused and the idle one is the counterpart that shows the same
    // call working.
    const struct
    {
        const char* what;
        int32_t state;
        bool refused;
    } cases[] = {
        {"walking", MRV_STATE_WALK, true},
        {"attacking", MRV_STATE_ATTACK, true},
        {"casting", MRV_STATE_SKILL_ATTACK, true},
        {"idle", MRV_STATE_IDLE, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // States and spent points are reset because the idle case, or one that wrongly succeeded,
        // leaves the unit without points and in another state.
        attacker->ResetStates(false);
        attacker->spentAp = 0;
        attacker->PushState(uint32_t(c.state), -1);
        EXPECT_EQ(Hud::IsInMotion(*attacker), c.refused);
        const int32_t ap = attacker->GetActionPoints();
        ASSERT_GT(ap, 0);
        const size_t before = Bubbles();
        hud->EndActivity();
        // A refusal adds a floating text and leaves points and state as they were; otherwise the
        // action points drop to 0 and the state changes.
        EXPECT_EQ(Bubbles() > before, c.refused);
        EXPECT_EQ(attacker->GetActionPoints(), c.refused ? ap : 0);
        EXPECT_EQ(attacker->GetState(), c.refused ? c.state : 26);
    }
}

TEST_F(ArenaActions, SkillBarOfARemovedUnitIsEmptied)
{
    hud->BuildSkillBar(attacker->id);
    EXPECT_EQ(hud->GetSkillBarUnit(), attacker->id);
    // The unit still resolves by its id, so the bar has to look at the flag itself and not just at
    // whether the unit can be found.
    attacker->removed = true;
    hud->BuildSkillBar(attacker->id);
    EXPECT_TRUE(hud->GetSkillBarUnit().IsNull());
    EXPECT_EQ(hud->GetSkillButtons().GetCount(), 0u);
    // Restored, as the fixture goes on using this unit until it is deleted.
    attacker->removed = false;
    // A unit deleted since: its id no longer resolves and nothing is read.
    MRVUNIT* gone = Make("Gone", "empire");
    // The id is copied because it cannot be read from the unit once that is deleted.
    const ZPUID goneId = gone->id;
    // Built once while the unit lives, so the bar holds its id when it is deleted; the next build
    // has to drop it and not keep the old contents.
    hud->BuildSkillBar(goneId);
    delete gone;
    hud->BuildSkillBar(goneId);
    // There is no button left at index 0, so the press must find nothing to do.
    hud->OnSkillButton(0);
    EXPECT_TRUE(hud->GetSkillBarUnit().IsNull());
}

// The hide button: the battle runs unseen (the computer plays, the kernel
// steps a second a frame without sound, the stand-in screen replaces the
// HUD and the scene is not drawn) until it is shown again at the end of a
// unit's turn; in a network game it is refused with a warning.
TEST_F(ArenaActions, TheHideButtonRunsTheBattleUnseenUntilItIsShownAgain)
{
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    geometry.SetSceneDrawing(true);
    auto* unseen = Screen<GMMRV_ARENA_INVISIBLE_INTERFACE>("ArenaInvisibleInterface");
    ASSERT_NE(unseen, nullptr);
    // The kernel's step settings are changed while the battle is unseen; these copies show at the
    // end that they came back.
    const bool fixed = g_kernel->fixedStepEnabled;
    const float step = g_kernel->fixedStep;

    hud->OnGuiEvent(0, 2, 1010, 0);
    EXPECT_TRUE(core->Battle().battleUnseen);
    EXPECT_NE(core->coreFlags & 0x01u, 0u) << "the computer plays";
    EXPECT_FALSE(hud->isOpen);
    EXPECT_TRUE(unseen->isOpen);
    EXPECT_FALSE(geometry.IsSceneDrawing());
    EXPECT_TRUE(g_kernel->unseenSimulation);
    // One second a frame, whatever the real frame time, is what lets the hidden battle run
    // quickly.
    EXPECT_FLOAT_EQ(g_kernel->GetTimeStep(), 1.0f);

    // Asking for the battle to be shown just leaves a request; the change takes place in
    // EndUnseenBattle, so a turn under way is not cut short.
    core->Battle().SetArenaInvisible(false);
    EXPECT_TRUE(core->Battle().battleUnseen) << "shown again when the turn ends";
    core->Battle().EndUnseenBattle();
    EXPECT_FALSE(core->Battle().battleUnseen);
    EXPECT_EQ(core->coreFlags & 0x01u, 0u);
    EXPECT_FALSE(unseen->isOpen);
    EXPECT_TRUE(hud->isOpen);
    EXPECT_TRUE(geometry.IsSceneDrawing());
    EXPECT_FALSE(g_kernel->unseenSimulation);
    // Compared with the copies from before and not with fixed values, since the kernel may have
    // been set up either way.
    EXPECT_EQ(g_kernel->fixedStepEnabled, fixed);
    EXPECT_FLOAT_EQ(g_kernel->fixedStep, step);

    auto* box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
    ASSERT_NE(box, nullptr);
    // The network flag is set just around the click, so closing the box and the teardown run as in
    // a local game.
    core->networkGame = 1;
    hud->OnGuiEvent(0, 2, 1010, 0);
    core->networkGame = 0;
    EXPECT_TRUE(box->isOpen) << "the warning";
    EXPECT_FALSE(core->Battle().battleUnseen);
    EXPECT_TRUE(hud->isOpen);
    EXPECT_TRUE(geometry.IsSceneDrawing());
    box->Close();
}

// While the battle is hidden the HUD keeps only the states of its item,
// hide, automatic-battle, camera and retreat buttons: the option toggles
// are left as they are.
TEST_F(ArenaActions, AHiddenBattleLeavesTheHudButItsButtonStates)
{
    const CDynamicArray<ZPUID>& windows = Windows(hud);
    const ZPUID autoCover = Window(windows, 1023);
    const ZPUID autoBattle = Window(windows, 1006);
    const ZPUID hide = Window(windows, 1010);
    ASSERT_FALSE(autoCover.IsNull());
    ASSERT_FALSE(autoBattle.IsNull());
    ASSERT_FALSE(hide.IsNull());
    // The option bit is cleared and the toggle switched on, so the two disagree. An update that
    // copies the bit to the toggle shows at once, and one that leaves the toggle alone does too.
    core->coreFlags &= ~0x08u;
    gui.SendMessage(&autoCover, 4002, 1, 0);
    core->Battle().battleHidden = true;
    // The scripted flag is set as well, because it is what disables the hide button; both flags
    // are taken back for the second half.
    core->Battle().battleScripted = true;
    hud->Update();
    EXPECT_NE(gui.SendMessage(&autoCover, 4001, 0, 0), 0) << "the toggle is not set from its option bit";
    EXPECT_FALSE(gui.IsWindowEnabled(&autoBattle));
    EXPECT_FALSE(gui.IsWindowEnabled(&hide)) << "a story battle is not hidden";

    core->Battle().battleHidden = false;
    core->Battle().battleScripted = false;
    // The same update with both flags off: the toggle now takes its cleared option bit and the two
    // buttons are enabled again, so the first half did not pass just because nothing was updated.
    hud->Update();
    EXPECT_EQ(gui.SendMessage(&autoCover, 4001, 0, 0), 0) << "the toggle follows its option bit";
    EXPECT_TRUE(gui.IsWindowEnabled(&autoBattle));
    EXPECT_TRUE(gui.IsWindowEnabled(&hide));
}

// An item that brings units back, chosen for use, turns the bottom pane to
// the fallen units by itself; cancelling it brings the living ones back.
TEST_F(ArenaActions, AResurrectionItemInUseShowsTheFallenUnits)
{
    // The effect lives on the stack and the item just points to it, so the pointer is taken back
    // at the end of the test, before the effect is gone and the item database is cleared.
    MRVEFFECT effect;
    effect.resurrect = 1;
    // The database hands out const items; the cast is needed to give this one an effect for the
    // length of the test.
    auto* item = const_cast<MRVITEM*>(items.FindItem("potion"));
    ASSERT_NE(item, nullptr);
    item->game_effect = &effect;
    // A first update shows that the pane stays with the living units while no item is in use.
    hud->Update();
    ASSERT_FALSE(hud->ShowsFallen());
    hud->StartItemUse(true, "potion");
    core->SetUsedItem(item);
    // The pane follows the used item during the update, so both the item use and the item itself
    // have to be set before it.
    hud->Update();
    EXPECT_TRUE(hud->ShowsFallen());
    hud->StartItemUse(false, nullptr);
    hud->Update();
    EXPECT_FALSE(hud->ShowsFallen());
    item->game_effect = nullptr;
}

// A battle side's banner that blocks skills or the inventory takes them
// from the acting unit, whichever side's banner it is.
TEST_F(ArenaActions, ABannerThatBlocksSkillsOrTheInventoryTakesThemAway)
{
    const struct
    {
        const char* what;
        bool enemy;
        bool skills;
        bool inventory;
    } cases[] = {
        {"nothing blocked", false, false, false},
        {"own banner blocks skills", false, true, false},
        {"enemy banner blocks skills", true, true, false},
        {"enemy banner blocks the inventory", true, false, true},
    };
    // Without a banner skills are allowed, so a false answer in the loop comes from the banner.
    ASSERT_TRUE(hud->IsSkillUseAllowed());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The banner keeps a pointer to this description, which lasts for one round. Both banners
        // are therefore reset before the round ends.
        BannerDesc desc;
        desc.block_active_skills = c.skills;
        desc.block_inventory = c.inventory;
        auto banner = std::make_unique<ArenaBanner>();
        banner->desc = &desc;
        (c.enemy ? core->arenaScene.EnemyBanner : core->arenaScene.PlayerBanner) = std::move(banner);
        EXPECT_EQ(hud->IsSkillUseAllowed(), !c.skills);
        EXPECT_EQ(hud->IsItemUseAllowed(), !c.inventory);
        // Both are cleared whichever was set, so a block from one case does not reach the next.
        core->arenaScene.PlayerBanner.reset();
        core->arenaScene.EnemyBanner.reset();
    }
}

} // namespace
