// The options, save, load and mission end screens through zptool screens
// over the headless game: a volume and the difficulty changed and applied,
// the saves the lists show, the sample modification packs switched on the
// modifications page, and the mission end's way back to the main menu.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunScreens(const std::string& script, const std::string& options = "--bare")
{
    TempDir dir;
    const std::string file = dir.Write("script.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " " + options);
}

// The user folder of the game that zptool runs.
std::string UserFolder()
{
    const char* documents = std::getenv("ZPTOOL_DOCUMENTS");
    return std::string(documents ? documents : "") + "/My Games/Morvain Quorlith";
}

bool Has(const ToolResult& r, const std::string& line)
{
    for (const std::string& got : OutputLines(r.out))
        if (got == line)
            return true;
    return false;
}

} // namespace

TEST(ZptoolOptionsSaves, AVolumeAndTheDifficultyAreChangedAndApplied)
{
    const ToolResult r = RunScreens("set iDifficultyLevel=0\n"
                                    "open OptionsInterface\n"
                                    "query 2\n"
                                    "click 2000\n"
                                    "slide 2001 0.75\n"
                                    "query 2\n"
                                    "click 3000\n"
                                    "click 3010\n"
                                    "click 2\n"
                                    "query 2\n"
                                    "get fMusicVolume\n"
                                    "get iDifficultyLevel\n"
                                    "click 3\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Disabled at opening, enabled by the move, disabled again once applied.
    std::vector<std::string> apply;
    for (const std::string& line : lines)
        if (line.rfind("query 2 ", 0) == 0)
            apply.push_back(line);
    EXPECT_EQ(apply, (std::vector<std::string>{"query 2 shown 1 enabled 0", "query 2 shown 1 enabled 1",
                                                "query 2 shown 1 enabled 0"}))
        << r.out;
    EXPECT_TRUE(Has(r, "get fMusicVolume = 0.750000")) << r.out;
    EXPECT_FALSE(Has(r, "get iDifficultyLevel = 0")) << r.out;
    EXPECT_TRUE(Has(r, "close OptionsInterface")) << r.out;
}

TEST(ZptoolOptionsSaves, TheListsShowTheSavesAndTheLoadListLeavesNetworkGamesOut)
{
    const std::string folder = UserFolder() + "/Save";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/Kept for later.dat") << "turn 4;\n";
    std::ofstream(folder + "/Network duel.dat") << "multiplayer_game;\nturn 9;\n";
    const ToolResult r = RunScreens("open SaveGameInterface\n"
                                    "saves\n"
                                    "close SaveGameInterface\n"
                                    "open LoadGameInterface\n"
                                    "saves\n");
    std::filesystem::remove(folder + "/Kept for later.dat");
    std::filesystem::remove(folder + "/Network duel.dat");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    int kept = 0, duel = 0;
    for (const std::string& line : lines)
    {
        kept += line == "save \"Kept for later\"";
        duel += line == "save \"Network duel\"";
    }
    EXPECT_EQ(kept, 2) << r.out;
    EXPECT_EQ(duel, 1) << r.out;
}

TEST(ZptoolOptionsSaves, TheSamplePacksAreSwitchedAndTheSecondIsBlocked)
{
    const std::string mods = UserFolder() + "/Mods";
    std::filesystem::create_directories(mods);
    for (const char* pack : {"Alpha.zppack", "Beta.zppack"})
        std::filesystem::copy_file(SourceDir() + "/tests/data/screens/mods/Mods/" + pack, mods + "/" + pack,
                                   std::filesystem::copy_options::overwrite_existing);
    const ToolResult r = RunScreens("open OptionsInterface\n"
                                    "click 5000\n"
                                    "mods\n"
                                    "click 5002\n"
                                    "mods\n"
                                    "modtext\n"
                                    "query 2\n");
    std::filesystem::remove_all(mods);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Both off; Alpha, selected first, switched on; Beta, holding the same
    // file, blocked.
    const std::vector<std::string> expected = {"mod Alpha state 0", "mod Beta state 0", "mod Alpha state 1",
                                               "mod Beta state 2", "modtext \"mod:Alpha\"",
                                               "query 2 shown 1 enabled 1"};
    std::vector<std::string> got;
    for (const std::string& line : lines)
        if (line.rfind("mod ", 0) == 0 || line.rfind("modtext ", 0) == 0 || line.rfind("query 2 ", 0) == 0)
            got.push_back(line);
    EXPECT_EQ(got, expected) << r.out;
}

TEST(ZptoolOptionsSaves, TheMissionEndLeadsBackToTheMainMenu)
{
    const ToolResult r = RunScreens("frames 2\n"
                                    "msg MissionEndInterface ll 0 1\n"
                                    "open MissionEndInterface\n"
                                    "text 2001\n"
                                    "click 2001\n"
                                    "frames 40\n",
                                    "--mission");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    EXPECT_TRUE(Has(r, "text 2001 \"Main menu\"")) << r.out;
    EXPECT_TRUE(Has(r, "close MissionEndInterface")) << r.out;
    EXPECT_TRUE(Has(r, "open MainMenu")) << r.out;
    EXPECT_TRUE(Has(r, "mode 1")) << r.out;
}

TEST(ZptoolOptionsSaves, TheRunningGameIsSavedUnderItsProposedNameAndLoadedBack)
{
    const std::string save = UserFolder() + "/Save/The Vale Turn 1.dat";
    std::filesystem::remove(save);
    // Saved with 100 gold, spent down to 5, loaded back: the gold of the save.
    const ToolResult r = RunScreens("select aldric\nframes 2\n"
                                    "open SaveGameInterface\nframes 2\ntext 6745342\nclick 2342342\nframes 5\n"
                                    "gold 5\nstate\n"
                                    "open LoadGameInterface\nframes 2\nsaves\nclick 24234234\nframes 40\nstate\n",
                                    "--mission");
    const bool written = std::filesystem::exists(save);
    std::filesystem::remove(save);
    std::filesystem::remove(UserFolder() + "/Save/The Vale Turn 1.t");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(written) << r.out;
    EXPECT_TRUE(Has(r, "text 6745342 \"The Vale Turn 1\"")) << r.out;
    EXPECT_TRUE(Has(r, "save \"The Vale Turn 1\"")) << r.out;
    std::vector<std::string> states;
    for (const std::string& line : OutputLines(r.out))
        if (line.rfind("state ", 0) == 0)
            states.push_back(line);
    EXPECT_EQ(states, (std::vector<std::string>{"state mode 2 turn 1 side empire gold 5",
                                                 "state mode 2 turn 1 side empire gold 100"}))
        << r.out;
}
