// The named values that game events bring to the quests: who entered a
// zone, on which side and with which item, who killed a unit, who attacked
// whom. Each case drives the game the way a player does (a walk into a zone,
// an attack, a battle resolved at once, a killing blow, a script deleting a
// unit), drains the queue as the frame does and reads what the quest's
// script made of its "$" values.
#include "core/world_map_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a table of small scenarios on an empty map and checks what one quest per scenario hears.
// Quest installs a listener whose script passes the event's values to IncCounter, so the values
// come back as counter names, and Counters turns those into a plain map to compare. The map, the
// log and the rule settings are shared by all the cases, so each one has to start with Reset, then
// add its zone and quest, and only then play and drain the queue.
class QuestEventValues : public EmptyWorldMapTest
{
public:
    void SetUp() override
    {
        EmptyWorldMapTest::SetUp();
        map->SetAllCellFogFlags(0);
        world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 6;
        // Far above the 1 hit point left to the foe in the killing blow case.
        world.AddDesc("fighter").stats.stats[MRV_STAT_DMG] = 50;
        Reset();
    }
    // The empty map without god mode, quests, zones or counters.
    void Reset()
    {
        EmptyWorldMapTest::Reset();
        core().godMode = false;
        scene().TriggerZones.RemoveAll();
        map->quests.RemoveAll();
        map->counters.RemoveAll();
    }
    void Quest(const char* name, const char* event, const char* p1, const char* p2, const char* script)
    {
        HexmapQuest& quest = map->quests.AddNew();
        quest.name = name;
        quest.triggerEvent = event;
        quest.parameters[0] = p1;
        // These two are the filters the quest listens with. The scripts' $param1 and $param2 carry
        // the event's own values: a quest listening for "any" still reads "foe" and "squire" from
        // $param1.
        quest.parameters[1] = p2;
        HexmapQuestLink& link = quest.links.AddNew();
        link.name = "main";
        link.script = script;
        link.hasScript = true;
        // It keeps listening after a run: every event of a case reaches it.
        quest.cycleCount = 100;
    }
    // The counters the scripts raised, by name ("Counter" events aside).
    std::map<std::string, int32_t> Counters() const
    {
        std::map<std::string, int32_t> out;
        for (const HexmapCounter& c : map->counters)
            out[c.name.GetText()] = c.value;
        return out;
    }
    // Frames of the world map until the unit stands still: the units step,
    // the world-map step follows.
    void Walk(MRVUNIT& unit, int32_t hex)
    {
        // A failed assertion leaves only this helper; the test loop finds it later through
        // HasFatalFailure.
        ASSERT_TRUE(scene().MoveUnitToHex(true, unit.id, hex));
        // The number of frames is fixed: 200 steps of 0.05 add up to 10 units of time for the
        // walk.
        for (int32_t i = 0; i < 200; ++i)
        {
            scene().CheckPendingMoves();
            scene().UpdateUnits(0.05f, true);
            core().World().UpdateWorldMap();
        }
    }
};

TEST_F(QuestEventValues, EachEventsNamedValuesReachTheQuestsScript)
{
    world.AddItem("amulet", MRV_ITEM_RING);
    world.AddItem("ring", MRV_ITEM_RING);
    const struct
    {
        const char* what;
        const char* event;
        const char* p1;
        const char* p2;
        const char* script;
        // Takes the fixture as an argument, so the lambdas need no capture to reach its helpers.
        std::function<void(QuestEventValues&)> play;
        std::map<std::string, int32_t> counters;
    } cases[] = {
        {"a unit walks into a zone", "Enter Trigger", "glade", "any",
         "IncCounter($activator); IncCounter($activatorside); IncCounter($activatedtrigger)",
         [](QuestEventValues& t) { t.Walk(t.Place("hero", "empire", 9), 11); },
         {{"hero", 1}, {"empire", 1}, {"glade", 1}}},
        {"a party member is carried into a zone: the member is the activator", "Enter Trigger", "glade", "pup",
         "IncCounter($activator); IncCounter($activatorside); IncCounter($param2)",
         [](QuestEventValues& t) {
             MRVUNIT& hero = t.Place("hero", "empire", 9);
             // The pup is made at hex -1 and never walks itself; only the hero does. It is counted
             // twice, once as $activator and once as $param2.
             MRVUNIT& pup = t.world.Make("walker", "pup", "empire", -1);
             hero.AddPartyMember(&pup);
             t.Walk(hero, 11);
         },
         {{"pup", 2}, {"empire", 1}}},
        {"a side walks into a zone", "Enter Trigger Side", "glade", "empire",
         "IncCounter($activator); IncCounter($activatedtrigger)",
         [](QuestEventValues& t) { t.Walk(t.Place("hero", "empire", 9), 11); },
         {{"hero", 1}, {"glade", 1}}},
        {"an item is carried into a zone", "Item Trigger", "glade", "amulet",
         "IncCounter($item); IncCounter($activator); IncCounter($activatorside); IncCounter($activatedtrigger)",
         [](QuestEventValues& t) {
             MRVUNIT& hero = t.Place("hero", "empire", 9);
             // The ring is the decoy: the quest names the amulet, so an event for the ring must
             // not start it. If it did, "ring" would show up and the hero would count 2.
             ASSERT_TRUE(hero.AddItem("ring", 1, nullptr));
             ASSERT_TRUE(hero.AddItem("amulet", 1, nullptr));
             t.Walk(hero, 11);
         },
         {{"amulet", 1}, {"hero", 1}, {"empire", 1}, {"glade", 1}}},
        {"an attack a quest takes over", "On Attack", "hero", "foe",
         "IncCounter($attacker); IncCounter($target); IncCounter($attackerplayside); IncCounter($targetplayside)",
         [](QuestEventValues& t) {
             MRVUNIT& hero = t.Place("hero", "empire", 19);
             MRVUNIT& foe = t.Place("foe", "legions", 20);
             ASSERT_TRUE(t.core().Battle().TryAttack(foe, hero, false, false));
         },
         {{"hero", 1}, {"foe", 1}, {"empire", 1}, {"legions", 1}}},
        {"a battle resolved at once: the winner killed the party", "Kill Unit", "any", "",
         "IncCounter($killer); IncCounter($param1)",
         [](QuestEventValues& t) {
             t.SetInt("AutoResolveAllBattles", 1);
             MRVUNIT& hero = t.Place("hero", "empire", 19);
             MRVUNIT& foe = t.Place("foe", "legions", 20);
             // Two deaths make two events, with $param1 "foe" and then "squire" in some order. The
             // hero is the killer in both, hence 2.
             MRVUNIT& squire = t.world.Make("walker", "squire", "legions", -1);
             foe.AddPartyMember(&squire);
             t.core().godMode = true;
             ASSERT_TRUE(t.core().Battle().TryAttack(foe, hero, false, false));
             t.core().godMode = false;
             // Put back by hand, since the fixture's Reset does not set it.
             t.SetInt("AutoResolveAllBattles", 0);
         },
         {{"hero", 2}, {"foe", 1}, {"squire", 1}}},
        {"a killing blow, then the dead are cleared away", "Kill Unit", "foe", "",
         "IncCounter($killer)",
         [](QuestEventValues& t) {
             MRVUNIT& hero = t.Place("hero", "empire", 19, "fighter");
             MRVUNIT& foe = t.Place("foe", "legions", 20);
             foe.hp = 1;
             // The blow neither misses nor is critical.
             const int32_t flee[2] = {UnitRules::FleeProbMin, UnitRules::FleeProbMax};
             // These limits are static and outlive the case, so they are saved first and restored
             // before the assertions, which would leave the lambda on failure.
             UnitRules::FleeProbMin = UnitRules::FleeProbMax = -1;
             const bool hit = foe.ApplyDamage(&hero, &hero.random, false, 100, -1, nullptr);
             UnitRules::FleeProbMin = flee[0], UnitRules::FleeProbMax = flee[1];
             ASSERT_TRUE(hit);
             ASSERT_EQ(foe.hp, 0);
             // The hero must count 1 over the blow and the clearing together: one death, one
             // event.
             t.core().CleanupDeadUnits();
         },
         {{"hero", 1}}},
        {"a script deletes a unit another has hit", "Kill Unit", "foe", "",
         "IncCounter($killer); IncCounter($param2)",
         [](QuestEventValues& t) {
             MRVUNIT& hero = t.Place("hero", "empire", 19);
             MRVUNIT& foe = t.Place("foe", "legions", 20);
             // No blow is struck here; this record is what ties the hero to the death. The hero
             // counts 2, from $killer and $param2.
             foe.AddAttackerRecord(&hero, MRV_SKILL_ON_DAMAGED, hero.hex);
             // A second quest beside the reader. Its script deletes the foe while the queue is
             // drained, so the resulting kill event has to be handled within the same
             // ProcessEvents call.
             t.Quest("cull", "Cull", "", "", "DeleteUnit(\"foe\")");
             t.scene().PostEvent("Cull", "", "", 0);
         },
         {{"hero", 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        MRVTRIGGERZONE zone;
        zone.name = "glade";
        // Walks start outside at hex 9 and end on 11. The zone has two hexes, yet one entry must
        // count once.
        zone.hexes.Add(10);
        zone.hexes.Add(11);
        scene().TriggerZones.Add(zone);
        Quest("reader", c.event, c.p1, c.p2, c.script);
        c.play(*this);
        // An assertion inside play returns only from the lambda, so the test has to stop here
        // itself.
        if (HasFatalFailure())
            return;
        scene().ProcessEvents();
        // The whole map is compared, so an extra counter fails the case just as a missing one
        // does.
        EXPECT_EQ(Counters(), c.counters);
        EXPECT_TRUE(log.Contains("start script 'reader'")) << "the quest's script ran";
        EXPECT_FALSE(log.Contains("unknown parameter")) << "every value the script read was there";
        // Every case names its quest "reader", so an old start line left in the log would satisfy
        // the next case's check.
        log.Clear();
    }
}

} // namespace
