// The models of placed objects in a scene of their own: scene groups per
// cell, type meshes per paint set or part, markers from group objects and
// mesh locators, fog visibility, and what clearing the map gives back.
#include "hex_scene_world.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_models.h"
#include "hexmap/zp_hexmap_settings.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row along z at hex size 1.5.
constexpr float kRow = 2.598076f;

// Gives back an empty string when the file cannot be opened. The missing-mesh test uses it to copy
// a mesh file under another name.
std::string ReadFile(const std::string& path)
{
    // Binary mode keeps line-end translation out of the mesh bytes, whose length words would no
    // longer fit otherwise.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A hall whose "hexinfo" object marks its own cell and, passable, the next
// row; the same hall in another file for elves; a lamp seen through the fog.
const char* kHallScene = "group \"hall\" { child group \"hexinfo\" {"
                         " child group \"home\" { coords 0,0.5,0,0,0,0 }"
                         " child group \"yard\" { coords 0,0.25,2.598076,0,0,0 attr \"pass\" \"1\" } } }";
// The order of the objects is their index in config.objectTypes, which the tests use as plain
// numbers: hall 0, lamp 1, bridge 2, cliff 3, ghost 4. An entry for "all" serves the paint sets
// without one of their own, so only elves get the other hall.
const char* kModelsConfig = "paintset neutral { paintset_texture \"n.t\" }\n"
                      "paintset dwarves { paintset_texture \"d.t\" }\n"
                      "hexmap_object \"hall\" { profile \"hall_profile\" paintset all, \"hall.scene\""
                      " paintset elves, \"elven_hall.scene\" }\n"
                      "hexmap_object \"lamp\" { nohide paintset all, \"hall.scene\" }\n"
                      "hexmap_object \"bridge\" { bridge pass paintset all, \"bridge.mesh\" }\n"
                      "hexmap_object \"cliff\" { clifftiles tile \"cliff_0.mesh\" tile \"cliff_1.mesh\" }\n"
                      "hexmap_object \"ghost\" { paintset all, \"missing.mesh\" }\n";

// The bases are built in the order written here: the folder must stand before the world that is
// given its path. A new test has to check map first, as the constructor cannot fail a test by
// itself.
class HexModelsTest : public ::testing::Test, protected HexSceneFolder, protected HexSceneWorld
{
protected:
    // Setup runs as the argument of the world's constructor, so the model files are on disk before
    // any scene service exists.
    HexModelsTest() : HexSceneWorld(Setup(dir))
    {
        scene.Start();
        // Made through the scene, so the groups can hang below it.
        if (scene.CreateObject("ZPHexmap", mapId, nullptr))
            map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        // A gtest ASSERT cannot be used in a constructor. The pointer stays null instead, and each
        // test of this fixture asserts it on its first line.
        if (!map)
            return;
        std::string text = kModelsConfig;
        // Starting from a fresh configuration makes the type indexes follow kModelsConfig alone.
        map->config = ZPHexmapConfig();
        ReadHexmapIni(map->config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        // Cells are numbered column + row * 8, so cell + 8 and cell - 8 in the tests are the same
        // column one row on or back.
        map->SetSize(8, 8);
        map->RebuildCellLinks();
    }
    // The body runs before the bases are destroyed, so the scene is still there to delete the map,
    // and with it what hangs below, ahead of its own shutdown.
    ~HexModelsTest() override
    {
        scene.DeleteObject(mapId);
        scene.Shutdown();
    }
    // Static, because it is called while the bases are still being built and no member of this
    // class exists yet.
    static std::string Setup(TempDir& dir)
    {
        dir.Write("hall.scene", kHallScene);
        dir.Write("elven_hall.scene", kHallScene);
        // Mesh files of locators only (their drawing needs no device here):
        // the bridge's deck marks its own cell and, passable, the next row.
        dir.Write("bridge.mesh", Node(0.0f, 0.35f, 0.0f, {{"name", "hexinfo"}}) +
                                     Node(0.0f, 0.35f, kRow, {{"name", "HexInfo"}, {"pass", "1"}}) +
                                     Node(0.0f, 0.0f, kRow, {{"name", "lamp"}}));
        // Two files with different content, so that the parts of the cliff get two mesh ids.
        dir.Write("cliff_0.mesh", Node(0.0f, 0.0f, 0.0f, {{"name", "top"}}));
        dir.Write("cliff_1.mesh", Node(0.0f, 1.0f, 0.0f, {{"name", "top"}}));
        return dir.Path();
    }
    // A locator record of a mesh file: position, rotation, attributes.
    static std::string Node(float x, float y, float z, std::vector<std::pair<std::string, std::string>> attributes)
    {
        // The body is six floats, the attribute count, then each name and value as a length word
        // and its characters. For the one attribute name = hexinfo that is 24 + 4 + (4 + 5) + (4 +
        // 8) = 49 bytes.
        std::string body;
        auto word = [&body](uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
        auto text = [&](const std::string& t) {
            // The length counts the closing zero byte: "pass" is written as 5, followed by five
            // bytes.
            word(uint32_t(t.size() + 1));
            body += t;
            body += '\0';
        };
        for (float f : {x, y, z, 0.0f, 0.0f, 0.0f})
            body.append(reinterpret_cast<const char*>(&f), 4);
        word(uint32_t(attributes.size()));
        for (const auto& [name, value] : attributes)
        {
            text(name);
            text(value);
        }
        std::string chunk;
        // The size in the head is that of the body alone, without the 8 bytes of the head itself.
        const uint32_t head[2] = {6, uint32_t(body.size())};
        chunk.append(reinterpret_cast<const char*>(head), 8);
        return chunk + body;
    }
    // Null when the cell has no group, and also when its id is stale because the group was
    // deleted.
    ZPIGObject* Group(uint32_t cell) const { return ZPIGObject::FromUid(map->GetCell(cell).modelObject); }
    uint32_t Flags(uint32_t cell) const { return map->graph.GetNode(cell).flags; }

    ZPUID mapId;
    // Not owned here: the scene made the map and the destructor deletes it there by mapId.
    ZPHexmap* map = nullptr;
    LogCapture log;
};

TEST_F(HexModelsTest, SceneModelGetsAGroupBelowTheMapAtTheCell)
{
    ASSERT_NE(map, nullptr);
    // Column 3, row 2 gives cell 19, the number in the group's name.
    const uint32_t cell = 3 + 2 * 8;
    ASSERT_TRUE(map->SetCellObject(cell, "hall", 3));
    ZPIGObject* group = Group(cell);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->name.GetText(), "HO:19");
    EXPECT_EQ(group->parentUid, map->uid);
    EXPECT_EQ(group->dwflags & (HEXGROUP_NOT_SAVED | HEXGROUP_HIDDEN), HEXGROUP_NOT_SAVED | HEXGROUP_HIDDEN);
    // Angle 3 turns the group by half a turn, so its yard lies a row back.
    Vector3 turn;
    group->GetRotation(turn);
    // One step of the object angle is 60 degrees, so 3 steps are 180 degrees, or pi.
    EXPECT_NEAR(turn.y, 3.14159f, 1e-4f);
    const ZPHexCell& c = map->GetCell(cell);
    // The translation is in the fourth row of the matrix. The map has no offset of its own here,
    // so it equals the cell's centre.
    EXPECT_NEAR(group->worldMatrix.GetRow(3).x, c.center[0], 1e-5f);
    EXPECT_NEAR(group->worldMatrix.GetRow(3).z, c.center[2], 1e-5f);
    // The yard lies 2.598 ahead of the hall's centre; turned by half it lies 2.598 behind, in cell
    // 11. Cell 27, where angle 0 would put it, has no owner, which reads as -1.
    EXPECT_EQ(map->GetOwnerCell(cell - 8), int32_t(cell));
    EXPECT_EQ(map->GetCell(cell - 8).pass, 1);
    EXPECT_EQ(map->GetOwnerCell(cell + 8), -1);
    EXPECT_STREQ(c.modelName.GetText(), "hall.scene");
    EXPECT_EQ(c.modelPaintSet, 0);
    EXPECT_EQ(map->config.objectTypes[0].meshes[0].sceneModel, 1);
    // The group's objects are hidden with it until the fog rules show them.
    ZPIGObject* info = group->children.GetCount() ? ZPIGObject::FromUid(group->children[0]) : nullptr;
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->dwflags & HEXGROUP_HIDDEN, 0u);
}

TEST_F(HexModelsTest, GroupsAreRebuiltOnlyWhenModelOrPaintSetChanged)
{
    ASSERT_NE(map, nullptr);
    const uint32_t cell = 20;
    ASSERT_TRUE(map->SetCellObject(cell, "hall", 0));
    const ZPUID first = map->GetCell(cell).modelObject;
    // True tells that the cell has a group, not that a new one was made; the unchanged id below
    // shows that the old one was kept.
    ASSERT_TRUE(map->RebuildHexObjects(cell));
    EXPECT_EQ(map->GetCell(cell).modelObject, first) << "nothing changed";
    // A group is kept only while both model file and paint set match those noted in the cell. The
    // last two steps share hall.scene, so there the paint set alone forces the rebuild.
    struct Step
    {
        int32_t paintSet;
        const char* model;
    } steps[] = {
        {3, "elven_hall.scene"},  // another model
        {2, "hall.scene"},        // back to the first model
        {0, "hall.scene"},        // the same model on another paint set
    };
    ZPUID before = first;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.paintSet);
        map->SetCellPaintSet(cell, s.paintSet);
        ASSERT_TRUE(map->RebuildHexObjects(cell));
        const ZPUID now = map->GetCell(cell).modelObject;
        EXPECT_NE(now, before);
        EXPECT_EQ(ZPIGObject::FromUid(before), nullptr) << "the old group is deleted";
        EXPECT_STREQ(map->GetCell(cell).modelName.GetText(), s.model);
        EXPECT_EQ(map->GetCell(cell).modelPaintSet, s.paintSet);
        before = now;
    }
    // Removing the object deletes its group.
    map->RemoveCellObject(cell);
    EXPECT_EQ(ZPIGObject::FromUid(before), nullptr);
    // Without an object there is nothing to build, hence false.
    EXPECT_FALSE(map->RebuildHexObjects(cell));
}

TEST_F(HexModelsTest, DwarvesGroundLiftsGroupsOfUncoveredCells)
{
    ASSERT_NE(map, nullptr);
    const int32_t liftBefore = g_hexmapSettings.DwarvesObjectsLiftUp;
    // The lift needs all three at once: paint set 5, a cell that is not covered, and the setting
    // switched on. Each later row takes away one of them and expects the ground height 0.
    struct Case
    {
        int32_t paintSet;
        uint8_t covered;
        int32_t lift;
        float height;
    } cases[] = {
        {5, 0, 1, g_hexmapSettings.DwarvesGroundLiftUp + 0.01f},
        {5, 1, 1, 0.0f},
        {5, 0, 0, 0.0f},
        {4, 0, 1, 0.0f},
    };
    // The halls stand on cells 9, 11, 13 and 15 and their yards on 17, 19, 21 and 23, so no case
    // touches the cells of another.
    uint32_t cell = 9;
    for (const Case& k : cases)
    {
        // Packs the case into one number for the failure text: paint set 5, uncovered, lift 1
        // reads 501.
        SCOPED_TRACE(k.paintSet * 100 + k.covered * 10 + k.lift);
        g_hexmapSettings.DwarvesObjectsLiftUp = k.lift;
        map->SetCellPaintSet(cell, k.paintSet);
        map->cells[cell].covered = k.covered;
        // The group gets its height inside this call, so the setting, the paint set and the
        // covered mark have to be in place before it.
        ASSERT_TRUE(map->SetCellObject(cell, "hall", 0));
        ZPIGObject* group = Group(cell);
        ASSERT_NE(group, nullptr);
        Vector3 at;
        group->GetPosition(at);
        EXPECT_NEAR(at.y, k.height, 1e-6f);
        cell += 2;
    }
    g_hexmapSettings.DwarvesObjectsLiftUp = liftBefore;
}

TEST_F(HexModelsTest, MeshModelsLoadOnceAndGiveTheirLocatorsAsMarkers)
{
    ASSERT_NE(map, nullptr);
    // The bridge's deck reaches one row on along z; each object angle turns
    // it to another neighbour, all six different.
    std::set<uint32_t> covered;
    const uint32_t cell = 3 + 3 * 8;
    for (int32_t angle = 0; angle < 6; ++angle)
    {
        SCOPED_TRACE(angle);
        ASSERT_TRUE(map->SetCellObject(cell, "bridge", angle));
        EXPECT_FALSE(map->RebuildHexObjects(cell)) << "a mesh model has no group";
        EXPECT_EQ(Group(cell), nullptr);
        // Stands for "none found"; the assertion after the scan would catch a bridge that marked
        // no second cell.
        uint32_t found = HEX_NO_CELL;
        for (uint32_t i = 0; i < map->GetCellCount(); ++i)
            if (map->GetOwnerCell(i) == int32_t(cell) && i != cell)
                found = i;
        ASSERT_NE(found, HEX_NO_CELL);
        EXPECT_TRUE(map->AreNeighbours(int32_t(cell), int32_t(found)));
        EXPECT_EQ(map->GetCell(found).pass, 1);
        // The deck's height, not the 0 of the "lamp" locator at the same spot: only locators named
        // hexinfo, in whatever case, become markers.
        EXPECT_NEAR(map->GetCell(found).markerHeight, 0.35f, 1e-5f);
        EXPECT_NEAR(map->GetCell(cell).markerHeight, 0.35f, 1e-5f);
        covered.insert(found);
        if (angle == 0)
        {
            EXPECT_EQ(found, cell + 8);
        }
        if (angle == 3)
        {
            EXPECT_EQ(found, cell - 8);
        }
        // Gives the neighbour free again, so the scan for the next angle finds only the cell of
        // that angle.
        map->RemoveCellObject(cell);
    }
    EXPECT_EQ(covered.size(), 6u);
    // Type 2 is the bridge, and its meshes are indexed by paint set. The record holds its mesh
    // after the last bridge is removed, so the reference count is still 1.
    const int32_t mesh = map->config.objectTypes[2].meshes[0].meshId;
    ASSERT_GE(mesh, 0);
    ASSERT_NE(geometry.meshes.GetEntry(mesh), nullptr);
    EXPECT_EQ(geometry.meshes.GetEntry(mesh)->references, 1) << "loaded once for six placements";
    // Another paint set loads its own record of the same file.
    map->SetCellPaintSet(cell, 1);
    ASSERT_TRUE(map->SetCellObject(cell, "bridge", 0));
    // Both records name the same file, so they share one mesh id and each holds its own reference
    // to it.
    EXPECT_EQ(map->config.objectTypes[2].meshes[1].meshId, mesh);
    EXPECT_EQ(geometry.meshes.GetEntry(mesh)->references, 2);
    // Clearing the map gives every id back once.
    map->ClearContent();
    // The records go back to -1, the mark for not loaded, so a later clearing cannot release the
    // same id again. With both references returned the mesh entry itself is gone.
    EXPECT_EQ(map->config.objectTypes[2].meshes[0].meshId, -1);
    EXPECT_EQ(map->config.objectTypes[2].meshes[1].meshId, -1);
    EXPECT_EQ(geometry.meshes.GetEntry(mesh), nullptr);
}

TEST_F(HexModelsTest, PartsLoadOnceWhateverThePaintSets)
{
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->SetCellObject(10, "cliff", 0));
    map->SetCellPaintSet(30, 4);
    ASSERT_TRUE(map->SetCellObject(30, "cliff", 0));
    // Asks for the parts of both cliffs once more; the reference counts below must still be 1.
    map->RebuildAllCellObjects();
    const ZPHexObjectType& cliff = map->config.objectTypes[3];
    ASSERT_EQ(cliff.partMeshes.GetCount(), 2u);
    for (const ZPHexPartMesh& part : cliff.partMeshes)
    {
        ASSERT_GE(part.meshId, 0) << log.Text();
        EXPECT_EQ(part.secondId, 0);
        ASSERT_NE(geometry.meshes.GetEntry(part.meshId), nullptr);
        EXPECT_EQ(geometry.meshes.GetEntry(part.meshId)->references, 1);
    }
    EXPECT_NE(cliff.partMeshes[0].meshId, cliff.partMeshes[1].meshId);
    // A type built from tiles leaves its per-paint-set records at -1, although cliffs stand on
    // paint sets 0 and 4.
    for (const ZPHexTypeMesh& record : cliff.meshes)
        EXPECT_EQ(record.meshId, -1) << "the paint sets play no role";
}

TEST_F(HexModelsTest, AMissingMeshStaysUnloadedAndIsAskedAgain)
{
    ASSERT_NE(map, nullptr);
    // Placing succeeds even though the model file does not exist; only the mesh id shows that
    // nothing was loaded.
    ASSERT_TRUE(map->SetCellObject(12, "ghost", 0));
    EXPECT_EQ(map->config.objectTypes[4].meshes[0].meshId, -1);
    // The file now appears under the name that failed before. A failed load is not remembered, so
    // the rebuild of type 4 tries again and gets an id.
    dir.Write("missing.mesh", ReadFile(dir.File("bridge.mesh")));
    map->RebuildObjectTypeGroup(4);
    EXPECT_GE(map->config.objectTypes[4].meshes[0].meshId, 0);
    // Out-of-range types and paint sets are ignored.
    map->RebuildObjectTypeGroup(99);
    map->RebuildObjectTypeGroup(-1);
    map->AcquireTypeMesh(8, 4);
    EXPECT_FALSE(map->IsSceneModel(8, 0));
    EXPECT_FALSE(map->IsSceneModel(0, 99));
    // Type and paint set are both 0 here: the hall with hall.scene.
    EXPECT_TRUE(map->IsSceneModel(0, 0));
}

TEST_F(HexModelsTest, FogRulesShowAndHideTheGroups)
{
    ASSERT_NE(map, nullptr);
    // At angle 0 the hall on 19 also covers cell 27, so the fog can be opened at either of two
    // cells.
    const uint32_t hall = 19, lamp = 44;
    ASSERT_TRUE(map->SetCellObject(hall, "hall", 0));
    ASSERT_TRUE(map->SetCellObject(lamp, "lamp", 0));
    // Under the fog a hall stays hidden; a "nohide" lamp is shown at once.
    EXPECT_NE(Group(hall)->dwflags & HEXGROUP_HIDDEN, 0u);
    EXPECT_EQ(Group(lamp)->dwflags & HEXGROUP_HIDDEN, 0u);
    EXPECT_FALSE(map->ShowCellObject(hall));
    // Opening the fog of the covered cell shows its owner's group.
    map->cells[hall + 8].objectFog = 0;
    // The call goes from the covered cell to its owner, and the open fog of the covered cell is
    // enough to show the whole group.
    EXPECT_TRUE(map->ShowCellObject(hall + 8));
    ZPIGObject* group = Group(hall);
    EXPECT_EQ(group->dwflags & HEXGROUP_HIDDEN, 0u);
    ZPIGObject* info = ZPIGObject::FromUid(group->children[0]);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->dwflags & HEXGROUP_HIDDEN, 0u) << "shown with its children";
    EXPECT_FALSE(map->ShowCellObject(hall + 8)) << "already shown";
    // A refresh hides all and shows by the fog again: the covered cell's fog
    // is open, the hall's own is not.
    map->cells[hall + 8].objectFog = 1;
    // Closing the fog value alone hides nothing; the group was still visible until this refresh.
    map->RefreshCellObjects();
    EXPECT_NE(Group(hall)->dwflags & HEXGROUP_HIDDEN, 0u);
    EXPECT_EQ(Group(lamp)->dwflags & HEXGROUP_HIDDEN, 0u);
    // Clearing flags on the map ends with that refresh.
    map->cells[hall].objectFog = 0;
    // No ShowCellObject call stands between the opened fog and the check, so the group can only
    // have been shown from inside this call.
    map->ClearFlags(0x2, false);
    EXPECT_EQ(Group(hall)->dwflags & HEXGROUP_HIDDEN, 0u);
    // A cell without an object or owner shows nothing; one whose group is
    // gone counts as shown.
    EXPECT_FALSE(map->ShowCellObject(0));
    EXPECT_FALSE(map->ShowCellObject(HEX_NO_CELL));
    scene.DeleteObject(map->GetCell(lamp).modelObject);
    EXPECT_TRUE(map->ShowCellObject(lamp));
}

TEST_F(HexModelsTest, TypeSceneGroupsAreMadeOnceAndHidden)
{
    ASSERT_NE(map, nullptr);
    ZPUID slot;
    map->CreateTypeSceneGroup(slot, 0, 0);
    ZPIGObject* group = ZPIGObject::FromUid(slot);
    ASSERT_NE(group, nullptr);
    // The name comes from the type's profile, not from the type name "hall".
    EXPECT_STREQ(group->name.GetText(), "hall_profile");
    const uint32_t want = HEXGROUP_NOT_SAVED | HEXGROUP_NO_PICK | HEXGROUP_HIDDEN;
    EXPECT_EQ(group->dwflags & want, want);
    ASSERT_GT(group->children.GetCount(), 0u);
    const ZPUID first = slot;
    // Other arguments make no difference while the id in the slot still leads to an object.
    map->CreateTypeSceneGroup(slot, 3, 0);
    EXPECT_EQ(slot, first) << "a live slot is kept";
    // The slot is a local of this test, so the test deletes the group itself.
    scene.DeleteObject(slot);
}

TEST_F(HexModelsTest, CellObjectsFollowTheOwnerAndDropStaleIds)
{
    ASSERT_NE(map, nullptr);
    const uint32_t hall = 27;
    ASSERT_TRUE(map->SetCellObject(hall, "hall", 0));
    ZPUID action;
    ASSERT_TRUE(scene.CreateObject("ZPGroup", action, "action"));
    map->SetCellObjectUid(hall, action);
    void* object = ZPIGObject::FromUid(action);
    EXPECT_EQ(map->GetCellObject(hall), object);
    EXPECT_EQ(map->HasCellObject(hall), object);
    EXPECT_EQ(map->GetCellObject(hall + 8), object) << "a covered cell answers with its owner's object";
    // HasCellObject looks at the cell itself and does not go on to the owner, unlike
    // GetCellObject.
    EXPECT_EQ(map->HasCellObject(hall + 8), nullptr);
    EXPECT_EQ(map->GetCellObject(hall - 8), nullptr);
    EXPECT_EQ(map->GetCellObject(HEX_NO_CELL), nullptr);
    scene.DeleteObject(action);
    EXPECT_EQ(map->GetCellObject(hall), nullptr);
    EXPECT_EQ(map->HasCellObject(hall), nullptr);
    // Both lookups resolve the id each time, so a deleted object reads as null without the cell
    // being told.
    EXPECT_EQ(map->GetCell(hall).mapObject, action) << "the stale id stays";
}

TEST_F(HexModelsTest, ClearingDeletesGroupsAndUnitModels)
{
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(map->SetCellObject(10, "hall", 0));
    const ZPUID group = map->GetCell(10).modelObject;
    HexmapUnitEntry& entry = map->unitEntries.AddNew();
    ASSERT_TRUE(scene.CreateObject("ZPGroup", entry.modelObject, "unit"));
    // Copied before clearing, because ClearContent nulls the id inside the entry but leaves the
    // entry in the list.
    const ZPUID unit = entry.modelObject;
    map->ClearContent();
    EXPECT_EQ(ZPIGObject::FromUid(group), nullptr);
    EXPECT_EQ(ZPIGObject::FromUid(unit), nullptr);
    EXPECT_TRUE(map->GetCell(10).modelObject.IsNull());
    EXPECT_TRUE(map->unitEntries[0].modelObject.IsNull());
    // A second clearing finds nothing left to release.
    map->ClearContent();
}

} // namespace

// The map as the camera's ground, without a scene.
TEST(HexmapCameraGround, CellsHeightsNeighboursAndBounds)
{
    ZPHexmap map;
    // Set ahead of SetSize, which lays out the cells and hands the camera its bounds.
    map.hexSize = 1.0f;
    map.SetSize(16, 11);
    // The cast picks the CameraGround part of the map, whose address can differ from that of the
    // map itself.
    EXPECT_EQ(map.camera.ground, static_cast<CameraGround*>(&map));
    HexRect bounds;
    map.GetCameraBounds(bounds);
    EXPECT_FLOAT_EQ(map.camera.minX, bounds.minX);
    EXPECT_FLOAT_EQ(map.camera.maxX, bounds.maxX);
    EXPECT_FLOAT_EQ(map.camera.minZ, bounds.minZ);
    EXPECT_FLOAT_EQ(map.camera.maxZ, bounds.maxZ);
    map.cells[17].objectHeight = 2.5f;
    // At hex size 1 a row is 1.732 deep and odd columns sit half a row further on, so cell 17
    // (column 1, row 1) is centred at x 1.5, z 2.598. Cell 0 reaches 0.866 from its centre along
    // z: -0.8 is inside, -0.9 is off the map.
    struct Case
    {
        float x, z;
        int32_t cell;
        float height;
    } cases[] = {
        {1.5f, 2.598f, 17, 2.5f},
        {0.0f, -0.8f, 0, 0.0f},
        {0.0f, -0.9f, -1, 0.0f},
        {100.0f, 0.0f, -1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(map.CellAt(c.x, c.z), c.cell);
        // The result of CellAt can be passed on unchecked: -1 gives height 0.
        EXPECT_FLOAT_EQ(map.CellHeight(c.cell), c.height);
    }
    EXPECT_TRUE(map.AreNeighbours(17, 18));
    EXPECT_TRUE(map.AreNeighbours(17, 1));
    EXPECT_FALSE(map.AreNeighbours(17, 19));
    EXPECT_FALSE(map.AreNeighbours(17, -1));
    // The 176 cells end at index 175, so this is the first number past the map.
    EXPECT_FALSE(map.AreNeighbours(17, 16 * 11));
    EXPECT_FLOAT_EQ(map.CellHeight(16 * 11), 0.0f);
}

TEST(HexmapHighlight, SourcesAreCopiedAndMarkTheFog)
{
    ZPHexmap map;
    CDynamicArray<HexViewSource> sources;
    sources.Add({4, 2.5f, 0.5f});
    sources.Add({9, 1.0f, 1.0f});
    map.SetHighlightCells(sources);
    EXPECT_EQ(map.fogDirty, 1);
    // Changes the caller's list after the call; the map must still hold cell 4.
    sources[0].cell = 7;
    ASSERT_EQ(map.highlightSources.GetCount(), 2u);
    EXPECT_EQ(map.highlightSources[0].cell, 4) << "a copy, not the caller's list";
    EXPECT_FLOAT_EQ(map.highlightSources[1].radius, 1.0f);
    // Reset so that the mark below can only come from the second call. An empty list marks the fog
    // too, as the old highlights have to disappear from it.
    map.fogDirty = 0;
    map.SetHighlightCells(CDynamicArray<HexViewSource>());
    EXPECT_EQ(map.highlightSources.GetCount(), 0u);
    EXPECT_EQ(map.fogDirty, 1);
}
