// Destroying towns on the world map: the script events in their order, the
// town gone from the list and the map with its destroy object in its place,
// "LastCapital" when one capital is left; and the town found on a hex.
#include "base/binary_io.h"
#include "game/units/gmMRVPlaySide.h"
#include "net/zp_net_catalogue.h"
#include "scene_test_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a map of 6 x 5 hexes with towns on it and has them destroyed, either by the scene
// directly or by a unit of another side that uses the town. The tests compare the traced script
// events in their order, then the town list and the map cell, and in a network game the messages
// sent. Destroying a town frees it, so they copy its id first and use only that afterwards. The
// last test looks towns up by hex.
struct RazeWorld : MapObjectWorld
{
    RazeWorld() : MapObjectWorld(6, 5)
    {
        for (const char* name : {"Town_Cell", "Ruins"})
        {
            ZPHexObjectType& type = map.config.objectTypes.AddNew();
            type.name = name;
        }
    }
    // A town on its own map cell, owned by the side.
    MRVTOWN& Town(int32_t hex, const char* side, bool capital)
    {
        // The cell gets its object before the town is made there, as the lookups by hex go through
        // the map's cells.
        map.SetCellObject(uint32_t(hex), "Town_Cell", -1);
        // For a legions capital this gives: playside "legions" destroy_object "Ruins" capital
        // leader "knight". The word capital stands alone and is left out for a plain town.
        const std::string text = std::string("playside \"") + side + "\" destroy_object \"Ruins\"" +
                                 (capital ? " capital" : "") + " leader \"knight\"";
        return MakeTown(hex, text.c_str());
    }
    // "event first second" of each script event, in order.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        // Empty arguments keep their separating spaces, so an event with no arguments reads
        // "LastCapital" followed by two spaces.
        for (const ScriptEventRecord& e : trace.GetScriptEvents())
            out.push_back(std::string(e.eventName.GetText()) + " " + e.first.GetText() + " " + e.second.GetText());
        return out;
    }
};

TEST(TownDestruction, EventsInOrderAndTheDestroyObjectInTheTownsPlace)
{
    struct Case
    {
        const char* label;
        const char* destroyer;
        bool capital;
        int32_t capitalsBefore; // the other capitals on the map
        std::vector<std::string> events;
    };
    // LastCapital goes by how many capitals are left, not by what was destroyed: a capital with
    // one other leaves one, and so does a plain town beside a single capital. CapitalDestroyed is
    // fired for plain towns too. CapitalDestroyed2 needs a destroying side, and both "" and null
    // count as none.
    const std::vector<Case> cases = {
        {"a capital by a side, two others stay", "empire", true, 2,
         {"CapitalDestroyed legions ", "CapitalDestroyed2 legions empire"}},
        {"a capital without a destroying side", "", true, 2, {"CapitalDestroyed legions "}},
        {"the second-to-last capital", "empire", true, 1,
         {"CapitalDestroyed legions ", "CapitalDestroyed2 legions empire", "LastCapital  "}},
        {"a plain town while two capitals remain", "empire", false, 2,
         {"CapitalDestroyed legions ", "CapitalDestroyed2 legions empire"}},
        {"a plain town beside one capital", nullptr, false, 1, {"CapitalDestroyed legions ", "LastCapital  "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        RazeWorld world;
        for (int32_t i = 0; i < c.capitalsBefore; ++i)
            world.Town(20 + i, "elves", true);
        // A plain town of a third side, which must not count as a capital. With two capitals on
        // hexes 20 and 21 it stands on 23, so no hex is used twice.
        world.Town(21 + c.capitalsBefore, "dwarves", false);
        MRVTOWN& town = world.Town(8, "legions", c.capital);
        const ZPUID townId = town.ownId;
        ASSERT_EQ(world.scene().Towns.Find(townId) >= 0, true);
        world.scene().DestroyTown(town, c.destroyer);
        // The town is freed: only its id is looked at from here on.
        EXPECT_EQ(MRVTOWN::FromId(townId), nullptr);
        EXPECT_LT(world.scene().Towns.Find(townId), 0);
        EXPECT_LT(world.scene().MapObjects.Find(townId), 0);
        EXPECT_EQ(world.map.cells[8].objectType, world.map.FindObjectType("Ruins"));
        EXPECT_EQ(world.Events(), c.events);
        ZPUID found;
        EXPECT_FALSE(world.scene().GetTownIdAtHex(8, found)) << "ruins are no town";
    }
}

TEST(TownDestruction, ACapitalTakenOnArrivalIsDestroyedFromItsOwnUse)
{
    RazeWorld world;
    world.scene().InitPlaySides();
    // A second capital, so that taking the first leaves one and LastCapital fires.
    world.Town(20, "elves", true);
    MRVTOWN& town = world.Town(8, "legions", true);
    const ZPUID townId = town.ownId;
    MRVUNIT& rider = world.Make("rider", "rider", "empire", 3);
    world.scene().AddUnit(rider.id);
    // The town is freed inside its own Use, which must still return true without touching the town
    // again. The reference is dead from here on.
    EXPECT_TRUE(town.Use(&rider));
    EXPECT_EQ(MRVTOWN::FromId(townId), nullptr);
    EXPECT_EQ(world.Events(), (std::vector<std::string>{"CapitalDestroyed legions ",
                                                         "CapitalDestroyed2 legions empire", "LastCapital  "}));
}

// The send hook is a plain function that carries no data of its own, so it finds the running
// test's list through this pointer.
std::vector<std::vector<uint8_t>>* s_sentMessages = nullptr;

void KeepSentMessage(GMMRVCORE&, const uint8_t* message)
{
    if (s_sentMessages)
        s_sentMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

TEST(TownDestruction, InANetworkGameTheOtherMachinesDestroyTheCapitalToo)
{
    RazeWorld world;
    world.scene().InitPlaySides();
    world.Town(20, "elves", true);
    MRVTOWN& town = world.Town(8, "legions", true);
    MRVUNIT& rider = world.Make("rider", "rider", "empire", 3);
    world.scene().AddUnit(rider.id);
    world.core.networkGame = 1;
    world.core.localTurn = true;
    // Map objects have to be registered after the town is made and before its network id is read
    // below.
    world.core.Net().Net_RegisterMapObjects();
    const uint32_t townNetId = uint32_t(town.GMMRVActionClass::networkId);
    std::vector<std::vector<uint8_t>> sent;
    s_sentMessages = &sent;
    world.core.Net().netSendGameMessage = &KeepSentMessage;
    EXPECT_TRUE(town.Use(&rider));
    // The hook and the pointer are taken back before the local list goes, so nothing sent later
    // can write to it.
    world.core.Net().netSendGameMessage = nullptr;
    s_sentMessages = nullptr;
    world.core.networkGame = 0;
    std::vector<std::string> destroyed;
    // Every message sent has to be readable, but other kinds may be among them, so only the town
    // messages are checked further.
    for (const std::vector<uint8_t>& message : sent)
    {
        std::vector<std::string> lines;
        std::string reason;
        ASSERT_TRUE(ReadNetMessage(message.data(), uint32_t(message.size()), lines, reason)) << reason;
        if (!lines.empty() && lines[0] == "type GMMRV_NM_TOWN_DESTROY")
        {
            // The body holds the town's network id at byte 40 and the side at byte 44, each as 32
            // bits, low byte first.
            EXPECT_EQ(LoadU32LE(message.data() + 40), townNetId);
            EXPECT_EQ(LoadU32LE(message.data() + 44), uint32_t(MRV_RACE_EMPIRE)) << "the side that took it";
            destroyed.push_back(lines[0]);
        }
    }
    // The capture is announced exactly once.
    EXPECT_EQ(destroyed.size(), 1u);
}

TEST(TownDestruction, WithoutAMapNothingHappens)
{
    RazeWorld world;
    MRVTOWN& town = world.Town(8, "legions", true);
    world.scene().hexmap = nullptr;
    // This scene was never given a map, and it is the one asked to destroy the town.
    GMMRV_ARENA_SCENE bare{true, "Worldmap"};
    bare.DestroyTown(town, "empire");
    EXPECT_TRUE(world.Events().empty());
    // The town is still alive, so reading its id through the reference is allowed here.
    EXPECT_NE(MRVTOWN::FromId(town.ownId), nullptr);
}

TEST(TownDestruction, TheTownOnAHexIsFoundThroughItsOwnerCell)
{
    RazeWorld world;
    MRVTOWN& town = world.Town(8, "legions", false);
    // Hex 9 is covered by the town's cell.
    world.map.cells[9].ownerCell = 8;
    ZPUID found;
    EXPECT_TRUE(world.scene().GetTownIdAtHex(8, found));
    EXPECT_EQ(found, town.ownId);
    EXPECT_TRUE(world.scene().GetTownIdAtHex(9, found));
    EXPECT_EQ(found, town.ownId);
    EXPECT_FALSE(world.scene().GetTownIdAtHex(10, found));
    // The id still held the town from the lookup before, so a miss has to clear it.
    EXPECT_TRUE(found.IsNull());
    LogCapture log;
    EXPECT_FALSE(world.scene().GetTownIdAtHex(-1, found));
    // The 6 x 5 map has hexes 0 to 29, so 30 is the first one past its end.
    EXPECT_FALSE(world.scene().GetTownIdAtHex(30, found));
    EXPECT_FALSE(log.HasErrorOrWarning()) << "a hex outside the map is simply no town";
    // Another kind of map object on a hex is no town.
    GMMRVActionClass* shop = world.scene().CreateMapObject("shop");
    ASSERT_NE(shop, nullptr);
    world.map.SetCellObject(14, "Town_Cell", -1);
    shop->SetHex(14);
    ZPUID onHex;
    // The shop is found as a map object first, so the failed town lookup is due to its kind and
    // not to an empty hex.
    ASSERT_TRUE(world.scene().GetMapObjectIdAtHex(14, onHex));
    EXPECT_EQ(onHex, shop->ownId);
    EXPECT_FALSE(world.scene().GetTownIdAtHex(14, found));
    world.scene().hexmap = nullptr;
    EXPECT_FALSE(world.scene().GetTownIdAtHex(8, found)) << "no map";
}

} // namespace
