// The hex map's block of scene files: the per-hex data and its decode table,
// the map's own lines and the game content, written and read back.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Feeds hand-written block text to ZPHexmap::ReadFromScript and compares the fields it sets, or
// saves a map with WriteBlockText and reads the result into a second map. The fixture starts a
// scene, creates the maps through it and gives each this small config. Its order fixes the indexes
// used throughout: house 0, rock 1, pond 2, brook 3 and pool 4; meadow 0 and reeds 1. Per-cell
// data travels as raw bytes with a length in front, other values as plain tokens.
const char* kBlockConfig = "paintset neutral { paintset_texture \"n.t\" }\n"
                      "hexmap_object \"house\" { container }\n"
                      "hexmap_object \"rock\" { nohide }\n"
                      "hexmap_object \"pond\" { water tags \"sea pond\" }\n"
                      "hexmap_object \"brook\" { water }\n"
                      "hexmap_object \"pool\" { water clifftiles tile \"a.mesh\" }\n"
                      "hexgrass \"meadow\" { }\n"
                      "hexgrass \"reeds\" { }\n";

// Builds a raw block as the parser expects it: an at sign, a space, the byte count in four bytes
// with the lowest first, then the bytes. Three bytes of data give the count 03 00 00 00. The
// explicit count lets the data hold zeros, quotes or braces without ending a token.
std::string Raw(const std::string& bytes)
{
    std::string out = "@ ";
    uint32_t n = uint32_t(bytes.size());
    for (int k = 0; k < 4; ++k)
        out += char((n >> (8 * k)) & 0xFF);
    return out + bytes;
}

// Owns the registry, geometry and scene that the map code reaches through globals, plus the list
// of maps made. Tests start with one map and call Make or Reload for more; the fixture deletes
// them all, so a test must not.
class HexBlockTest : public ::testing::Test
{
protected:
    // The members, and with them the scoped globals, are already built when this body runs, so the
    // scene starts with the globals in place. Make may leave map null, which is why the tests
    // assert it before use.
    HexBlockTest()
    {
        scene.Start();
        map = Make();
    }
    // Maps are deleted through the scene while it is still running; Shutdown has to come after
    // that loop.
    ~HexBlockTest() override
    {
        for (const ZPUID& id : made)
            scene.DeleteObject(id);
        scene.Shutdown();
    }
    ZPHexmap* Make()
    {
        ZPUID id;
        if (!scene.CreateObject("ZPHexmap", id, nullptr))
            return nullptr;
        // Recorded before the cast, so the destructor deletes the object even if it turns out not
        // to be a ZPHexmap.
        made.push_back(id);
        auto* m = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(id));
        if (m)
        {
            std::string text = kBlockConfig;
            // Starts from an empty config, so the types read from the text get indexes from 0 and
            // nothing already there can shift them.
            m->config = ZPHexmapConfig();
            ReadHexmapIni(m->config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        }
        return m;
    }
    // Reads a block (after its class name) into the map.
    static void Read(ZPHexmap& m, const std::string& block)
    {
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        AddGoKeywords(parser);
        // As the scene reads its files: line feeds are no tokens.
        parser.SetLineMode(true);
        parser.SetText(block.c_str(), int32_t(block.size()));
        // The link records are dropped when the call ends; tests see only what the block sets on
        // the map.
        CDynamicArray<GoLinkRecord> links;
        m.ReadFromScript(m.uid, parser, links, nullptr);
    }
    // The content lines inside a block of a 4 x 4 map with a house on 12.
    void ReadContent(ZPHexmap& m, const std::string& lines)
    {
        // A byte of 0xFF means no object, and 0 is the house, a type with the container flag. The
        // objects stand ahead of the content lines, so those lines find the house already on its
        // cell.
        std::string objects(16, char(0xFF));
        objects[12] = 0;
        Read(m, "\"m\" {\r\nmapdata 4,4 \r\nhex_objects \r\n" + Raw(objects) + lines + "\r\n}\r\n");
    }
    static std::string Save(ZPHexmap& m, bool cells = true)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        m.WriteBlockText(buffer, length, nullptr, cells);
        // Copied by length, as the block contains raw zero bytes that would end a C string early.
        // The buffer belongs to the caller and goes back through MemFree once copied.
        std::string out(buffer ? buffer : "", length);
        MemFree(buffer);
        return out;
    }
    // The saved block, after its class word, read into a new map.
    ZPHexmap& Reload(ZPHexmap& m)
    {
        std::string text = Save(m);
        ZPHexmap* other = Make();
        // Tests may have changed the types after Make, so the new map takes the same config;
        // otherwise saved names or indexes could miss their types.
        other->config = m.config;
        // ReadFromScript starts behind the class name, so exactly this many characters are cut
        // off. A change to the head the writer produces must be repeated here.
        const std::string head = "goclass \"ZPHexmap\" ";
        Read(*other, text.substr(head.size()));
        return *other;
    }

    // Each object is declared ahead of the guard that points a global at it. Members are destroyed
    // in reverse, so the guard goes first and the object it refers to is still alive then.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    ZPHexmap* map = nullptr;
    std::vector<ZPUID> made;
};

TEST_F(HexBlockTest, CellsSurviveSaveLoadSaveUnchanged)
{
    ASSERT_NE(map, nullptr);
    map->SetSize(5, 3);
    for (uint32_t i = 0; i < 15; ++i)
    {
        // The values stay inside what the saved form can carry: paint sets 0 to 5, rotations below
        // 6 and tiles up to 42, with -1 mixed in for no tile and no grass.
        ZPHexCell& c = map->cells[i];
        c.paintSet = int32_t(i % 6);
        c.tileA = i % 4 == 0 ? -1 : int32_t(i * 3);
        c.tileRotation = int32_t(i % 6);
        c.tileColumn = int32_t(i);
        c.tileRow = int32_t(20 - i);
        // Cell 7 has rotation 7 % 6 = 1 but angle 4, the one difference that needs an obj_angle
        // line. In the other cells the angle can be taken from the rotation on loading.
        c.objectAngle = i == 7 ? 4 : c.tileRotation;
        c.grassSet = i % 3 == 0 ? 1 : -1;
    }
    // House and rock are not water types. A water object would change the paint set of its cell on
    // loading and break the comparison below.
    map->cells[3].objectType = 0;
    map->cells[9].objectType = 1;
    map->borderWidth = 0.5f;
    map->unitsLevelCap = 4;
    map->fogOff = 1;
    const std::string first = Save(*map);
    ZPHexmap& copy = Reload(*map);
    EXPECT_EQ(copy.width, 5u);
    EXPECT_EQ(copy.height, 3u);
    for (uint32_t i = 0; i < 15; ++i)
    {
        const ZPHexCell& a = map->cells[i];
        const ZPHexCell& b = copy.cells[i];
        EXPECT_EQ(b.paintSet, a.paintSet) << i;
        // The loaded value is held against the paint set of the source map, which was filled by
        // hand and never loaded.
        EXPECT_EQ(b.loadedPaintSet, a.paintSet) << i;
        EXPECT_EQ(b.tileA, a.tileA) << i;
        EXPECT_EQ(b.tileRotation, a.tileRotation) << i;
        EXPECT_EQ(b.tileColumn, a.tileColumn) << i;
        EXPECT_EQ(b.tileRow, a.tileRow) << i;
        EXPECT_EQ(b.objectAngle, a.objectAngle) << i;
        EXPECT_EQ(b.grassSet, a.grassSet) << i;
        EXPECT_EQ(b.objectType, a.objectType) << i;
    }
    // 0.5 is exact in binary, so it survives the trip through text and can be compared with plain
    // equality.
    EXPECT_EQ(copy.borderWidth, 0.5f);
    EXPECT_EQ(copy.unitsLevelCap, 4);
    EXPECT_EQ(copy.fogOff, 1);
    // Only the cell whose angle differs from its tile rotation has a line.
    EXPECT_NE(first.find("obj_angle 7,4 \r\n"), std::string::npos);
    EXPECT_EQ(first.find("obj_angle 8,"), std::string::npos);
    // The map keeps its own name and the rest of the block reads the same
    // (the first load shows the unit models).
    copy.name = map->name;
    copy.showUnits = map->showUnits = 1;
    copy.uid = map->uid;
    EXPECT_EQ(Save(copy), Save(*map));
}

TEST_F(HexBlockTest, ObjectsBlockWordFollowsTheNumberOfTypes)
{
    ASSERT_NE(map, nullptr);
    // The two counts stand on both sides of the switch: 254 types still use the byte form, 255
    // already use words. The space after each keyword keeps hex_objects from matching inside
    // hex_objects_word.
    struct Case
    {
        uint32_t types;
        const char* word;
    } cases[] = {{254, "hex_objects \r\n"}, {255, "hex_objects_word \r\n"}};
    for (const Case& c : cases)
    {
        map->config.objectTypes.SetSize(c.types);
        for (uint32_t t = 0; t < c.types; ++t)
            map->config.objectTypes[t].name = ("t" + std::to_string(t)).c_str();
        map->SetSize(2, 1);
        // The last type is the largest index to be stored, 253 in the byte form and 254 in the
        // word form. The empty cell beside it must still come back as -1 in both.
        map->cells[1].objectType = int32_t(c.types - 1);
        std::string text = Save(*map);
        EXPECT_NE(text.find(c.word), std::string::npos) << c.types;
        ZPHexmap& copy = Reload(*map);
        EXPECT_EQ(copy.cells[0].objectType, -1) << c.types;
        EXPECT_EQ(copy.cells[1].objectType, int32_t(c.types - 1)) << c.types;
    }
}

TEST_F(HexBlockTest, DecodeObjectIndexTable)
{
    CDynamicArray<int32_t> none;
    CDynamicArray<int32_t> table;
    table.Add(2);
    table.Add(-1);
    table.Add(0);
    struct Case
    {
        int32_t saved;
        bool withTable;
        int32_t expected;
    } cases[] = {{-1, false, -1}, {-1, true, -1}, {5, false, 5}, {0, true, 2},
                 {1, true, -1},   {2, true, 0},   {3, true, -1}, {-7, true, -1}};
    // The table maps 0 to 2, 1 to -1 and 2 to 0. Saved 3 lies past its end and -7 before its
    // start, and both give -1, as does a saved -1. Without a table the saved 5 passes through
    // unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(ZPHexmap::DecodeObjectIndex(c.saved, c.withTable ? table : none), c.expected) << c.saved;
}

TEST_F(HexBlockTest, DecodeTableFollowsTypesByName)
{
    ASSERT_NE(map, nullptr);
    // Saved when "rock" was type 0 and "gone" type 1; the current order puts
    // the house first.
    std::string objects = {char(0), char(1), char(0xFF), char(2)};
    // The names resolve to rock 1, gone -1 and house 0, whatever their letter case. The bytes 0,
    // 1, 0xFF and 2 then become 1, -1, -1 and 0: a type that no longer exists leaves its cell
    // empty instead of shifting the others.
    Read(*map, "\"m\" {\r\nmapdata 2,2 \r\nobject_decode_table 3 \r\n\"ROCK\" \"gone\" \"house\" \r\nhex_objects \r\n" +
                   Raw(objects) + "}\r\n");
    EXPECT_EQ(map->cells[0].objectType, 1);
    EXPECT_EQ(map->cells[1].objectType, -1);
    EXPECT_EQ(map->cells[2].objectType, -1);
    EXPECT_EQ(map->cells[3].objectType, 0);
}

TEST_F(HexBlockTest, TileRotationIsTakenModuloSix)
{
    ASSERT_NE(map, nullptr);
    // Four bytes per cell: tile, rotation, column, row. Cell 0 has no tile and rotation 7 % 6 = 1;
    // cell 1 has tile 9 and rotation 13 % 6 = 1. Only cell 1 has an angle line that counts, so
    // cell 0 takes its angle from its rotation. The line for cell 9 lies outside the two cells and
    // changes nothing.
    std::string tiles = {char(0xFF), char(7), char(1), char(2), char(9), char(13), char(0), char(0)};
    Read(*map, "\"m\" {\r\nmapdata 2,1 \r\nhex_tiles \r\n" + Raw(tiles) + "obj_angle 1,5 \r\nobj_angle 9,3 \r\n}");
    EXPECT_EQ(map->cells[0].tileA, -1);
    EXPECT_EQ(map->cells[0].tileRotation, 1);
    EXPECT_EQ(map->cells[0].objectAngle, 1);
    EXPECT_EQ(map->cells[0].tileColumn, 1);
    EXPECT_EQ(map->cells[0].tileRow, 2);
    EXPECT_EQ(map->cells[1].tileA, 9);
    EXPECT_EQ(map->cells[1].tileRotation, 1);
    EXPECT_EQ(map->cells[1].objectAngle, 5);
}

TEST_F(HexBlockTest, MalformedBlockStopsTheCellsButNotTheLinesAfter)
{
    ASSERT_NE(map, nullptr);
    // A 2 x 2 map needs exactly four bytes per layer here. Three bytes, five bytes and a plain
    // token in place of the block must each be turned down.
    struct Case
    {
        const char* name;
        std::string blocks;
    } cases[] = {
        {"short paint sets", "hex_paintset \r\n" + Raw("\x01\x02\x03")},
        {"paint sets without block", "hex_paintset \r\n7;"},
        {"long objects", "hex_objects \r\n" + Raw("\x01\x02\x03\x04\x05")},
    };
    for (const Case& c : cases)
    {
        ZPHexmap* m = Make();
        ASSERT_NE(m, nullptr);
        // The tile block itself is well formed, 16 bytes for four cells. Had it been read after
        // the bad block, rotation and column would be 3; the expected 0 shows that cell data
        // stopped there while the later lines still took effect.
        std::string tiles(8, char(3));
        Read(*m, "\"m\" {\r\nmapdata 2,2 \r\n" + c.blocks + "hex_tiles \r\n" + Raw(tiles + tiles) +
                     "borderwidth 0.75;\r\nmap_playside \"Elves\"\r\n}\r\n");
        EXPECT_EQ(m->cells[0].tileRotation, 0) << c.name;
        EXPECT_EQ(m->cells[0].tileColumn, 0) << c.name;
        EXPECT_EQ(m->borderWidth, 0.75f) << c.name;
        EXPECT_STREQ(m->playerSide.GetText(), "elves") << c.name;
    }
}

TEST_F(HexBlockTest, OversizedMapdataIsRefusedAndItsCellsSkipped)
{
    ASSERT_NE(map, nullptr);
    map->SetSize(3, 2);
    map->cells[4].paintSet = 5;
    // 65536 x 65537 is 2^32 + 65536, so a product kept in 32 bits would look like only 65536
    // cells. The last two rows give a negative width and the largest 32-bit one.
    struct Case
    {
        const char* size;
    } cases[] = {{"65536,65537"}, {"2048,1025"}, {"-4,2"}, {"4294967295,2"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        // The map is shared by all rows, so each also shows that the refusals before it left size
        // and cells alone. The two paint bytes and the angle line belong to the refused size and
        // must not reach the old 3 x 2 cells.
        Read(*map, std::string("\"m\" {\r\nmapdata ") + c.size + " \r\nhex_paintset \r\n" + Raw("\x01\x01") +
                       "obj_angle 1,2 \r\nborderwidth 0.25;\r\n}\r\n");
        EXPECT_EQ(map->width, 3u) << c.size;
        EXPECT_EQ(map->GetCellCount(), 6u) << c.size;
        EXPECT_EQ(map->cells[4].paintSet, 5) << c.size;
        EXPECT_EQ(map->borderWidth, 0.25f) << c.size;
        EXPECT_TRUE(log.Contains("too large")) << c.size;
    }
}

TEST_F(HexBlockTest, MapSidesBeyondWhatTheGameCanPlayAreRefused)
{
    ASSERT_NE(map, nullptr);
    // The limit holds for each side by itself: 257 x 1 is refused with only 257 cells, while 256 x
    // 1 is taken. 1448 x 1448 has 2,096,704 cells and is turned down with the same message about
    // its side.
    struct Case
    {
        const char* size;
        uint32_t width;  // what the map holds afterwards: 3 when refused
        uint32_t height;
    } cases[] = {{"1448,1448", 3, 2}, {"257,1", 3, 2}, {"1,257", 3, 2}, {"256,1", 256, 1}, {"1,256", 1, 256}};
    for (const Case& c : cases)
    {
        // Set again in every round, because an accepted row replaces the size that a refused one
        // is expected to keep.
        map->SetSize(3, 2);
        LogCapture log;
        Read(*map, std::string("\"m\" {\r\nmapdata ") + c.size + " \r\nborderwidth 0.25;\r\n}\r\n");
        EXPECT_EQ(map->width, c.width) << c.size;
        EXPECT_EQ(map->height, c.height) << c.size;
        EXPECT_EQ(map->borderWidth, 0.25f) << c.size;
        // A width of 3 doubles as the mark for a refused row; the accepted rows have widths 256
        // and 1, so the message must be absent there.
        EXPECT_EQ(log.Contains("a map side above 256 cells is refused"), c.width == 3) << c.size;
    }
}

TEST_F(HexBlockTest, GrassSetsFollowTheirNames)
{
    ASSERT_NE(map, nullptr);
    std::string grass = {char(0), char(1), char(2), char(0xFF)};
    // The cell bytes index the list of names in the block, not the config. 0 is REEDS, found as
    // set 1 regardless of case; 1 is an unknown name, 2 lies past the list and 0xFF means none, so
    // these three give -1.
    Read(*map, "\"m\" {\r\nmapdata 4,1 \r\nhex_grass_sets \"REEDS\" \"lost\" ;\r\nhex_grass \r\n" + Raw(grass) +
                   "}\r\n");
    EXPECT_EQ(map->cells[0].grassSet, 1);
    EXPECT_EQ(map->cells[1].grassSet, -1);
    EXPECT_EQ(map->cells[2].grassSet, -1);
    EXPECT_EQ(map->cells[3].grassSet, -1);
}

TEST_F(HexBlockTest, WaterObjectsGiveTheirCellsWater)
{
    ASSERT_NE(map, nullptr);
    // pond (sea tag) 2, brook 3, pool (cliff tiles) 4, the last cell already river.
    std::string objects = {char(2), char(3), char(4), char(2)};
    std::string paints = {char(0), char(0), char(0), char(6)};
    // The paint bytes come after the objects, yet their zeros do not win: water is still given to
    // the cells.
    Read(*map, "\"m\" {\r\nmapdata 4,1 \r\nhex_objects \r\n" + Raw(objects) + "hex_paintset \r\n" + Raw(paints) +
                   "}\r\n");
    // The sea tag gives 7, other water 6. The pool also loses its object, as its type has cliff
    // tiles. Cell 3 carries a pond but keeps the river paint it was saved with, and loadedPaintSet
    // holds what the file said before water was applied.
    EXPECT_EQ(map->cells[0].paintSet, 7);
    EXPECT_EQ(map->cells[1].paintSet, 6);
    EXPECT_EQ(map->cells[2].paintSet, 6);
    EXPECT_EQ(map->cells[2].objectType, -1);
    EXPECT_EQ(map->cells[3].paintSet, 6);
    EXPECT_EQ(map->cells[3].loadedPaintSet, 6);
    EXPECT_EQ(map->cells[0].loadedPaintSet, 0);
}

TEST_F(HexBlockTest, MapLinesAndTheirDefaults)
{
    ASSERT_NE(map, nullptr);
    std::string plain = Save(*map);
    // No water line of its own: an empty line in its place.
    EXPECT_NE(plain.find("\r\n\r\nmapdata 0,0 \r\n"), std::string::npos);
    EXPECT_NE(plain.find("MissionNameID Mission_Name_ID;\r\n"), std::string::npos);
    // The name line ends in a bare line feed while the brace line ends in CRLF, so the head has to
    // be matched byte for byte.
    EXPECT_EQ(plain.rfind("goclass \"ZPHexmap\" \"Hexmap\" \n{\r\n", 0), 0u);
    LogCapture log;
    // The unknown grass name is logged and passed over; the next line still sets the grass, with
    // Meadow matched regardless of case.
    Read(*map, "\"m\" {\r\nhex_waterlevel -1.25;\r\nMissionNameID Mission_X;\r\narena_grass \"nothing\";\r\n"
               "arena_grass \"Meadow\";\r\nshowborder;\r\n}\r\n");
    EXPECT_FLOAT_EQ(map->waterLevel, -1.25f);
    // A water line in the block clears this flag, and the next save then writes the level, with
    // six decimals, where the empty line stood before.
    EXPECT_EQ(map->waterFromSetting, 0);
    EXPECT_STREQ(map->missionNameId.GetText(), "Mission_X");
    EXPECT_EQ(map->arenaGrassSet, 0);
    EXPECT_TRUE(log.Contains("unknown grass set name : 'nothing'"));
    std::string text = Save(*map);
    EXPECT_NE(text.find("hex_waterlevel -1.250000;\r\n"), std::string::npos);
    EXPECT_NE(text.find("arena_grass \"meadow\";\r\n"), std::string::npos);
}

TEST_F(HexBlockTest, ABlockWithoutBraceStillEnds)
{
    ASSERT_NE(map, nullptr);
    // With no brace the block ends after its name, so the border width of 0.9 is not taken and the
    // map keeps 0.35. The load still finishes its last steps, as showUnits shows.
    Read(*map, "\"bare\" borderwidth 0.9;");
    EXPECT_STREQ(map->name.GetText(), "bare");
    EXPECT_EQ(map->borderWidth, 0.35f);
    EXPECT_EQ(map->showUnits, 1);
}

// ---------------------------------------------------------------------------
// Game content

TEST_F(HexBlockTest, UnitLinesFillTheEntries)
{
    ASSERT_NE(map, nullptr);
    // The first unitname has no unit to belong to and is dropped; it must not land on the hero
    // that follows. Later lines apply to the latest unit. A level of 0 in the third field is
    // stored as -1, while the orc keeps its 4.
    ReadContent(*map, "unitname \"lost\";\r\n"
                      "unit 5,2,0,\"hero\",\"knight\",\"EmPire\";\r\n"
                      "subunits 3 \"a\",\"b\",\"c\";\r\nsubunits_id \"a1\",\"b1\",\"c1\";\r\n"
                      "subunits_presence 3  1 0 1, 0 0 1, 1 1 1;\r\n"
                      "unit_items 50 \"gold\" 10,\"sword\" 1;\r\n"
                      "unit 6,1,4,\"orc\",\"orc\",\"legions\";\r\nunit_movepoints 3;\r\nunit_flags 9;\r\n");
    ASSERT_EQ(map->unitEntries.GetCount(), 2u);
    const HexmapUnitEntry& hero = map->unitEntries[0];
    EXPECT_EQ(hero.level, -1);
    EXPECT_STREQ(hero.side.GetText(), "empire");
    EXPECT_TRUE(hero.displayName.IsEmpty());
    ASSERT_EQ(hero.party.GetCount(), 3u);
    // Three flags per member, in member order; the commas between the groups are only separators.
    const uint8_t presence[3][3] = {{1, 0, 1}, {0, 0, 1}, {1, 1, 1}};
    for (uint32_t m = 0; m < 3; ++m)
    {
        EXPECT_EQ(hero.party[m].level, -1) << m;
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(hero.party[m].presence[d], presence[m][d]) << m << " " << d;
    }
    EXPECT_STREQ(hero.party[1].uniqueId.GetText(), "b1");
    EXPECT_STREQ(hero.party[1].profile.GetText(), "b");
    ASSERT_EQ(hero.items.GetCount(), 2u);
    EXPECT_STREQ(hero.items[0].name.GetText(), "gold");
    EXPECT_EQ(hero.items[0].count, 10);
    EXPECT_STREQ(hero.items[1].name.GetText(), "sword");
    EXPECT_EQ(hero.items[1].count, 1);
    EXPECT_EQ(map->unitEntries[1].level, 4);
    EXPECT_EQ(map->unitEntries[1].movePoints, 3);
    EXPECT_EQ(map->unitEntries[1].flags, 9);
    // No line sets the radius, so 1 is what a unit gets by default.
    EXPECT_EQ(map->unitEntries[1].aggroRadius, 1);
    // A party without levels writes no level line.
    std::string text = Save(*map);
    EXPECT_EQ(text.find("subunits_level"), std::string::npos);
    EXPECT_NE(text.find("subunits_presence 3  1 0 1, 0 0 1, 1 1 1;\r\n"), std::string::npos);
}

TEST_F(HexBlockTest, APartyKeepsEightMembersAndWarnsOfTheRest)
{
    ASSERT_NE(map, nullptr);
    LogCapture log;
    // Ten members and ten levels are given. The first eight of each stay paired, so m7 has level
    // 8, and the two left over are named in the log along with their leader.
    ReadContent(*map, "unit 1,0,0,\"boss\",\"p\",\"undead\";\r\n"
                      "subunits 10 \"m0\",\"m1\",\"m2\",\"m3\",\"m4\",\"m5\",\"m6\",\"m7\",\"m8\",\"m9\";\r\n"
                      "subunits_level 1,2,3,4,5,6,7,8,9,10;\r\n");
    ASSERT_EQ(map->unitEntries.GetCount(), 1u);
    ASSERT_EQ(map->unitEntries[0].party.GetCount(), 8u);
    EXPECT_EQ(map->unitEntries[0].party[7].level, 8);
    EXPECT_TRUE(log.Contains("excess unit 'm8' in party of leader 'boss'"));
    EXPECT_TRUE(log.Contains("excess unit 'm9' in party of leader 'boss'"));
}

TEST_F(HexBlockTest, ContainersTriggersAndNames)
{
    ASSERT_NE(map, nullptr);
    // A count comes first, then pairs of name and amount; the negative amount -5 is stored as -1.
    // The trigger reads as two cells 4 and 5, two sides 1 and 6, kind 1 and parameter 9. Cell 40
    // lies outside the 16 cells of the map.
    ReadContent(*map, "hex_container 12,2,\"gold\" 100,\"chest\" -5;\r\n"
                      "hex_container 3,1,\"lost\" 1;\r\n"
                      "hex_trigger \"zone\",2,4,5,2,1,6,1,9;\r\n"
                      "unic_name 12,\"Old Inn\";\r\nobject_name 40,\"outside\";\r\n");
    ASSERT_EQ(map->cells[12].container.GetCount(), 2u);
    EXPECT_STREQ(map->cells[12].container[0].name.GetText(), "gold");
    EXPECT_EQ(map->cells[12].container[0].amount, 100);
    EXPECT_EQ(map->cells[12].container[1].amount, -1);
    ASSERT_EQ(map->triggers.GetCount(), 1u);
    const HexmapTrigger& t = map->triggers[0];
    // Sides are saved as numbers but held as names, each closed by a semicolon: 1 is dwarves and 6
    // undead. Saving turns them back into the same numbers.
    EXPECT_STREQ(t.sideNames.GetText(), "dwarves;undead;");
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.parameter, 9);
    ASSERT_EQ(t.cells.GetCount(), 2u);
    EXPECT_EQ(t.cells[1], 5);
    EXPECT_STREQ(map->cells[12].uniqueName.GetText(), "Old Inn");
    std::string text = Save(*map);
    // Cell 3 holds no object: its container is not written.
    EXPECT_EQ(text.find("hex_container 3,"), std::string::npos);
    EXPECT_NE(text.find("hex_container 12,2,\"gold\" 100,\"chest\" -1;\r\n"), std::string::npos);
    EXPECT_NE(text.find("hex_trigger \"zone\",2,4,5,2,1,6,1,9;\r\n"), std::string::npos);
}

TEST_F(HexBlockTest, QuestsTheirDefaultsAndLinks)
{
    ASSERT_NE(map, nullptr);
    // The status line ahead of the first quest has nothing to apply to and makes no entry. The
    // zero bytes are appended to std::string values because a literal with one inside would be cut
    // there; the map script comes without one and reads just as well.
    ReadContent(*map, "quest_status 1;\r\n"
                      "quest \"a\",\"Kill\",\"x\",\"y\",2,0;\r\nquest_status 1;\r\nquest_alink 1;\r\n"
                      "quest_links 2 \r\n\"won\"," +
                          Raw(std::string("Win();") + '\0') + ";\"empty\"," + Raw(std::string(1, '\0')) +
                          ";\r\nquest \"\",\"\",\"\",\"\",0;\r\nquest \"\",\"\",\"\",\"\",0,1;\r\n"
                          "quest \"\",\"\",\"\",\"\",0,0;\r\nquest_failed_code \r\n" +
                          Raw(std::string("Fail();") + '\0') + ";script \r\n" + Raw("Run();") + ";");
    ASSERT_EQ(map->quests.GetCount(), 4u);
    EXPECT_EQ(map->quests[0].status, 1);
    EXPECT_EQ(map->quests[0].blocking, 0);
    EXPECT_EQ(map->quests[0].activeLink, 1);
    ASSERT_EQ(map->quests[0].links.GetCount(), 2u);
    EXPECT_STREQ(map->quests[0].links[0].script.GetText(), "Win();");
    EXPECT_STREQ(map->quests[0].links[1].name.GetText(), "empty");
    EXPECT_TRUE(map->quests[0].links[1].script.IsEmpty());
    // The second quest leaves out its last field, and blocking then defaults to 1; the first quest
    // gives 0 there and keeps it.
    EXPECT_EQ(map->quests[1].blocking, 1);
    EXPECT_STREQ(map->quests[3].failureScript.GetText(), "Fail();");
    EXPECT_STREQ(map->mapScript.GetText(), "Run();");
    ZPHexmap& copy = Reload(*map);
    ASSERT_EQ(copy.quests.GetCount(), 4u);
    // After saving and reloading, an empty name has become "Quest" plus the index counted from 0,
    // and an empty event "Enter Trigger".
    EXPECT_STREQ(copy.quests[3].name.GetText(), "Quest 3");
    EXPECT_STREQ(copy.quests[1].triggerEvent.GetText(), "Enter Trigger");
    EXPECT_STREQ(copy.quests[0].links[0].script.GetText(), "Win();");
    EXPECT_TRUE(copy.quests[0].links[1].script.IsEmpty());
    EXPECT_STREQ(copy.quests[3].failureScript.GetText(), "Fail();");
    EXPECT_STREQ(copy.mapScript.GetText(), "Run();");
    // The empty script is a block of one zero byte.
    EXPECT_NE(Save(*map).find("\"empty\"," + Raw(std::string(1, '\0')) + ";"), std::string::npos);
}

TEST_F(HexBlockTest, PlayerSideIsWrittenEvenWhenEmpty)
{
    ASSERT_NE(map, nullptr);
    EXPECT_NE(Save(*map).find("map_playside \"\"\r\n"), std::string::npos);
    ZPHexmap& copy = Reload(*map);
    EXPECT_TRUE(copy.playerSide.IsEmpty());
}

TEST_F(HexBlockTest, CountsBeyondTheTextAreCutAtItsEnd)
{
    ASSERT_NE(map, nullptr);
    // Each row declares two billion entries but supplies one to three, so the reader has to stop
    // at the end of the text instead of trusting the count. The quest link even breaks off inside
    // its raw block, right after the at sign.
    struct Case
    {
        const char* name;
        std::string lines;
        const char* log;
    } cases[] = {
        {"containers", "hex_container 12,2000000000,\"gold\" 1;", "hex_container"},
        {"trigger cells", "hex_trigger \"z\",2000000000,1,2,3", "hex_trigger cells"},
        {"quest links", "quest \"q\",\"e\",\"\",\"\",0;\r\nquest_links 2000000000 \r\n\"a\",@", "quest_links"},
    };
    for (const Case& c : cases)
    {
        ZPHexmap* m = Make();
        ASSERT_NE(m, nullptr);
        LogCapture log;
        ReadContent(*m, c.lines);
        // Upper bounds, not exact counts: whether a half-read entry is kept is left open, only
        // that the list does not grow to the declared size.
        EXPECT_LE(m->cells[12].container.GetCount(), 2u) << c.name;
        if (!m->triggers.IsEmpty())
        {
            EXPECT_LE(m->triggers[0].cells.GetCount(), 3u) << c.name;
        }
        if (!m->quests.IsEmpty())
        {
            EXPECT_LE(m->quests[0].links.GetCount(), 1u) << c.name;
        }
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
    }
    // A decode table declaring more names than the text holds.
    LogCapture log;
    ZPHexmap* m = Make();
    ASSERT_NE(m, nullptr);
    Read(*m, "\"m\" {\r\nmapdata 1,1 \r\nobject_decode_table 2000000000 \"rock\"");
    // Both numbers are logged: one name was found before the text ran out.
    EXPECT_TRUE(log.Contains("object decode table cut at 1 of 2000000000 names"));
}

TEST_F(HexBlockTest, WriterKeepsEveryTextOneToken)
{
    ASSERT_NE(map, nullptr);
    map->SetSize(2, 2);
    // Filled directly instead of through the parser, which is how a text with quotes inside gets
    // into the map at all.
    HexmapUnitEntry& unit = map->unitEntries.AddNew();
    unit.uniqueId = "the \"great\" one";
    const std::string longName(900, 'x');
    unit.displayName = longName.c_str();
    map->briefing = "say \"hi\"";
    ZPHexmap& copy = Reload(*map);
    ASSERT_EQ(copy.unitEntries.GetCount(), 1u);
    // Double quotes would end the token early, so the writer turns them into single ones. The
    // change is lasting: the reloaded text keeps the single quotes. The name of 900 characters
    // must come back whole.
    EXPECT_STREQ(copy.unitEntries[0].uniqueId.GetText(), "the 'great' one");
    EXPECT_EQ(std::string(copy.unitEntries[0].displayName.GetText()), longName);
    EXPECT_STREQ(copy.briefing.GetText(), "say 'hi'");
    EXPECT_EQ(copy.unitEntries[0].aggroRadius, 1);
}

} // namespace
