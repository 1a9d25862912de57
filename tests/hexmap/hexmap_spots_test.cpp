// Quest spots over usable map objects and visible units, their sources and
// their frame update, and the daytime variant objects.
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hooks.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the quest spots of a small map against a scripted game that answers for objects and units
// by id slot. The fixture puts its own registry, file service, geometry and scene in place of the
// globals, creates a map through the scene and clears its fog. Tests then place objects or units,
// make the spot sources, switch the spots on and compare the names under the spot group. Sources
// come before spot groups, and later updates only move or remove spots. The last test covers the
// choice among four variant objects.
const char* kSpotsConfig = "paintset neutral { paintset_texture \"n.t\" }\n"
                      "hexmap_object \"shrine\" { }\n";

// The game's answers, per map object and unit id slot.
class SpotGame : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override { return 0; }
    void Notify(const char*) override {}
    // Returning false means that the game doesn't know the id. Tests make a unit disappear by
    // erasing its entry, without touching the registry.
    bool DescribeSpotObject(const ZPUID& id, HexSpotObject& out) override
    {
        auto found = objects.find(id.slot);
        if (found == objects.end())
            return false;
        out = found->second;
        return true;
    }
    bool DescribeSpotUnit(const ZPUID& id, HexSpotUnit& out) override
    {
        auto found = units.find(id.slot);
        if (found == units.end())
            return false;
        out = found->second;
        return true;
    }
    std::map<uint32_t, HexSpotObject> objects;
    std::map<uint32_t, HexSpotUnit> units;
};

// The baseline answer that gives a spot on a cell without fog. Tests change single fields of it to
// see which of them takes the spot away.
HexSpotObject Usable(int32_t entrance)
{
    HexSpotObject o;
    o.shown = true;
    o.offersSpots = true;
    o.useState = 1;
    o.entranceCell = entrance;
    return o;
}

class HexSpotsTest : public ::testing::Test
{
protected:
    HexSpotsTest()
    {
        // The members below are all constructed before this body runs, so the scene and the map
        // already find the replaced globals and the scripted game.
        SetHexmapHooks(hooks);
        scene.Start();
        if (scene.CreateObject("ZPHexmap", mapId, nullptr))
            map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        // A constructor can't use the fatal assertions, so a failed creation just leaves map null.
        // That is why every test begins by asserting that it isn't.
        if (!map)
            return;
        // The configuration is read from memory over a fresh one. It holds a single map object
        // type, which therefore has index 0, the value that PlaceObject stores in a cell.
        std::string text = kSpotsConfig;
        map->config = ZPHexmapConfig();
        ReadHexmapIni(map->config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map->SetSize(8, 8);
        // Fog on a cell suppresses its spot, so the fixture opens all 64 cells and tests put fog
        // back where they need it.
        for (ZPHexCell& c : map->cells)
            c.fog = 0;
    }
    // Deletes the map and shuts the scene down while the registry, files and hooks are still
    // alive, since members are destroyed only after this body.
    ~HexSpotsTest() override
    {
        scene.DeleteObject(mapId);
        scene.Shutdown();
    }
    // Writes the two scene files from which the spot sources are filled. It returns the
    // directory's path so that it can run inside the initializer of the file service, before that
    // service exists.
    static std::string Setup(TempDir& dir)
    {
        dir.Write("Resources/Hexagons/Models/Quest_spot/quest_spot_3.scene",
                  "group \"ring\" { child group \"glow\" { coords 0,1,0,0,0,0 } }");
        dir.Write("Resources/Hexagons/Models/Quest_spot/quest_spot_4.scene",
                  "group \"flag\" { child group \"pole\" { coords 0,2,0,0,0,0 } }");
        return dir.Path();
    }
    // A map object of type "shrine" on the cell, answering as given.
    ZPUID PlaceObject(uint32_t cell, const HexSpotObject& answer)
    {
        // Only a live id is needed, as the game answers by slot, so the registered pointer is a
        // plain int that stands for no real object. Calling this again for a cell replaces the
        // cell's id.
        ZPUID id = registry.Add(&dummy, 0x7E);
        map->cells[cell].objectType = 0;
        map->cells[cell].mapObject = id;
        game.objects[id.slot] = answer;
        return id;
    }
    ZPUID Unit(const char* name, const char* side, Vector3 at)
    {
        ZPUID id = registry.Add(&dummy, 0x7E);
        // Indexing the map creates the entry with default answers. Only name, side and position
        // are set here, and a test adds the rest through the same slot.
        HexSpotUnit& u = game.units[id.slot];
        u.name = name;
        u.side = side;
        u.position = at;
        return id;
    }
    // Reads the names from the live children of the spot group, in child order. A missing group
    // gives an empty list, just like a group without spots, so a test that needs to tell them
    // apart looks up the group itself.
    std::vector<std::string> SpotNames()
    {
        std::vector<std::string> out;
        ZPIGObject* group = ZPIGObject::FromUid(map->spotGroup);
        if (!group)
            return out;
        for (const ZPUID& id : group->children)
            if (ZPIGObject* o = ZPIGObject::FromUid(id))
                out.push_back(o->name.GetText());
        return out;
    }

    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The directory must precede the file service that reads it, the game must precede
    // the hooks that point to it, and each object must precede the scope that installs it as a
    // global.
    int dummy = 0;
    TempDir dir;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_IO_SERVICE files{Setup(dir).c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    SpotGame game;
    HexmapHooks hooks{&game};
    ScopedHooks<HexmapHooks> scoped{GetHexmapHooks, SetHexmapHooks, hooks};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    ZPUID mapId;
    ZPHexmap* map = nullptr;
    LogCapture log;
};

// The object stands on cell 12 but its entrance is cell 13, so a result of 13 shows that the
// entrance cell is returned and not the object's own. Every refusal is -1.
TEST_F(HexSpotsTest, SpotCellFollowsFogVisibilityKindItemsAndUse)
{
    ASSERT_NE(map, nullptr);
    struct Row
    {
        const char* what;
        bool fogged;
        bool shown, offers, items;
        int32_t useState;
        // Items make up for a kind that offers no spots, but nothing makes up for fog or for being
        // hidden. Only use state 1 counts as usable; both 0 and 2 are refused.
        int32_t expected;
    } rows[] = {
        {"usable", false, true, true, false, 1, 13},
        {"under the fog", true, true, true, false, 1, -1},
        {"not shown", false, false, true, false, 1, -1},
        {"kind without spots, no items", false, true, false, false, 1, -1},
        {"kind without spots, with items", false, true, false, true, 1, 13},
        {"used up", false, true, true, false, 0, -1},
        {"use state 2", false, true, true, false, 2, -1},
    };
    for (const Row& row : rows)
    {
        HexSpotObject o = Usable(13);
        o.shown = row.shown;
        o.offersSpots = row.offers;
        o.hasItems = row.items;
        o.useState = row.useState;
        PlaceObject(12, o);
        map->cells[12].fog = row.fogged ? 1 : 0;
        EXPECT_EQ(map->GetSpotCell(12), row.expected) << row.what;
    }
    // No object type, a gone object, cells beyond the map.
    map->cells[12].fog = 0;
    map->cells[12].objectType = -1;
    EXPECT_EQ(map->GetSpotCell(12), -1);
    map->cells[12].objectType = 0;
    registry.Remove(map->cells[12].mapObject);
    EXPECT_EQ(map->GetSpotCell(12), -1);
    // An 8 by 8 map has cells 0 to 63, so -1 and 64 are the nearest indices outside it.
    EXPECT_EQ(map->GetSpotCell(-1), -1);
    EXPECT_EQ(map->GetSpotCell(64), -1);
}

// The choice of objects is made once, when the spots go from off to on. After that an update can
// take spots away but doesn't look for new ones.
TEST_F(HexSpotsTest, SpotsAreChosenWhenSwitchedOnAndOnlyRemovedAfterwards)
{
    ASSERT_NE(map, nullptr);
    map->CreateSpotSources();
    PlaceObject(10, Usable(11));
    PlaceObject(20, Usable(20));
    map->cells[20].fog = 1;
    CDynamicArray<ZPUID> none;
    map->CreateSpotGroups(true, none, "");
    // Cell 20 is under fog at this moment, so only cell 10 is chosen. The spot is named after the
    // object's cell, 10, but stands at the centre of its entrance, cell 11.
    EXPECT_EQ(SpotNames(), (std::vector<std::string>{"node 10"}));
    ZPIGObject* spot = ZPIGObject::FromUid(map->nodeSpots[0].spot);
    ASSERT_NE(spot, nullptr);
    Vector3 at;
    spot->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, map->cells[11].center[0]);
    EXPECT_FLOAT_EQ(at.z, map->cells[11].center[2]);

    // Opening the fog adds nothing until the spots are switched off and on.
    map->cells[20].fog = 0;
    map->UpdateSpots();
    // Asking for spots that are already on doesn't choose again, so cell 20 still has none
    // although its fog is gone.
    map->CreateSpotGroups(true, none, "");
    EXPECT_EQ(SpotNames().size(), 1u);
    // The object is used: its spot goes, its record stays.
    game.objects[map->cells[10].mapObject.slot].useState = 0;
    map->UpdateSpots();
    EXPECT_TRUE(SpotNames().empty());
    EXPECT_EQ(map->nodeSpots.GetCount(), 1u);
    // Switching off removes the whole group. The next switch on chooses afresh: cell 20 is now
    // open, while cell 10 stays out because its object is used up.
    map->CreateSpotGroups(false, none, "");
    EXPECT_FALSE(ZPIGObject::FromUid(map->spotGroup));
    map->CreateSpotGroups(true, none, "");
    EXPECT_EQ(SpotNames(), (std::vector<std::string>{"node 20"}));
}

// Each refused row differs from the accepted knight in one relevant answer, so a failure points to
// a single rule. Transparency refuses a unit at 1.0 but still accepts 0.99.
TEST_F(HexSpotsTest, UnitSpotsSkipHiddenRemovedAndExcludedUnits)
{
    ASSERT_NE(map, nullptr);
    map->CreateSpotSources();
    struct Row
    {
        const char* name;
        const char* side;
        bool removed;
        float transparency;
        bool inFog, outOfSight;
        bool spot;
    } rows[] = {
        {"knight", "empire", false, 0.0f, false, false, true},
        {"orc", "Undead", false, 0.0f, false, false, false},  // the excluded side, any case
        {"ghost", "empire", false, 1.0f, false, false, false},
        {"faded", "empire", false, 0.99f, false, false, true},
        {"gone", "empire", true, 0.0f, false, false, false},
        {"hidden", "empire", false, 0.0f, true, false, false},
        {"far", "empire", false, 0.0f, false, true, false},
    };
    CDynamicArray<ZPUID> units;
    std::vector<std::string> expected;
    for (const Row& row : rows)
    {
        const ZPUID id = Unit(row.name, row.side, Vector3(1.0f, 0.0f, 2.0f));
        HexSpotUnit& u = game.units[id.slot];
        u.removed = row.removed;
        u.transparency = row.transparency;
        u.inUnexploredHex = row.inFog;
        u.outOfSight = row.outOfSight;
        units.Add(id);
        // Expected names are gathered in row order, so the comparison also requires the spots to
        // follow the order of the unit list.
        if (row.spot)
            expected.push_back(std::string("unit spot - ") + row.name);
    }
    map->CreateSpotGroups(true, units, "undead");
    EXPECT_EQ(SpotNames(), expected);

    // The spots follow their units; a unit that is gone takes its spot.
    game.units[units[0].slot].position = Vector3(5.0f, 0.0f, 6.0f);
    // Entry 3 is the faded unit, the second one with a spot. Once the game no longer knows it the
    // update deletes its spot but keeps the record, hence two records and one name.
    game.units.erase(units[3].slot);
    map->UpdateSpots();
    ASSERT_EQ(map->unitSpots.GetCount(), 2u);
    ZPIGObject* first = ZPIGObject::FromUid(map->unitSpots[0].spot);
    ASSERT_NE(first, nullptr);
    Vector3 at;
    first->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, 5.0f);
    EXPECT_FLOAT_EQ(at.z, 6.0f);
    EXPECT_EQ(SpotNames(), (std::vector<std::string>{"unit spot - knight"}));
}

// Checks the chain from source to its "Spots Source" group to the objects loaded from the scene
// file. Both upper levels carry the flag that keeps them out of saves.
TEST_F(HexSpotsTest, SourcesAreMadeAgainAndNeverSaved)
{
    ASSERT_NE(map, nullptr);
    map->CreateSpotSources();
    // The ids are copied because the second CreateSpotSources deletes the old objects and stores
    // new ids in the map.
    const ZPUID a = map->interactiveSpotSource;
    const ZPUID b = map->unitSpotSource;
    ZPIGObject* source = ZPIGObject::FromUid(a);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(ZPIGObject::FromUid(b), nullptr);
    EXPECT_STREQ(source->name.GetText(), "Spots Interactive Source");
    EXPECT_STREQ(ZPIGObject::FromUid(b)->name.GetText(), "Spots Unit Source");
    EXPECT_NE(source->dwflags & GOFLAG_NOT_SAVED, 0u);
    ASSERT_EQ(source->children.GetCount(), 1u);
    ZPIGObject* group = ZPIGObject::FromUid(source->children[0]);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->name.GetText(), "Spots Source");
    EXPECT_NE(group->dwflags & GOFLAG_NOT_SAVED, 0u);
    // The objects of the source's scene hang in its group.
    ASSERT_EQ(group->children.GetCount(), 1u) << log.Text();
    EXPECT_STREQ(ZPIGObject::FromUid(group->children[0])->name.GetText(), "glow");
    map->CreateSpotSources();
    EXPECT_EQ(ZPIGObject::FromUid(a), nullptr);
    EXPECT_EQ(ZPIGObject::FromUid(b), nullptr);
    EXPECT_NE(ZPIGObject::FromUid(map->interactiveSpotSource), nullptr);
}

TEST_F(HexSpotsTest, SelectingAVariantMarksOnlyItsObject)
{
    ASSERT_NE(map, nullptr);
    ZPUID ids[4];
    for (int i = 0; i < 4; ++i)
    {
        scene.CreateObject("ZPGroup", ids[i], ("variant " + std::to_string(i)).c_str());
        map->variantObjects[i] = ids[i];
    }
    // Looks the object up by id on each call, so it reads the current flags and not an earlier
    // copy.
    auto flags = [&](int i) { return ZPIGObject::FromUid(ids[i])->dwflags; };
    // Valid indices are 0 to 3, so the starting value 4 matches none of them and the first
    // selection counts as a change.
    EXPECT_EQ(map->currentVariant, 4);
    map->SelectVariantObject(2);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ((flags(i) & 0x80000000u) != 0, i == 2) << i;
        EXPECT_EQ(flags(i) & GOFLAG_VISIBLE, 0u) << i;
    }
    // The same index again changes nothing, even with new objects.
    ZPIGObject::FromUid(ids[0])->SetFlags(0x80000000u, false);
    map->SelectVariantObject(2);
    EXPECT_NE(flags(0) & 0x80000000u, 0u);
    map->SelectVariantObject(0);
    EXPECT_NE(flags(0) & 0x80000000u, 0u);
    EXPECT_EQ(flags(2) & 0x80000000u, 0u);
    EXPECT_EQ(map->currentVariant, 0);
    // The fixture deletes only the map, so the test removes the four groups it created.
    for (const ZPUID& id : ids)
        scene.DeleteObject(id);
}

} // namespace
