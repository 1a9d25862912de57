// Side set-up records: the table's matching rule, creation, the records a
// side takes at mission start, the "network_player" block, and side turns.
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVPlaySideSetup.h"
#include "game/scene/gmMRVTown.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Empties the table of side set-up records before and after each test. The table is shared by the
// whole process and reached through free functions, and InitPlaySides reads it, so a record left
// behind would change the sides of a later test, including those of the SideTurns fixture, which
// does no clearing itself. The tests here fill the table by name, read it back by name or index,
// let a scene take its sides from it, and pass single records through the network_player text
// form.
class SideSetups : public ::testing::Test
{
protected:
    void SetUp() override { ClearPlaySideSetups(); }
    void TearDown() override { ClearPlaySideSetups(); }
};

TEST_F(SideSetups, MatchingRuleFindsByNameWithoutCaseAndEmptyOnlyByEmpty)
{
    // The second argument asks for creation. With false a miss answers null and adds nothing, so
    // the record made next is the first one and the count is 1.
    EXPECT_EQ(FindPlaySideSetup("empire", false), nullptr) << "empty table";
    PlaySideSetup* empire = FindPlaySideSetup("empire", true);
    ASSERT_NE(empire, nullptr);
    EXPECT_EQ(GetPlaySideSetupCount(), 1u);
    EXPECT_STREQ(empire->race.GetText(), "empire");
    EXPECT_EQ(empire->team, -1);
    EXPECT_EQ(empire->lord_type, 1);
    EXPECT_EQ(empire->start_bonus, 0);
    EXPECT_EQ(empire->res_grow, 0);
    EXPECT_EQ(empire->exp_grow, 0);
    EXPECT_EQ(empire->pause_left, 0.0f);
    EXPECT_EQ(empire->playerType, 0);
    EXPECT_FALSE(empire->connected);
    EXPECT_EQ(FindPlaySideSetup("empire", true), empire) << "creating twice keeps one record";
    EXPECT_EQ(GetPlaySideSetupCount(), 1u);
    // The empty name gets a record of its own. In the table below both "" and a null name find it,
    // while no other name falls back to it.
    PlaySideSetup* blank = FindPlaySideSetup("", true);
    struct Case
    {
        const char* name;
        PlaySideSetup* found;
    };
    // "empir" checks that the whole name has to match, since a prefix of a name in the table finds
    // nothing.
    for (const Case& c : {Case{"Empire", empire}, Case{"EMPIRE", empire}, Case{"", blank}, Case{nullptr, blank},
                          Case{"elves", nullptr}, Case{"empir", nullptr}})
        EXPECT_EQ(FindPlaySideSetup(c.name, false), c.found) << (c.name ? c.name : "null");
}

// Callers keep the pointer they were given, so records must not move in memory when others are
// added.
TEST_F(SideSetups, ARecordHeldStaysValidWhileTheTableGrows)
{
    PlaySideSetup* first = FindPlaySideSetup("empire", true);
    // Taken before the growth, so that the check further down covers the index as well as the
    // pointer.
    const int32_t firstIndex = FindPlaySideSetupIndex("empire", false);
    first->name = "Aldric";
    // A hundred additions would make a plain growing array reallocate several times and leave the
    // first pointer dangling.
    for (int i = 0; i < 100; ++i)
        FindPlaySideSetup(("race_" + std::to_string(i)).c_str(), true);
    // The record handed out earlier is the table's record still.
    EXPECT_EQ(first, FindPlaySideSetup("empire", false));
    EXPECT_STREQ(first->name.GetText(), "Aldric");
    EXPECT_EQ(&GetPlaySideSetup(firstIndex), first);
    EXPECT_STREQ(GetPlaySideSetup(1000).race.GetText(), "") << "an index outside answers the empty record";
    // A negative index gets the same answer as one past the end, and team -1 is the value a fresh
    // record starts with.
    EXPECT_EQ(GetPlaySideSetup(-1).team, -1);
}

TEST_F(SideSetups, ASideTakesLevelsLordTypeTeamAndPlayerFromItsRecord)
{
    struct Case
    {
        int32_t level;
        int32_t percent;
    };
    // Only levels 0 to 5 have a percentage of their own. 6 and -1 lie just outside on either side
    // and give the plain 100.
    for (const Case& c : {Case{0, 100}, Case{1, 150}, Case{2, 300}, Case{3, 1000}, Case{4, 1500}, Case{5, 2000},
                          Case{6, 100}, Case{-1, 100}})
        EXPECT_EQ(PlaySideSetupPercent(c.level), c.percent) << c.level;

    // The record is named "Empire" and the side "empire", so the scene too has to match names
    // without regard to case.
    PlaySideSetup* empire = FindPlaySideSetup("Empire", true);
    empire->lord_type = 3;
    // The three levels run through the percentages checked above: start bonus 1 gives 150,
    // res_grow 5 gives 2000, and exp_grow 9 is out of range and gives 100.
    empire->start_bonus = 1;
    empire->res_grow = 5;
    empire->exp_grow = 9;
    empire->team = 7;
    empire->playerType = 1;
    empire->connected = true;
    empire->pause_left = 12.5f;
    PlaySideSetup* elves = FindPlaySideSetup("elves", true);
    elves->lord_type = 2;
    elves->team = -1;

    SceneWorld world;
    // Locals are destroyed in reverse order, so this map goes before the world, whose destructor
    // still clears the scene. That is why the scene's pointer is reset at the end of the test.
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    map->SetSize(3, 3);
    world.core.worldScene.hexmap = map.get();
    // The sides read their records during this call, so the table has to be filled before it.
    world.core.worldScene.InitPlaySides();
    const MRV_PLAYSIDE* side = world.core.worldScene.FindPlaySide("empire");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->lordType, 1) << "lord type 3 and above is 1";
    EXPECT_EQ(side->firstTurnIncomePercent, 150);
    EXPECT_EQ(side->incomePercent, 2000);
    EXPECT_EQ(side->experiencePercent, 100);
    EXPECT_EQ(side->team, 7u);
    EXPECT_EQ(side->playerType, 1);
    EXPECT_TRUE(side->connected);
    EXPECT_EQ(side->pauseTime, 12.5f);
    const MRV_PLAYSIDE* elf = world.core.worldScene.FindPlaySide("elves");
    EXPECT_EQ(elf->lordType, 2);
    EXPECT_EQ(elf->team, 0x80000002u) << "team -1 keeps the default team";
    const MRV_PLAYSIDE* dwarves = world.core.worldScene.FindPlaySide("dwarves");
    EXPECT_EQ(dwarves->incomePercent, 100) << "no record: the constructor's values";
    EXPECT_EQ(dwarves->lordType, 0);
    world.core.worldScene.hexmap = nullptr;
}

TEST_F(SideSetups, NetworkPlayerBlocksReadBackWhatWasWritten)
{
    PlaySideSetup record;
    record.name = "Mira";
    record.race = "dwarves";
    record.net_id = 76561198000000042ull;
    record.lord_type = 2;
    record.start_bonus = 3;
    record.res_grow = 4;
    record.exp_grow = 5;
    record.pause_left = 30.25f;
    record.team = 4;  // not written
    std::string text;
    WriteNetworkPlayer(record, text);
    // The whole text is compared, so the order of the fields, the tabs and the quotes around
    // net_id are all part of the format. pause_left is written with six decimals.
    EXPECT_EQ(text, "network_player\n{\n\tname \"Mira\";\n\trace \"dwarves\";\n\tnet_id \"76561198000000042\";\n"
                    "\tlord_type 2;\n\tstart_bonus 3;\n\tres_grow 4;\n\texp_grow 5;\n\tpause_left 30.250000;\n}\n");
    // Writing appends to the text and does not replace it, so this default record becomes the
    // second block and the reader below finds two.
    WriteNetworkPlayer(PlaySideSetup(), text);
    std::vector<PlaySideSetup> read;
    ASSERT_TRUE(ReadNetworkPlayers(text.data(), text.size(), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_STREQ(read[0].name.GetText(), "Mira");
    EXPECT_STREQ(read[0].race.GetText(), "dwarves");
    EXPECT_EQ(read[0].net_id, record.net_id);
    EXPECT_TRUE(read[0].HasValidNetId());
    EXPECT_EQ(read[0].lord_type, 2);
    EXPECT_EQ(read[0].start_bonus, 3);
    EXPECT_EQ(read[0].res_grow, 4);
    EXPECT_EQ(read[0].exp_grow, 5);
    // An exact comparison is right here, because 30.25 has an exact binary form and loses nothing
    // in the decimal text.
    EXPECT_EQ(read[0].pause_left, 30.25f);
    // The record had team 4, but the text carries no team, so the reader leaves the initial -1.
    EXPECT_EQ(read[0].team, -1);
    EXPECT_STREQ(read[1].race.GetText(), "");
    EXPECT_FALSE(read[1].HasValidNetId());
}

TEST_F(SideSetups, MalformedNetworkPlayerBlocksFailWithALogLine)
{
    // Each text breaks one rule, so a failure points at that rule. The last three never reach a
    // proper block: a wrong keyword, a keyword with nothing after it, and a lone quote.
    const char* const bad[] = {
        "network_player\n{\n\tname \"Mira\";\n",                   // not closed
        "network_player\n{\n\tname \"Mira;\n}\n",                  // open quote
        "network_player\n{\n\tnet_id \"-5\";\n}\n",                // no unsigned number
        "network_player\n{\n\tnet_id \"99999999999999999999\";\n}\n",  // beyond 64 bits
        "network_player\n{\n\tlord_type two;\n}\n",
        "network_player\n{\n\tlord_type 99999999999;\n}\n",
        "network_player\n{\n\tpause_left 1e999;\n}\n",
        "network_player\n{\n\tcolour 3;\n}\n",                     // unknown keyword
        "network_player\n{\n\tlord_type 1\n}\n",                   // no ';'
        "player\n{\n}\n",
        "network_player\n",
        "\"",
    };
    for (const char* text : bad)
    {
        // A new capture for each text, so that a line logged for an earlier one cannot satisfy the
        // check.
        LogCapture log;
        std::vector<PlaySideSetup> read;
        EXPECT_FALSE(ReadNetworkPlayers(text, std::string(text).size(), read)) << text;
        EXPECT_TRUE(log.Contains("network_player:")) << text;
    }
    std::vector<PlaySideSetup> none;
    // No text at all is a valid list of no players, and a null pointer is accepted when the size
    // is 0.
    EXPECT_TRUE(ReadNetworkPlayers("", 0, none));
    EXPECT_TRUE(ReadNetworkPlayers(nullptr, 0, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(SideSetups, ABlockWithABadFieldIsToldButKeepsItsOtherFields)
{
    // Three faults stand among good fields: a word for lord_type, a net_id that is no number, and
    // no ';' before the closing brace. The keyword after the block has no brace and serves the
    // second half of the test.
    const std::string text = "network_player { race \"elves\"; lord_type two; exp_grow 3; net_id \"x\"; "
                             "start_bonus 2 }\nnetwork_player name \"Loose\";";
    ZP_PARSER parser(true);
    AddNetworkPlayerKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("save"));
    LogCapture log;
    // The caller consumes the block keyword itself, and ReadNetworkPlayer starts at the brace
    // after it.
    ASSERT_EQ(parser.GetToken(), NETWORK_PLAYER_BLOCK);
    PlaySideSetup record;
    // False means that something in the block was bad, not that the record is untouched, as the
    // checks below show.
    EXPECT_FALSE(ReadNetworkPlayer(parser, record));
    EXPECT_STREQ(record.race.GetText(), "elves");
    EXPECT_EQ(record.lord_type, 1) << "the bad value leaves the initial one";
    EXPECT_EQ(record.exp_grow, 3) << "fields after a bad one are still read";
    EXPECT_EQ(record.start_bonus, 2) << "a missing ';' is told, the value kept";
    EXPECT_EQ(record.net_id, 0u);
    EXPECT_TRUE(log.Contains("network_player: bad field 'two'")) << log.Text();
    EXPECT_TRUE(log.Contains("network_player: net_id 'x' is no 64-bit decimal number; 0 taken")) << log.Text();
    // Without a block the keyword after it is left to the caller.
    ASSERT_EQ(parser.GetToken(), NETWORK_PLAYER_BLOCK);
    EXPECT_FALSE(ReadNetworkPlayer(parser, record));
    // The failed call has not consumed the name keyword, so a caller can go on parsing from there.
    EXPECT_EQ(parser.GetToken(), NETWORK_PLAYER_NAME);
    EXPECT_TRUE(log.Contains("network_player: a block expected"));
}

TEST_F(SideSetups, ExtremeValuesWriteBlocksThatReadBack)
{
    PlaySideSetup record;
    // Inside quotes the characters that end fields and blocks have to be read as plain text.
    record.name = "semi;colon {brace}";
    // The largest unsigned 64-bit number, which a reader going through a signed type would reject
    // or change.
    record.net_id = 18446744073709551615ull;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be spelled as one negated int literal.
    record.lord_type = -2147483647 - 1;
    // In fixed notation this has 30 digits before the point, so the writer and the reader both
    // need room for a long number.
    record.pause_left = -9.9e29f;
    std::string text;
    WriteNetworkPlayer(record, text);
    std::vector<PlaySideSetup> read;
    ASSERT_TRUE(ReadNetworkPlayers(text.data(), text.size(), read)) << text;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_STREQ(read[0].name.GetText(), "semi;colon {brace}");
    EXPECT_EQ(read[0].net_id, record.net_id);
    EXPECT_EQ(read[0].lord_type, record.lord_type);
    EXPECT_FLOAT_EQ(read[0].pause_left, record.pause_left);
}

// Side turns on a world map of 4 x 4 with the six sides set up.
class SideTurns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(4, 4);
        scene().hexmap = map.get();
        scene().InitPlaySides();
    }
    // The members are destroyed in reverse order, the map before the world, and the world's
    // destructor clears the scene. The scene must not hold the map's address by then.
    void TearDown() override { scene().hexmap = nullptr; }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    int CountEvents(const char* name)
    {
        int count = 0;
        // The trace gathers events over the whole test, so the counts add up unless a test clears
        // the events itself.
        for (const ScriptEventRecord& e : TraceOf(world.core).GetScriptEvents())
            count += e.eventName == CString(name);
        return count;
    }
    MRVUNIT& Place(const char* id, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(id, id, side, hex);
        scene().AddUnit(unit.id);
        return unit;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    LogCapture log;
};

TEST_F(SideTurns, TheSameTurnTwiceRunsTheBookkeepingTwiceButFiresSideTurnOnce)
{
    MRVUNIT& knight = Place("knight", "empire", 1);
    // Spent moves serve as the mark of the bookkeeping: it sets them to 0, so 5 shows that it did
    // not run.
    knight.movesSpent[0] = 5;
    // Player type 1 makes the empire a human player's side. The elves keep type 0, so their turn
    // later fires no PlayerTurn.
    scene().FindPlaySide("empire")->playerType = 1;
    EXPECT_TRUE(scene().BeginSideTurn("empire", 1, false));
    EXPECT_TRUE(log.Contains("side: empire, turn: 1")) << log.Text();
    EXPECT_STREQ(scene().CurrentSide.GetText(), "empire");
    EXPECT_EQ(scene().ActiveUnitId, knight.id);
    EXPECT_EQ(knight.movesSpent[0], 0);
    EXPECT_EQ(CountEvents("SideTurn"), 1);
    EXPECT_EQ(CountEvents("PlayerTurn"), 1);
    EXPECT_EQ(scene().FindPlaySide("empire")->lastPlayedTurn, 1);
    knight.movesSpent[0] = 5;
    // Turn 1 is already the side's last played turn, which holds back the event but not the reset
    // of the moves.
    scene().BeginSideTurn("empire", 1, false);
    EXPECT_EQ(knight.movesSpent[0], 0) << "bookkeeping again";
    EXPECT_EQ(CountEvents("SideTurn"), 1) << "no second SideTurn";
    // playedTurns stays 0 through both calls for turn 1 and becomes 1 only when turn 2 starts.
    EXPECT_EQ(scene().FindPlaySide("empire")->playedTurns, 0);
    scene().BeginSideTurn("empire", 2, false);
    EXPECT_EQ(CountEvents("SideTurn"), 2);
    EXPECT_EQ(scene().FindPlaySide("empire")->playedTurns, 1);
    // Three calls for the empire have given two events, so the repeated turn fired no PlayerTurn
    // either.
    EXPECT_EQ(CountEvents("PlayerTurn"), 2);
    scene().BeginSideTurn("elves", 2, false);
    EXPECT_EQ(CountEvents("SideTurn"), 3);
    EXPECT_EQ(CountEvents("PlayerTurn"), 2) << "a computer side's turn is no player's turn";
    scene().EndSideTurn();
    EXPECT_STREQ(scene().CurrentSide.GetText(), "neutral");
}

TEST_F(SideTurns, TurnZeroAndTheSkipFlagRunNoBookkeeping)
{
    MRVUNIT& knight = Place("knight", "empire", 1);
    struct Case
    {
        int32_t turn;
        bool skip;
        bool bookkept;
        bool sideTurnEvent;
    };
    // Turn 0 and the skip flag each suppress the bookkeeping alone. The last case is an ordinary
    // turn, which shows that the two before it did not block later ones.
    for (const Case& c : {Case{0, false, false, false}, Case{3, true, false, false}, Case{4, false, true, true}})
    {
        // Clearing the trace makes each count belong to its own case.
        TraceOf(world.core).ClearScriptEvents();
        knight.movesSpent[0] = 5;
        EXPECT_TRUE(scene().BeginSideTurn("empire", c.turn, c.skip));
        EXPECT_EQ(knight.movesSpent[0], c.bookkept ? 0 : 5) << c.turn;
        EXPECT_EQ(CountEvents("SideTurn"), c.sideTurnEvent ? 1 : 0) << c.turn;
        // The turn number is recorded even when the bookkeeping is left out, as with turn 3 here.
        EXPECT_EQ(scene().FindPlaySide("empire")->lastPlayedTurn, c.turn);
    }
}

TEST_F(SideTurns, AnUnknownSideIsLoggedAndChangesNothing)
{
    // A known side other than the one asked for, so that a change would show. The log line comes
    // even though the call fails.
    scene().CurrentSide = "elves";
    EXPECT_FALSE(scene().BeginSideTurn("orcs", 1, false));
    EXPECT_TRUE(log.Contains("side: orcs, turn: 1"));
    EXPECT_STREQ(scene().CurrentSide.GetText(), "elves");
}

TEST_F(SideTurns, TheRivalSideIsTheFirstUnplayedSideWithUnits)
{
    Place("knight", "empire", 1);
    Place("archer", "elves", 2);
    Place("imp", "legions", 3);
    scene().PlayerSide = "empire";
    EXPECT_STREQ(scene().FindLivingRivalSide(1, false).GetText(), "empire");
    // With true the side named in PlayerSide is passed over, so the empire drops out although it
    // has not played.
    EXPECT_STREQ(scene().FindLivingRivalSide(1, true).GetText(), "elves") << "the player's side skipped";
    scene().BeginSideTurn("elves", 1, false);
    // The elves have now played turn 1, and of the sides with units only the legions are left
    // besides the player's.
    EXPECT_STREQ(scene().FindLivingRivalSide(1, true).GetText(), "legions");
    scene().BeginSideTurn("empire", 1, false);
    scene().BeginSideTurn("legions", 1, false);
    EXPECT_STREQ(scene().FindLivingRivalSide(1, false).GetText(), "") << "every side with units played";
    // Having played is judged against the turn asked for. Nobody has played turn 2, so the search
    // starts at the empire again.
    EXPECT_STREQ(scene().FindLivingRivalSide(2, false).GetText(), "empire");
}

TEST_F(SideTurns, ATurnGivesBackTheUsesOfWorldMapSkillsToTheStartingSideOnly)
{
    MRVSKILL& travel = world.AddSkill("travel");
    travel.globalskill = true;
    MRVSKILL& strike = world.AddSkill("strike");
    strike.battle = true;
    // The third value of each entry is its number of uses, so a renewed travel skill goes back to
    // 2.
    const MRVSKILLGRID& grid = world.AddGrid("g", {{&travel, 0, 2, 0, 0}, {&strike, 0, 3, 1, 0}});
    MRVUNIT& knight = Place("knight", "empire", 1);
    // The squire is never placed on the map itself; the turn reaches it through the knight's
    // party.
    MRVUNIT* squire = knight.NewPartyMember("knight");
    ASSERT_NE(squire, nullptr);
    MRVUNIT& foe = Place("foe", "legions", 2);
    // A garrison unit is reached through its town only.
    MRVUNIT& held = world.Make("held", "held", "empire", 3);
    MRVTOWN town;
    scene().Towns.Add(town.id);
    town.AddToGarrison(held.id);
    // With all uses at 0, a renewal shows at once and a skill left alone stays at 0.
    for (MRVUNIT* unit : {&knight, squire, &foe, &held})
    {
        unit->skills.InitFromGrid(&grid);
        unit->skills.entries[0].usesLeft = 0;
        unit->skills.entries[1].usesLeft = 0;
    }
    const uint32_t revision = knight.skills.revision;
    scene().BeginSideTurn("legions", 1, true);
    scene().BeginSideTurn("empire", 1, false);
    for (MRVUNIT* unit : {&knight, squire, &held})
    {
        SCOPED_TRACE(unit->unitId.GetText());
        ASSERT_EQ(unit->skills.entries.GetCount(), 2u);
        EXPECT_EQ(unit->skills.entries[0].usesLeft, 2) << "a world-map skill";
        EXPECT_EQ(unit->skills.entries[1].usesLeft, 0) << "a battle skill waits for its battle";
        EXPECT_EQ(unit->turnCounter, 1u) << "its turn counter grows";
    }
    // The revision has to grow with the renewal, so that a holder of the old number can tell that
    // the skills changed.
    EXPECT_GT(knight.skills.revision, revision);
    EXPECT_EQ(foe.skills.entries[0].usesLeft, 0) << "not the starting side";
    EXPECT_EQ(foe.turnCounter, 0u) << "the legions' turn was skipped";
    // Turn 0 and the skip flag renew nothing.
    knight.skills.entries[0].usesLeft = 1;
    scene().BeginSideTurn("empire", 0, false);
    scene().BeginSideTurn("empire", 2, true);
    EXPECT_EQ(knight.skills.entries[0].usesLeft, 1);
    EXPECT_EQ(knight.turnCounter, 1u);
    // The unit leaves the garrison before it is deleted, so the town never lists a freed unit. It
    // was not added to the scene, which deletes only its own units, so the test deletes it.
    town.RemoveFromGarrison(held.id);
    delete &held;
}

TEST_F(SideTurns, SidesTakeTheirIconsFromTheArenaList)
{
    world.core.SetPlaySideIcon("Empire", "first.t");
    world.core.SetPlaySideIcon("empire", "second.t");
    world.core.SetPlaySideIcon("ELVES", "grove.t");
    world.core.SetPlaySideIcon("orcs", "none.t");
    // SetUp has already set up the sides, before any icon was listed. Sides take their icons
    // during this call, so it is run again.
    scene().InitPlaySides();
    EXPECT_STREQ(scene().FindPlaySide("empire")->iconName.GetText(), "second.t") << "the last entry wins";
    EXPECT_STREQ(scene().FindPlaySide("elves")->iconName.GetText(), "grove.t");
    EXPECT_STREQ(scene().FindPlaySide("legions")->iconName.GetText(), "checker") << "no entry";
    EXPECT_STREQ(scene().FindPlaySide("neutral")->iconName.GetText(), "checker");
    world.core.playSideIcons.clear();
}

} // namespace
