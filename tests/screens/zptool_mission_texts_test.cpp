// Mission texts through zptool over the sample mission: the elder's dialog
// played to its end, objectives added and completed with their notice
// lines, the journal's task and dialog pages and saved text, a help topic
// played, and veterans fetched back onto the map with the list scrolled.
// Also the dialog script and help index readers on the sample files.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ToolResult RunMissionScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("texts.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

std::vector<std::string> KeptLines(const std::string& out, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                kept.push_back(line);
                break;
            }
    return kept;
}

TEST(ZptoolMissionTexts, ReadersOnTheSampleFiles)
{
    const ToolResult dialog =
        RunZptool("screens", "dialog " + ShellQuote(SourceDir() + "/data/Resources/Dialogs/vale_elder.dlg"));
    ASSERT_EQ(dialog.code, 0) << dialog.out;
    const std::vector<std::string> nodes = {
        "dialog \"Dialog_Vale_Elder\" nodes 3",
        "node greeting speaker \"Name_Ysolde\" text \"Dlg_Vale_Elder_Greeting\" delay -1",
        "answer \"Dlg_Vale_Elder_AskFord\" link \"ford\" event \"\"",
        "answer \"Dlg_Vale_Elder_Leave\" link \"\" event \"\"",
        "node ford speaker \"Name_Ysolde\" text \"Dlg_Vale_Elder_Ford\" delay -1",
        "answer \"Dlg_Vale_Elder_AskHelp\" link \"blessing\" event \"vale_elder_blessing\"",
        "node blessing speaker \"Name_Ysolde\" text \"Dlg_Vale_Elder_Blessing\" delay -1",
        "answer \"dialogclose\" link \"\" event \"\""};
    EXPECT_EQ(OutputLines(dialog.out), nodes);
    const ToolResult help = RunZptool("screens", "help " + ShellQuote(SourceDir() + "/data/System/Help.ini"));
    ASSERT_EQ(help.code, 0) << help.out;
    EXPECT_EQ(KeptLines(help.out, {"topics"}), std::vector<std::string>{"topics 3"});
}

TEST(ZptoolMissionTexts, DialogObjectivesJournalAndHelpOnTheSampleMission)
{
    const ToolResult run = RunMissionScript("wait-open WorldMapInterface\n"
                                            "open DialogInterface\n"
                                            "msg DialogInterface s vale_elder\n"
                                            "text 2002\n"
                                            "key 32\n"
                                            "key 32\n"
                                            "key 32\n"
                                            "frames 60\n"
                                            "objective add ford Obj_Vale_Ford main\n"
                                            "objective add grove Obj_Vale_Grove sec\n"
                                            "objective done ford\n"
                                            "objective done nothing\n");
    // The unknown objective ends the run with its error line.
    EXPECT_NE(run.code, 0);
    const std::vector<std::string> expected = {
        "text 2002 \"Travellers seldom come this way. What brings a lord of the empire to the vale?\"",
        "script \"Dialog Complete\" \"vale_elder\" \"\" 0",
        "error line 12: no objective nothing"};
    EXPECT_EQ(KeptLines(run.out, {"text 2002", "script \"Dialog", "error"}), expected) << run.out;

    const ToolResult full = RunMissionScript("wait-open WorldMapInterface\n"
                                             "open DialogInterface\n"
                                             "msg DialogInterface s vale_elder\n"
                                             "key 32\nkey 32\nkey 32\nframes 60\n"
                                             "objective add ford Obj_Vale_Ford main\n"
                                             "objective add grove Obj_Vale_Grove sec\n"
                                             "objectives\n"
                                             "objective done ford\n"
                                             "frames 20\n"
                                             "objectives\n"
                                             "journal tasks\n"
                                             "journal dialog 1\n"
                                             "journalsave\n"
                                             "msg HelpInterface ss play_video Logo.wmv\n"
                                             "open HelpInterface\n"
                                             "help\n");
    ASSERT_EQ(full.code, 0) << full.out;
    const std::vector<std::string> lines = KeptLines(
        full.out, {"line ", "objective ", "page", "dialogs", " \"", "help "});
    const std::vector<std::string> want = {
        "line 0 x 100 y 86 alpha 0 \"New objective: Hold the ford east of the old houses.\"",
        "line 1 x 100 y 115 alpha 0 \"New secondary objective: Win the grove's blessing.\"",
        "objective ford \"Obj_Vale_Ford\" state 0 main",
        "objective grove \"Obj_Vale_Grove\" state 0 sec",
        "line 0 x 100 y 86 alpha 255 \"New objective: Hold the ford east of the old houses.\"",
        "line 1 x 100 y 115 alpha 255 \"Objective completed: Hold the ford east of the old houses.\"",
        "line 2 x 100 y 144 alpha 255 \"New secondary objective: Win the grove's blessing.\"",
        "objective ford \"Obj_Vale_Ford\" state 1 main",
        "objective grove \"Obj_Vale_Grove\" state 0 sec",
        "page \"Tasks\" lines 7",
        "pageline \"Objectives\"",
        "pageline \"\t\t\t\t1. Hold the ford east of the old houses. (completed)\"",
        "pageline \"Secondary objectives\"",
        "pageline \"\t\t\t\t1. Win the grove's blessing.\"",
        "page \"Dialogs\" lines 11",
        "pageline \"Elder Ysolde:\"",
        "pageline \"\t\t\t\tTravellers seldom come this way. What brings a lord of the empire to the vale?\"",
        "pageline \"Elder Ysolde:\"",
        "pageline \"\t\t\t\tThe ford lies east of the old houses. Hold it, and the legions must come to you "
        "through the water.\"",
        "pageline \"Elder Ysolde:\"",
        "pageline \"\t\t\t\tThe grove has no swords to give, only its blessing. Go, and break Morgath's host.\"",
        "dialogs 1",
        " \"Dialog_Vale_Elder\" 3 \"Name_Ysolde\" \"Dlg_Vale_Elder_Greeting\" \"Name_Ysolde\" "
        "\"Dlg_Vale_Elder_Ford\" \"Name_Ysolde\" \"Dlg_Vale_Elder_Blessing\"",
        "help topic 1 step 1 title \"Battles\" video \"$(Video)\\Logo.wmv\" mode 0 inwindow 1"};
    EXPECT_EQ(lines, want) << full.out;
}

TEST(ZptoolMissionTexts, JournalAndObjectivesComeBackFromASavedGame)
{
    TempDir dir;
    const std::string save = dir.Path() + "/texts.dat";
    const ToolResult first = RunMissionScript("wait-open WorldMapInterface\n"
                                              "open DialogInterface\n"
                                              "msg DialogInterface s vale_elder\n"
                                              "key 32\nkey 32\nkey 32\nframes 60\n"
                                              "objective add ford Obj_Vale_Ford main\n"
                                              "objective add grove Obj_Vale_Grove sec\n"
                                              "objective fail grove\n"
                                              "savegame " +
                                              save + "\n");
    ASSERT_EQ(first.code, 0) << first.out;
    const std::string script = dir.Write("load.txt", "frames 30\nobjectives\njournalsave\n");
    const ToolResult loaded =
        RunZptool("screens", "run " + ShellQuote(script) + " --program " + SampleProgram() + " --save " + ShellQuote(save));
    ASSERT_EQ(loaded.code, 0) << loaded.out;
    const std::vector<std::string> expected = {
        "objective ford \"Obj_Vale_Ford\" state 0 main", "objective grove \"Obj_Vale_Grove\" state 2 sec",
        "journal-begin", "dialogs 1",
        " \"Dialog_Vale_Elder\" 3 \"Name_Ysolde\" \"Dlg_Vale_Elder_Greeting\" \"Name_Ysolde\" "
        "\"Dlg_Vale_Elder_Ford\" \"Name_Ysolde\" \"Dlg_Vale_Elder_Blessing\"",
        "journal-end"};
    // Loading adds the objectives silently: no notice line.
    EXPECT_EQ(KeptLines(loaded.out, {"objective", "journal", "dialogs", " \"", "line "}), expected) << loaded.out;
}

TEST(ZptoolMissionTexts, SevenVeteransScrollAndTheChosenOneJoinsTheMap)
{
    std::string script = "wait-open WorldMapInterface\n";
    // Seven race leaders made on the map, then kept as veterans.
    for (int i = 1; i <= 7; ++i)
        script += "unit vet" + std::to_string(i) + " empire_leader side empire hex " + std::to_string(68 + 2 * i) + "\n";
    for (int i = 1; i <= 7; ++i)
        script += "veteran vet" + std::to_string(i) + "\n";
    script += "msg FetchVeteranInterface l 71\n"
              "open FetchVeteranInterface\n"
              "veterans scroll 2\n"
              "click 2404\n"
              "veterans\n"
              "click 1000\n"
              "veterans\n"
              "where vet7\n"
              "open FetchVeteranInterface\n";
    const ToolResult run = RunMissionScript(script);
    const std::vector<std::string> expected = {
        "open FetchVeteranInterface",
        "veterans kept 7",
        "fetch rows 7 first 2 selected 0 scroll 0 2",
        "veterans kept 7",
        "fetch rows 7 first 2 selected 6 scroll 0 2",
        "close FetchVeteranInterface",
        "veterans kept 6",
        "fetch rows 0 first 2 selected 5 scroll 0 2",
        "where vet7 hex 71 side empire hidden 0 map 1",
        "open FetchVeteranInterface"};
    EXPECT_EQ(KeptLines(run.out, {"veterans", "fetch", "where", "open Fetch", "close Fetch"}), expected)
        << run.out;
}

TEST(ZptoolMissionTexts, TakingTheLastVeteranClosesIntoTheWorldMap)
{
    const ToolResult run = RunMissionScript("wait-open WorldMapInterface\n"
                                            "unit vet1 empire_leader side empire hex 70\n"
                                            "veteran vet1\n"
                                            "msg FetchVeteranInterface l 71\n"
                                            "open FetchVeteranInterface\n"
                                            "click 1000\n"
                                            "veterans\n"
                                            "where vet1\n");
    ASSERT_EQ(run.code, 0) << run.out;
    const std::vector<std::string> expected = {"top WorldMapInterface", "open FetchVeteranInterface",
                                               "top FetchVeteranInterface",
                                               "close FetchVeteranInterface", "top WorldMapInterface",
                                               "veterans kept 0", "fetch rows 0 first 0 selected 0 scroll 0 0",
                                               "where vet1 hex 71 side empire hidden 0 map 1"};
    EXPECT_EQ(KeptLines(run.out, {"open Fetch", "close Fetch", "top Fetch", "top World", "veterans", "fetch", "where"}),
              expected)
        << run.out;
}

TEST(ZptoolMissionTexts, FetchVeteranStaysShutWithoutVeterans)
{
    const ToolResult run = RunMissionScript("wait-open WorldMapInterface\nopen FetchVeteranInterface\n");
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(KeptLines(run.out, {"refused"}), std::vector<std::string>{"refused FetchVeteranInterface"});
}

} // namespace
