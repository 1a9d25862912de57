/*
 * Drives the hex map object through its calls and reads its fields back: settings, starting
 * values, the per-frame fog step, the fixed transform, the lists made by Rebuild, the return of
 * meshes and the heap block it lives in. Settings sit in script globals shared by all the tests,
 * so a test that alters one does it through ScopedFloatSetting, and the default values checked
 * elsewhere depend on that. The order of calls matters: a setting read by the constructor must
 * change before the map is made, and cells and paint sets must be filled in before Rebuild.
 */
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_names.h"
#include "hexmap/zp_hexmap_settings.h"
#include "geometry/zp_geometry.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "kernel/zp_heap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sets a registered setting for one scope and puts the old value back.
class ScopedFloatSetting
{
public:
    // Looks the setting up once and keeps the pointer. An unknown name leaves it null, and then
    // neither the constructor nor the destructor does anything, so a test has to assert Found() or
    // it would run on the default value.
    ScopedFloatSetting(const char* name, float value) : m_value(GetGlobalVariable(GetScriptGlobals(), name))
    {
        if (m_value)
        {
            m_old = m_value->GetFloat();
            m_value->SetFloat(value);
        }
    }
    ~ScopedFloatSetting()
    {
        if (m_value)
            m_value->SetFloat(m_old);
    }
    bool Found() const { return m_value != nullptr; }

private:
    // Points into the script globals and is not owned here.
    ZP_SCRIPT_VALUE* m_value;
    float m_old = 0.0f;
};

} // namespace

TEST(HexmapSettings, AreRegisteredWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        bool isFloat;
        // A double holds both kinds exactly enough: 0.2 is narrowed to float before the compare,
        // and whole numbers such as 80 convert to int32_t without loss.
        double value;
    };
    const Case cases[] = {
        {"DwarvesGroundLiftUp", true, 0.2},     {"DwarvesGroundSlopeFactor", true, 0.2},
        {"DwarvesObjectsLiftUp", false, 1},     {"HexmapParallaxEnable", false, 0},
        {"ForceSelfShadows", false, 0},         {"HexmapWaterLevel", true, -0.5},
        {"FogOfWarInitValue", false, 80},       {"ArenaCameraAreaBorderX", true, 3.0},
        {"ArenaCameraAreaBorderY", true, 2.5},  {"LogMapObjects", false, 0},
        {"NoDynamicMapFogRender", false, 0},    {"DynamicFogAlphaMin", false, 128},
        {"DynamicFogAlphaMax", false, 192},     {"DynamicFogDarkeningTime", true, 0.25},
        {"EnableWaterFoam", false, 0},          {"WaterFoamParam1Min", true, 1.5},
        {"WaterFoamParam1Max", true, 2.5},      {"WaterFoamParam2Min", true, 3.0},
        {"WaterFoamParam2Max", true, 5.0},      {"WaterFoamParam3", true, 4.0},
        {"WaterFoamParam4", true, 1.5},         {"WaterFoamHgh", true, 0.025},
    };
    for (const Case& c : cases)
    {
        ZP_SCRIPT_VALUE* v = GetGlobalVariable(GetScriptGlobals(), c.name);
        // Stops the whole test, because the next line reads through the pointer. A wrong value
        // only fails its own row.
        ASSERT_NE(v, nullptr) << c.name;
        if (c.isFloat)
            EXPECT_FLOAT_EQ(v->GetFloat(), float(c.value)) << c.name;
        else
            EXPECT_EQ(v->GetInt(), int32_t(c.value)) << c.name;
    }
}

TEST(HexmapNames, TablesListRacesAndStatsInOrder)
{
    // Joining the entries into one string checks spelling, order and count in a single compare: an
    // added, missing or swapped entry changes the text.
    std::string races, stats;
    for (const char* n : kHexRaceNames)
        races += std::string(n) + " ";
    for (const char* n : kHexStatNames)
        stats += std::string(n) + " ";
    EXPECT_EQ(races, "active dwarves elves empire legions neutrals undead ");
    EXPECT_EQ(stats, "vit str int agi dex exp ");
}

TEST(HexmapObject, IsMadeByClassNameWithItsInitialValues)
{
    std::unique_ptr<ZPIGObject> byName(CreateGameObjectByName(nullptr, "ZPHexmap"));
    ZPHexmap plain;
    // Class names are matched with their case, so the lower-case spelling makes nothing.
    EXPECT_EQ(CreateGameObjectByName(nullptr, "zphexmap"), nullptr);
    // Runs the same checks on the object from the factory and on a directly built one, so both
    // ways of making a map must give the same start values.
    for (ZPIGObject* o : {byName.get(), static_cast<ZPIGObject*>(&plain)})
    {
        auto* map = dynamic_cast<ZPHexmap*>(o);
        ASSERT_NE(map, nullptr);
        EXPECT_STREQ(map->GetClassName(), "ZPHexmap");
        EXPECT_STREQ(map->name.GetText(), "Hexmap");
        EXPECT_EQ(map->dwflags, 0x80100001u);
        EXPECT_EQ(map->plvl, 500);
        EXPECT_EQ(map->uid.kind, 53u);
        EXPECT_FLOAT_EQ(map->hexSize, 1.5f);
        EXPECT_FLOAT_EQ(map->secondSize, 71.0f);
        EXPECT_FLOAT_EQ(map->thirdSize, 0.35f);
        // Equals the default of HexmapWaterLevel, which the constructor reads. It holds only while
        // no other test leaves that setting changed.
        EXPECT_FLOAT_EQ(map->waterLevel, -0.5f);
        EXPECT_STREQ(map->missionNameId.GetText(), "Mission_Name_ID");
        EXPECT_EQ(map->mapLevelRange[0], -1);
        EXPECT_EQ(map->mapLevelRange[1], -1);
        EXPECT_EQ(map->minimapSize[0], 256u);
        // A new map has no cells until SetSize is called.
        EXPECT_EQ(map->width, 0u);
        EXPECT_EQ(map->GetCellCount(), 0u);
    }
}

TEST(HexmapObject, WaterLevelIsTheSettingAtConstruction)
{
    ScopedFloatSetting level("HexmapWaterLevel", 1.25f);
    ASSERT_TRUE(level.Found());
    // Has to be built after the setting is changed, since the level is taken over during
    // construction.
    ZPHexmap map;
    EXPECT_FLOAT_EQ(map.waterLevel, 1.25f);
}

TEST(HexmapObject, FogDarkeningStaysWithinZeroAndTheLimit)
{
    // One frame: whether darkening is requested, the time passed, and the level and dirty flag
    // expected afterwards.
    struct Step
    {
        bool request;
        float t;
        float level;
        uint8_t dirty;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    // The limit in these rows is 0.25, the default of DynamicFogDarkeningTime. In the first row
    // the level goes 0.1, 0.2, then 0.3 is held at 0.25; the fourth frame changes nothing, so its
    // dirty flag stays 0.
    const Case cases[] = {
        {"requests every frame reach the limit and stay",
         {{true, 0.1f, 0.1f, 1}, {true, 0.1f, 0.2f, 1}, {true, 0.1f, 0.25f, 1}, {true, 0.1f, 0.25f, 0}}},
        {"one frame without a request starts the fall",
         {{true, 0.2f, 0.2f, 1}, {false, 0.05f, 0.15f, 1}, {true, 0.05f, 0.2f, 1}}},
        {"the fall stops at zero",
         {{true, 0.1f, 0.1f, 1}, {false, 0.3f, 0.0f, 1}, {false, 0.3f, 0.0f, 0}}},
        {"a long step is held at the limit", {{true, 5.0f, 0.25f, 1}}},
        {"no request on a clear fog changes nothing", {{false, 0.1f, 0.0f, 0}}},
    };
    for (const Case& c : cases)
    {
        ZPHexmap map;
        float time = 0.0f;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            // Cleared by hand before every frame, so that a 1 afterwards can only come from this
            // frame's change of level.
            map.fogDirty = 0;
            if (s.request)
                map.RequestFogDarkening();
            map.Step(s.t);
            time += s.t;
            EXPECT_NEAR(map.fogDarkenLevel, s.level, 1e-6f) << c.what << " step " << i;
            EXPECT_EQ(map.fogDirty, s.dirty) << c.what << " step " << i;
            // The step uses the request up. Darkening goes on only while a request is made again
            // before each step.
            EXPECT_EQ(map.fogDarkenRequest, 0) << c.what << " step " << i;
        }
        // Animation time adds up the full steps and ignores the fog limit: the 5.0 step counts as
        // 5.0 although the level stops at 0.25.
        EXPECT_NEAR(map.animationTime, time, 1e-6f) << c.what;
    }
}

TEST(HexmapObject, FogDarkeningLimitIsReadEveryFrame)
{
    ZPHexmap map;
    map.RequestFogDarkening();
    map.Step(1.0f);
    EXPECT_FLOAT_EQ(map.fogDarkenLevel, 0.25f);
    // Raised while the map already exists. The second step would bring 0.25 + 1.0 = 1.25, held at
    // 0.5; a limit remembered from construction would leave the level at 0.25.
    ScopedFloatSetting limit("DynamicFogDarkeningTime", 0.5f);
    ASSERT_TRUE(limit.Found());
    map.RequestFogDarkening();
    map.Step(1.0f);
    EXPECT_FLOAT_EQ(map.fogDarkenLevel, 0.5f);
}

TEST(HexmapObject, PositionAndRotationStayAtTheOrigin)
{
    // The setters accept any vector and the map stays where it is, so each value must leave
    // position, rotation and the last matrix row at zero.
    const Vector3 values[] = {{1.0f, 2.0f, 3.0f}, {-100.0f, 0.5f, 1e6f}, {0.0f, 0.0f, 0.0f}};
    ZPHexmap map;
    for (const Vector3& v : values)
    {
        map.SetPosition(v);
        map.SetRotation(v);
        EXPECT_EQ(map.position.x, 0.0f);
        EXPECT_EQ(map.position.y, 0.0f);
        EXPECT_EQ(map.position.z, 0.0f);
        EXPECT_EQ(map.rotation.x, 0.0f);
        EXPECT_EQ(map.rotation.y, 0.0f);
        EXPECT_EQ(map.rotation.z, 0.0f);
        EXPECT_EQ(map.worldMatrix.GetRow(3).x, 0.0f);
        EXPECT_EQ(map.worldMatrix.GetRow(3).z, 0.0f);
    }
}

TEST(HexmapObject, RebuildListsOnlyCellsOfTheEightyOneBlocks)
{
    ZPHexmap empty;
    empty.Rebuild();
    for (const CDynamicArray<uint32_t>& list : empty.blockCells)
        EXPECT_EQ(list.GetCount(), 0u);

    ZPHexmap map;
    ASSERT_TRUE(map.SetSize(4, 3));
    // One block per cell of the 4 by 3 map. The lists cover blocks 0 to 80, so 81 is the first
    // value outside; cells 4, 6 and 11 belong to no list.
    const uint32_t blocks[12] = {0, 0, 5, 80, 81, 5, 1000, 0, 2, 2, 80, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 12; ++i)
        map.cells[i].block = blocks[i];
    map.Rebuild();
    // Twice: the lists are emptied first.
    map.Rebuild();
    struct Case
    {
        uint32_t block;
        std::vector<uint32_t> cells;
    };
    // Cells are expected in rising order within a block. Block 1 has none and must give an empty
    // list.
    const Case cases[] = {{0, {0, 1, 7}}, {2, {8, 9}}, {5, {2, 5}}, {80, {3, 10}}, {1, {}}};
    for (const Case& c : cases)
    {
        std::vector<uint32_t> got;
        for (uint32_t cell : map.blockCells[c.block])
            got.push_back(cell);
        EXPECT_EQ(got, c.cells) << "block " << c.block;
    }
    uint32_t listed = 0;
    for (const CDynamicArray<uint32_t>& list : map.blockCells)
        listed += list.GetCount();
    // Twelve cells less the three outside the range. The total also catches cells put in blocks
    // the table above does not look at, and lists that kept their content would give 18.
    EXPECT_EQ(listed, 9u);
}

TEST(HexmapObject, RebuildMarksCellsOfMeshedPaintSets)
{
    ZPHexmap map;
    map.config.paintSets[2].hasMeshes = 1;
    ASSERT_TRUE(map.SetSize(4, 4));
    map.cells[5].paintSet = 2;
    map.cells[6].paintSet = 2;
    map.cells[9].paintSet = 8;  // past the paint sets: unmarked
    map.Rebuild();
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        const bool meshed = i == 5 || i == 6;
        EXPECT_EQ(map.GetCell(i).meshMarker, meshed ? 1 : -1) << "cell " << i;
        if (!meshed)
            continue;
        // The expected variant and turn come from the map's own edge mask, so this ties Rebuild to
        // those two functions and not to fixed numbers.
        uint32_t variant = 0, turn = 0;
        MeshVariantFromMask(map.ComputeEdgeMask(i, 1), variant, turn);
        EXPECT_EQ(map.GetCell(i).meshVariant, variant) << "cell " << i;
        EXPECT_EQ(map.GetCell(i).meshRotation, turn) << "cell " << i;
    }
}

namespace {

// Stands in for the geometry service and notes each returned mesh id in order, which lets a test
// check both the ids and how often they come back.
class RecordingGeometry : public ZP_GEOMETRY
{
public:
    std::vector<int32_t> released;
    void ReleaseMesh(int32_t meshId) override { released.push_back(meshId); }
};

} // namespace

TEST(HexmapObject, ClearingReturnsEachTypeMeshOnce)
{
    // Declared outside the inner block so that it outlives the map, whose destructor still returns
    // meshes through it.
    RecordingGeometry geometry;
    {
        ZPHexmap map(&geometry);
        map.config.objectTypes.SetSize(2);
        // References into the array stay usable through the test: the array is sized before they
        // are taken, and ClearContent resets ids without removing the types.
        ZPHexObjectType& plain = map.config.objectTypes[0];
        plain.meshes[0].meshId = 4;
        plain.meshes[3].meshId = 9;
        plain.partMeshes.SetSize(1);
        plain.partMeshes[0].meshId = 77;  // not a part type: kept
        ZPHexObjectType& parts = map.config.objectTypes[1];
        parts.severalParts = 1;
        parts.meshes[1].meshId = 55;  // a part type: its paint-set meshes are not its own
        parts.partMeshes.SetSize(2);
        parts.partMeshes[0].meshId = 12;
        parts.partMeshes[1].meshId = 13;
        map.ClearContent();
        // Type by type, and by slot within a type. Slots that hold -1 are passed over, so slots 1
        // and 2 of the first type add nothing between 4 and 9.
        EXPECT_EQ(geometry.released, (std::vector<int32_t>{4, 9, 12, 13}));
        // A returned id becomes -1, which is what keeps a second clear from returning it again.
        EXPECT_EQ(plain.meshes[0].meshId, -1);
        EXPECT_EQ(plain.meshes[3].meshId, -1);
        EXPECT_EQ(parts.partMeshes[1].meshId, -1);
        EXPECT_EQ(plain.partMeshes[0].meshId, 77);
        EXPECT_EQ(parts.meshes[1].meshId, 55);
        map.config.objectTypes[0].partMeshes[0].meshId = -1;
        map.config.objectTypes[1].meshes[1].meshId = -1;
    }
    // The destructor clears again and finds nothing left to return.
    EXPECT_EQ(geometry.released.size(), 4u);
}

TEST(HexmapObject, IsMadeAsALargeHeapBlock)
{
    // Compared as a difference, since other large blocks may be alive at this point.
    const uint32_t before = GetMemStats().largeBlocks;
    ZPIGObject* made = CreateGameObjectByName(nullptr, "ZPHexmap");
    ASSERT_NE(made, nullptr);
    // The cast gives the address of the ZPHexmap itself, which may differ from that of its
    // ZPIGObject base.
    EXPECT_TRUE(MemIsLargeBlock(dynamic_cast<ZPHexmap*>(made)));
    EXPECT_EQ(GetMemStats().largeBlocks, before + 1);
    delete made;
    EXPECT_EQ(GetMemStats().largeBlocks, before);
}
