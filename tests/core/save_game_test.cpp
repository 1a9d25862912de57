// The save text's writer on a small hand-made world map: the statements in
// their order and formats, texts with double quotes written so that the text
// stays whole, and the kind line of each game kind.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SaveWorldFixture
{
    SaveWorldFixture()
    {
        map.SetSize(4, 3);
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            map.cells[i].paintSet = int32_t(i % 3);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.worldScene.FindPlaySide("empire")->playerType = 1;
        core.worldScene.PlayerSide = "empire";
        core.worldScene.CurrentSide = "empire";
        core.worldScene.Briefing = "Brief \"quoted\"";
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        // A save without its mission's name would never start a map.
        core.missionFile = "resources\\maps\\vale.scene";
        auto* unit = new MRVUNIT();
        unit->unitId = "hero \"the\" first";
        unit->hp = 9;
        core.worldScene.AddUnit(unit->id, 0, "empire", 5, false);
    }
    ~SaveWorldFixture()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    ZPHexmap map;
};

// "hexmappaintset 12 " and the block of the fixture's twelve cells.
std::string PaintStatement()
{
    std::string text = "hexmappaintset 12 @ ";
    text += std::string("\x0c\x00\x00\x00", 4);
    for (int i = 0; i < 12; ++i)
        text += char(i % 3);
    return text;
}

} // namespace

TEST(SaveGameText, StatementsComeInTheirOrderWithTheirFormats)
{
    SaveWorldFixture world;
    world.core.gameType = 1;
    world.core.difficulty = 2;
    world.core.turnNumber = 4;
    world.core.timeOfDay = 3;
    std::string text;
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "C:\\saves\\game.dat", false));
    const std::string paint = PaintStatement();
    const std::vector<std::string> inOrder{
        "save_info \"",
        "\r\nscene_name \"",
        "\";\r\n" + paint + "singlemap 1;\r\n",
        "briefing \"Brief 'quoted'\";\r\n",
        "playerside \"empire\";\r\n",
        "activeplayside \"empire\";\r\n",
        "save_icon \"game.t\";\r\n",
        "turn 4;\r\ndlevel 2;\r\nai_neutrals_control 0;\r\n",
        "world_turn_time_left ",
        "arena_turn_time_left 0.000000;\r\n",
        "quest_hold_index 0;\r\n",
        "\nunit_data {\nprofile ",
        "unit_id \"hero 'the' first\";\n",
        "\n}\n",
        "veteran_units daytime 3;\r\n",
        "playsideinmission neutral\r\ngame_turns ",
        " build_turn 0; \r\n",
        " playside_res_num 7 ",
        "playsideinmission empire\r\n",
        // The land of each race as a layer of the map's size.
        "logic_map { \r\nlayer ",
        " }\r\n",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder)
    {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing after byte " << at << ": " << piece;
        at = found + piece.size();
    }
    EXPECT_EQ(text.find("multiplayer_game"), std::string::npos);
    EXPECT_EQ(text.find("unit_network_id"), std::string::npos);
    std::string reason;
    EXPECT_TRUE(CoreSaves::CheckSaveText(text.data(), text.size(), reason)) << reason;
}

TEST(SaveGameText, TheKindLineOfEachGameKind)
{
    const std::vector<std::pair<int32_t, std::string>> cases{
        {0, "\r\nbriefing"}, {1, "singlemap 1;\r\nbriefing"}, {2, "hotseatmode 1;\r\nbriefing"},
        {3, "single_hotseat;\r\nbriefing"}};
    for (const auto& [kind, line] : cases)
    {
        SaveWorldFixture world;
        world.core.gameType = kind;
        std::string text;
        ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "game.dat", false));
        // The kind line follows the paint sets' block directly.
        EXPECT_NE(text.find(PaintStatement() + line), std::string::npos) << kind;
    }
}

// The mission's opening video comes between the paint sets and the kind
// line, only when the mission names one; the load passes over it.
TEST(SaveGameText, TheOpeningVideoOnlyWhenTheMissionHasOne)
{
    SaveWorldFixture world;
    world.core.gameType = 1;
    std::string text;
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "game.dat", false));
    EXPECT_EQ(text.find("openvideo"), std::string::npos);
    world.map.openVideo = "vale \"dawn\"";
    text.clear();
    ASSERT_TRUE(world.core.Saves().SaveGameToBuffer(text, "game.dat", false));
    EXPECT_NE(text.find(PaintStatement() + "openvideo \"vale 'dawn'\";\r\nsinglemap 1;\r\n"), std::string::npos);
    std::string reason;
    EXPECT_TRUE(CoreSaves::CheckSaveText(text.data(), text.size(), reason)) << reason;
}

TEST(SaveGameText, NoHexMapNoSave)
{
    LogCapture log;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    std::string text;
    EXPECT_FALSE(core.Saves().SaveGameToBuffer(text, "game.dat", false));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(log.Contains("GMMRVCORE::SaveGameToBuffer : can't find hexmap"));
}

TEST(SaveGameText, APaintSetBlockShorterThanItsCountFillsTheRestWithZero)
{
    LogCapture log;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    std::string text = "scene_name \"resources\\maps\\missing.scene\";\r\nhexmappaintset 100 @ ";
    text += std::string("\x28\x00\x00\x00", 4);
    for (int i = 0; i < 40; ++i)
        text += char(1 + i % 5);
    text += "\r\nturn 3;\r\nsave_end;\r\n";
    // No such mission here: the load stops at the map's start, after the
    // paint sets were taken.
    EXPECT_FALSE(core.Saves().LoadGame(text.data(), text.size(), "short.dat", false));
    CDynamicArray<uint8_t> saved;
    ASSERT_TRUE(core.Saves().GetSavedPaintSets(saved));
    ASSERT_EQ(saved.GetCount(), 100u);
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_EQ(saved[i], i < 40 ? uint8_t(1 + i % 5) : 0) << i;
}
