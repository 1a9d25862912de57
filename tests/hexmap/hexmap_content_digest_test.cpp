// The game content lines of the hex map's block, read from the sample maps
// and from lines of every content keyword (with lines whose record is
// missing, and broken ones): the content written back and the log lines are
// those kept in tests/data/keywords/, which the reader gave before it read
// through its keyword table.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "support/keyword_table_check.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hexmap_content_digest {

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Raw(const std::string& bytes)
{
    std::string out = "@ ";
    uint32_t n = uint32_t(bytes.size());
    for (int k = 0; k < 4; ++k)
        out += char((n >> (8 * k)) & 0xFF);
    return out + bytes;
}

class HexContentDigest : public ::testing::Test
{
protected:
    HexContentDigest() { scene.Start(); }
    ~HexContentDigest() override
    {
        for (const ZPUID& id : made)
            scene.DeleteObject(id);
        scene.Shutdown();
    }
    // A new map that reads the block text (after its class word); its game
    // content as written back.
    std::string ReadAndWrite(const std::string& block)
    {
        ZPUID id;
        if (!scene.CreateObject("ZPHexmap", id, nullptr))
            return "no map";
        made.push_back(id);
        auto* m = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(id));
        if (!m)
            return "no map";
        const std::string config = "hexmap_object \"house\" { container }\n";
        m->config = ZPHexmapConfig();
        ReadHexmapIni(m->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
        ZP_PARSER parser(true);
        RegisterSceneKeywords(parser);
        AddGoKeywords(parser);
        parser.SetLineMode(true);
        parser.SetText(block.c_str(), int32_t(block.size()));
        CDynamicArray<GoLinkRecord> links;
        m->ReadFromScript(m->uid, parser, links, nullptr);
        char* buffer = nullptr;
        uint32_t length = 0;
        m->WriteGameContent(buffer, length);
        std::string out(buffer ? buffer : "", length);
        MemFree(buffer);
        return out;
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    std::vector<ZPUID> made;
};

// Content lines inside a block of a 4 x 4 map with a house on 12.
std::string ContentBlock(const std::string& lines)
{
    std::string objects(16, char(0xFF));
    objects[12] = 0;
    return "\"m\" {\r\nmapdata 4,4 \r\nhex_objects \r\n" + Raw(objects) + lines + "\r\n}\r\n";
}

TEST_F(HexContentDigest, TheSampleMapsAndEveryContentLineReadAsBefore)
{
    LogCapture log;
    std::string read;
    for (const char* map : {"mission_vale", "world_small"})
    {
        const std::string text = FileText(SourceDir() + "/data/Resources/Maps/" + map + ".scene");
        const std::string head = "goclass \"ZPHexmap\" ";
        const size_t at = text.find(head);
        ASSERT_NE(at, std::string::npos) << map;
        read += std::string("== ") + map + "\n" + ReadAndWrite(text.substr(at + head.size()));
    }
    const std::string lines =
        "unitname \"before any unit\";\r\ndialog \"nobody\"\r\nunit_flags 3;\r\nsubunits 2 \"x\",\"y\";\r\n"
        "quest_status 1;\r\nquest_alink 2;\r\nquest_cycle 4,\"early\";\r\nrequnit \"early\";\r\n"
        "quest_links 1 \"early\"," +
        Raw(std::string("Early();") + '\0') + ";\r\nquest_failed_code \r\n" +
        Raw(std::string("Early();") + '\0') +
        ";\r\n"
        "map_playside \"EmPire\"\r\nmap_briefing \"brief\"\r\nmap_nextmission \"next\"\r\n"
        "map_openvideo \"video\"\r\n"
        "unit 5,2,0,\"hero\",\"knight\",\"EmPire\";\r\nunitname \"Hero\";\r\n"
        "subunits 10 \"m0\",\"m1\",\"m2\",\"m3\",\"m4\",\"m5\",\"m6\",\"m7\",\"m8\",\"m9\";\r\n"
        "subunits_id \"i0\",\"i1\",\"i2\",\"i3\",\"i4\",\"i5\",\"i6\",\"i7\",\"i8\",\"i9\";\r\n"
        "subunits_level 1,2,3,4,5,6,7,8,9,10;\r\n"
        "subunits_presence 5  1 0 1, 0 0 1, 1 1 1, 0 1 0, 1 0 0, 0 0 0, 1 1 0, 0 1 1, 1 0 1, 0 1 0;\r\n"
        "unit_items 500 \"gold\" 10,\"sword\" 1,\"shield\";\r\n"
        "unit 6,1,4,\"orc\",\"orc\",\"legions\";\r\nunit_movepoints 3;\r\nunit_flags 9;\r\n"
        "unit_aggroradius 6;\r\ndialog \"orc_talk\"\r\nsubunits_presence 0;\r\nunit_items 0;\r\n"
        "hex_container 12,3,\"gold\" 100,\"chest\" -5,\"map\";\r\nhex_container 40,1,\"outside\" 1;\r\n"
        "hex_trigger \"zone\",2,4,5,2,1,6,1,9;\r\nhex_trigger \"cells only\",1,7;\r\n"
        "hex_trigger \"none\",0;\r\n"
        "quest \"a\",\"Kill\",\"x\",\"y\",2,0;\r\nquest_status 7;\r\nquest_alink 1;\r\n"
        "quest_cycle 2,\"again\";\r\nrequnit \"hero\";\r\n"
        "quest_links 2 \r\n\"won\"," +
        Raw(std::string("Win();") + '\0') + ";\"empty\"," + Raw(std::string(1, '\0')) +
        ";\r\nquest \"b\",\"e\",\"\",\"\",0;\r\nquest_failed_code \r\n" + Raw(std::string("Fail();") + '\0') +
        ";\r\nscript \r\n" + Raw("Run();") +
        ";\r\nunic_name 12,\"Old Inn\";\r\nobject_name 3,\"Well\";\r\nunic_name 99,\"outside\";\r\n"
        "object_name -1,\"outside\";\r\nhex_trigger \"big\",2000000000,1,2,3;\r\n"
        "quest_links 2000000000 \r\n\"cut\"," +
        Raw(std::string("Cut();") + '\0') + ";\r\n";
    read += "== lines\n" + ReadAndWrite(ContentBlock(lines));
    // The warnings of the content; the missing model files of the map's
    // services log errors that are none of the reader's.
    read += "== warnings\n";
    for (const std::string& line : log.Lines())
        if (line.find("[WW]") != std::string::npos)
            read += line + "\n";
    EXPECT_EQ(read, FileText(SourceDir() + "/tests/data/keywords/hexmap_content.txt"));
}

// Each content line has one row, and the scene's keyword list has a word for
// its token.
TEST(HexContentKeywordTable, EveryLineHasOneRowWithARegisteredWord)
{
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    const std::vector<KeywordWord> rows = GetHexmapContentKeywords();
    EXPECT_FALSE(rows.empty());
    std::string faults;
    for (const std::string& fault : KeywordTableFaults(rows, parser, [](int32_t) { return false; }))
        faults += fault + "\n";
    EXPECT_EQ(faults, "");
}

} // namespace hexmap_content_digest
