/*
 * Checks how hexmap.ini text becomes a ZPHexmapConfig, and how land kinds and races are looked up
 * by name. The fixture tests pass short scripts to Read, which runs ReadHexmapIni on the fixture's
 * config, then compare the filled fields and count the messages held by the log capture. Bad input
 * is expected to be dropped or replaced by a default while the rest of the script is still read.
 * Object types are replaced by each read, so a loop over cases can reuse one config.
 */
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The members are built in the order they are declared and destroyed in reverse. The kernel takes
// the compiler's address and useKernel takes the kernel's, so moving either of them up would hand
// out a pointer to an object not yet built.
class HexmapConfigTest : public ::testing::Test
{
protected:
    // The name given here is the one that messages carry, as in "hexmap.ini(1)" for a fault on the
    // first line.
    void Read(const std::string& text) { ReadHexmapIni(config, text.c_str(), int32_t(text.size()), "hexmap.ini"); }
    const ZPHexObjectType& Type(uint32_t i) const { return config.objectTypes[i]; }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    LogCapture log;
    ZPHexmapConfig config;
};

TEST(HexLandKinds, TableRowsAndLookups)
{
    // Names match whatever their case but only as a whole: "neutral" is 0 while "neutrals" is a
    // row of its own, 8. Unknown, empty and null names all give -1.
    struct Case
    {
        const char* name;
        int32_t index;
    } cases[] = {{"neutral", 0}, {"EMPIRE", 1}, {"Sea", 7}, {"demons", 9}, {"neutrals", 8}, {"orcs", -1}, {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindLandKindByName(c.name), c.index) << c.name;
    EXPECT_EQ(FindLandKindByName(nullptr), -1);
    EXPECT_TRUE(GetLandKind(5).land);
    EXPECT_FALSE(GetLandKind(6).land);
    EXPECT_TRUE(GetLandKind(7).water);
    // Each bit but bit 0 is set, and the bit tested is the cell's mesh variant. A river cell
    // therefore stays open only with variant 0, the one it gets when river lies all around it.
    EXPECT_EQ(GetLandKind(6).shoreBlockMask, 0xFFFFFFFEu);
    EXPECT_EQ(GetLandKind(0).shoreBlockMask, 0u);
    // 0x80 is 1 << 7 and 0x40 is 1 << 6: kinds 6 and 7 each have the bit numbered as the other one
    // clear.
    EXPECT_EQ(GetLandKind(6).blendMask & 0x80u, 0u);
    EXPECT_EQ(GetLandKind(7).blendMask & 0x40u, 0u);
    // The race name is found inside a longer word, and 0 means that no race was found.
    EXPECT_EQ(HexRaceNumber("my_elves_grove"), 1);
    EXPECT_EQ(HexRaceNumber("undead_and_empire"), 2);  // races are tested in their order
    EXPECT_EQ(HexRaceNumber("orcs"), 0);
}

TEST_F(HexmapConfigTest, PaintSetEntries)
{
    Read("paintset demons { paintset_texture \"d.t\" }\n"
         "paintset EMPIRE { paintset_texture \"e.t\" paintsetfx \"fx.scene\" bogus_word 12 water }\n"
         "paintset dwarves { paintset_mesh \"a.mesh\" paintset_mesh \"b.mesh\" paintset_shader_am }\n"
         "paintset dwarves { paintsetbump \"b.t\" }\n");
    // "demons" is row 9 of the land table, yet it is refused as a paint set. Slot 0 must stay
    // untouched, so the refused texture may not land there.
    EXPECT_EQ(log.Count("invalid paintset : 'demons'"), 1u);
    EXPECT_EQ(log.Count("unrecognized token 'bogus_word'"), 1u);
    EXPECT_EQ(config.paintSets[0].landKind, -1);
    EXPECT_TRUE(config.paintSets[0].texture.IsEmpty());
    EXPECT_EQ(config.paintSets[1].landKind, 1);
    EXPECT_STREQ(config.paintSets[1].texture.GetText(), "e.t");
    EXPECT_STREQ(config.paintSets[1].effectScene.GetText(), "fx.scene");
    EXPECT_EQ(config.paintSets[1].raisedGround, 0);
    const ZPHexPaintSet& d = config.paintSets[5];
    EXPECT_EQ(d.raisedGround, 1);
    EXPECT_EQ(d.hasMeshes, 1);
    EXPECT_EQ(d.shaderFlag, 1);
    ASSERT_EQ(d.meshes.GetCount(), 2u);
    EXPECT_STREQ(d.meshes[1].name.GetText(), "b.mesh");
    // Reading stores the mesh name only; the id keeps its unset value.
    EXPECT_EQ(d.meshes[1].meshId, -1);
    EXPECT_STREQ(d.bumpTexture.GetText(), "b.t");  // a second entry adds to the first
    for (uint32_t k : {2u, 3u, 4u, 6u, 7u})
        EXPECT_EQ(config.paintSets[k].landKind, -1) << k;
}

TEST_F(HexmapConfigTest, ObjectModelsFromPaintSetLines)
{
    // A kind's own line wins over "all", whose model serves the remaining kinds. With no "all"
    // line, the model named for sea serves the others too. An unknown kind such as orcs leaves
    // every model empty.
    struct Case
    {
        const char* block;
        const char* sea;
        const char* others;
    } cases[] = {
        {"paintset all, \"m1\" paintset sea, \"m2\"", "m2", "m1"},
        {"paintset sea, \"m2\"", "m2", "m2"},
        {"paintset ALL, \"m1\"", "m1", "m1"},
        {"paintset orcs, \"m3\"", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        Read(std::string("hexmap_object \"t\" { ") + c.block + " }");
        ASSERT_EQ(config.objectTypes.GetCount(), 1u) << c.block;
        for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
            EXPECT_STREQ(Type(0).models[k].GetText(), k == 7 ? c.sea : c.others) << c.block << " kind " << k;
    }
}

TEST_F(HexmapConfigTest, ObjectFlagsAndValues)
{
    // The flags are compared whole, so a word that set a second bit would fail. "no_map_editor" is
    // accepted without giving a bit.
    struct Case
    {
        const char* word;
        uint32_t bit;
    } cases[] = {
        {"allow_land_transfer", 0x1}, {"lock_ps_by_object_node", 0x2}, {"keep_land_nodes", 0x4}, {"pass", 0x8},
        {"container", 0x10},          {"water", 0x20},                  {"tree", 0x40},            {"nohide", 0x100},
        {"invisible", 0x200},         {"moorage", 0x400},               {"draw_water", 0x800},     {"underground", 0x1000},
        {"no_grass_obstacles", 0x2000}, {"bridge", 0x4000},             {"no_map_editor", 0},
    };
    for (const Case& c : cases)
    {
        Read(std::string("hexmap_object \"t\" { ") + c.word + " }");
        ASSERT_EQ(config.objectTypes.GetCount(), 1u);
        EXPECT_EQ(Type(0).flags, c.bit) << c.word;
    }
    Read("hexmap_object \"a\" { reference_object clifftiles object_ref \"r1\" object_ref \"r2\" profile \"p\" type \"t1\"\n"
         " lockpaintset Sea battle_param \"b\" arenazone_ref \"z\" arenazone_ref \"Z\" arenazone_ratio 4"
         " arenazone_ratio_pn 2 }\n"
         "hexmap_object \"b\" { lockpaintset orcs tags \"t2\" }\n"
         "hexmap_object \"A\"\n");
    // The last entry has no block at all and still counts as a type.
    ASSERT_EQ(config.objectTypes.GetCount(), 3u);
    EXPECT_EQ(Type(0).referenceObject, 1);
    EXPECT_EQ(Type(0).severalParts, 1);
    EXPECT_EQ(Type(0).secondByte, 0);
    EXPECT_EQ(Type(0).objectRefs.GetCount(), 2u);
    EXPECT_STREQ(Type(0).profile.GetText(), "p");
    // The words "type" and "tags" fill the same field, as the second entry shows.
    EXPECT_STREQ(Type(0).tags.GetText(), "t1");
    EXPECT_EQ(Type(0).forcedPaintSet, 7);
    EXPECT_EQ(Type(0).battleParams.GetCount(), 1u);
    // "z" and "Z" are one zone: a repeated reference is dropped without regard to case.
    EXPECT_EQ(Type(0).arenaZoneRefs.GetCount(), 1u);
    EXPECT_EQ(Type(0).arenaZoneRatio, 4);
    EXPECT_EQ(Type(0).arenaZoneRatioPowerNode, 2);
    // An unknown paint set name locks nothing and leaves -1.
    EXPECT_EQ(Type(1).forcedPaintSet, -1);
    EXPECT_STREQ(Type(1).tags.GetText(), "t2");
    EXPECT_EQ(FindHexObjectType(config, "a"), 0);  // duplicates kept, the first found
    EXPECT_EQ(FindHexObjectType(config, "B"), 1);
    EXPECT_EQ(FindHexObjectType(config, "c"), -1);
    // A second read replaces the types and groups.
    Read("hexgroup \"g\" { tile 1, 2 }");
    EXPECT_EQ(config.objectTypes.GetCount(), 0u);
    EXPECT_EQ(config.groups.GetCount(), 1u);
}

TEST_F(HexmapConfigTest, TilePassMarks)
{
    // "pass" counts for the tile just before it, with or without a comma between: p0, p1 and p5
    // give bits 0, 1 and 5, so 0x1 | 0x2 | 0x20. The "x" after p3 is neither a mark nor a part,
    // which is why six names remain and p4 sits at index 4.
    Read("hexmap_object \"c\" { clifftiles tile \"p0\" pass tile \"p1\", pass tile \"p2\" tile \"p3\", \"x\"\n"
         " tile \"p4\" tile \"p5\" pass }");
    ASSERT_EQ(config.objectTypes.GetCount(), 1u);
    ASSERT_EQ(Type(0).partNames.GetCount(), 6u);
    EXPECT_STREQ(Type(0).partNames[4].GetText(), "p4");
    EXPECT_EQ(Type(0).partMeshes.GetCount(), 6u);
    EXPECT_EQ(Type(0).partPassMask, 0x1u | 0x2u | 0x20u);
    EXPECT_EQ(Type(0).flags, 0u);  // "pass" after a tile name marks the part, not the type
}

// A sprite cell before the atlas's first is as wrong as one past its last:
// told, and the first cell taken.
TEST_F(HexmapConfigTest, NegativeSpriteCellsAreToldAndTakeTheFirst)
{
    Read("hexgrass \"g\" { paintset sea { div 4, 4 sprite -1, -2 3 } }");
    EXPECT_EQ(log.Count("Sprite X > DivX"), 1u);
    EXPECT_EQ(log.Count("Sprite Y > DivY"), 1u);
    ASSERT_EQ(config.grassSets.GetCount(), 1u);
    const ZPHexGrassLayer& sea = config.grassSets[0].layers[7];
    ASSERT_EQ(sea.sprites.GetCount(), 1u);
    EXPECT_EQ(sea.sprites[0].column, 0);
    EXPECT_EQ(sea.sprites[0].row, 0);
    // The weight is kept, so a wrong cell is moved and its sprite not lost.
    EXPECT_EQ(sea.sprites[0].weight, 3);
}

TEST_F(HexmapConfigTest, GrassDivisionsAndSprites)
{
    // 20 * 4 is 80, above 64, which is told but leaves the division as written. Column 25 lies
    // past 20 and becomes 0 while its row 1 stays; row 5 lies past 4 and becomes 0. The weights 3,
    // 2 and 4 add up to 9.
    Read("hexgrass \"g\" { paintset sea { div 20, 4 size 2.0, 1.0 sprite 25, 1 3 sprite 1, 5 2 1.0, 0.5 sprite 2, 2 4 }"
         " paintset Empire { div 2, 2 } }");
    EXPECT_EQ(log.Count("hexmap.ini(1) DivX * DivY > 64"), 1u);
    EXPECT_EQ(log.Count("Sprite X > DivX"), 1u);
    EXPECT_EQ(log.Count("Sprite Y > DivY"), 1u);
    ASSERT_EQ(config.grassSets.GetCount(), 1u);
    const ZPHexGrassSet& set = config.grassSets[0];
    ASSERT_EQ(set.layers.GetCount(), 8u);
    // A layer filled by the file takes the file's spelling, "Empire"; the others keep the table's
    // name.
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_STREQ(set.layers[k].landKind.GetText(), k == 1 ? "Empire" : GetLandKind(k).name) << k;
    const ZPHexGrassLayer& sea = set.layers[7];
    EXPECT_EQ(sea.divX, 20);
    EXPECT_EQ(sea.divY, 4);
    ASSERT_EQ(sea.sprites.GetCount(), 3u);
    EXPECT_EQ(sea.sprites[0].column, 0);
    EXPECT_EQ(sea.sprites[0].row, 1);
    EXPECT_EQ(sea.sprites[0].weight, 3);
    // A sprite without a size of its own keeps zero for both width and aspect.
    EXPECT_EQ(sea.sprites[0].width, 0.0f);
    EXPECT_EQ(sea.sprites[0].aspect, 0.0f);
    EXPECT_EQ(sea.sprites[1].row, 0);
    // The second size numbers of sprite and layer are multiplied and divided by the product of the
    // first ones: 0.5 over 2.0 gives 0.25.
    EXPECT_FLOAT_EQ(sea.sprites[1].aspect, (0.5f * 1.0f) / (1.0f * 2.0f));
    EXPECT_EQ(sea.sprites[2].weight, 4);  // the optional size is read only when a number follows
    EXPECT_EQ(sea.totalWeight, 9);
    EXPECT_EQ(set.layers[1].divX, 2);
    EXPECT_EQ(set.layers[0].sprites.GetCount(), 0u);
}

TEST_F(HexmapConfigTest, GrassLayersBeyondTheSlots)
{
    // The first sea block fills slot 7. The second finds it taken and is added as layer 8, and
    // swamp, which has no slot, becomes layer 9. A set without blocks still has its eight slots.
    Read("hexgrass \"g\" { paintset sea { density 1 } paintset sea { density 2 } paintset swamp { density 3 } }\n"
         "hexgrass \"h\" { }");
    ASSERT_EQ(config.grassSets.GetCount(), 2u);
    const ZPHexGrassSet& set = config.grassSets[0];
    ASSERT_EQ(set.layers.GetCount(), 10u);
    EXPECT_EQ(set.layers[7].density, 1);
    EXPECT_EQ(set.layers[8].density, 2);
    EXPECT_STREQ(set.layers[9].landKind.GetText(), "swamp");
    EXPECT_STREQ(config.grassSets[1].name.GetText(), "h");
    EXPECT_EQ(config.grassSets[1].layers.GetCount(), 8u);
}

TEST_F(HexmapConfigTest, ArenaEntries)
{
    Read("arenazone \"forest\" 2, 5, 1, 3\narenazonegroupratio 1, 4\narenazonegroupratio_pn 2, 3\n"
         "arena_terraintype_powernode \"elves_grove\", \"pe\"\narena_terraintype_powernode \"orc_camp\", \"po\"\n"
         "arena_powernode_bonus_limit 6\narena_maxpowernodelimitratio 1, 2\n"
         "{ paintset empire { } }\nborder_mode1_texture \"x.t\" border_mode0_texture \"b.t\"\n");
    const ZPHexArenaSettings& a = config.arena;
    ASSERT_EQ(a.zones.GetCount(), 1u);
    EXPECT_STREQ(a.zones[0].name.GetText(), "forest");
    EXPECT_EQ(a.zones[0].values[1], 5);
    EXPECT_EQ(a.zones[0].values[3], 3);
    ASSERT_EQ(a.groupRatios.GetCount(), 1u);
    EXPECT_EQ(a.groupRatios[0].b, 4);
    EXPECT_EQ(a.groupRatiosPowerNode[0].a, 2);
    // "orc_camp" holds no known race, so its entry is dropped; "elves_grove" gives race 1.
    ASSERT_EQ(a.powerNodeTypes.GetCount(), 1u);
    EXPECT_EQ(a.powerNodeTypes[0].race, 1);
    EXPECT_STREQ(a.powerNodeTypes[0].name.GetText(), "pe");
    EXPECT_EQ(a.powerNodeBonusLimit, 6);
    EXPECT_EQ(a.powerNodeLimitRatios[0].b, 2);
    EXPECT_EQ(config.paintSets[1].landKind, -1);  // a stray block is skipped whole
    EXPECT_STREQ(config.borderTexture.GetText(), "b.t");
}

TEST_F(HexmapConfigTest, MissingFileLogsAndLeavesNoTypes)
{
    // This puts a type into the config first, so that the failed load can be seen to empty it.
    Read("hexmap_object \"x\"");
    EXPECT_FALSE(LoadHexmapIni(config, "no\\such\\hexmap.ini"));
    EXPECT_EQ(log.Count("can't load file \"no\\such\\hexmap.ini\""), 1u);
    EXPECT_EQ(config.objectTypes.GetCount(), 0u);
    EXPECT_EQ(config.grassSets.GetCount(), 0u);
}

} // namespace
