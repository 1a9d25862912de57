// The quests' statements of saved games: every quest's data, cycle, context
// values and hold written byte for byte, and read back into the quests of the
// running map (a network state load, which keeps the map it has).
#include "game/core/gmMRVCore.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The count is taken from the bytes, so these blocks are whole by construction: "A();" gives 04 00
// 00 00 and then its four bytes.
std::string QuestBlock(const std::string& bytes)
{
    std::string out = "@ ";
    const auto count = uint32_t(bytes.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += char((count >> shift) & 0xFFu);
    return out + bytes;
}

// One link makes index 0 a valid active link; what is not set here keeps the defaults of
// HexmapQuest.
HexmapQuest MakeQuest(const char* name)
{
    HexmapQuest quest;
    quest.name = name;
    HexmapQuestLink link;
    link.name = "main";
    link.script = "Wait(10);";
    quest.links.Add(link);
    return quest;
}

// Four quests, one for each shape the writer has to handle: nothing running, a timed hold with a
// cycle and context values, a hold that waits for an event, and a finished quest. The tests reach
// them by index, so their order must stay.
struct QuestWorld
{
    QuestWorld()
    {
        // Six cells, the same number as the paint sets in kLoadHead.
        map.SetSize(3, 2);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        // The counter stands past the hold indexes 0 and 1 that the two holding quests get below.
        core.worldScene.QuestHoldIndex = 2;
        core.missionFile = "resources\\maps\\q.scene";

        map.quests.Add(MakeQuest("Plain"));

        // The quotes in the name are written as apostrophes, so a load has to match the saved 'q'
        // with the map's "q".
        HexmapQuest timed = MakeQuest("Timed \"q\"");
        timed.cycleCount = 2;
        timed.cycleText = "End";
        map.quests.Add(timed);

        HexmapQuest waiting = MakeQuest("Waiting");
        // The second link is borrowed from a throwaway quest, so that the active link 1 exists.
        waiting.links.Add(MakeQuest("x").links[0]);
        waiting.activeLink = 1;
        map.quests.Add(waiting);

        HexmapQuest done = MakeQuest("Done");
        done.status = 0;
        map.quests.Add(done);

        // The states after the quests were added: a copy does not take the
        // context.
        HexmapQuestState& t = map.quests[1].state;
        // One value of each type; in the save they all become quoted text: "5", "x 'y'" and
        // "0.500000".
        t.Context().SetInt("count", 5);
        t.Context().SetString("who", "x \"y\"");
        t.Context().SetFloat("f", 0.5f);
        // State 1 is the timed hold, written as quest_hold_data with its delay and timer; state 2
        // below waits for an event and is written as quest_hold_event_data with the event's name
        // and parameters.
        t.holdState = 1;
        t.holdText = "Say(\"hi\");\n";
        t.holdDelay = 0.001f * 1500;  // not exactly 1.5
        t.holdTimer = 0.1f + 0.1f + 0.1f;
        t.holdIndex = 0;
        // The serial has no place in the hold statement itself and travels in the "hold state"
        // context value, as the hold index does.
        t.runSerial = 7;

        HexmapQuestState& w = map.quests[2].state;
        w.holdState = 2;
        w.holdText = "Done();";
        // The second parameter stays empty and must still be written, as "", to keep the third in
        // its place.
        w.waitEvent.name = "Kill Unit";
        w.waitEvent.param1 = "wolf";
        w.waitEvent.param3 = 3;
        w.holdIndex = 1;
        w.runSerial = 12;

        map.quests[3].state.finished = true;
    }
    ~QuestWorld()
    {
        // The map belongs to this fixture and, declared after the core, is destroyed before it.
        // The scene is cleared while the map still exists and then let go of it, so that the
        // core's own destruction finds no dangling pointer.
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    // The map's quests as a mission start gives them: no running state.
    void ResetQuests()
    {
        for (HexmapQuest& quest : map.quests)
        {
            quest.state.holdState = 0;
            quest.state.holdText = CString();
            quest.state.holdDelay = quest.state.holdTimer = 0.0f;
            quest.state.waitEvent = HexmapQuestEvent();
            quest.state.holdIndex = -1;
            quest.state.runSerial = 0;
            quest.state.finished = false;
            quest.state.Context().Clear();
            quest.status = 1;
            quest.activeLink = 0;
            // A cycle no saved quest here has, so a test can tell the map's value (3, "Map") from
            // one that was read or cleared.
            quest.cycleCount = 3;
            quest.cycleText = "Map";
        }
    }
    std::string Save()
    {
        std::string text;
        // An EXPECT because gtest's ASSERT needs a function returning void; after a failure the
        // text is still returned.
        EXPECT_TRUE(core.Saves().SaveGameToBuffer(text, "quests.dat", false));
        return text;
    }
    // The last argument asks for the load onto the running map, which is why the tests call
    // ResetQuests themselves to get the quests of a fresh start.
    bool Load(const std::string& text) { return core.Saves().LoadGame(text.data(), text.size(), "quests.dat", true); }

    // Declared before the core, the registry is in place when the core is built and stays until it
    // is gone.
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    ZPHexmap map;
};

// The quest statements of a save text: from the hold counter to the map's
// object type table.
std::string QuestSection(const std::string& text)
{
    const size_t begin = text.find("quest_hold_index ");
    const size_t end = text.find("object_decode_table ");
    // Without both marks in their order the result is empty, which cannot equal the expected
    // statements.
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "";
    return text.substr(begin, end - begin);
}

// The scene name and paint sets that the up-front check demands of any text, so the cases need to
// add just their quest statements and the end mark.
const std::string kLoadHead = "scene_name \"resources\\maps\\q.scene\";\r\nhexmappaintset 6 " +
                              QuestBlock(std::string(6, '\0')) + "\r\n";

} // namespace

TEST(SaveGameQuests, EveryQuestIsWrittenInItsFormats)
{
    QuestWorld world;
    // The three numbers of quest_data are the active link, the status and the finished flag:
    // "Waiting" has 1,1,0 and "Done" 0,0,1. "hold state" carries hold index, run serial, delay and
    // timer, with up to nine digits: the delay 0.001f * 1500 is 1.50000012 there but 1.500000 in
    // quest_hold_data, which would read back as a different float.
    const std::string expected =
        "quest_hold_index 2;\r\n"
        "quest_data \"Plain\",0,1,0;\r\n"
        "quest_data \"Timed 'q'\",0,1,0;\r\n"
        "quest_cycle 2,\"End\";\r\n"
        "quest_context_value \"count\" \"5\";\r\n"
        "quest_context_value \"who\" \"x 'y'\";\r\n"
        "quest_context_value \"f\" \"0.500000\";\r\n"
        "quest_context_value \"hold state\" \"0 7 1.50000012 0.300000012\";\r\n"
        "quest_hold_data 0 1.500000 0.300000 " +
        QuestBlock("Say(\"hi\");\n") +
        "\r\n"
        "quest_data \"Waiting\",1,1,0;\r\n"
        "quest_context_value \"hold state\" \"1 12 0 0\";\r\n"
        "quest_hold_event_data 0 \"Kill Unit\" \"wolf\" \"\" 3 " +
        QuestBlock("Done();") +
        "\r\n"
        "quest_data \"Done\",0,0,1;\r\n";
    const std::string text = world.Save();
    EXPECT_EQ(QuestSection(text), expected);
    std::string reason;
    // The hold script with its quotes must not upset the check, which passes over the block by its
    // count.
    EXPECT_TRUE(CoreSaves::CheckSaveText(text.data(), text.size(), reason)) << reason;
}

TEST(SaveGameQuests, ALoadGivesEveryQuestItsSavedStateBack)
{
    QuestWorld world;
    const std::string first = world.Save();
    // Wiped after saving, so whatever the checks below find must have come from the text; the hold
    // counter is set to 0 for the same reason.
    world.ResetQuests();
    world.core.worldScene.QuestHoldIndex = 0;
    ASSERT_TRUE(world.Load(first));
    EXPECT_EQ(world.core.worldScene.QuestHoldIndex, 2);

    const HexmapQuest& plain = world.map.quests[0];
    // A cycle that the save does not name is no cycle: the map's does not
    // come back.
    EXPECT_EQ(plain.cycleCount, 0);
    EXPECT_EQ(plain.state.holdState, 0);
    EXPECT_EQ(plain.state.holdIndex, -1);

    HexmapQuest& timed = world.map.quests[1];
    EXPECT_EQ(timed.cycleCount, 2);
    EXPECT_STREQ(timed.cycleText.GetText(), "End");
    EXPECT_EQ(timed.state.holdState, 1);
    // Inside the block the double quotes survive, unlike those of the context value "who", which
    // come back as apostrophes.
    EXPECT_STREQ(timed.state.holdText.GetText(), "Say(\"hi\");\n");
    // Exactly the floats that were saved, not their six-decimal text.
    EXPECT_EQ(timed.state.holdDelay, 0.001f * 1500);
    EXPECT_EQ(timed.state.holdTimer, 0.1f + 0.1f + 0.1f);
    EXPECT_EQ(timed.state.holdIndex, 0);
    EXPECT_EQ(timed.state.runSerial, 7);
    EXPECT_EQ(timed.state.Context().GetInt("count"), 5);
    EXPECT_STREQ(timed.state.Context().GetString("who"), "x 'y'");
    // 0.5 is exact in binary and in six decimals, so comparing for equality holds here.
    EXPECT_EQ(timed.state.Context().GetFloat("f"), 0.5f);
    // The carried hold value is no value a script sees.
    EXPECT_LT(timed.state.Context().Find(CoreSaves::kQuestHoldValueName), 0);

    const HexmapQuest& waiting = world.map.quests[2];
    EXPECT_EQ(waiting.activeLink, 1);
    EXPECT_EQ(waiting.state.holdState, 2);
    EXPECT_STREQ(waiting.state.waitEvent.name.GetText(), "Kill Unit");
    EXPECT_STREQ(waiting.state.waitEvent.param1.GetText(), "wolf");
    EXPECT_STREQ(waiting.state.waitEvent.param2.GetText(), "");
    EXPECT_EQ(waiting.state.waitEvent.param3, 3);
    EXPECT_STREQ(waiting.state.holdText.GetText(), "Done();");
    // Index 1 comes from the carried "hold state" value, since the event statement does not hold
    // it.
    EXPECT_EQ(waiting.state.holdIndex, 1);

    const HexmapQuest& done = world.map.quests[3];
    EXPECT_EQ(done.status, 0);
    EXPECT_TRUE(done.state.finished);

    // Written again, the quest statements are the same bytes (the texts
    // with their quotes were already apostrophes).
    EXPECT_EQ(QuestSection(world.Save()), QuestSection(first));
}

TEST(SaveGameQuests, TheReaderTakesWhatItCanOfEachStatement)
{
    struct Case
    {
        const char* name;
        std::string statements;
        // Expected of quest "Timed 'q'" (the second quest) after the load.
        int32_t holdState;
        const char* holdText;
        float delay;
        float timer;
        int32_t holdIndex;
        // Null asks for more than a missing name: the context must then be empty, so a carried
        // "hold state" left behind would fail the case.
        const char* contextName;  // present in its context, or null
        int32_t cycle;
    };
    // Naming the quest already clears the map's cycle of 3, which is why the cases without a
    // quest_cycle of their own expect 0.
    const std::string q = "quest_data \"Timed 'q'\",0,1,0;\r\n";
    // The first number of a hold statement is a position in the block: 4 in "A();B();" leaves
    // "B();", and 40 in a block of four bytes leaves nothing. In the case that disagrees, 7.25 and
    // 1.125 do not match the written 2.0 and 0.5, so the written values stay while the index 3 is
    // still taken. The statements after "Nowhere" must not fall to the quest before it: its cycle
    // stays 0 and not 4.
    const std::vector<Case> cases{
        {"a quest the map lacks takes its statements along",
         q + "quest_data \"Nowhere\",1,1,0;\r\nquest_context_value \"stray\" \"1\";\r\nquest_cycle 4,\"E\";\r\n"
             "quest_hold_data 0 2.000000 1.000000 " +
             QuestBlock("A();") + "\r\n",
         0, "", 0.0f, 0.0f, -1, nullptr, 0},
        {"timed hold from a position in its block", q + "quest_hold_data 4 2.000000 0.500000 " + QuestBlock("A();B();"),
         1, "B();", 2.0f, 0.5f, -1, nullptr, 0},
        {"a position outside the block leaves nothing to run",
         q + "quest_hold_data 40 2.000000 0.500000 " + QuestBlock("A();"), 1, "", 2.0f, 0.5f, -1, nullptr, 0},
        {"without a block only the values", q + "quest_hold_data 0 2.000000 0.500000 quest_cycle 5,\"E\";", 1, "", 2.0f,
         0.5f, -1, nullptr, 5},
        {"a negative delay is no delay", q + "quest_hold_data 0 -3.000000 0.000000 " + QuestBlock("A();"), 1, "A();",
         0.0f, 0.0f, -1, nullptr, 0},
        {"a carried value that disagrees leaves the written values standing",
         q + "quest_context_value \"hold state\" \"3 9 7.25 1.125\";\r\nquest_hold_data 0 2.000000 0.500000 " +
             QuestBlock("A();"),
         1, "A();", 2.0f, 0.5f, 3, nullptr, 0},
        {"a carried value that is not four numbers is dropped", q + "quest_context_value \"hold state\" \"3\";\r\n",
         0, "", 0.0f, 0.0f, -1, nullptr, 0},
        {"event hold", q + "quest_context_value \"a\" \"b\";quest_hold_event_data 0 \"Turn\" \"p\" \"\" 2 " +
                            QuestBlock("C();"),
         2, "C();", 0.0f, 0.0f, -1, "a", 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // A new world for each case, reset to the map's values, so nothing read by one case shows
        // up in the next.
        QuestWorld world;
        world.ResetQuests();
        ASSERT_TRUE(world.Load(kLoadHead + "quest_hold_index 0;\r\n" + c.statements + "\r\nturn 1;\r\nsave_end;\r\n"))
            << c.name;
        const HexmapQuestState& state = world.map.quests[1].state;
        EXPECT_EQ(state.holdState, c.holdState) << c.name;
        EXPECT_STREQ(state.holdText.GetText(), c.holdText) << c.name;
        // The delays and timers of the cases are exact in binary, so the floats can be compared
        // without a tolerance.
        EXPECT_EQ(state.holdDelay, c.delay) << c.name;
        EXPECT_EQ(state.holdTimer, c.timer) << c.name;
        EXPECT_EQ(state.holdIndex, c.holdIndex) << c.name;
        EXPECT_EQ(world.map.quests[1].cycleCount, c.cycle) << c.name;
        if (c.contextName)
            EXPECT_GE(world.map.quests[1].state.Context().Find(c.contextName), 0) << c.name;
        else
            EXPECT_EQ(world.map.quests[1].state.Context().GetCount(), 0) << c.name;
        // The quests the text does not name keep what the map gave them.
        EXPECT_EQ(world.map.quests[0].cycleCount, 3) << c.name;
        // The value given to the unknown quest must not land in the first quest either.
        EXPECT_EQ(world.map.quests[0].state.Context().Find("stray"), -1) << c.name;
    }
}
