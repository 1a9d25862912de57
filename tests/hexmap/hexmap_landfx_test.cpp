// Land effects: one effect scene per block of 4 x 4 cells at its first cell,
// hidden by the fog, refreshed when the land changes, placed in free slots,
// cleared with the map and never saved.
#include "hex_scene_world.h"
#include "hexmap/zp_go_hexmap.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Setup writes these texts as the two effect scenes. The group name "sparks" is also what the last
// test searches for in the saved scene, so the two have to agree.
const char* kSparks = "group \"sparks\" { child group \"spark\" { coords 0,0.5,0,0,0,0 } }";
const char* kBanner = "group \"banner\" { }";
// Neutral (0) and elves (3) have no effect; empire (1) and legions (2) do.
const char* kLandFxConfig = "paintset neutral { paintset_texture \"n.t\" }\n"
                      "paintset empire { paintsetfx \"sparks.scene\" }\n"
                      "paintset legions { paintsetfx \"banner.scene\" }\n"
                      "paintset elves { paintset_texture \"e.t\" }\n";

class HexLandFxTest : public ::testing::Test, protected HexSceneFolder, protected HexSceneWorld
{
protected:
    // HexSceneWorld is the last base and is constructed from the result of Setup, so the scene
    // files are on disk before the world exists.
    HexLandFxTest() : HexSceneWorld(Setup(dir))
    {
        scene.Start();
        if (scene.CreateObject("ZPHexmap", mapId, nullptr))
            map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        // A constructor cannot use the fatal ASSERT macros, so a failed creation leaves map null
        // and each test checks it first.
        if (!map)
            return;
        std::string text = kLandFxConfig;
        // Starts from an empty configuration, so the land effects come from the text above alone.
        map->config = ZPHexmapConfig();
        ReadHexmapIni(map->config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    }
    ~HexLandFxTest() override
    {
        // The map object is deleted while the scene still runs; the shutdown comes after it.
        scene.DeleteObject(mapId);
        scene.Shutdown();
    }
    // Static because it runs while the bases are being constructed, before the fixture's own
    // members exist.
    static std::string Setup(TempDir& dir)
    {
        dir.Write("sparks.scene", kSparks);
        dir.Write("banner.scene", kBanner);
        return dir.Path();
    }
    // A map of one paint set, out of the fog.
    void Make(uint32_t w, uint32_t h, int32_t paintSet = 1)
    {
        // A test may call Make several times, so the groups and slots of the previous map go
        // before its cells are replaced.
        map->ClearLandEffects();
        map->SetSize(w, h);
        for (ZPHexCell& c : map->cells)
        {
            c.paintSet = paintSet;
            // Fog would hide the effect of a block; tests set it to 1 again where they want that.
            c.fog = 0;
        }
    }
    // Collects in ascending cell order, so the result compares directly with the expected lists. A
    // negative index means the cell has no effect.
    std::vector<int32_t> EffectCells()
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < map->cells.GetCount(); ++i)
            if (map->cells[i].effectIndex >= 0)
                out.push_back(int32_t(i));
        return out;
    }
    ZPUID Effect(uint32_t cell)
    {
        // The index leads into landEffects. A missing or out-of-range index gives a null id, so
        // callers can compare ids without checking first.
        const int32_t at = map->cells[cell].effectIndex;
        return at >= 0 && uint32_t(at) < map->landEffects.GetCount() ? map->landEffects[uint32_t(at)] : ZPUID();
    }
    size_t LiveGroups()
    {
        // Counts slots whose object still exists, not the slots themselves, since freed slots stay
        // in the list.
        size_t n = 0;
        for (const ZPUID& id : map->landEffects)
            n += ZPIGObject::FromUid(id) ? 1 : 0;
        return n;
    }

    ZPUID mapId;
    ZPHexmap* map = nullptr;
    LogCapture log;
};

TEST_F(HexLandFxTest, EachBlockOfFourByFourGetsItsEffectAtItsFirstCell)
{
    ASSERT_NE(map, nullptr);
    struct Row
    {
        uint32_t w, h;
        // Only whole blocks count. For 10 x 9 that is two across and two down, and the second row
        // of blocks starts at cell 4 * 10 = 40, giving 0, 4, 40 and 44.
        std::vector<int32_t> cells;
    } rows[] = {
        {10, 9, {0, 4, 40, 44}},
        {4, 4, {0}},
        {12, 8, {0, 4, 8, 48, 52, 56}},
        {8, 3, {}},  // less than four rows
        {3, 8, {}},  // less than four columns
        {7, 7, {0}},
    };
    for (const Row& row : rows)
    {
        Make(row.w, row.h);
        map->CreateLandEffects();
        EXPECT_EQ(EffectCells(), row.cells) << row.w << " x " << row.h;
        EXPECT_EQ(LiveGroups(), row.cells.size());
        for (int32_t cell : row.cells)
        {
            ZPIGObject* group = ZPIGObject::FromUid(Effect(uint32_t(cell)));
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->name, CString(("LandFX: " + std::to_string(cell)).c_str()));
            EXPECT_EQ(group->parentUid, map->uid);
            EXPECT_NE(group->dwflags & HEXGROUP_NOT_SAVED, 0u);
            EXPECT_EQ(map->cells[uint32_t(cell)].effectPaintSet, 1);
            // The scene's objects hang below and are not saved either.
            ASSERT_EQ(group->children.GetCount(), 1u);
            // The group from the scene file hangs under the "LandFX" group, so the flag against
            // saving has to be on both.
            ZPIGObject* sparks = ZPIGObject::FromUid(group->children[0]);
            ASSERT_NE(sparks, nullptr);
            EXPECT_NE(sparks->dwflags & HEXGROUP_NOT_SAVED, 0u);
        }
    }
}

TEST_F(HexLandFxTest, TheGroupStandsAtTheCellTurnedByItsObjectAngle)
{
    ASSERT_NE(map, nullptr);
    Make(8, 8);
    // Each step of the angle is a sixth of a turn, so 2 gives 120 degrees or 2.0943952 radians.
    // Cell 4 is the first cell of the second block.
    map->cells[4].objectAngle = 2;
    map->CreateLandEffects();
    ZPIGObject* group = ZPIGObject::FromUid(Effect(4));
    ASSERT_NE(group, nullptr);
    Vector3 turn;
    group->GetRotation(turn);
    EXPECT_NEAR(turn.y, 2.0943952f, 1e-5f);
    Vector3 at;
    group->GetPosition(at);
    EXPECT_FLOAT_EQ(at.x, map->cells[4].center[0]);
    EXPECT_FLOAT_EQ(at.z, map->cells[4].center[2]);
}

// On 8 x 8 cells the blocks start at 0, 4, 32 and 36. The steps build on each other, so their
// order matters: each expected list includes the changes made before it.
TEST_F(HexLandFxTest, RefreshFollowsFogAndPaintSetOfTheFirstCellOnly)
{
    ASSERT_NE(map, nullptr);
    Make(8, 8);
    map->cells[4].fog = 1;
    map->CreateLandEffects();
    EXPECT_EQ(EffectCells(), (std::vector<int32_t>{0, 32, 36}));
    const ZPUID first = Effect(0);

    struct Step
    {
        const char* what;
        int32_t cell;
        int32_t paintSet;  // -1 keeps it
        int32_t fog;       // -1 keeps it
        // Whether the group of block 0 is replaced by a new one, seen from its id. Cell 9 lies in
        // block 0 but is not its first cell, so changing it must leave the id alone.
        bool blockZeroRemade;
        std::vector<int32_t> cells;
    } steps[] = {
        {"another cell of the block changes", 9, 2, -1, false, {0, 32, 36}},
        {"the hidden block is revealed", 4, -1, 0, false, {0, 4, 32, 36}},
        {"the first cell's land changes", 0, 2, -1, true, {0, 4, 32, 36}},
        {"the first cell is hidden", 32, -1, 1, false, {0, 4, 36}},
        {"land without an effect", 36, 3, -1, false, {0, 4}},
    };
    ZPUID zero = first;
    for (const Step& s : steps)
    {
        if (s.paintSet >= 0)
            map->cells[uint32_t(s.cell)].paintSet = s.paintSet;
        if (s.fog >= 0)
            map->cells[uint32_t(s.cell)].fog = uint8_t(s.fog);
        map->RefreshLandEffects();
        EXPECT_EQ(EffectCells(), s.cells) << s.what;
        EXPECT_EQ(Effect(0) != zero, s.blockZeroRemade) << s.what;
        EXPECT_EQ(LiveGroups(), s.cells.size()) << s.what;
        // Each step is compared with the one before it, not with the first group.
        zero = Effect(0);
    }
    EXPECT_EQ(ZPIGObject::FromUid(first), nullptr) << "the old group of block 0 is deleted";
    EXPECT_EQ(map->cells[0].effectPaintSet, 2);
    // Without an effect the cell keeps asking: its effect paint set stays -1.
    EXPECT_EQ(map->cells[36].effectPaintSet, -1);
    // A further refresh on land without an effect must neither fill the cell nor leave a group
    // behind; blocks 0 and 4 keep theirs.
    map->RefreshLandEffects();
    EXPECT_EQ(map->cells[36].effectPaintSet, -1);
    EXPECT_EQ(LiveGroups(), 2u);
}

// The three blocks start in slots 0, 1 and 2. Slot 0 is freed before slot 2, and the free list
// gives back the last one first, so block 0 returns to slot 2 and block 8 to slot 0.
TEST_F(HexLandFxTest, FreedSlotsAreTakenLastFreedFirst)
{
    ASSERT_NE(map, nullptr);
    Make(12, 4);
    map->CreateLandEffects();
    ASSERT_EQ(map->landEffects.GetCount(), 3u);
    EXPECT_EQ(map->cells[8].effectIndex, 2);
    // Blocks 0 and 8 go (0 first), then come back in block order.
    map->cells[0].fog = 1;
    map->cells[8].fog = 1;
    map->RefreshLandEffects();
    // Freeing a slot empties it and notes it as free but does not shorten the list, so the index
    // held by cell 4 stays valid.
    EXPECT_EQ(map->freeLandEffects.GetCount(), 2u);
    EXPECT_TRUE(map->landEffects[0].IsNull());
    EXPECT_TRUE(map->landEffects[2].IsNull());
    map->cells[0].fog = 0;
    map->cells[8].fog = 0;
    map->RefreshLandEffects();
    EXPECT_EQ(map->landEffects.GetCount(), 3u);
    EXPECT_EQ(map->cells[0].effectIndex, 2);
    EXPECT_EQ(map->cells[8].effectIndex, 0);
    EXPECT_EQ(map->freeLandEffects.GetCount(), 0u);
    EXPECT_EQ(LiveGroups(), 3u);
}

TEST_F(HexLandFxTest, ClearingDeletesEveryGroupAndForgetsThePlaces)
{
    ASSERT_NE(map, nullptr);
    Make(8, 8);
    map->CreateLandEffects();
    // Copied first, because clearing empties the list and the old ids are still needed to look the
    // groups up.
    std::vector<ZPUID> groups(map->landEffects.begin(), map->landEffects.end());
    ASSERT_EQ(groups.size(), 4u);
    map->ClearLandEffects();
    for (const ZPUID& id : groups)
        EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_EQ(map->landEffects.GetCount(), 0u);
    EXPECT_TRUE(EffectCells().empty());
    // Every block is made again by the next refresh: with the places kept,
    // a block would count as up to date, or delete another block's group.
    map->cells[4].paintSet = 2;
    // Block 0 is made by hand, so the refresh has to leave it alone, shown by its unchanged id,
    // and make the three others.
    map->CreateLandEffect(0);
    const ZPUID zero = Effect(0);
    map->RefreshLandEffects();
    EXPECT_EQ(Effect(0), zero);
    EXPECT_EQ(LiveGroups(), 4u);
    EXPECT_EQ(map->cells[4].effectPaintSet, 2);
}

TEST_F(HexLandFxTest, ASavedSceneHoldsNoLandEffect)
{
    ASSERT_NE(map, nullptr);
    Make(8, 8);
    map->CreateLandEffects();
    // Guards the searches below: without living effects their absence from the file would prove
    // nothing.
    ASSERT_EQ(LiveGroups(), 4u);
    const std::string path = dir.File("saved.scene");
    ASSERT_TRUE(scene.SaveScene(path.c_str(), nullptr));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("LandFX"), std::string::npos);
    EXPECT_EQ(text.str().find("sparks"), std::string::npos);
    // The map itself has to be in the file, which shows that the scene was really written and the
    // two searches above did not pass on empty text.
    EXPECT_NE(text.str().find("ZPHexmap"), std::string::npos);
}

} // namespace
