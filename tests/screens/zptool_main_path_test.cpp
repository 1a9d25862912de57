// The first playable loop walked headless by "zptool screens run" over the
// sample game: the main path's script from the main menu into a battle and
// back, a save, the way out and the load, with the core's screen and mode
// lines compared with the recorded sequence; the same walk from a game saved
// on the world map; and a screen that stays shut ending the run.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kMainPathWalk = "data/System/Walk/main_path.txt";

std::string ReadWalkText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WalkSaveFolder()
{
    const char* documents = std::getenv("ZPTOOL_DOCUMENTS");
    return std::string(documents ? documents : "") + "/My Games/Morvain Quorlith/Save";
}

// The walk leaves its saves behind in the tool's documents folder; a save of
// the same name would turn the walk's save into an overwrite question.
void ClearWalkSaves()
{
    std::error_code ignored;
    std::filesystem::remove_all(WalkSaveFolder(), ignored);
}

ToolResult RunMainPathWalk(const std::string& scriptFile, const std::string& game)
{
    return RunZptool("screens", "run " + ShellQuote(scriptFile) + " --program " + SampleProgram() + " --screen-log " +
                                    game);
}

std::vector<std::string> WalkScreenAndModeLines(const std::string& out)
{
    return OutputLinesStartingWith(out, {"screen ", "game mode ", "refused ", "timeout "});
}

std::vector<std::string> OpenedScreens(const std::vector<std::string>& lines, const std::string& from)
{
    std::vector<std::string> opened;
    bool started = from.empty();
    for (const std::string& line : lines)
    {
        started = started || line == from;
        if (started && line.size() > 7 && line.compare(line.size() - 7, 7, " opened") == 0)
            opened.push_back(line);
    }
    return opened;
}

TEST(ZptoolMainPath, TheWalkLeavesTheRecordedScreenSequence)
{
    ClearWalkSaves();
    const auto start = std::chrono::steady_clock::now();
    const ToolResult r = RunMainPathWalk(SourceDir() + "/" + kMainPathWalk, "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("headless walk: %.2f s\n", seconds);
    ClearWalkSaves();
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = OutputLines(ReadWalkText(SourceDir() + "/tests/data/screens/main_path.out"));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(WalkScreenAndModeLines(r.out), want) << r.out;
    // The loaded game is the one saved under the typed name after the battle,
    // on the world map.
    EXPECT_NE(r.out.find("save \"Loop\""), std::string::npos) << r.out;
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"state "}),
              std::vector<std::string>{"state mode 2 turn 1 side empire gold 100"})
        << r.out;
}

TEST(ZptoolMainPath, TheWalkFromAGameSavedOnTheWorldMap)
{
    ClearWalkSaves();
    TempDir dir;
    const ToolResult saved = RunZptool("screens", "run " + ShellQuote(dir.Write("save.txt",
                                                                                 "select aldric\nframes 2\n"
                                                                                 "open SaveGameInterface\nframes 2\n"
                                                                                 "click 2342342\nframes 5\n")) +
                                                      " --program " + SampleProgram() + " --mission");
    ASSERT_EQ(saved.code, 0) << saved.out << saved.err;
    // Under a name of its own, so that the walk's save is a new one.
    const std::string save = dir.Path() + "/world map.dat";
    std::filesystem::rename(WalkSaveFolder() + "/The Vale Turn 1.dat", save);
    // The main path from the world map on.
    const std::string walk = ReadWalkText(SourceDir() + "/" + kMainPathWalk);
    const size_t attack = walk.find("\nattack ");
    ASSERT_NE(attack, std::string::npos);
    const std::string tail = "wait-open WorldMapInterface\nframes 30\n" + walk.substr(attack + 1);
    const ToolResult r = RunMainPathWalk(dir.Write("tail.txt", tail), "--save " + ShellQuote(save));
    ClearWalkSaves();
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = OutputLines(ReadWalkText(SourceDir() + "/tests/data/screens/main_path.out"));
    EXPECT_EQ(OpenedScreens(WalkScreenAndModeLines(r.out), "game mode 2 -> 9"), OpenedScreens(want, "game mode 2 -> 9")) << r.out;
}

TEST(ZptoolMainPath, AScreenThatStaysShutEndsTheRun)
{
    const struct
    {
        const char* script;
        const char* game;
        const char* line;
    } cases[] = {
        {"open NoSuchScreen\n", "--bare", "refused NoSuchScreen"},
        // The world map never opens from the main menu by itself.
        {"wait-open WorldMapInterface 5\n", "--bare", "timeout WorldMapInterface"},
        {"wait-open NoSuchScreen\n", "--bare", "error line 1: no screen NoSuchScreen"},
        // No battle to end, none to leave, no unit to attack with.
        {"endbattle win\n", "--mission", "error line 1: no battle"},
        {"leave\n", "--mission", "error line 1: no finished battle"},
        {"attack nobody\n", "--bare", "error line 1: no selected unit"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult r = RunMainPathWalk(dir.Write("walk.txt", std::string(c.script) + "echo after\n"), c.game);
        EXPECT_EQ(r.code, 1) << c.script << r.out;
        const std::vector<std::string> lines = OutputLines(r.out);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.script << r.out;
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "after"), lines.end()) << c.script << r.out;
    }
}

} // namespace
