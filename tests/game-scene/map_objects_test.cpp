// The scene's map objects: lookups by hex, name and guard, removal, the turn
// step with owners and income, and the objects a map's cells create.
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// What the probes saw; it outlives them.
struct ProbeLog
{
    // Each counter belongs to one callback of ProbeAction and starts from zero, so a test can
    // reset them all by assigning a fresh ProbeLog.
    int32_t turnUpdates = 0;
    int32_t linkedRemovals = 0;
    int32_t sideChanges = 0;
    int32_t refreshes = 0;
};

// A map object whose answers are set through public fields and whose callbacks only count. The
// counts live in a ProbeLog held by reference, because the scene destroys the probe in many tests
// and the numbers are read afterwards.
class ProbeAction : public GMMRVActionClass
{
public:
    ProbeAction(ProbeLog& seen, int32_t kindNumber = MRV_ACTION_KIND_OBJECT)
        : GMMRVActionClass(kindNumber), log(seen)
    {
    }
    void TurnUpdate() override { ++log.turnUpdates; }
    void RemoveLinkedObject(GMMRV_ARENA_SCENE&) override { ++log.linkedRemovals; }
    void OnSideChange(const char*, const char*) override { ++log.sideChanges; }
    void RefreshView() override { ++log.refreshes; }
    bool OnUnitStep(MRVUNIT*) override { return stepTaken; }
    bool IsRemovedAfterUse() override { return removedAfterUse; }
    // With blockedHex at its default of -1 the probe lets a unit onto each hex from 0 up.
    bool CanEnterHex(MRVUNIT*, int32_t where) override { return where != blockedHex; }
    int32_t GetResourceIncome() override { return resourceIncome; }
    // Only resource 2 pays here, while GetResourceIncome pays by resource name. The income test
    // uses this to tell the two sources apart in the side's counters.
    int32_t GetIncome(int32_t resource) override { return resource == 2 ? incomeOfTwo : 0; }
    // Like a town razed during its own use, the object takes itself off
    // the scene while it is used.
    bool Use(MRVUNIT*) override
    {
        // The id is copied to a local because RemoveMapObject destroys this very object. After
        // that call no member may be touched, so the method returns at once.
        const ZPUID self = ownId;
        scene->RemoveMapObject(self);
        return true;
    }

    ProbeLog& log;
    // Filled in by RegistryWorld::Place and not owned. Use follows it without a test, so a probe
    // made by other means needs it set first.
    GMMRV_ARENA_SCENE* scene = nullptr;
    bool stepTaken = false;
    bool removedAfterUse = false;
    int32_t blockedHex = -1;
    int32_t resourceIncome = 0;
    int32_t incomeOfTwo = 0;
};

// The markers of a two-hex object: the cell east of it is covered, the cell
// south of it (one row on) is its gate.
class TwoHexMarkers : public HexMarkerSource
{
public:
    // A marker is added only when GetCellCenter finds the cell, so hexes outside the map yield
    // none. On a map 6 wide, cell 7 gives the centres of 8 and of 7 + 6 = 13.
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        Vector3 centre;
        if (map.GetCellCenter(cell + 1, centre))
            out.AddNew().position = centre;
        if (map.GetCellCenter(cell + map.width, centre))
        {
            HexMarker& gate = out.AddNew();
            gate.position = centre;
            // This attribute is what sets the gate apart from the merely covered cell; SetHex
            // takes its hex as the entrance.
            gate.attributes = HEX_MARKER_GATE;
        }
    }
};

// A scene on a small map of 6 by 5 cells, hexes 0 to 29, with helpers to place probes and to
// describe objects by profile and type. The map, the profiles and the probe log are its own
// members, and the core only borrows the first two.
struct RegistryWorld : SceneWorld
{
    RegistryWorld()
    {
        core.mapObjectDatabase = &profiles;
        map.SetSize(6, 5);
        // This type takes index 0, the one Place puts on its cells. Types added later by AddType
        // therefore count from 1, and the tests write those indices into the cells.
        ZPHexObjectType& type = map.config.objectTypes.AddNew();
        type.name = "marker";
        scene().hexmap = &map;
    }
    // The body runs before the members are destroyed, so the objects go while the map, the
    // profiles and the probe log still exist. The scene lets go of the map only after that.
    ~RegistryWorld()
    {
        scene().DeleteMapObjects();
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return core.worldScene; }
    // A probe placed on the hex (object type 0 on its cell), listed.
    ProbeAction& Place(int32_t hex, const char* name, int32_t kindNumber = MRV_ACTION_KIND_OBJECT)
    {
        // Nothing here keeps the pointer: the scene's list holds the id, and the scene's delete
        // calls destroy the probe, at the latest in the destructor. The returned reference is dead
        // once a test removes the object.
        auto* probe = new ProbeAction(seen, kindNumber);
        probe->scene = &scene();
        scene().MapObjects.Add(probe->ownId);
        // A negative hex gives an object that is listed but stands on no cell.
        if (hex >= 0)
        {
            // The object type is written before SetHex, which looks at it when it gathers the
            // hexes of the object.
            map.cells[uint32_t(hex)].objectType = 0;
            probe->SetHex(hex);
        }
        probe->uniqueName = name;
        return *probe;
    }
    void PaintRace(int32_t hex, int32_t race)
    {
        // The race is turned into the land layer that the cell stores. In these tests race 1 makes
        // empire land and race 2 elves land.
        map.cells[uint32_t(hex)].paintSet = GameLandKinds::RaceToLandLayer(race);
    }
    // Reads profile text as the database would and returns the last profile in it, so the text
    // must hold at least one. The keywords have to be registered before the parser meets them.
    MRVMAPOBJECTPROFILE& AddProfile(const char* text)
    {
        ZP_PARSER parser;
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        parser.SetText(text, -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
        return *const_cast<MRVMAPOBJECTPROFILE*>(profiles.GetProfile(profiles.GetCount() - 1));
    }
    // Types refer to their profile by name, so the profile may be missing, which some tests want.
    // An empty name stands for an item pile described by the cell itself.
    ZPHexObjectType& AddType(const char* name, const char* profile)
    {
        ZPHexObjectType& type = map.config.objectTypes.AddNew();
        type.name = name;
        type.profile = profile;
        return type;
    }
    ZPHexmap map;
    gmMRVMapObjectDatabase profiles;
    // Shared by all probes of this world; it has to outlive them, which the destructor ensures by
    // deleting the objects first.
    ProbeLog seen;
};

TEST(MapObjectRegistry, LooksUpByCellHexNameAndGuard)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    ProbeAction& mill = world.Place(8, "Mill8");
    // The entrance differs from the object's own hex 8, so a hit on 14 can only come from the
    // entrance.
    mill.entranceHex = 14;
    ProbeAction& well = world.Place(20, "well20");
    // Hex 9 is covered by the mill.
    world.map.cells[9].ownerCell = 8;

    ZPUID id;
    EXPECT_TRUE(scene.GetMapObjectIdAtHex(8, id));
    EXPECT_EQ(id, mill.ownId);
    EXPECT_TRUE(scene.GetMapObjectIdAtHex(9, id)) << "a covered cell answers its owner's object";
    EXPECT_EQ(scene.GetMapObjectAtHex(9), &mill);
    EXPECT_FALSE(scene.GetMapObjectIdAtHex(10, id));
    // A failed lookup also clears the id, which still held the mill from the lookup before.
    EXPECT_TRUE(id.IsNull());
    {
        LogCapture log;
        // The map has 30 cells, so 30 is the first hex past its end. Each of the two calls logs
        // one error, which makes the 2 counted below.
        EXPECT_FALSE(scene.GetMapObjectIdAtHex(30, id));
        EXPECT_FALSE(scene.GetMapObjectIdAtHex(-2, id));
        EXPECT_EQ(log.Count("ERROR: gmMRVArenaScene, "), 2u);
    }

    EXPECT_EQ(scene.FindMapObjectAtHex(14), &mill) << "by its entrance";
    EXPECT_EQ(scene.FindMapObjectAtHex(20), &well);
    EXPECT_EQ(scene.FindMapObjectAtHex(9), nullptr) << "the list is searched, not the cells";
    EXPECT_EQ(scene.FindMapObjectAtHex(-1), nullptr);

    // Names are compared without regard to case but in full: "well2" is only the beginning of
    // "well20" and finds nothing.
    EXPECT_EQ(scene.FindMapObjectByName("MILL8"), &mill);
    EXPECT_EQ(scene.FindMapObjectByName("well2"), nullptr);
    EXPECT_EQ(scene.FindMapObjectByName(""), nullptr);
    ProbeAction& nameless = world.Place(-1, "");
    // A null name matches an object whose name is empty. The empty string above was asked before
    // such an object existed.
    EXPECT_EQ(scene.FindMapObjectByName(nullptr), &nameless);

    MRVUNIT& guard = world.Make("guard", "guard_1", "neutral", 20);
    scene.AddUnit(guard.id);
    // Standing on the object's hex does not make a unit its guard; only the guard field counts.
    EXPECT_EQ(scene.FindMapObjectByGuard(guard.id), nullptr);
    well.guard = guard.id;
    EXPECT_EQ(scene.FindMapObjectByGuard(guard.id), &well);
    // The null id finds nothing, although the mill was never given a guard.
    EXPECT_EQ(scene.FindMapObjectByGuard(ZPUID()), nullptr);
}

TEST(MapObjectRegistry, DeleteUnlistsCallsTheLinkAndDestroys)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    ProbeAction& source = world.Place(3, "source3", MRV_ACTION_KIND_RESOURCE);
    // The id is copied because the reference to the source is dead after the deletion.
    const ZPUID id = source.ownId;
    // Place fills only MapObjects, even for a resource kind, so the second list is filled by hand.
    scene.ResourceObjects.Add(id);
    world.Place(4, "other4");
    scene.DeleteMapObject(id);
    EXPECT_EQ(world.seen.linkedRemovals, 1);
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
    EXPECT_EQ(scene.MapObjects.GetCount(), 1u);
    EXPECT_EQ(scene.ResourceObjects.GetCount(), 0u);

    // A stale id still leaves both lists.
    scene.MapObjects.Add(id);
    scene.ResourceObjects.Add(id);
    scene.DeleteMapObject(id);
    EXPECT_EQ(scene.MapObjects.GetCount(), 1u);
    EXPECT_EQ(scene.ResourceObjects.GetCount(), 0u);
    // The second call found no object behind the id, so there was nothing to notify and the count
    // stays at 1.
    EXPECT_EQ(world.seen.linkedRemovals, 1);
}

TEST(MapObjectRegistry, RemoveTakesTheObjectOffTheMap)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    ProbeAction& pile = world.Place(7, "pile7");
    const ZPUID id = pile.ownId;
    scene.RemoveMapObject(id);
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
    EXPECT_TRUE(scene.MapObjects.IsEmpty());
    // Removal resets the cell's object type as well as the list, so the lookup by cell below finds
    // nothing.
    EXPECT_EQ(world.map.cells[7].objectType, -1);
    ZPUID at;
    EXPECT_FALSE(scene.GetMapObjectIdAtHex(7, at));
}

TEST(MapObjectRegistry, InANetworkGameARemovedObjectLeavesTheNetworkLists)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.core.networkGame = 1;
    world.core.localTurn = true;
    const ZPUID pile = world.Place(7, "pile7").ownId;
    const ZPUID shop = world.Place(8, "shop8").ownId;
    // Registration takes in the objects listed at this moment, so both probes have to be placed
    // before it.
    world.core.Net().Net_RegisterMapObjects();
    // This queues the pile for a sync, so the removal has an entry to clear from netSyncUnits too.
    world.core.Net_MarkObjectChanged(pile);
    ASSERT_EQ(world.core.Net().netActionClasses.GetCount(), 2u);
    ASSERT_EQ(world.core.netSyncUnits.GetCount(), 1u);
    scene.RemoveMapObject(pile);
    EXPECT_EQ(world.core.Net().netActionClasses.GetCount(), 1u);
    // Find gives an index: 0 means the shop is now the one remaining entry.
    EXPECT_EQ(world.core.Net().netActionClasses.Find(shop), 0);
    EXPECT_TRUE(world.core.netSyncUnits.IsEmpty()) << "no sync goes out for the removed object";
    // The world's destructor still deletes the shop, and this way it does so outside a network
    // game.
    world.core.networkGame = 0;
}

TEST(MapObjectRegistry, RemovingAnObjectThatRemovedItselfTouchesNothing)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    ProbeAction& town = world.Place(12, "town12");
    world.Place(13, "shop13");
    const ZPUID id = town.ownId;
    // The arrival keeps the id, uses the object (which removes itself) and
    // then removes what the id still names.
    EXPECT_TRUE(town.Use(nullptr));
    // The town reference is dead from here on; only the copied id may be used.
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
    scene.RemoveMapObject(id);
    scene.DeleteMapObject(id);
    EXPECT_EQ(scene.MapObjects.GetCount(), 1u);
    // The one notification came from the removal inside Use. The two calls with the stale id added
    // none.
    EXPECT_EQ(world.seen.linkedRemovals, 1);
    EXPECT_EQ(world.map.cells[13].objectType, 0) << "the other object stays";
}

TEST(MapObjectRegistry, StepsRemoveTheObjectsTheyTakeOnThisMachinesTurn)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    MRVUNIT& walker = world.Make("guard", "walker", "empire", 2);
    scene.AddUnit(walker.id);
    ProbeAction& heap = world.Place(2, "heap2");
    // An object goes only if it both took the step and is removed after use. The heap answers yes
    // to both, the zone only to the first.
    heap.stepTaken = heap.removedAfterUse = true;
    ProbeAction& zone = world.Place(3, "zone3");
    zone.stepTaken = true;
    ProbeAction& bag = world.Place(-1, "bag");
    // The bag has no hex and is still asked. Where the unit stands is for OnUnitStep to judge, and
    // the probe does not look at it.
    bag.stepTaken = bag.removedAfterUse = true;
    const ZPUID heapId = heap.ownId;

    world.core.networkGame = 1;
    // In a network game only the machine whose turn it is removes objects. The three calls below
    // change one condition at a time.
    world.core.localTurn = false;
    scene.RemoveMapObjectsTouchedBy(walker.id);
    EXPECT_EQ(scene.MapObjects.GetCount(), 3u) << "another machine's turn";

    world.core.localTurn = true;
    scene.RemoveMapObjectsTouchedBy(ZPUID());
    EXPECT_EQ(scene.MapObjects.GetCount(), 3u) << "no unit";

    scene.RemoveMapObjectsTouchedBy(walker.id);
    EXPECT_EQ(GMMRVActionClass::FromId(heapId), nullptr);
    ASSERT_EQ(scene.MapObjects.GetCount(), 1u) << "the heap and the bag go, the zone stays";
    EXPECT_EQ(scene.FindMapObjectByName("zone3"), &zone);
    EXPECT_EQ(world.map.cells[2].objectType, -1);
}

TEST(MapObjectRegistry, EveryObjectMustAllowTheHex)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    MRVUNIT& walker = world.Make("guard", "walker", "empire", 2);
    scene.AddUnit(walker.id);
    EXPECT_TRUE(scene.AllMapObjectsAllow(ZPUID(), 5)) << "no objects";
    // One refusal is enough: "a" blocks hex 5 although "b" allows it.
    world.Place(4, "a").blockedHex = 5;
    world.Place(6, "b");
    EXPECT_FALSE(scene.AllMapObjectsAllow(walker.id, 5));
    // Object "b" stands on hex 6 and does not block it, since the answer comes from CanEnterHex
    // and not from the position.
    EXPECT_TRUE(scene.AllMapObjectsAllow(walker.id, 6));
    // With objects on the map a null unit is refused even on hex 6, which neither object blocks.
    // With an empty list the same null unit passed.
    EXPECT_FALSE(scene.AllMapObjectsAllow(ZPUID(), 6));
}

TEST(MapObjectRegistry, DeleteAllLeavesTheCellRegistrations)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    const ZPUID id = world.Place(5, "five").ownId;
    world.Place(6, "six");
    scene.DeleteMapObjects();
    EXPECT_TRUE(scene.MapObjects.IsEmpty());
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
    // Deleting everything at once skips RemoveLinkedObject, unlike DeleteMapObject, which calls it
    // for the object it destroys.
    EXPECT_EQ(world.seen.linkedRemovals, 0);
    // The cell goes on naming a destroyed object, so code that reads this id must cope with FromId
    // giving null.
    EXPECT_EQ(world.map.cells[5].mapObject, id);
}

TEST(MapObjectRegistry, ClearHexObjectDeletesObjectAndCellObject)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    const ZPUID id = world.Place(5, "five").ownId;
    // Hex 11 is set up as a cell covered by the object on hex 5, so that clearing hex 5 has a
    // second cell to release.
    world.map.cells[11].ownerCell = 5;
    world.map.cells[11].coveringType = 0;
    // Hex 99 lies outside the 30 cells; the call must pass without effect on the one that follows.
    scene.ClearHexObject(99);
    scene.ClearHexObject(5);
    EXPECT_EQ(GMMRVActionClass::FromId(id), nullptr);
    EXPECT_TRUE(scene.MapObjects.IsEmpty());
    EXPECT_EQ(world.map.cells[5].objectType, -1);
    EXPECT_TRUE(world.map.cells[5].mapObject.IsNull());
    EXPECT_EQ(world.map.cells[11].ownerCell, -1);
}

TEST(MapObjectRegistry, TurnGivesOwnersFromTheLandAndRunsTheTurnStep)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.PaintRace(1, 1);
    world.PaintRace(2, 3);
    // The sides are set up after the land is painted and before any owner is taken from it.
    scene.InitPlaySides();
    ProbeAction& onEmpire = world.Place(1, "a");
    ProbeAction& onLegions = world.Place(2, "b");
    onLegions.SetOwner("legions");
    ProbeAction& nowhere = world.Place(-1, "c");
    nowhere.SetOwner("elves");

    // True stands for restoring: owners are set from the land, but TurnUpdate is not called. The
    // false call further down runs it once for each of the three objects.
    scene.UpdateMapObjectsTurn(true);
    EXPECT_STREQ(onEmpire.owner.GetText(), "empire");
    EXPECT_STREQ(onLegions.owner.GetText(), "legions");
    EXPECT_STREQ(nowhere.owner.GetText(), "elves") << "an object without a hex keeps its owner";
    EXPECT_EQ(world.seen.turnUpdates, 0) << "restoring runs no turn step";

    scene.UpdateMapObjectsTurn(false);
    EXPECT_EQ(world.seen.turnUpdates, 3);
    // The counts start again from zero, so the checks below see only the two notifications.
    world.seen = ProbeLog();
    scene.NotifyMapObjectsSideTurn("empire", "legions");
    scene.RefreshMapObjectViews();
    EXPECT_EQ(world.seen.sideChanges, 3);
    EXPECT_EQ(world.seen.refreshes, 3);
}

TEST(MapObjectRegistry, IncomeGoesToTheOwnerSideCounters)
{
    // The expected values are the side's counters for resources 0, 1 and 2. A GoldStone source
    // with an income of 5 adds 5 to gold and 5 to stone, and incomeOfTwo adds 1 to the third,
    // hence 5, 5, 1.
    const struct
    {
        const char* what;
        int32_t kind;
        const char* owner;
        const char* resource;
        int32_t expected[3];
    } cases[] = {
        {"GoldStone pays gold and stone", MRV_ACTION_KIND_RESOURCE, "empire", "GoldStone", {5, 5, 1}},
        {"any case", MRV_ACTION_KIND_RESOURCE, "empire", "gOLDsTONE", {5, 5, 1}},
        {"one resource", MRV_ACTION_KIND_RESOURCE, "empire", "stone", {0, 5, 1}},
        {"not a resource name", MRV_ACTION_KIND_RESOURCE, "empire", "moonbeams", {0, 0, 1}},
        {"only sources pay by resource", MRV_ACTION_KIND_OBJECT, "empire", "gold", {0, 0, 1}},
        {"neutral yields nothing", MRV_ACTION_KIND_RESOURCE, "neutral", "gold", {0, 0, 0}},
        {"no such side", MRV_ACTION_KIND_RESOURCE, "gnomes", "gold", {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        RegistryWorld world;
        GMMRV_ARENA_SCENE& scene = world.scene();
        scene.InitPlaySides();
        // The source has no hex, so the land cannot replace the owner that the case sets.
        ProbeAction& source = world.Place(-1, "src", c.kind);
        source.SetOwner(c.owner);
        source.resourceName = c.resource;
        source.resourceIncome = 5;
        source.incomeOfTwo = 1;
        // A leftover of 40 gold is planted. If the turn added to it instead of starting from
        // nothing, the first case would show 45 and not 5.
        scene.FindPlaySide("empire")->turnCounters[0] = 40;
        scene.UpdateMapObjectsTurn(false);
        const MRV_PLAYSIDE* side = scene.FindPlaySide(c.owner);
        const MRV_PLAYSIDE* empire = scene.FindPlaySide("empire");
        // An owner without a side, such as "gnomes", has no counters to read, so the empire's are
        // checked to have received nothing.
        const MRV_PLAYSIDE* counted = side ? side : empire;
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(counted->turnCounters[r], c.expected[r]) << c.what << ", resource " << r;
        EXPECT_EQ(empire->turnCounters[0], std::string(c.owner) == "empire" ? c.expected[0] : 0)
            << c.what << ": the counters start from nothing each turn";
        // A null side must be accepted; the call stands here for that alone.
        scene.CollectMapObjectIncome(nullptr);
    }
}

TEST(MapObjectsFromCells, ItemPileWithCaptionGuardAndItems)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.AddItem("potion", 1);
    // The profile is empty, so the cell's own name, container and units describe the object.
    world.AddType("pile", "");
    ZPHexCell& cell = world.map.cells[9];
    cell.objectType = 1;
    cell.objectName = "Old Cache";
    // One container entry with a count of 2 becomes two separate items of the pile, which is why
    // items[1] is a potion below. The second entry names an item that was not added and is dropped
    // with a log line.
    cell.container.AddNew() = ZPHexContainerItem{CString("potion"), 2};
    cell.container.AddNew() = ZPHexContainerItem{CString("ghost_blade"), 1};
    MRVUNIT& guard = world.Make("guard", "pile_guard", "neutral", 9);
    scene.AddUnit(guard.id);
    // The unit has to be in the cell's own list, from which the pile takes its guard.
    cell.units.Add(guard.id);
    world.map.cells[10].objectType = 1;

    LogCapture log;
    scene.InitMapObjects();
    ASSERT_EQ(scene.MapObjects.GetCount(), 1u) << "a pile without items makes nothing";
    GMMRVActionClass* pile = scene.GetMapObjectAtHex(9);
    ASSERT_NE(pile, nullptr);
    EXPECT_EQ(pile->GetKind(), MRV_ACTION_KIND_OBJECT);
    EXPECT_STREQ(pile->typeName.GetText(), "object");
    EXPECT_STREQ(pile->caption.GetText(), "Old Cache");
    // Without a profile the name is "interactive" and the hex; an object with a profile gets the
    // profile's name and the hex, such as "chest1".
    EXPECT_STREQ(pile->uniqueName.GetText(), "interactive9");
    EXPECT_EQ(pile->profile, nullptr);
    EXPECT_EQ(pile->guard, guard.id);
    ASSERT_EQ(pile->GetItemCount(), 2u);
    EXPECT_STREQ(pile->items[1].GetText(), "potion");
    EXPECT_TRUE(log.Contains("unknown item at hex 9 : 'ghost_blade'"));
}

TEST(MapObjectsFromCells, ProfilesGiveKindOwnerAndDescription)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    // No action_class is given, which makes a plain object of the kind MRV_ACTION_KIND_OBJECT.
    world.AddProfile("id chest\nrespawn 3\n");
    world.AddProfile("id map_Manasource_hell\naction_class resource\n");
    world.AddProfile("id spring\naction_class resp\n{\n respawn 2 once\n}\n");
    world.AddProfile("id camp\naction_class mercenary\n");
    world.AddProfile("id ghost\naction_class nonsense\n");
    world.AddType("chest_type", "chest");
    world.AddType("mana_type", "map_Manasource_hell");
    world.AddType("spring_type", "spring");
    world.AddType("camp_type", "camp");
    world.AddType("ghost_type", "ghost");
    world.AddType("lost_type", "no_profile");
    // Pairs of a hex and a type index. The types added above have the indices 1 to 6, because
    // "marker" holds 0.
    const int32_t types[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}};
    for (const auto& t : types)
        world.map.cells[uint32_t(t[0])].objectType = t[1];
    for (int32_t hex = 1; hex <= 6; ++hex)
        world.PaintRace(hex, 2);
    scene.InitPlaySides();

    scene.InitMapObjects();
    // Six cells carry a type. The ghost's action class is unknown and the last type's profile does
    // not exist, so four objects remain.
    EXPECT_EQ(scene.MapObjects.GetCount(), 4u) << "unknown kinds and profiles make nothing";
    EXPECT_EQ(scene.ResourceObjects.GetCount(), 1u);
    GMMRVActionClass* chest = scene.GetMapObjectAtHex(1);
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->GetKind(), MRV_ACTION_KIND_OBJECT);
    EXPECT_STREQ(chest->uniqueName.GetText(), "chest1");
    EXPECT_STREQ(chest->owner.GetText(), "elves") << "the race of its land";
    GMMRVActionClass* mana = scene.GetMapObjectAtHex(2);
    ASSERT_NE(mana, nullptr);
    EXPECT_EQ(mana->GetKind(), MRV_ACTION_KIND_RESOURCE);
    // Hex 2 is painted with the same race as the chest's hex, so the land alone would have given
    // "elves".
    EXPECT_STREQ(mana->owner.GetText(), "legions") << "a mana source belongs to the race of its mana";
    GMMRVActionClass* spring = scene.GetMapObjectAtHex(3);
    ASSERT_NE(spring, nullptr);
    EXPECT_EQ(spring->GetKind(), MRV_ACTION_KIND_RESP);
    // The spring marks its cell for respawn. The chest's profile has a respawn line too, yet its
    // cell stays unmarked.
    EXPECT_EQ(world.map.cells[3].respawnMarker, 1);
    EXPECT_EQ(world.map.cells[1].respawnMarker, 0);
    GMMRVActionClass* camp = scene.GetMapObjectAtHex(4);
    ASSERT_NE(camp, nullptr);
    EXPECT_EQ(camp->GetKind(), MRV_ACTION_KIND_MERCENARY);
}

TEST(MapObjectsFromCells, AddMapObjectAtAndContainers)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.AddItem("potion", 1);
    world.AddProfile("id bag\naction_class item\n");
    world.AddType("bag_type", "bag");
    world.AddType("plain_pile", "");
    // The listener slot is emptied before the trace takes it. It is emptied again at the end,
    // because the trace is a local destroyed before the world and the core would keep a pointer to
    // it.
    world.core.AttachListener(nullptr);
    CoreTrace trace;
    world.core.AttachListener(&trace);

    // "bag" is the name of the profile; the type that goes onto the cell is called "bag_type".
    EXPECT_TRUE(scene.AddContainer("bag", 7, "potion"));
    GMMRVActionClass* bag = scene.FindMapObjectAtHex(7);
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->GetKind(), MRV_ACTION_KIND_ITEM);
    EXPECT_EQ(bag->GetItemCount(), 1u);
    // The item is held twice: by the object and in the container of its cell.
    ASSERT_EQ(world.map.cells[7].container.GetCount(), 1u);
    size_t progress = 0;
    // Each comparison adds 0 or 1. The count is taken before the refused calls, so it belongs to
    // the one container that was placed.
    for (const CoreRecord& r : trace.GetRecords())
        progress += r.operation == "AddAchievementProgress";
    EXPECT_EQ(progress, 1u);
    EXPECT_FALSE(scene.AddContainer("bag", 7, "potion")) << "the hex is taken";
    {
        LogCapture log;
        EXPECT_FALSE(scene.AddContainer("bag", 300, "potion"));
        EXPECT_TRUE(log.Contains("ERROR: gmMRVArenaScene, "));
    }

    const ZPUID bagId = bag->ownId;
    scene.ClearNodeObject(7);
    EXPECT_EQ(GMMRVActionClass::FromId(bagId), nullptr);
    EXPECT_TRUE(scene.MapObjects.IsEmpty());
    EXPECT_EQ(world.map.cells[7].objectType, -1);
    world.core.AttachListener(nullptr);
}

TEST(MapObjectArrival, GuardsItemsAndThePassageOfTheObjectsHexes)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.AddItem("potion", 1);
    world.core.AttachListener(nullptr);
    CoreTrace trace;
    world.core.AttachListener(&trace);
    // In the checks below player type 1 acts as the local player's side and 0 as a computer side.
    world.core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
    world.core.worldScene.GetOrAddPlaySide("legions")->playerType = 0;
    MRVUNIT& hero = world.Make("guard", "hero", "empire", 3);
    MRVUNIT& brute = world.Make("guard", "brute", "legions", 4);
    MRVUNIT& sentry = world.Make("guard", "sentry", "legions", 9);
    for (MRVUNIT* unit : {&hero, &brute, &sentry})
        scene.AddUnit(unit->id);
    GMMRVActionClass* pile = scene.CreateMapObject("item");
    world.map.cells[9].objectType = 0;
    pile->SetHex(9);
    // This map has no marker source, so SetHex cannot find further hexes and the second one is
    // added by hand.
    pile->coveredHexes.Add(10);
    pile->AddItems("potion", 2);
    pile->AddItems("no_such_item", 1);
    pile->guard = sentry.id;

    // The refused battle comes first: the sentry's flag must still be unset after it, which shows
    // that a refusal leaves the guard alone.
    EXPECT_FALSE(pile->StartGuardBattle(&brute)) << "the guard does not fight its own side";
    EXPECT_FALSE(sentry.offOnArenaOut);
    EXPECT_TRUE(pile->StartGuardBattle(&hero));
    EXPECT_TRUE(sentry.offOnArenaOut);
    size_t attacks = 0;
    for (const CoreRecord& r : trace.GetRecords())
        attacks += r.operation == "TryAttack" && r.args == "hero sentry 3 0 0";
    EXPECT_EQ(attacks, 1u);
    EXPECT_EQ(world.core.Battle().battle.target, pile) << "the battle set-up keeps the guarded object";
    // The set-up holds a pointer to the pile, so it is cancelled before the test goes on to use
    // the pile in other ways.
    world.core.Battle().CancelStartBattle();

    EXPECT_TRUE(pile->CanPassHex(&hero, 11)) << "not one of its hexes";
    // The brute belongs to the guard's own side, so it is the side's player type and not the guard
    // that stops it.
    EXPECT_FALSE(pile->CanPassHex(&brute, 10)) << "a computer side's unit keeps off";
    EXPECT_FALSE(pile->CanPassHex(&hero, 10)) << "the guard stops the player's unit";
    pile->guard = ZPUID();
    EXPECT_TRUE(pile->CanPassHex(&hero, 9));

    EXPECT_FALSE(pile->GiveItemsToUnit(&brute)) << "not the local player's unit";
    // Two potions and the unknown name make three: AddItems on the object keeps a name without
    // checking it. The refused hand-over took nothing away.
    EXPECT_EQ(pile->GetItemCount(), 3u);
    EXPECT_TRUE(pile->GiveItemsToUnit(&hero));
    EXPECT_EQ(pile->GetItemCount(), 0u);
    EXPECT_NE(hero.FindItemByName("potion"), nullptr);
    EXPECT_FALSE(pile->GiveItemsToUnit(&hero)) << "nothing left";

    EXPECT_FALSE(pile->HidesInfo());
    world.map.cells[9].respawnMarker = 1;
    EXPECT_TRUE(pile->HidesInfo());
    // The marker is reset so that the type's flag is tested alone; either of them is enough to
    // hide the info.
    world.map.cells[9].respawnMarker = 0;
    world.map.config.objectTypes[0].flags = 0x200;
    EXPECT_TRUE(pile->HidesInfo());
    world.core.AttachListener(nullptr);
}

TEST(MapObjectsFromCells, SavedGamesPlaceSingleObjectsAgain)
{
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.AddProfile("id forge\naction_class unitupgrade\n");
    world.AddProfile("id plain\n");
    world.AddType("forge_type", "forge");
    world.AddType("plain_type", "plain");
    world.AddType("unknown_type", "no_such_profile");
    world.map.cells[5].paintSet = 3;
    world.map.cells[5].objectName = "Name_Forge";

    // The arguments are the type index and the hex. The call writes the type into the cell and
    // creates the object in one step.
    scene.LoadMapObject(1, 5);
    EXPECT_EQ(world.map.cells[5].objectType, 1);
    // The cell's paint set is 3, so the type's mask must have bit 3 set, which is the value 8.
    EXPECT_NE(world.map.config.objectTypes[1].paintSetMask & (1u << 3), 0u);
    GMMRVActionClass* forge = scene.GetMapObjectAtHex(5);
    ASSERT_NE(forge, nullptr);
    EXPECT_EQ(forge->GetKind(), MRV_ACTION_KIND_UNITUPGRADE);
    EXPECT_STREQ(forge->uniqueName.GetText(), "forge5");
    EXPECT_STREQ(forge->caption.GetText(), "Name_Forge") << "the raw caption id without a translation";

    scene.LoadMapObject(3, 6);
    EXPECT_EQ(world.map.cells[6].objectType, 3) << "the cell keeps the type of an unknown profile";
    // Only types 0 to 3 exist and only hexes 0 to 29, so this call and the next are ignored and
    // leave cell 7 without a type.
    scene.LoadMapObject(9, 7);
    scene.LoadMapObject(2, 99);
    EXPECT_EQ(world.map.cells[7].objectType, -1);
    EXPECT_EQ(scene.MapObjects.GetCount(), 1u);
}

TEST(MapObjectPlacement, SetHexRegistersCoversAndFindsTheGate)
{
    RegistryWorld world;
    TwoHexMarkers markers;
    world.map.markers = &markers;
    // This object is not in the scene's list. The test owns it and destroys it, before the world
    // goes.
    auto object = std::unique_ptr<GMMRVActionClass>(CreateActionClass("shop"));
    object->SetHex(7);
    EXPECT_EQ(object->hex, 7);
    EXPECT_EQ(object->entranceHex, 7) << "a cell without an object type has no markers";
    EXPECT_TRUE(object->coveredHexes.IsEmpty());
    world.map.cells[7].objectType = 0;
    object->SetHex(7);
    EXPECT_EQ(world.map.cells[7].mapObject, object->ownId);
    // The object's own hex comes first, then the markers in the order they were collected: 7, 7 +
    // 1 = 8 and 7 + 6 = 13. The gate counts as covered too.
    ASSERT_EQ(object->coveredHexes.GetCount(), 3u);
    EXPECT_EQ(object->coveredHexes[0], 7);
    EXPECT_EQ(object->coveredHexes[1], 8);
    EXPECT_EQ(object->coveredHexes[2], 13);
    EXPECT_EQ(object->entranceHex, 13);
    // The map only borrows the marker source, a local that is destroyed before the world.
    world.map.markers = nullptr;

    // Without a world map nothing is placed.
    world.scene().hexmap = nullptr;
    auto loose = std::unique_ptr<GMMRVActionClass>(CreateActionClass("shop"));
    loose->SetHex(3);
    EXPECT_EQ(loose->hex, -1);
    world.scene().hexmap = &world.map;
}

} // namespace

namespace {

// A sound that only remembers what it was told.
class AmbientProbe : public SoundResource
{
public:
    bool Play(bool loop) override
    {
        playing = true;
        looped = loop;
        ++plays;
        return true;
    }
    void Stop() override
    {
        playing = false;
        ++stops;
    }
    void SetVolume(float v) override { volume = v; }
    bool IsStopped() override { return !playing; }

    bool playing = false;
    bool looped = false;
    int32_t plays = 0;
    int32_t stops = 0;
    // Starts below any real volume, so a sound whose volume was never set can be told from a
    // silent one.
    float volume = -1.0f;
};

// The map object's ambient loop by the distance of the camera's look-at
// point: faded linearly over 10 units, stopped and marked beyond them,
// stopped unmarked when silent in range, stopped and marked for a battle.
TEST(MapObjectAmbientSounds, TheLoopFadesByDistanceAndStopsOutOfRangeAndInBattle)
{
    MapObjectWorld world;
    GMMRVActionClass* object = world.scene().CreateMapObject("shop");
    ASSERT_NE(object, nullptr);
    // With the object at x 2 and z 3 and the camera moved along x only, dx is the whole distance.
    object->position[0] = 2.0f;
    object->position[2] = 3.0f;
    AmbientProbe sound;
    // The object refers to its sound by id. The probe itself is a local of this test, so it must
    // be unregistered before it goes out of scope.
    object->ambientSound = world.kernel.RegisterObject(&sound, SOUND_UID_KIND);
    ASSERT_TRUE(object->ambientSoundStopped) << "a new object counts as out of hearing";
    // The volume is ambient * (1 - distance / 10): 5 units at 0.8 give 0.4, and 2.5 units at 1.0
    // give 0.75. A stopped loop keeps the volume set last, so the steps depend on their order:
    // 0.75 stays through both silent ones.
    const struct
    {
        const char* what;
        float dx;
        float ambient;
        bool playing;
        bool marked;
        float volume;
    } steps[] = {
        {"5 units away: started, at half the ambient volume", 5.0f, 0.8f, true, false, 0.4f},
        {"on the spot: the full ambient volume", 0.0f, 0.8f, true, false, 0.8f},
        {"beyond hearing: stopped and marked", 10.5f, 0.8f, false, true, 0.8f},
        {"back in range: restarted", 2.5f, 1.0f, true, false, 0.75f},
        {"exactly 10 units: silent, stopped but not marked", 10.0f, 1.0f, false, false, 0.75f},
        {"a silent service in range: stopped, not marked", 1.0f, 0.0f, false, false, 0.75f},
        {"audible again: started by the playing test", 1.0f, 1.0f, true, false, 0.9f},
    };
    for (const auto& s : steps)
    {
        world.scene().UpdateMapObjectAmbientSounds(Vector3(2.0f + s.dx, 0.0f, 3.0f), s.ambient);
        EXPECT_EQ(sound.playing, s.playing) << s.what;
        EXPECT_EQ(object->ambientSoundStopped, s.marked) << s.what;
        EXPECT_NEAR(sound.volume, s.volume, 1e-5f) << s.what;
    }
    EXPECT_TRUE(sound.looped);
    // A battle stops every loop and marks it; the map's next update in
    // range starts it again.
    world.scene().StopMapObjectAmbientSounds();
    EXPECT_FALSE(sound.playing);
    EXPECT_TRUE(object->ambientSoundStopped);
    // The count is taken after the stop, so the next update must add exactly one Play.
    const int32_t plays = sound.plays;
    world.scene().UpdateMapObjectAmbientSounds(Vector3(2.0f, 0.0f, 3.0f), 1.0f);
    EXPECT_TRUE(sound.playing);
    EXPECT_EQ(sound.plays, plays + 1);
    // The setting scales the volume; at 0 every update stops the loop in
    // range and leaves it unmarked.
    world.kernel.CreateScriptVariable("fAmbientMapObjectCoeff", "float", 1, 0);
    // On the spot the distance takes nothing off, so 1.0 * 0.5 leaves a volume of 0.5.
    world.kernel.SetFloatVar("fAmbientMapObjectCoeff", 0.5f);
    world.scene().UpdateMapObjectAmbientSounds(Vector3(2.0f, 0.0f, 3.0f), 1.0f);
    EXPECT_NEAR(sound.volume, 0.5f, 1e-5f);
    world.kernel.SetFloatVar("fAmbientMapObjectCoeff", 0.0f);
    world.scene().UpdateMapObjectAmbientSounds(Vector3(2.0f, 0.0f, 3.0f), 1.0f);
    EXPECT_FALSE(sound.playing);
    EXPECT_FALSE(object->ambientSoundStopped);
    world.kernel.UnregisterObject(object->ambientSound);
    // The id is cleared as well, so the object does not name a sound that is gone when the world
    // is torn down.
    object->ambientSound = ZPUID();
}

} // namespace

namespace {

// Descriptions that name a unit, an item or a file the game does not have:
// each name is refused with a line that says which, and every object still
// stands on the map with what it could take.
TEST(MapObjectsFromCells, NamesTheGameDoesNotKnowAreRefusedAndTheObjectsStillStand)
{
    // The folder is declared before the world, so the files and the working folder stay in place
    // until the world has been destroyed. The relative paths in the profiles depend on that.
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    dir.Write("resources/profiles/mapobjects/bad.town",
              "playside \"empire\"\nshop \"resources\\\\profiles\\\\mapobjects\\\\bad.shop\"\n");
    // The first item is known and the second is not, so the shop has to skip a single line and not
    // the whole file.
    dir.Write("resources/profiles/mapobjects/bad.shop", "item \"potion\", 2\nitem \"no_such_item\", 1\n");
    RegistryWorld world;
    GMMRV_ARENA_SCENE& scene = world.scene();
    world.AddItem("potion", 1);
    world.AddDesc("pikeman");
    world.AddProfile("id lost_town\naction_class town\n"
                     "action_class_script \"resources\\profiles\\mapobjects\\missing.town\"\n");
    world.AddProfile("id bad_town\naction_class town\ndefault_unit ghost_unit\n"
                     "action_class_script \"resources\\profiles\\mapobjects\\bad.town\"\n");
    world.AddProfile("id bad_camp\naction_class mercenary\n{\n unit \"pikeman\";\n unit \"nobody\";\n}\n");
    // The entry at index i gets type i + 1 and stands on hex i + 1, since type 0 is already taken
    // by "marker".
    const char* names[] = {"lost_town", "bad_town", "bad_camp"};
    for (int32_t i = 0; i < 3; ++i)
    {
        world.AddType((std::string(names[i]) + "_type").c_str(), names[i]);
        world.map.cells[uint32_t(i + 1)].objectType = i + 1;
    }
    scene.InitPlaySides();
    LogCapture log;
    scene.InitMapObjects();

    EXPECT_TRUE(log.Contains("missing.town : file not found")) << log.Text();
    // The cast gives null both for a missing object and for one of another class, so one check
    // covers both.
    auto* lost = dynamic_cast<MRVTOWN*>(scene.GetMapObjectAtHex(1));
    ASSERT_NE(lost, nullptr) << "a town without its description still stands";

    auto* town = dynamic_cast<MRVTOWN*>(scene.GetMapObjectAtHex(2));
    ASSERT_NE(town, nullptr);
    EXPECT_TRUE(log.Contains("MRVTOWN::Init : town at hex 2 : no default unit 'ghost_unit'")) << log.Text();
    EXPECT_EQ(town->garrison.GetCount(), 0u);
    // The shop is reached through the id that the town keeps, not through a hex of its own.
    auto* shop = dynamic_cast<MRVAC_SHOP*>(GMMRVActionClass::FromId(town->shop));
    ASSERT_NE(shop, nullptr);
    // The message is checked in two halves, so what stands between the brackets is left open.
    EXPECT_TRUE(log.Contains("bad.shop(")) << "the line names the file: " << log.Text();
    EXPECT_TRUE(log.Contains(") : unknown item : 'no_such_item'")) << log.Text();
    // A stock entry keeps its count, so two potions are one entry with a count of 2, where an item
    // pile would hold two items.
    ASSERT_EQ(shop->stock.GetCount(), 1u) << "the known item stays on sale";
    EXPECT_STREQ(shop->stock[0].name.GetText(), "potion");
    EXPECT_EQ(shop->stock[0].count, 2);

    auto* camp = dynamic_cast<MRVAC_MERCENARY*>(scene.GetMapObjectAtHex(3));
    ASSERT_NE(camp, nullptr);
    // The camp's units are described in the profile itself, so the line names the profile where
    // the shop's line names a file.
    EXPECT_TRUE(log.Contains("bad_camp(")) << log.Text();
    EXPECT_TRUE(log.Contains(") : unknown unit : 'nobody'")) << log.Text();
    ASSERT_EQ(camp->offers.GetCount(), 1u) << "the known unit is still offered";
    EXPECT_STREQ(camp->offers[0]->name.GetText(), "pikeman");
}

} // namespace
