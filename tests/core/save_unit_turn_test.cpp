// A saved game read back (as a network state onto the running map) gives the
// units their turn as it was: the active side is made current without its
// turn starting again, so wounds are not healed, world-map skills spent this
// turn stay spent and the uses of an item's skill stay what they were.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_go_hexmap.h"
#include "support/log_capture.h"
#include "units/unit_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace save_unit_turn_test {

struct TurnWorld : UnitWorld
{
    TurnWorld()
    {
        map.SetSize(4, 3);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.missionFile = "resources\\maps\\turns.scene";
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.turnNumber = 3;
        // A warrior lord: 15 percent recovery at every start of the side's turn.
        AddSide("empire", 1, 1)->lastPlayedTurn = 3;
        core.worldScene.CurrentSide = "empire";

        MRVSKILL& scout = AddSkill("skill_scout");
        scout.name = "Scouting";  // the display name is not the id
        scout.globalskill = true;
        MRVSKILL& strike = AddSkill("skill_strike");
        strike.name = "Strike";
        MRVITEM& sword = AddItem("sword", MRV_ITEM_WEAPON);
        sword.add_skill = &strike;
        sword.add_skill_uses = 3;
        MRVITEM& map_ = AddItem("map", MRV_ITEM_HEAD);
        map_.add_skill = &scout;
        map_.add_skill_uses = 2;

        MRVUNITDESC& desc = AddDesc("knight");
        desc.stats.stats[MRV_STAT_HP] = 100;
        ZPUID made;
        EXPECT_TRUE(core.CreateUnit("knight", made, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(made);
        EXPECT_NE(unit, nullptr);
        if (!unit)
            return;
        unit->SetUnitId("hero");
        EXPECT_TRUE(core.worldScene.AddUnit(unit->id, 0, "empire", 5, false));
        for (const char* item : {"sword", "map"})
        {
            EXPECT_TRUE(unit->AddItem(item, 1, nullptr));
            EXPECT_TRUE(unit->EquipItem(item, false, nullptr));
        }
        unit->UpdateStats();
        maxHp = unit->GetMaxHp();
        unit->SetHp(maxHp / 2);
        unit->SetSkillUsesLeft(uint32_t(MRVUNIT::FindSkill(unit->skills, "Scouting")), 0);
        unit->SetSkillUsesLeft(uint32_t(MRVUNIT::FindSkill(unit->skills, "Strike")), 1);
    }
    ~TurnWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    MRVUNIT* Hero() { return core.worldScene.FindUnitByUnicName("hero"); }
    int32_t UsesLeft(const char* displayName)
    {
        MRVUNIT* unit = Hero();
        const int32_t at = unit ? MRVUNIT::FindSkill(unit->skills, displayName) : -1;
        return at < 0 ? -100 : unit->skills.entries[uint32_t(at)].usesLeft;
    }

    ZPHexmap map;
    int32_t maxHp = 0;
};

TEST(SaveUnitTurn, ALoadedGameKeepsTheWoundsAndSpentSkillsOfTheTurn)
{
    TurnWorld world;
    ASSERT_NE(world.Hero(), nullptr);
    ASSERT_GT(world.maxHp, 2);
    // The recovery a new turn would give: what the load must not add.
    world.Hero()->UpdateStats();
    ASSERT_GT(world.Hero()->stats.GetRecovery(), 0);
    std::string text;
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "turns.dat", false));
    // The uses are written under the skills' ids.
    EXPECT_NE(text.find("\"skill_strike\" 1 "), std::string::npos) << text;
    EXPECT_NE(text.find("\"skill_scout\" 0 "), std::string::npos) << text;

    // The live unit goes: the one read back is a new unit.
    world.Hero()->SetHp(1);
    ASSERT_TRUE(world.core.Saves().LoadGame(text.data(), text.size(), "turns.dat", true));
    MRVUNIT* hero = world.Hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->hp, world.maxHp / 2);
    EXPECT_EQ(world.UsesLeft("Scouting"), 0);
    EXPECT_EQ(world.UsesLeft("Strike"), 1);
    EXPECT_EQ(world.core.worldScene.CurrentSide, "empire");
    EXPECT_EQ(world.core.turnNumber, 3);

    // Written again, the text is the same.
    std::string again;
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(again, "turns.dat", false));
    const size_t begin = text.find("\nunit_data {");
    const size_t end = text.find("}\n", begin);
    ASSERT_NE(begin, std::string::npos);
    const std::string block = text.substr(begin, end - begin);
    EXPECT_NE(again.find(block), std::string::npos) << block << "\n---\n" << again;
}

TEST(SaveUnitTurn, SkillUsesAreReadByTheSkillsIdOrItsName)
{
    const struct
    {
        const char* named;
        int32_t strike;
    } cases[] = {// A name no skill has leaves the item's skill with its full uses.
                 {"skill_strike", 2}, {"SKILL_STRIKE", 2}, {"Strike", 2}, {"no_such_skill", 3}};
    for (const auto& c : cases)
    {
        TurnWorld world;
        ASSERT_NE(world.Hero(), nullptr);
        std::string text;
        ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "turns.dat", false));
        const std::string saved = "\"skill_strike\" 1 ";
        const size_t at = text.find(saved);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, saved.size(), std::string("\"") + c.named + "\" 2 ");
        ASSERT_TRUE(world.core.Saves().LoadGame(text.data(), text.size(), "turns.dat", true)) << c.named;
        EXPECT_EQ(world.UsesLeft("Strike"), c.strike) << c.named;
    }
}

TEST(SaveUnitTurn, AUnitsStatsFollowItsTownAndParty)
{
    TurnWorld world;
    MRVUNIT* hero = world.Hero();
    ASSERT_NE(hero, nullptr);
    world.AddDesc("squire").stats.stats[MRV_STAT_HP] = 50;
    ZPUID made;
    ASSERT_TRUE(world.core.CreateUnit("squire", made, false, true, false));
    MRVUNIT* squire = MRVUNIT::FromId(made);
    ASSERT_NE(squire, nullptr);
    squire->SetSide("empire");
    squire->UpdateStats();
    const int32_t outside = squire->stats.GetRecovery();

    // In a town's garrison the unit recovers more, and no longer once it left.
    MRVTOWN town;
    ASSERT_TRUE(town.AddToGarrison(squire->id));
    squire->UpdateStats();
    EXPECT_EQ(squire->stats.GetRecovery(), outside + UnitRules::TownRecovery);
    ASSERT_TRUE(town.RemoveFromGarrison(squire->id));
    squire->UpdateStats();
    EXPECT_EQ(squire->stats.GetRecovery(), outside);

    // A party member takes its leader's map flag 0x100 (no recovery) when it
    // joins and loses it when it leaves.
    hero->hexmapFlag = 0x100;
    ASSERT_TRUE(hero->AddPartyMember(squire));
    squire->UpdateStats();
    EXPECT_EQ(squire->stats.GetRecovery(), 0);
    ASSERT_TRUE(hero->RemovePartyMember(squire));
    squire->UpdateStats();
    EXPECT_EQ(squire->stats.GetRecovery(), outside);
    delete squire;
}

// A dungeon's guard is a neutral unit on the dungeon's hex, inside it: read
// back, it guards the dungeon again (the dungeon makes no second guard);
// units of other sides there, and neutral units elsewhere, guard nothing.
TEST(SaveUnitTurn, ADungeonsGuardGuardsItAgainAfterALoad)
{
    TurnWorld world;
    world.AddDesc("ghoul").stats.stats[MRV_STAT_HP] = 30;
    world.AddDesc("wolf").stats.stats[MRV_STAT_HP] = 20;
    GMMRV_ARENA_SCENE& scene = world.core.worldScene;
    GMMRVActionClass* dungeon = scene.CreateMapObject("dungeon");
    GMMRVActionClass* shop = scene.CreateMapObject("object");
    ASSERT_TRUE(dungeon && shop);
    dungeon->SetHex(7);
    shop->SetHex(9);
    const auto place = [&](const char* profile, const char* unitId, const char* side, int32_t hex) {
        ZPUID made;
        EXPECT_TRUE(world.core.CreateUnit(profile, made, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(made);
        if (!unit)
            return unit;
        unit->SetUnitId(unitId);
        EXPECT_TRUE(scene.AddUnit(unit->id, 0, side, hex, false));
        return unit;
    };
    MRVUNIT* guard = place("ghoul", "guard", "neutral", 7);
    ASSERT_NE(guard, nullptr);
    guard->insideFlag = true;
    dungeon->guard = guard->id;
    place("wolf", "wolf", "neutral", 2);
    // The hero stands where the shop is: a visitor of another side.
    world.Hero()->hex = 9;

    std::string text;
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "turns.dat", false));
    ASSERT_TRUE(world.core.Saves().LoadGame(text.data(), text.size(), "turns.dat", true));
    MRVUNIT* loaded = scene.FindUnitByUnicName("guard");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dungeon->guard, loaded->id);
    EXPECT_TRUE(loaded->insideFlag);
    EXPECT_TRUE(dungeon->IsUsable("empire"));
    MRVUNIT* wolf = scene.FindUnitByUnicName("wolf");
    ASSERT_NE(wolf, nullptr);
    EXPECT_FALSE(wolf->insideFlag);
    EXPECT_EQ(scene.FindMapObjectByGuard(wolf->id), nullptr);
    ASSERT_NE(world.Hero(), nullptr);
    EXPECT_EQ(world.Hero()->hex, 9);
    EXPECT_FALSE(world.Hero()->insideFlag);
    EXPECT_TRUE(shop->guard.IsNull());
}

// The turn and the sides' turn stamps are read into the range the turns keep,
// so no end of turn after the load runs past the int32 limit.
TEST(SaveUnitTurn, TurnsAndTurnStampsAreReadIntoTheirRange)
{
    struct Case
    {
        const char* turn;
        const char* stamp;
        int32_t loadedTurn;
        int32_t nextTurn;
        int32_t loadedStamp;
    };
    const Case cases[] = {
        {"2147483647", "2147483647", kTurnNumberLimit, kTurnNumberLimit, kTurnNumberLimit},
        {"-2147483648", "-2147483648", 0, 1, -1},
        {"41", "40", 41, 42, 40},
    };
    for (const Case& c : cases)
    {
        TurnWorld world;
        std::string text;
        ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "turns.dat", false));
        // The empire's statements follow its "playsideinmission" line.
        const auto replace = [&text](const std::string& from, const std::string& to, size_t after) {
            const size_t at = text.find(from, after);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        const std::string stamp = c.stamp;
        replace("turn 3;", std::string("turn ") + c.turn + ";", 0);
        const size_t empire = text.find("playsideinmission empire");
        ASSERT_NE(empire, std::string::npos);
        replace(" build_turn 0; ", " build_turn " + stamp + "; ", empire);
        replace(" spells_state -1 0 0; ", " spells_state " + stamp + " " + stamp + " " + stamp + "; ", empire);
        replace(" next_team_turn 0; ", " next_team_turn " + stamp + "; ", empire);
        replace(" next_spell_turn 0; ", " next_spell_turn " + stamp + "; ", empire);
        ASSERT_TRUE(world.core.Saves().LoadGame(text.data(), text.size(), "turns.dat", true)) << c.turn;
        EXPECT_EQ(world.core.turnNumber, c.loadedTurn) << c.turn;
        const MRV_PLAYSIDE* side = world.core.worldScene.FindPlaySide("empire");
        ASSERT_NE(side, nullptr);
        for (const int32_t value : {side->buildTurn, side->lastSpellCastTurn, side->lastSpellLearnTurn,
                                    side->nextTeamTurn, side->nextSpellTurn})
            EXPECT_EQ(value, c.loadedStamp) << c.turn;
        // A count of casts is no stamp: never below 0.
        EXPECT_EQ(side->castsInTurn, std::max(c.loadedStamp, 0)) << c.turn;
        world.core.Turns().StartTurn(false);
        EXPECT_EQ(world.core.turnNumber, c.nextTurn) << c.turn;
    }
}

} // namespace save_unit_turn_test
