// The map objects that act by turn: a respawn point's delays, chance and
// save block, a dungeon's guard and use cycle, a quest object's use and a
// magic zone's races and moments.
#include "base/crt_rand.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcMagicZone.h"
#include "game/scene/gmMRVAcResp.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds single map objects from short description texts and drives them by hand through calls
// such as TurnUpdate, Respawn and OnSideChange instead of playing whole turns. TurnObjectWorld
// supplies the world and the party and reward databases, and its MakeObject creates an object,
// places it and reads its text. A test then sets the turn number, counters or random seed and
// checks the object's fields, the units it made, the log or the recorded operations. The databases
// are reached through global setters and must stay set until the scene's objects are gone.
struct TurnObjectWorld : MapObjectWorld
{
    TurnObjectWorld()
    {
        PlayOnTheWorldMap();
        SetMapObjectPartyPatterns(&patterns);
        SetMapObjectRewards(&rewards);
        AddDesc("wolf");
        AddDesc("imp");
    }
    ~TurnObjectWorld()
    {
        // The objects go while the databases they were read with are set.
        scene().Clear();
        // The setters were given the addresses of members of this struct, so they are set back to
        // null before those members are destroyed.
        SetMapObjectPartyPatterns(nullptr);
        SetMapObjectRewards(nullptr);
    }
    // The scene keeps the object, and the reference returned is good until the scene is cleared.
    // Warnings quote the name test.mobj with the line of the text, which the log checks rely on.
    template <class T>
    T& MakeObject(const char* typeName, int32_t hex, const char* description)
    {
        auto* object = dynamic_cast<T*>(scene().CreateMapObject(typeName));
        EXPECT_NE(object, nullptr) << typeName;
        object->SetHex(hex);
        object->RebuildUniqueName();
        ZP_PARSER parser(true);
        parser.SetText(description, -1, CString("test.mobj"));
        // A dungeon reads its text in line mode through keywords that must be registered before
        // LoadDesc runs; the other kinds go through the token loop.
        if (object->GetKind() == MRV_ACTION_KIND_DUNGEON)
        {
            object->RegisterDescKeywords(parser);
            parser.SetLineMode(true);
            object->LoadDesc(parser);
        }
        else
            RunDescTokenLoop(*object, parser);
        parser.SetText(nullptr, 0);
        return *object;
    }

    // Nothing fills these databases here, so a party or reward list given by name is unknown,
    // while one written inline works.
    gmMRVPartyPatternDatabase patterns;
    gmMRVRewardDatabase rewards;
};

// A seed whose first draw of the runtime generator is 32767.
uint32_t SeedOfLargestDraw()
{
    // Seeding afresh in each pass makes the compared draw the first one of that seed. The
    // generator is left one draw further on, so a caller has to seed again with the result.
    for (uint32_t seed = 0;; ++seed)
    {
        crt_srand(seed);
        if (crt_rand() == 32767)
            return seed;
    }
}

constexpr char kWolves[] = "playside \"Legions\"\nparty { unit wolf 1 }\n";

// With first_resp 2 the first party comes on update 2; both 0 and 1 bring it on update 1. After
// that next_resp lets its number of updates pass and acts on the one after: with 3, the next
// parties come on updates 6 and 10. max_resp caps the count, and 0 stops even the first party.
TEST(RespawnPoint, FirstAndLaterRespawnsComeAfterTheirDelays)
{
    struct Case
    {
        const char* extra;
        std::vector<uint32_t> counts;  // after each turn update
    };
    const Case cases[] = {
        {"first_resp 2\nnext_resp 3\n", {0, 1, 1, 1, 1, 2, 2, 2, 2, 3}},
        {"first_resp 0\nnext_resp 0\n", {1, 2, 3, 4}},
        {"first_resp 1\nnext_resp 1\nmax_resp 2\n", {1, 1, 2, 2, 2, 2}},
        {"first_resp 1\nnext_resp 0\nmax_resp 0\n", {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        TurnObjectWorld world;
        const std::string text = std::string(kWolves) + c.extra;
        auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, text.c_str());
        ASSERT_EQ(point.patterns.size(), 1u);
        EXPECT_STREQ(point.sideName.GetText(), "legions");
        std::vector<uint32_t> counts;
        for (size_t i = 0; i < c.counts.size(); ++i)
        {
            point.TurnUpdate();
            counts.push_back(point.respawnCount);
        }
        EXPECT_EQ(counts, c.counts) << c.extra;
    }
}

TEST(RespawnPoint, TheSpawnedPartyStandsAtTheEntranceForTheSide)
{
    TurnObjectWorld world;
    auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, "playside \"Legions\"\nparty { unit wolf 1 }\nfirst_resp 1\n");
    point.TurnUpdate();
    const MRVUNIT* spawned = MRVUNIT::FromId(point.spawnedUnit);
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->hex, 33);
    EXPECT_STREQ(spawned->side.GetText(), "legions");
    EXPECT_GE(world.scene().Units.Find(point.spawnedUnit), 0);
}

// With next_resp 0 alone a party would come on each update. next_resp_if_die holds that back while
// the last leader lives, and the updates spent waiting do not count towards the delay.
TEST(RespawnPoint, OnlyAfterDeathWaitsWhileTheLastPartyLives)
{
    TurnObjectWorld world;
    auto& point = world.MakeObject<MRVAC_RESP>(
        "resp", 33, "playside \"legions\"\nparty { unit wolf 1 }\nfirst_resp 1\nnext_resp 0\nnext_resp_if_die 1\n");
    point.TurnUpdate();
    ASSERT_EQ(point.respawnCount, 1u);
    MRVUNIT* leader = MRVUNIT::FromId(point.spawnedUnit);
    ASSERT_NE(leader, nullptr);
    for (int i = 0; i < 3; ++i)
        point.TurnUpdate();
    EXPECT_EQ(point.respawnCount, 1u) << "the leader lives";
    EXPECT_EQ(point.turnCounter, 0u) << "no turns counted while it lives";
    // Zero hit points count as dead although the unit still exists, and with a delay of 0 the very
    // next update brings the second party.
    leader->hp = 0;
    point.TurnUpdate();
    EXPECT_EQ(point.respawnCount, 2u);
}

TEST(RespawnPoint, WithoutPartiesNothingIsCounted)
{
    TurnObjectWorld world;
    auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, "playside \"legions\"\nfirst_resp 0\nnext_resp 0\n");
    for (int i = 0; i < 3; ++i)
        point.TurnUpdate();
    EXPECT_EQ(point.respawnCount, 0u);
    EXPECT_TRUE(point.spawnedUnit.IsNull());
}

// Respawn is called directly, so the delays play no part. A roll passes when it is not above
// respP: a roll of 100 passes at 100 and fails at 99.
TEST(RespawnPoint, TheChanceRollReaches100)
{
    const uint32_t seed = SeedOfLargestDraw();
    for (const int32_t chance : {99, 100})
    {
        TurnObjectWorld world;
        world.core.Turns().difficultyRules[world.core.difficulty].respP = chance;
        auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, kWolves);
        // The seed is set right before Respawn, so draws made while the world and the object were
        // built cannot shift the roll.
        crt_srand(seed);
        point.Respawn();
        EXPECT_EQ(point.GetLastRoll(), 100) << "32767 x 100 / 32767";
        EXPECT_EQ(point.respawnCount, chance == 100 ? 1u : 0u) << chance;
    }
    // A chance of 0 still lets a roll of 0 through.
    TurnObjectWorld world;
    world.core.Turns().difficultyRules[world.core.difficulty].respP = 0;
    auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, kWolves);
    // By the same formula draws 0 to 327 give a roll of 0, since 327 x 100 / 32767 rounds down to
    // 0. That is about one draw in a hundred, so the limit on seeds only keeps a failing test from
    // running forever.
    for (uint32_t s = 0; point.respawnCount == 0 && s < 100000; ++s)
    {
        crt_srand(s);
        point.Respawn();
        EXPECT_TRUE(point.respawnCount == 0 || point.GetLastRoll() == 0);
    }
    EXPECT_EQ(point.respawnCount, 1u);
}

TEST(RespawnPoint, AnUnknownPartyNameWarnsAndAddsNothing)
{
    TurnObjectWorld world;
    // The capture must exist before the object is made, because the warnings are written while its
    // text is read.
    LogCapture log;
    auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, "party \"no_such_party\"\nmystery 3\n");
    EXPECT_TRUE(point.patterns.empty());
    EXPECT_TRUE(log.Contains("test.mobj(1) : unknown party id : 'no_such_party'")) << log.Text();
    EXPECT_TRUE(log.Contains("unrecognized token 'mystery'")) << log.Text();
}

TEST(RespawnPoint, TheSaveBlockAndHeaderKeepTheCounters)
{
    TurnObjectWorld world;
    auto& point = world.MakeObject<MRVAC_RESP>("resp", 33, kWolves);
    point.waitingForFirst = false;
    point.respawnCount = 3;
    point.turnCounter = 2;
    point.caption = "Old Spring";
    point.SetOwner("Elves");
    std::string data;
    point.WriteData(data, false, false);
    // The block holds waitingForFirst, respawnCount and turnCounter in that order. The header puts
    // the count first and the flag second, so the two must not be mixed up.
    EXPECT_NE(data.find("ac_resp_param 0 3 2; "), std::string::npos) << data;
    std::string header;
    point.WriteHeader(header);
    EXPECT_EQ(header.substr(header.size() - 6), "3,0,2;") << header;

    auto& copy = world.MakeObject<MRVAC_RESP>("resp", 34, kWolves);
    // SaveIn reads a block in braces, and they are put round the written data here.
    const std::string block = "{ " + data + " }";
    ZP_PARSER parser;
    parser.SetText(block.c_str(), int32_t(block.size()));
    ASSERT_TRUE(copy.SaveIn(parser));
    EXPECT_FALSE(copy.waitingForFirst);
    EXPECT_EQ(copy.respawnCount, 3u);
    EXPECT_EQ(copy.turnCounter, 2u);
    // The common part of the block reads back as well.
    EXPECT_STREQ(copy.caption.GetText(), "Old Spring");
    EXPECT_STREQ(copy.owner.GetText(), "elves");

    auto& fromHeader = world.MakeObject<MRVAC_RESP>("resp", 35, kWolves);
    // ReadHeader is given the fields after the leading quoted one, so the text up to the first
    // closing quote and its space is cut off.
    const std::string fields = header.substr(header.find("\" ") + 2);
    ZP_PARSER headerParser;
    headerParser.SetText(fields.c_str(), int32_t(fields.size()));
    ASSERT_TRUE(fromHeader.ReadHeader(headerParser));
    EXPECT_EQ(fromHeader.respawnCount, 3u);
    EXPECT_FALSE(fromHeader.waitingForFirst);
    EXPECT_EQ(fromHeader.turnCounter, 2u);
}

// The cycle is given but no party, so there is nothing to make a guard from, and without a guard
// the dungeon cannot be used.
TEST(Dungeon, WithoutPartiesItNeverGetsAGuard)
{
    TurnObjectWorld world;
    auto& dungeon = world.MakeObject<MRVAC_DUNGEON>("dungeon", 44, "respawn 5\nscene \"cave.scene\"\n");
    dungeon.TurnUpdate();
    EXPECT_TRUE(dungeon.guard.IsNull());
    EXPECT_FALSE(dungeon.IsUsable(nullptr));
    EXPECT_STREQ(dungeon.GetArenaScene(), "cave.scene");
}

// After a use on turn 10, respawn 5 leaves turn 14 empty and brings the guard on turn 15, while
// once brings none even on turn 40. A lastUseTurn of -1 stands for never used and gives a guard at
// once, provided the text has respawn or once.
TEST(Dungeon, TheGuardComesBackAfterTheUseCycle)
{
    struct Case
    {
        const char* cycle;
        int32_t usedTurn;
        int32_t turn;
        bool guard;
    };
    const Case cases[] = {
        {"respawn 5\n", 10, 14, false}, {"respawn 5\n", 10, 15, true}, {"respawn 5\n", -1, 0, true},
        {"once\n", 10, 40, false},      {"once\n", -1, 0, true},       {"", -1, 3, false},
    };
    for (const Case& c : cases)
    {
        TurnObjectWorld world;
        const std::string text = std::string(c.cycle) + "party { unit imp 1 }\n";
        auto& dungeon = world.MakeObject<MRVAC_DUNGEON>("dungeon", 44, text.c_str());
        dungeon.lastUseTurn = c.usedTurn;
        world.core.turnNumber = c.turn;
        dungeon.TurnUpdate();
        EXPECT_EQ(MRVUNIT::FromId(dungeon.guard) != nullptr, c.guard) << c.cycle << c.usedTurn << " " << c.turn;
        EXPECT_EQ(dungeon.IsUsable(nullptr), c.guard);
        if (const MRVUNIT* guard = MRVUNIT::FromId(dungeon.guard))
        {
            EXPECT_STREQ(guard->side.GetText(), "neutral");
            EXPECT_TRUE(guard->insideFlag);
            EXPECT_EQ(guard->hex, 44);
        }
    }
}

TEST(Dungeon, OnlyAUnitOfAnotherSideFightsTheGuard)
{
    TurnObjectWorld world;
    auto& dungeon =
        world.MakeObject<MRVAC_DUNGEON>("dungeon", 44, "respawn 1\nscene \"cave.scene\"\nparty { unit imp 1 }\n");
    dungeon.TurnUpdate();
    MRVUNIT* guard = MRVUNIT::FromId(dungeon.guard);
    ASSERT_NE(guard, nullptr);
    // The side is written with a capital letter and must still match the guard's side, neutral.
    MRVUNIT& friendUnit = world.Make("wolf", "neutral_wolf", "Neutral", 43);
    EXPECT_FALSE(dungeon.StartGuardBattle(&friendUnit));
    EXPECT_EQ(world.CountRecords("OnAttack"), 0u);
    MRVUNIT& hero = world.Make("wolf", "hero", "empire", 43);
    EXPECT_TRUE(dungeon.StartGuardBattle(&hero));
    EXPECT_TRUE(guard->offOnArenaOut);
    ASSERT_EQ(world.CountRecords("OnAttack"), 1u);
    for (const CoreRecord& r : world.trace.GetRecords())
        if (r.operation == "OnAttack")
        {
            EXPECT_EQ(r.args, "hero " + std::string(guard->unitId.GetText()) + " 44 \"cave.scene\" " +
                                  dungeon.uniqueName.GetText())
                << r.args;
        }
    // Neither unit was entered in the scene, so the test deletes them itself.
    delete &friendUnit;
    delete &hero;
}

TEST(Dungeon, AnUnknownRewardListWarnsAndLeavesNoReward)
{
    TurnObjectWorld world;
    LogCapture log;
    auto& dungeon = world.MakeObject<MRVAC_DUNGEON>("dungeon", 44, "rewards \"no_such_list\"\n");
    EXPECT_TRUE(log.Contains("unknown rewards list id : 'no_such_list'")) << log.Text();
    CString item;
    EXPECT_FALSE(dungeon.GenerateReward(item));
    world.AddItem("wolf_fang", 0);
    // The item database is in place, with wolf_fang in it, before the inline list is read.
    ScopedGlobal<gmMRVItemDatabase> useItems{g_itemDatabase, &world.items};
    auto& inlineList = world.MakeObject<MRVAC_DUNGEON>("dungeon", 45, "rewards { reward gold 5 \"wolf_fang\"; }\n");
    EXPECT_TRUE(inlineList.GenerateReward(item));
    EXPECT_STREQ(item.GetText(), "wolf_fang");
}

TEST(QuestObject, UseTakesAUnitAndNoQuestListensOffline)
{
    TurnObjectWorld world;
    auto& quest = world.MakeObject<MRVAC_QUEST>("quest", 50, "");
    MRVUNIT& hero = world.Make("wolf", "hero", "empire", 50);
    EXPECT_FALSE(quest.Use(nullptr));
    EXPECT_FALSE(quest.Use(&hero)) << "no quest script listens";
    delete &hero;
}

std::string Races(const MRVAC_MAGICZONE& zone)
{
    std::string text;
    for (bool race : zone.affected)
        text += race ? '1' : '0';
    return text;
}

// No entries means each race but neutral. A lone exclusion starts from all six, so !elves keeps
// neutral in, while plain names start from none. Neutral does not count as ai: ai gives 001111 and
// !ai gives 110000.
TEST(MagicZone, RaceSpecsGiveTheAffectedRaces)
{
    struct Case
    {
        const char* specs;
        const char* races;  // neutral first
    };
    // Empire plays here (human), the other sides are the computer's.
    const Case cases[] = {
        {"", "011111"},
        {"race \"!elves\"\n", "110111"},
        {"race \"elves\"\nrace \"demons\"\n", "001100"},
        {"race \"all\"\nrace \"!neutral\"\n", "011111"},
        {"race \"player\"\n", "010000"},
        {"race \"ai\"\n", "001111"},
        {"race \"!ai\"\n", "110000"},
        {"race \"owner\"\n", "000010"},
    };
    for (const Case& c : cases)
    {
        TurnObjectWorld world;
        world.scene().FindPlaySide("empire")->playerType = 1;
        auto& zone = world.MakeObject<MRVAC_MAGICZONE>("magiczone", 55, c.specs);
        zone.SetOwner("Dwarves");
        // The mask depends on the owner and on which sides are played here, so it is computed
        // after both are set.
        zone.ComputeRaceMask();
        EXPECT_EQ(Races(zone), c.races) << c.specs;
    }
}

TEST(MagicZone, AnUnknownRaceIsLoggedAndOnlyThatEntryDropped)
{
    TurnObjectWorld world;
    LogCapture log;
    auto& zone = world.MakeObject<MRVAC_MAGICZONE>("magiczone", 55, "race \"elves\"\nrace \"orcs\"\nradius 3\non \"turn\"\n");
    EXPECT_TRUE(log.Contains("test.mobj(2) : wrong race name 'orcs'")) << log.Text();
    zone.ComputeRaceMask();
    // The mask holds the elves alone, so the dropped entry neither adds a race nor brings back the
    // default of an empty list.
    EXPECT_EQ(Races(zone), "001000");
    EXPECT_EQ(zone.radius, 3);
    EXPECT_EQ(zone.event, MAGICZONE_ON_TURN);
}

TEST(MagicZone, ATurnZoneActsOncePerGameTurn)
{
    TurnObjectWorld world;
    auto& zone = world.MakeObject<MRVAC_MAGICZONE>("magiczone", 55, "on \"turn\"\neffect \"Blessing\"\n");
    zone.zoneHexes.Add(55);
    MRVUNIT& wolf = world.Make("wolf", "zone_wolf", "elves", 55);
    world.scene().AddUnit(wolf.id, 0, "elves", 55, false);
    world.core.turnNumber = 3;
    zone.TurnUpdate();
    zone.TurnUpdate();
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 1u);
    world.core.turnNumber = 4;
    zone.TurnUpdate();
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 2u);
    // A side change does nothing for a turn zone; a side_bgn zone acts for
    // the beginning side's race only.
    zone.OnSideChange("empire", "elves");
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 2u);
    zone.event = MAGICZONE_ON_SIDE_BEGIN;
    // The second argument is the side that begins. The wolf is an elf unit, so the zone passes it
    // over here and reaches it in the next call.
    zone.OnSideChange("elves", "empire");
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 2u);
    zone.OnSideChange("empire", "elves");
    EXPECT_EQ(world.CountRecords("Net_SendInteract"), 3u);
}

TEST(MagicZone, AUnitTheZoneLeftWithoutHitPointsLeavesTheMap)
{
    TurnObjectWorld world;
    auto& zone = world.MakeObject<MRVAC_MAGICZONE>("magiczone", 55, "on \"turn\"\neffect \"Blessing\"\n");
    MRVUNIT& fallen = world.Make("wolf", "zone_wolf", "elves", 55);
    MRVUNIT& standing = world.Make("wolf", "zone_pup", "elves", 56);
    world.scene().AddUnit(fallen.id, 0, "elves", 55, false);
    world.scene().AddUnit(standing.id, 0, "elves", 56, false);
    // ApplyToUnit deletes the fallen unit, so its id is copied first and the reference is not used
    // afterwards.
    const ZPUID fallenId = fallen.id;
    fallen.hp = 0;
    zone.ApplyToUnit(&fallen);
    EXPECT_EQ(MRVUNIT::FromId(fallenId), nullptr);
    EXPECT_LT(world.scene().Units.Find(fallenId), 0);
    EXPECT_GE(world.scene().Units.Find(standing.id), 0);
    EXPECT_EQ(world.CountRecords("CleanupDeadUnits"), 1u);
}

// Here the zone works out its hexes itself, through Init and a stored profile. Equal counts,
// together with each expected cell being found, show that it covers the same cells as the map's
// own radius search.
TEST(MagicZone, TheZoneCoversItsRadiusAroundTheMainHex)
{
    for (const int32_t radius : {0, 1, 2})
    {
        TurnObjectWorld world;
        const std::string profile =
            "id zone_test\naction_class magiczone\n{\nradius " + std::to_string(radius) + "\n}\n";
        world.AddProfile(profile.c_str());
        auto* zone = dynamic_cast<MRVAC_MAGICZONE*>(world.scene().CreateMapObject("magiczone"));
        ASSERT_NE(zone, nullptr);
        zone->SetHex(55);
        ASSERT_TRUE(zone->Init("zone_test", Vector3(0.0f, 0.0f, 0.0f)));
        CDynamicArray<uint32_t> expected;
        world.map.CollectCellsInRadius(expected, 55, uint32_t(radius));
        ASSERT_EQ(zone->zoneHexes.GetCount(), expected.GetCount()) << radius;
        for (uint32_t cell : expected)
            EXPECT_TRUE(zone->IsHexInZone(int32_t(cell))) << radius << " " << cell;
        if (radius == 0)
        {
            EXPECT_EQ(zone->zoneHexes.GetCount(), 1u);
        }
    }
}

} // namespace
