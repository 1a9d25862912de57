// Map objects in play on the world map: a unit that reaches an object a quest
// listens to hands the arrival to the quest, a quest stone's use runs its
// quest, the core's arrival step lets the objects that act on a step answer
// it, the found-items box opens for the player who sits here, the sides count
// what their towns and piles did, and the world-map step shows the objects'
// state.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcItem.h"
#include "game/scene/gmMRVAcMagicZone.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_translate.h"
#include "scene_test_support.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture for the world-map tests below. A trace listens to the core, so a test can act on an
// object and then read what the core was asked for through Requests, what screens opened through
// Shown, and what events wait in the scene through Posted.
class MapObjectsInPlay : public WorldMapSceneTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the lines below use its world and dereference the empire
        // and legions sides without a null check.
        WorldMapSceneTest::SetUp();
        world.core.AttachListener(&trace);
        // The summon refusal test looks for this text inside the popup it gets, so key and wording
        // must match that test.
        const std::string file = texts.Write("objects.txt", "msg_SummonCantInteract \"No summons here\"\n");
        ASSERT_TRUE(translate.LoadTextFile(file.c_str()));
        // Type 1 makes the empire the human player's side and type 0 makes the legions a computer
        // side; the pile and found-items cases rest on this difference.
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
    }
    void TearDown() override
    {
        // The trace is a member of this class and is destroyed before the base's members, so it is
        // detached while the core is still there; otherwise the core would keep a pointer to a
        // dead listener.
        world.core.AttachListener(nullptr);
        WorldMapSceneTest::TearDown();
    }
    // Puts a quest on the map that waits for "On Interact" with p1, a unit's or a side's name, as
    // first parameter and hex as the number. Its one link, "main", carries the script that shows
    // the quest has run.
    HexmapQuest& Quest(const char* name, const char* p1, int32_t hex, const char* script)
    {
        HexmapQuest& quest = map->quests.AddNew();
        quest.name = name;
        quest.triggerEvent = "On Interact";
        quest.parameters[0] = p1;
        quest.triggerNumber = hex;
        HexmapQuestLink& link = quest.links.AddNew();
        link.name = "main";
        link.script = script;
        link.hasScript = true;
        return quest;
    }
    // A counter the map does not have reads as 0, the same as one never raised, so a test can ask
    // for it before any script has run.
    int32_t Counter(const char* name) const
    {
        for (const HexmapCounter& c : map->counters)
            if (c.name.EqualNoCase(name))
                return c.value;
        return 0;
    }
    // A missing attribute becomes "-", so it shows up in the compared line instead of building a
    // string from null.
    static std::string Value(ZP_ATTRIBUTES& values, const char* name)
    {
        const char* text = values.GetString(name);
        return text ? text : "-";
    }
    // Writes each waiting event as "name param1 param3" and, if it has attributes, adds
    // "activator/activatorside", as in "On Interact aldric 33 aldric/empire". The events stay in
    // the scene, so ProcessEvents can still run them afterwards.
    std::vector<std::string> Posted()
    {
        std::vector<std::string> out;
        for (const MRVSCRIPTEVENT& e : scene().Events)
        {
            std::string line = std::string(e.name.GetText()) + " " + e.param1.GetText() + " " +
                               std::to_string(e.param3);
            if (e.attributes)
                line += " " + Value(*e.attributes, "activator") + "/" + Value(*e.attributes, "activatorside");
            out.push_back(line);
        }
        return out;
    }
    // The arguments of the recorded calls of one operation, in the order they were made; the size
    // of the result is the number of calls.
    std::vector<std::string> Requests(const char* operation) const
    {
        std::vector<std::string> found;
        for (const CoreRecord& r : trace.GetRecords())
            if (r.operation == operation)
                found.push_back(r.args);
        return found;
    }
    // The screens shown from the interface call at index first on.
    std::vector<std::string> Shown(uint32_t first) const
    {
        std::vector<std::string> shown;
        const CDynamicArray<InterfaceCallRecord>& calls = trace.GetInterfaceCalls();
        for (uint32_t i = first; i < calls.GetCount(); ++i)
            if (calls[i].call == "show")
                shown.push_back(calls[i].screen.GetText());
        return shown;
    }
    template <class Kind>
    Kind& Make(const char* type, int32_t hex)
    {
        auto* object = dynamic_cast<Kind*>(scene().CreateMapObject(type));
        EXPECT_NE(object, nullptr) << type;
        object->SetHex(hex);
        object->Init(type, Vector3());
        return *object;
    }

    TempDir texts;
    TRANSLATE translate;
    ScopedGlobal<TRANSLATE> useTranslate{g_translate, &translate};
    CoreTrace trace;
};

// Interact is called directly, so the units stand on hexes 10 to 14 while the stone is on 33. An
// arrival counts as taken when a quest listens at the stone's hex for the unit or for its side.
TEST_F(MapObjectsInPlay, AQuestListeningAtTheObjectTakesTheArrivalOver)
{
    const struct
    {
        const char* what;
        const char* listensFor;
        int32_t listenedHex;
        bool summon;
        bool taken;
        size_t refusals;
    } cases[] = {
        // The first unit is "aldric"; the later ones get names of their own.
        {"a quest listening for the unit", "aldric", 33, false, true, 0},
        {"a quest listening for its side", "empire", 33, false, true, 0},
        {"a quest listening at another object", "empire", 34, false, false, 0},
        {"no quest listens for another side", "legions", 33, false, false, 0},
        {"a summon is refused with a floating text", "empire", 33, true, false, 1},
    };
    int32_t hex = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Quests, events and records left from the case before would otherwise add to this case's
        // posted events and popups.
        map->quests.RemoveAll();
        scene().Events.RemoveAll();
        trace.ClearRecords();
        Quest("stone", c.listensFor, c.listenedHex, "IncCounter(\"rites\")");
        MRVAC_QUEST& stone = Make<MRVAC_QUEST>("quest", 33);
        MRVUNIT& unit = Place("aldric", "empire", hex);
        unit.summon = c.summon;
        // Gives the unit a state to lose: the idle check further down would prove nothing for a
        // unit that had no state from the start.
        unit.PushState(MRV_STATE_WAITING, -1);
        EXPECT_EQ(stone.Interact(&unit), c.taken);
        const std::string name = unit.unitId.GetText();
        // Both events are expected whichever of the two the quest listens for: first the one
        // naming the unit, then the one naming its side, each with the unit and its side as
        // activator.
        const std::vector<std::string> posted = {"On Interact " + name + " 33 " + name + "/empire",
                                                 "On Interact empire 33 " + name + "/empire"};
        EXPECT_EQ(Posted(), c.taken ? posted : std::vector<std::string>{});
        EXPECT_EQ(unit.actionStates.GetCount() == 0, c.taken) << "a taken arrival leaves the unit idle";
        const std::vector<std::string> popups = Requests("ShowBattleMessage");
        ASSERT_EQ(popups.size(), c.refusals);
        if (c.refusals)
        {
            EXPECT_NE(popups[0].find("No summons here"), std::string::npos) << popups[0];
        }
        // The next case makes its own stone on hex 33, so this one has to leave the map first.
        scene().DeleteMapObject(stone.ownId);
        ++hex;
    }
}

TEST_F(MapObjectsInPlay, UsingTheQuestStoneRunsItsQuestOnce)
{
    Quest("stone", "empire", 40, "IncCounter(\"rites\")");
    MRVAC_QUEST& stone = Make<MRVAC_QUEST>("quest", 40);
    MRVUNIT& unit = Place("aldric", "empire", 41);
    // Use only posts the events; the counter rises when ProcessEvents runs them. That is why the
    // test calls it after each use before reading "rites".
    EXPECT_TRUE(stone.Use(&unit));
    scene().ProcessEvents();
    EXPECT_EQ(Counter("rites"), 1) << "the side's event runs the quest; the unit's names no listener";
    // The quest ran to its end: nobody listens any more and the stone's use
    // is refused.
    EXPECT_FALSE(stone.Use(&unit));
    scene().ProcessEvents();
    EXPECT_EQ(Counter("rites"), 1);
    EXPECT_FALSE(stone.Use(nullptr));
}

// ProcessUnitArrival takes no unit: it works on the scene's active unit, so each case sets the
// current side, the active unit and the arrived flag before calling it.
TEST_F(MapObjectsInPlay, TheArrivalStepLetsTheObjectsUnderTheUnitAnswerIt)
{
    world.AddItem("potion_heal", 1);
    const struct
    {
        const char* what;
        const char* side;
        int32_t besidePile;
        bool taken;
    } cases[] = {
        {"the player's unit stepping on the pile takes it", "empire", 0, true},
        {"a unit beside the pile leaves it", "empire", 1, false},
        {"a computer unit leaves a pile that is no loot", "legions", 0, false},
    };
    int32_t pileHex = 22;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        trace.ClearRecords();
        // Each case has a pile of its own, on hexes 32, 42 and 52. The units stand on 32, 43 and
        // 52, so only the second is off its pile.
        pileHex += 10;
        MRVAC_ITEM& pile = Make<MRVAC_ITEM>("item", pileHex);
        // The id is copied now because a taken pile is gone after the arrival; from then on the
        // test asks by id and does not touch the reference.
        const ZPUID pileId = pile.ownId;
        pile.AddItems("potion_heal", 1);
        MRVUNIT& unit = Place(c.what, c.side, pileHex + c.besidePile);
        scene().CurrentSide = c.side;
        scene().SetActiveUnit(unit.id);
        unit.arrived = true;
        world.core.World().ProcessUnitArrival();
        EXPECT_EQ(unit.FindItemByName("potion_heal") != nullptr, c.taken);
        EXPECT_EQ(GMMRVActionClass::FromId(pileId) == nullptr, c.taken) << "a taken pile leaves the map";
        EXPECT_EQ(Requests("CountPickedItem").size(), c.taken ? 1u : 0u);
        // Removes a pile that was left lying; in the first case the id no longer belongs to any
        // object.
        scene().DeleteMapObject(pileId);
        scene().CurrentSide = "empire";
    }
}

// The records are not cleared between the two arrivals, so the counts at the end cover both: one
// interact and one clean-up in all means the unit outside caused neither.
TEST_F(MapObjectsInPlay, AUnitStepZoneActsWhenTheUnitArrivesInIt)
{
    auto& zone = Make<MRVAC_MAGICZONE>("magiczone", 50);
    zone.event = MAGICZONE_ON_UNIT_STEP;
    zone.effectName = "Blessing";
    zone.zoneHexes.Add(50);
    // The zone object itself is on hex 50. The unit that sets it off arrives on 51, which shows
    // that the hex list decides and not the object's own hex.
    zone.zoneHexes.Add(51);
    // Called once the zone has been filled in and before a unit arrives.
    zone.ComputeRaceMask();
    MRVUNIT& outside = Place("walker", "empire", 60);
    scene().SetActiveUnit(outside.id);
    outside.arrived = true;
    world.core.World().ProcessUnitArrival();
    EXPECT_EQ(Requests("Net_SendInteract").size(), 0u) << "outside the zone";
    MRVUNIT& inside = Place("pilgrim", "empire", 51);
    scene().SetActiveUnit(inside.id);
    inside.arrived = true;
    world.core.World().ProcessUnitArrival();
    EXPECT_EQ(Requests("Net_SendInteract"), std::vector<std::string>{"pilgrim magiczone50"});
    EXPECT_EQ(Requests("CleanupDeadUnits").size(), 1u) << "the units the zone killed leave the map";
    EXPECT_NE(GMMRVActionClass::FromId(zone.ownId), nullptr) << "a zone stays on the map";
}

// The box needs three things at once: a unit of the human side, that side's turn, and no automatic
// game. The first case has them all and each later case lacks at least one.
TEST_F(MapObjectsInPlay, TheFoundItemsBoxIsForThePlayerWhoActsHere)
{
    CDynamicArray<CString> found;
    found.Add(CString("potion_heal"));
    const struct
    {
        const char* what;
        const char* unitSide;
        const char* currentSide;
        bool autoGame;
        bool shown;
    } cases[] = {
        {"the local player's unit on its turn", "empire", "empire", false, true},
        {"a computer side's unit", "legions", "legions", false, false},
        {"the player's unit while the computer acts", "empire", "legions", false, false},
        {"the automatic game", "empire", "empire", true, false},
    };
    int32_t hex = 70;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        trace.ClearRecords();
        // Shown starts at this count, so a box opened in an earlier case is not taken for one of
        // this case.
        const uint32_t calls = trace.GetInterfaceCalls().GetCount();
        MRVUNIT& unit = Place("finder", c.unitSide, hex++);
        scene().CurrentSide = c.currentSide;
        world.core.autoGameMode = c.autoGame;
        world.core.ShowFoundItems(unit, found);
        EXPECT_EQ(Shown(calls), c.shown ? std::vector<std::string>{"GetItemInterface"} : std::vector<std::string>{});
        EXPECT_EQ(Requests("ShowGetItem").size(), 1u) << "the listener hears of it in every case";
        world.core.autoGameMode = false;
    }
}

TEST_F(MapObjectsInPlay, TheSidesCountTheirFindsInTheirStatistics)
{
    MRV_PLAYSIDE& empire = *scene().FindPlaySide("empire");
    const int32_t slot = FindSideStatistic("treasures_found");
    // The test compares with the value before the calls, so two finds must give found + 2 whatever
    // the side started with. The third call names a side that does not exist and must change
    // neither side's count.
    const int32_t found = empire.GetStatistic(slot);
    world.core.CountPickedItem("empire");
    world.core.CountPickedItem("empire");
    world.core.CountPickedItem("nobody");
    EXPECT_EQ(empire.GetStatistic(slot), found + 2);
    EXPECT_EQ(scene().FindPlaySide("legions")->GetStatistic(slot), 0);
}

// An object that counts how often it was asked to show its state and bars
// one hex to every unit.
class ViewCountingObject final : public GMMRVActionClass
{
public:
    ViewCountingObject() : GMMRVActionClass(MRV_ACTION_KIND_OBJECT) {}
    void RefreshView() override { ++refreshed; }
    // Goes by the hex asked about, not by where the object stands, so the tests never have to give
    // it a hex. The default of -1 bars no hex of the map.
    bool CanEnterHex(MRVUNIT*, int32_t where) override { return where != barred; }
    int32_t refreshed = 0;
    int32_t barred = -1;
};

TEST_F(MapObjectsInPlay, AQueuedStepWaitsWhileAnObjectBarsItsHexOnAHumanTurn)
{
    auto* object = new ViewCountingObject();
    object->barred = 45;
    scene().MapObjects.Add(object->GetId());
    const struct
    {
        const char* what;
        int32_t nextHex;
        bool humanTurn;
        bool granted;
    } cases[] = {
        {"the human side's step onto the barred hex waits", 45, true, false},
        {"a step onto another hex goes", 46, true, true},
        {"the computer's turn asks no object", 45, false, true},
    };
    int32_t hex = 20;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "walker" + std::to_string(hex);
        // Every walker gets a description of its own, walker20 to walker22, with 3 in this stat,
        // set before the unit is placed.
        world.AddDesc(name.c_str()).stats.stats[MRV_STAT_MOVWM] = 3;
        MRVUNIT& unit = Place(name.c_str(), "empire", hex++);
        // Builds a queued step by hand: the walk state, the next hex and a path holding that same
        // hex. CheckPendingMoves then decides whether to grant it.
        unit.PushState(MRV_STATE_WALK, -1);
        unit.nextHex = c.nextHex;
        unit.path.Add(uint32_t(c.nextHex));
        world.core.sideHuman = c.humanTurn;
        scene().CheckPendingMoves();
        EXPECT_EQ(unit.stepGranted, c.granted);
        // The refused walker would still have its step queued, so its states are reset before the
        // next case checks the pending moves again.
        unit.ResetStates(true);
    }
    world.core.sideHuman = true;
}

// One world-map step refreshes the object once. The same call in arena mode must leave the count
// at 1, and the mode is put back before the fixture is taken down.
TEST_F(MapObjectsInPlay, TheWorldMapStepShowsTheObjectsState)
{
    auto* object = new ViewCountingObject();
    scene().MapObjects.Add(object->GetId());
    world.core.World().UpdateWorldMap();
    EXPECT_EQ(object->refreshed, 1);
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    world.core.World().UpdateWorldMap();
    EXPECT_EQ(object->refreshed, 1) << "only while the world map is shown";
    world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
}

} // namespace
