// "zptool core" over saved games of the sample mission: a game saved,
// loaded in a fresh core and saved again is the same byte for byte; a
// damaged save is refused and leaves the running game as it was; a failed
// write keeps the old save; the automatic saves follow bAutoSave; quick saves
// are refused in network games.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kSaveMission = "new resources\\maps\\mission_vale.scene 0 1\n";
// To the empire's second turn, whose start begins a quest script that waits
// 1.5 seconds, makes a unit and then waits for the legions' turn.
const char* const kQuestWaitTurn = "endturn\nframes 20 0.1\nendturn\n";

ToolResult RunSaveScript(const TempDir& dir, const std::string& script, const std::string& options = "")
{
    const std::string file = dir.Write("script.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() + options);
}

std::string ReadSaveBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The save with more statements written before its end mark.
std::string WithStatements(const std::string& save, const std::string& statements)
{
    const size_t end = save.rfind("save_end;");
    return end == std::string::npos ? save + statements : save.substr(0, end) + statements + save.substr(end);
}

std::vector<std::string> SaveStateLines(const std::string& out)
{
    return OutputLinesStartingWith(out, {"core mode ", "turn ", "side ", "unit ", "battle "});
}

} // namespace

TEST(ZptoolCoreSave, AGameSavedLoadedAndSavedAgainIsTheSame)
{
    struct Case
    {
        const char* name;
        std::string script;
    };
    const std::vector<Case> cases{
        {"start", kSaveMission},
        {"battle and back", std::string(kSaveMission) + "move aldric 84\nretreat\nendturn\nframes 40 0.05\n"},
        {"start-battle screen", std::string(kSaveMission) + "move aldric 84\nbattle\n"},
        // Saved in the arena between two turns: the battle comes back with
        // its field objects, units, banner and earned experience.
        {"mid-battle", std::string(kSaveMission) + "move aldric 84\nfight\nframes 10 0.05\n"},
        // Turn 2 of the empire: a quest script on its timed wait, then on
        // its wait for an event.
        {"quest on a timed wait", std::string(kSaveMission) + kQuestWaitTurn + "frames 5 0.1\n"},
        {"quest waiting for an event", std::string(kSaveMission) + kQuestWaitTurn + "frames 25 0.1\n"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string file = dir.Write("script.txt", c.script);
        const ToolResult r = RunZptool("core", "roundtrip " + ShellQuote(file) + " --program " + SampleProgram());
        EXPECT_EQ(r.code, 0) << c.name << r.out << r.err;
        const std::vector<std::string> verdict = OutputLinesStartingWith(r.out, {"roundtrip ", "state differs"});
        EXPECT_EQ(verdict, std::vector<std::string>{"roundtrip identical"}) << c.name;
    }
}

TEST(ZptoolCoreSave, TheStartBattleScreenReopensAfterLoadingASaveOfModeNine)
{
    TempDir dir;
    const std::string save = dir.Path() + "/battle.dat";
    const ToolResult first = RunSaveScript(dir, std::string(kSaveMission) + "move aldric 84\nsave " + save + "\n");
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const std::string text = ReadSaveBytes(save);
    EXPECT_NE(text.find("\r\nstart_battle \"aldric\" \"vale_raiders\" 104 "), std::string::npos);
    const ToolResult second = RunSaveScript(dir, std::string(kSaveMission) + "load " + save + "\nbattle\n");
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(OutputLinesStartingWith(second.out, {"load ", "battle "}),
              (std::vector<std::string>{"load 1 mode 9", "battle aldric vale_raiders hex 104 approach 64 arena "
                                                         "\"Resources\\Arenas\\arena_back_land_elves_01_noon.scene\" "
                                                         "neutrals -"}));
}

TEST(ZptoolCoreSave, ADamagedSaveIsRefusedAndTheRunningGameStaysAsItWas)
{
    TempDir dir;
    const std::string save = dir.Path() + "/whole.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n").code, 0);
    const std::string whole = ReadSaveBytes(save);
    ASSERT_GT(whole.size(), 1000u);
    // Cut in the middle of the units, a paint-set count beyond the end, and
    // the scene name gone.
    std::string oversized = whole;
    const size_t block = oversized.find("hexmappaintset ");
    ASSERT_NE(block, std::string::npos);
    const size_t at = oversized.find('@', block) + 2;
    oversized[at + 3] = '\x7f';
    std::string unnamed = whole;
    unnamed.replace(unnamed.find("scene_name"), 10, "scene_nome");
    // Cut after a whole statement: the sides and the map objects are gone.
    const size_t sides = whole.find("playsideinmission");
    ASSERT_NE(sides, std::string::npos);
    // Unit blocks nested far deeper than any party.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "unit_data {\n";
    deep += std::string(50000, '}');
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"cut.dat", whole.substr(0, whole.size() / 2)},
        {"count.dat", oversized},
        {"unnamed.dat", unnamed},
        {"statement.dat", whole.substr(0, sides)},
        {"deep.dat", WithStatements(whole, deep + "\n")}};
    for (const auto& [name, text] : damaged)
    {
        const std::string path = dir.Write(name, text);
        const ToolResult check = RunZptool("core", "savecheck " + ShellQuote(path));
        EXPECT_EQ(check.code, 1) << name;
        EXPECT_EQ(check.out.rfind("savecheck damaged ", 0), 0u) << name << check.out;
        const ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "move aldric 45\nstate\nload " + path +
                                                    "\nstate\n");
        ASSERT_EQ(r.code, 0) << name << r.out << r.err;
        EXPECT_NE(r.out.find("load 0 mode 2\n"), std::string::npos) << name;
        EXPECT_NE(r.out.find("' : damaged save"), std::string::npos) << name;
        const std::vector<std::string> states = SaveStateLines(r.out);
        ASSERT_EQ(states.size() % 2, 0u);
        const size_t half = states.size() / 2;
        EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + long(half)),
                  std::vector<std::string>(states.begin() + long(half), states.end()))
            << name;
        EXPECT_NE(r.out.find("unit aldric side empire hex 45 "), std::string::npos) << name;
    }
    const ToolResult ok = RunZptool("core", "savecheck " + ShellQuote(save));
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.out, "savecheck ok\n");
}

TEST(ZptoolCoreSave, AFailedWriteKeepsTheOldSave)
{
    TempDir dir;
    const std::string save = dir.Write("old.dat", "the old save");
    // The temporary file's place is taken by a folder: the write fails.
    std::filesystem::create_directories(save + ".tmp");
    const ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("save 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadSaveBytes(save), "the old save");
    std::filesystem::remove(save + ".tmp");
    const ToolResult again = RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n");
    EXPECT_NE(again.out.find("save 1\n"), std::string::npos) << again.out;
    EXPECT_EQ(ReadSaveBytes(save).rfind("save_info \"", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(save + ".tmp"));
    // The thumbnail beside it: the save's name with ".t", 410 x 256.
    const std::string thumbnail = dir.Path() + "/old.t";
    ASSERT_TRUE(std::filesystem::exists(thumbnail));
    const ToolResult info = RunZptool("texture", "info " + ShellQuote(thumbnail));
    EXPECT_NE(info.out.find(" 410 x 256 "), std::string::npos) << info.out;
}

TEST(ZptoolCoreSave, AutomaticSavesFollowTheSetting)
{
    const auto paths = [](const std::string& out) {
        std::vector<std::string> found;
        for (const std::string& line : OutputLinesStartingWith(out, {"autosave "}))
        {
            std::string path = line.substr(line.find('"') + 1, line.size() - line.find('"') - 2);
            for (char& c : path)
                c = c == '\\' ? '/' : c;
            found.push_back(path);
        }
        return found;
    };
    for (const char* setting : {"", " --set bAutoSave=0", " --set bAutoSave=1"})
    {
        TempDir dir;
        const std::string script = std::string(kSaveMission) + "autosave autosave\nautosave battlesave\n";
        // The user folder outlives one run: the files of earlier runs go first.
        for (const std::string& path : paths(RunSaveScript(dir, script, " --set bAutoSave=0").out))
            std::filesystem::remove(path);
        const ToolResult r = RunSaveScript(dir, script, setting);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const bool on = std::string(setting) != " --set bAutoSave=0";
        const std::vector<std::string> lines = OutputLinesStartingWith(r.out, {"autosave "});
        const std::vector<std::string> written = paths(r.out);
        ASSERT_EQ(written.size(), 2u) << r.out;
        EXPECT_NE(written[0].find("/Save/autosave.dat"), std::string::npos) << written[0];
        EXPECT_NE(written[1].find("/Save/battlesave.dat"), std::string::npos) << written[1];
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ(lines[i].rfind(on ? "autosave 1 " : "autosave 0 ", 0), 0u) << setting << lines[i];
            EXPECT_EQ(std::filesystem::exists(written[i]), on) << setting << written[i];
        }
    }
}

TEST(ZptoolCoreSave, QuickSaveAndLoadAreRefusedInNetworkGames)
{
    TempDir dir;
    ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "netgame 1\nquicksave\naskquickload\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"quicksave ", "askquickload "}),
              (std::vector<std::string>{"quicksave sid_cantsaverightnow", "askquickload sid_cantloadrightnow"}));
    r = RunSaveScript(dir, std::string(kSaveMission) + "move aldric 45\nquicksave\nmove aldric 46\nquickload\nunit aldric\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"quicksave ", "quickload "}),
              (std::vector<std::string>{"quicksave sid_quicksave_succesful", "quickload sid_quickload_succesful mode 2"}));
    EXPECT_NE(r.out.find("unit aldric side empire hex 45 "), std::string::npos) << r.out;
}

TEST(ZptoolCoreSave, AnArenaBlockIsRestoredOnlyWhenItsUnitsAreKnown)
{
    TempDir dir;
    const std::string save = dir.Path() + "/map.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n").code, 0);
    const std::string whole = ReadSaveBytes(save);
    const std::string unitLine = " 0 0 0 0 0 0 0 0 0 \"\" 0 0 0 \"\" \"\" 0 0 ;\n";
    const auto block = [&](const std::string& leader) {
        return "arena_battle { \n"
               "arena_unit \"aldric\" 84 0.5000" + unitLine +
               "arena_unit_skills 99 1 2 3;\r\n"
               "arena_name \"Resources\\Arenas\\arena_back_land_elves_01_noon.scene\" 1;arena_map_node 104;"
               "arena_banners_turn 2,1;arena_banner \"nobody\" \"banner\" 3 0.000 0.000 0.000\n{\n}\n;\r\n"
               "leader_unit \"" + leader + "\";enemy_leader_unit \"vale_raiders\";active_unit \"aldric\";\r\n }\r\n";
    };
    const std::string known = dir.Write("known.dat", WithStatements(whole, block("aldric")));
    const std::string unknown = dir.Write("unknown.dat", WithStatements(whole, block("nobody")));
    // Between two turns no unit acts: an empty active unit is none, not an
    // unknown one.
    std::string between = WithStatements(whole, block("aldric"));
    between.replace(between.find("active_unit \"aldric\""), 20, "active_unit \"\"");
    const std::string idle = dir.Write("idle.dat", between);
    ToolResult idleRun = RunSaveScript(dir, std::string(kSaveMission) + "load " + idle + "\n");
    ASSERT_EQ(idleRun.code, 0) << idleRun.out << idleRun.err;
    EXPECT_NE(idleRun.out.find("load 1 mode 2\n"), std::string::npos) << idleRun.out;
    EXPECT_EQ(idleRun.out.find("unknown unit ''"), std::string::npos) << idleRun.out;
    ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "load " + known + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The banner of an unknown side waits for the arena: it does not fail the load.
    EXPECT_NE(r.out.find("core LoadArena Resources\\Arenas\\arena_back_land_elves_01_noon.scene\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("load 1 mode 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("LoadArenaGame : wrong skills number for 'aldric'"), std::string::npos) << r.out;
    r = RunSaveScript(dir, std::string(kSaveMission) + "load " + unknown + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Refused before anything changed: the running game stays on the map.
    EXPECT_NE(r.out.find("load 0 mode 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("arena block names unknown unit 'nobody'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("core LoadArena "), std::string::npos) << r.out;
}

// A saved turn beyond the turns' range loads as the last turn of it, and the
// ends of turns after the load keep it there instead of overflowing.
TEST(ZptoolCoreSave, ATurnBeyondTheRangeLoadsAsTheLastTurn)
{
    TempDir dir;
    const std::string save = dir.Path() + "/turn.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n").code, 0);
    std::string text = ReadSaveBytes(save);
    const size_t at = text.find("\r\nturn 1;");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 9, "\r\nturn 2147483647;");
    const std::string path = dir.Write("last.dat", text);
    const ToolResult r =
        RunSaveScript(dir, std::string(kSaveMission) + "load " + path + "\nstate\nendturn\nendturn\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("load 1 mode 2\n"), std::string::npos) << r.out;
    const std::vector<std::string> turns = OutputLinesStartingWith(r.out, {"turn "});
    EXPECT_EQ(turns, (std::vector<std::string>(2, "turn 1000000 side empire player empire"))) << r.out;
}

TEST(ZptoolCoreSave, DifficultyOutsideTheTableLoadsAsTheHardest)
{
    TempDir dir;
    const std::string save = dir.Path() + "/level.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "difficulty 1\nsave " + save + "\n").code, 0);
    const std::string whole = ReadSaveBytes(save);
    const size_t at = whole.find("dlevel 1;");
    ASSERT_NE(at, std::string::npos);
    for (const auto& [value, expected] : std::vector<std::pair<std::string, std::string>>{
             {"7", "difficulty 3"}, {"-1", "difficulty 3"}, {"2", "difficulty 2"}})
    {
        std::string text = whole;
        text.replace(at, 9, "dlevel " + value + ";");
        const std::string path = dir.Write("level_" + value + ".dat", text);
        const ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "load " + path + "\nshow\n");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("load 1 mode 2\n"), std::string::npos) << value << r.out;
        EXPECT_NE(r.out.find(expected + " running"), std::string::npos) << value << r.out;
    }
}

// A battle saved in the arena and loaded plays on to its end with the same
// winner as the battle played through without the save: saved before anyone
// acted, and saved at the round's end with a unit fallen and others wounded
// (the fallen one stays off the field and never acts again).
TEST(ZptoolCoreSave, ARestoredBattlePlaysToTheEndWithTheUnsavedResult)
{
    struct Case
    {
        const char* name;
        const char* before;
        bool fallen;
    };
    const std::vector<Case> cases{
        {"before the first turn", "frames 10 0.05\n", false},
        {"a unit fallen", "auto 1\nframes 550 0.05\n", true},
    };
    const std::string fight = std::string(kSaveMission) + "move aldric 84\nfight\n";
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string save = dir.Path() + "/battle.dat";
        const ToolResult unsaved =
            RunSaveScript(dir, fight + c.before + "save " + save + "\nauto 1\nuntilover\narena\n");
        ASSERT_EQ(unsaved.code, 0) << c.name << unsaved.out << unsaved.err;
        const std::vector<std::string> over = OutputLinesStartingWith(unsaved.out, {"over "});
        ASSERT_EQ(over.size(), 1u) << c.name << unsaved.out;
        ASSERT_NE(over[0], "over winner - mode 3") << c.name << " the unsaved battle does not end";

        const ToolResult restored = RunSaveScript(
            dir, std::string(kSaveMission) + "load " + save + "\nframes 2 0.05\nauto 1\nuntilover\narena\n");
        ASSERT_EQ(restored.code, 0) << c.name << restored.out << restored.err;
        EXPECT_NE(restored.out.find("load 1 mode 3\n"), std::string::npos) << c.name << restored.out;
        EXPECT_EQ(OutputLinesStartingWith(restored.out, {"over "}), over) << c.name << restored.out;
        const std::vector<std::string> arena = OutputLinesStartingWith(restored.out, {"arena state "});
        ASSERT_FALSE(arena.empty()) << c.name;
        EXPECT_EQ(arena.back().compare(0, 15, "arena state 6 r"), 0) << c.name << " " << arena.back();
        // Every living unit of the sample battle is played by the battle
        // opponent after a load before the first turn (none is left
        // waiting); after the leader fell to the guard's fire bolt, the
        // archer's strike ends the battle, and the fallen raider leader never
        // acts.
        const std::vector<const char*> acting =
            c.fallen ? std::vector<const char*>{"aldric_archer "}
                     : std::vector<const char*>{"aldric ", "aldric_guard ", "aldric_archer ", "vale_raider_pup "};
        for (const char* unit : acting)
            EXPECT_NE(restored.out.find(std::string("core ArenaDecision ") + unit), std::string::npos)
                << c.name << " " << unit << restored.out;
        const bool leaderStrikes = restored.out.find("core ArenaDecision vale_raiders ") != std::string::npos;
        EXPECT_EQ(leaderStrikes, !c.fallen) << c.name << restored.out;
        if (c.fallen)
        {
            EXPECT_NE(ReadSaveBytes(save).find("arena_unit \"vale_raiders\" 4294967295 "), std::string::npos)
                << c.name;
        }
    }
}

namespace {

// The cell values of a "KEYWORD @ " block of 32-bit values; false when the
// save has no such block.
bool SavedCellValues(const std::string& save, const std::string& keyword, size_t& at, std::vector<int32_t>& values)
{
    const size_t found = save.find(keyword + " @ ");
    if (found == std::string::npos)
        return false;
    at = found + keyword.size() + 3;
    if (at + 4 > save.size())
        return false;
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count |= uint32_t(uint8_t(save[at + size_t(i)])) << (8 * i);
    at += 4;
    if (count % 4 != 0 || at + count > save.size())
        return false;
    values.clear();
    for (size_t i = 0; i < count; i += 4)
    {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= uint32_t(uint8_t(save[at + i + size_t(b)])) << (8 * b);
        values.push_back(int32_t(v));
    }
    return true;
}

void SetSavedCellValue(std::string& save, size_t at, size_t cell, int32_t value)
{
    for (int b = 0; b < 4; ++b)
        save[at + cell * 4 + size_t(b)] = char((uint32_t(value) >> (8 * b)) & 0xFFu);
}

} // namespace

// The map's object tables, the camera, the quest counters and the mission
// lists in the save: their statements where they belong, as they are
// written, and read back.
TEST(ZptoolCoreSave, TheMapTablesAndTheCameraAreWrittenInTheirPlaces)
{
    TempDir dir;
    const std::string save = dir.Path() + "/start.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + save + "\n").code, 0);
    const std::string text = ReadSaveBytes(save);
    // The type table follows the quest hold index; the cell blocks follow
    // it, one value per cell of the 20 x 14 sample map; the units come after.
    const size_t hold = text.find("quest_hold_index ");
    const size_t table = text.find("\r\nobject_decode_table 50 \r\n\"house\" \"gate\" \"rock\" ");
    const size_t units = text.find("unit_data {");
    ASSERT_NE(hold, std::string::npos);
    ASSERT_NE(table, std::string::npos);
    EXPECT_LT(hold, table);
    EXPECT_LT(table, units);
    EXPECT_NE(text.find("\"elves_capital\" \"undead_capital\" \"Sack_01\" "
                        "\"Sack_02\" \"Sack_03\" \"Box_01\" \"Box_02\" "
                        "\"Box_03\" \"Chest_water_01\" \"Chest_water_02\" "
                        "\"Chest_water_03\" \r\nhexmap_angles @ "),
              std::string::npos);
    size_t at = 0;
    std::vector<int32_t> objects, angles;
    ASSERT_TRUE(SavedCellValues(text, "hexmap_angles", at, angles));
    ASSERT_TRUE(SavedCellValues(text, "hexmap_objects", at, objects));
    EXPECT_EQ(angles.size(), 280u);
    ASSERT_EQ(objects.size(), 280u);
    EXPECT_EQ(objects[90], 25) << "the gold heap's type";
    EXPECT_EQ(objects[91], -1);
    // The camera's target after the last map object, before the logic map.
    const size_t camera = text.find(" camera_target ");
    ASSERT_NE(camera, std::string::npos);
    EXPECT_LT(text.rfind("action_class_data "), camera);
    EXPECT_LT(camera, text.find("logic_map { "));
    EXPECT_EQ(text.compare(text.find("; ", camera), 4, "; \r\n"), 0);
    // A game without quest counters writes none; the achievements' maxima
    // and mission flags follow the camera, all 45 and 19 of them.
    EXPECT_EQ(text.find("quest_counter"), std::string::npos);
    EXPECT_EQ(text.compare(text.find("\r\n", camera) + 2, 20, "mission_maximums 45 "), 0);
    EXPECT_LT(text.find("mission_progress 19 "), text.find("logic_map { "));
}

TEST(ZptoolCoreSave, CountersMissionListsAndTheCameraComeBackFromTheSave)
{
    TempDir dir;
    const std::string first = dir.Path() + "/first.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + first + "\n").code, 0);
    std::string text = ReadSaveBytes(first);
    const size_t camera = text.find(" camera_target ");
    ASSERT_NE(camera, std::string::npos);
    const size_t end = text.find("logic_map { ", camera);
    ASSERT_NE(end, std::string::npos);
    // A moved camera, counters in both forms, and the two mission lists.
    text.replace(camera, end - camera,
                 " camera_target 12.500000 0.000000 7.250000; \r\nquest_counter \"kills\" 3;\r\n"
                 "quest_counters 2 5 -7;\r\nmission_maximums 1  4;\r\nmission_progress 2  2 1;\r\n");
    const std::string crafted = dir.Write("crafted.dat", text);
    const std::string second = dir.Path() + "/second.dat";
    const ToolResult r =
        RunSaveScript(dir, std::string(kSaveMission) + "load " + crafted + "\ncamera\nsave " + second + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("load 1 mode 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("camera 12.50 0.00 7.25 "), std::string::npos) << r.out;
    const std::string again = ReadSaveBytes(second);
    EXPECT_NE(again.find(" camera_target 12.500000 0.000000 7.250000; \r\nquest_counter \"kills\" 3;\r\n"
                         "quest_counter \"0\" 5;\r\nquest_counter \"1\" -7;\r\nmission_maximums 45  4 0 "),
              std::string::npos)
        << again.substr(again.find(" camera_target "), 200);
    EXPECT_NE(again.find(";\r\nmission_progress 19  2 1 0 "), std::string::npos);
    // The loaded game saved, loaded and saved again stays the same.
    const std::string script = dir.Write("round.txt", std::string(kSaveMission) + "load " + crafted + "\n");
    const ToolResult round = RunZptool("core", "roundtrip " + ShellQuote(script) + " --program " + SampleProgram());
    EXPECT_EQ(round.code, 0) << round.out << round.err;
    EXPECT_EQ(OutputLinesStartingWith(round.out, {"roundtrip ", "state differs"}),
              std::vector<std::string>{"roundtrip identical"});
}

// A map object taken away, one put on an empty hex, and a type the map no
// longer knows: the loaded map has the saved objects, not the mission's.
TEST(ZptoolCoreSave, TheSavedCellObjectsReplaceTheMissionsOwn)
{
    TempDir dir;
    const std::string first = dir.Path() + "/first.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "save " + first + "\n").code, 0);
    const std::string base = ReadSaveBytes(first);
    size_t at = 0;
    std::vector<int32_t> objects;
    ASSERT_TRUE(SavedCellValues(base, "hexmap_objects", at, objects));
    struct Case
    {
        const char* name;
        int cell;
        int32_t value;
        const char* rename;
        bool heap90, heap91;
    };
    const std::vector<Case> cases{
        {"taken away", 90, -1, nullptr, false, false},
        {"put on an empty hex", 91, 25, nullptr, true, true},
        {"an unknown type", -1, 0, "\"no_such_heap\"", false, false},
        {"unchanged", -1, 0, nullptr, true, false},
    };
    for (const Case& c : cases)
    {
        std::string text = base;
        // The taken object's own statement stays in the text: it finds no
        // object and is passed over.
        if (c.cell >= 0)
            SetSavedCellValue(text, at, size_t(c.cell), c.value);
        if (c.rename)
            text.replace(text.find("\"gold_heap\""), 11, c.rename);
        const std::string crafted = dir.Write("crafted.dat", text);
        const std::string second = dir.Path() + "/second.dat";
        const ToolResult r = RunSaveScript(dir, std::string(kSaveMission) + "load " + crafted + "\nsave " + second + "\n");
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        EXPECT_NE(r.out.find("load 1 mode 2\n"), std::string::npos) << c.name << r.out;
        const std::string again = ReadSaveBytes(second);
        EXPECT_EQ(again.find("\"gold_heap90\"{") != std::string::npos, c.heap90) << c.name;
        EXPECT_EQ(again.find("\"gold_heap91\"{") != std::string::npos, c.heap91) << c.name;
        size_t againAt = 0;
        std::vector<int32_t> values;
        ASSERT_TRUE(SavedCellValues(again, "hexmap_objects", againAt, values)) << c.name;
        ASSERT_EQ(values.size(), objects.size()) << c.name;
        EXPECT_EQ(values[90], c.heap90 ? 25 : -1) << c.name;
        EXPECT_EQ(values[91], c.heap91 ? 25 : -1) << c.name;
    }
}

namespace {

struct SavedProfile
{
    std::string head;  // description and side
    int hex = 0;
    double facing = 0;
};

// The "profile" lines of a save's unit blocks, in order.
std::vector<SavedProfile> SavedProfiles(const std::string& save)
{
    std::vector<SavedProfile> out;
    for (size_t at = save.find("\nprofile "); at != std::string::npos; at = save.find("\nprofile ", at + 1))
    {
        const size_t end = save.find(';', at);
        const std::string line = save.substr(at + 9, end - at - 9);
        // "DESC","SIDE",HEX,FACING,SPENT,FLAG
        const size_t second = line.find("\",\"");
        const size_t comma = second == std::string::npos ? second : line.find(',', second + 3);
        if (comma == std::string::npos)
            continue;
        SavedProfile profile;
        profile.head = line.substr(0, comma);
        if (std::sscanf(line.c_str() + comma, ",%d,%lf", &profile.hex, &profile.facing) == 2)
            out.push_back(profile);
    }
    return out;
}

} // namespace

// After a battle restored from a save, the parties go back to the world map
// as after the battle played through: every unit out of the arena, on the
// same hex with the same facing.
TEST(ZptoolCoreSave, ARestoredBattleSendsItsPartiesBackAsTheUnsavedOne)
{
    TempDir dir;
    const std::string mid = dir.Path() + "/mid.dat", unsaved = dir.Path() + "/unsaved.dat",
                      restored = dir.Path() + "/restored.dat";
    ASSERT_EQ(RunSaveScript(dir, std::string(kSaveMission) + "move aldric 84\nfight\nframes 10 0.05\nsave " + mid +
                                     "\nleave\nsave " + unsaved + "\n")
                  .code,
              0);
    const ToolResult r =
        RunSaveScript(dir, std::string(kSaveMission) + "load " + mid + "\nframes 2 0.05\nleave\nsave " + restored + "\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("leave mode 2\n"), std::string::npos) << r.out;
    const std::vector<SavedProfile> a = SavedProfiles(ReadSaveBytes(unsaved));
    const std::vector<SavedProfile> b = SavedProfiles(ReadSaveBytes(restored));
    ASSERT_GT(a.size(), 10u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].head, b[i].head) << i;
        EXPECT_EQ(a[i].hex, b[i].hex) << a[i].head;
        // The arena's facing is saved with four decimals.
        EXPECT_NEAR(a[i].facing, b[i].facing, 1e-3) << a[i].head;
    }
}

namespace {

// The quest scripts' log lines and the frames between them, from the line
// that starts with FROM on: "frame" without its number, the event serial of
// each script line as "#" (events are numbered anew by a load).
std::vector<std::string> QuestRunLines(const std::string& out, const std::string& from)
{
    std::vector<std::string> lines;
    bool started = false;
    for (const std::string& line : OutputLines(out))
    {
        started = started || line.rfind(from, 0) == 0;
        if (!started)
            continue;
        const std::string logPrefix = "log [  ] ";
        if (line.rfind("frame ", 0) == 0)
            lines.push_back("frame");
        else if (line.rfind(logPrefix, 0) == 0 && line.size() > logPrefix.size() + 5 &&
                 line.find_first_not_of("0123456789", logPrefix.size()) == logPrefix.size() + 4)
            lines.push_back("# " + line.substr(logPrefix.size() + 5));
    }
    return lines;
}

std::string FirstLineWith(const std::string& out, const std::string& piece)
{
    for (const std::string& line : OutputLines(out))
        if (line.find(piece) != std::string::npos)
            return line;
    return "";
}

} // namespace

// A game saved while a quest script waits goes on after the load as the
// unsaved one: the timed wait resumes on the same frame, the script makes its
// unit, waits for the legions' turn and ends there.
TEST(ZptoolCoreSave, AQuestScriptSavedWhileWaitingResumesAsWithoutTheSave)
{
    std::string rest;
    for (int i = 0; i < 14; ++i)
        rest += "frames 1 0.1\n";
    rest += "endturn\nframes 3 0.1\nstate\n";
    const std::vector<std::pair<const char*, std::string>> cases{
        {"timed wait", "frames 5 0.1\n"},
        {"event wait", "frames 25 0.1\n"},
    };
    for (const auto& [name, wait] : cases)
    {
        TempDir dir;
        const std::string save = dir.Path() + "/quest.dat";
        const ToolResult unsaved =
            RunSaveScript(dir, std::string(kSaveMission) + kQuestWaitTurn + wait + "save " + save + "\n" + rest);
        ASSERT_EQ(unsaved.code, 0) << name << unsaved.out << unsaved.err;
        ASSERT_NE(unsaved.out.find("save 1\n"), std::string::npos) << name;
        const ToolResult loaded = RunSaveScript(dir, std::string(kSaveMission) + "load " + save + "\n" + rest);
        ASSERT_EQ(loaded.code, 0) << name << loaded.out << loaded.err;
        ASSERT_NE(loaded.out.find("load 1 mode 2\n"), std::string::npos) << name;

        const std::vector<std::string> a = QuestRunLines(unsaved.out, "save 1");
        const std::vector<std::string> b = QuestRunLines(loaded.out, "load 1");
        // The script does run on after the save point, and ends.
        EXPECT_NE(std::find(a.begin(), a.end(), "# .    AIZoneActive(\"ai_border\", 1)"), a.end()) << name;
        EXPECT_NE(std::find(a.begin(), a.end(), "# < end script 'Second Dawn'"), a.end()) << name;
        EXPECT_EQ(a, b) << name;
        // The saved game's units and sides after it are the same.
        const auto state = [](const std::string& out) {
            std::vector<std::string> lines;
            for (const std::string& line : OutputLinesStartingWith(out, {"unit ", "side ", "turn "}))
                lines.push_back(line);
            return lines;
        };
        EXPECT_EQ(state(unsaved.out), state(loaded.out)) << name;
    }
    // A timed wait resumes the run that its event began: the same serial.
    TempDir dir;
    const std::string save = dir.Path() + "/timed.dat";
    const ToolResult unsaved =
        RunSaveScript(dir, std::string(kSaveMission) + kQuestWaitTurn + "frames 5 0.1\nsave " + save + "\n" + rest);
    const ToolResult loaded = RunSaveScript(dir, std::string(kSaveMission) + "load " + save + "\n" + rest);
    const std::string resumed = FirstLineWith(unsaved.out, "> resume script 'Second Dawn'");
    ASSERT_FALSE(resumed.empty()) << unsaved.out;
    EXPECT_EQ(FirstLineWith(loaded.out, "> resume script 'Second Dawn'"), resumed);
}
