// "zptool core" over what the player keeps: finishing the sample mission
// writes the user profile with the map won and the 36 achievement letters,
// the local store holds the reached achievements, the local leaders are kept
// as veterans stripped to their equipment and the next mission of the
// campaign receives them; the profiles and achievements commands.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample program with a campaign of two missions: the sample mission,
// then the same map under a second name.
std::string TwoMissionProgram(const TempDir& dir)
{
    namespace fs = std::filesystem;
    const fs::path data = fs::path(SourceDir()) / "data";
    const fs::path program = fs::path(dir.Path()) / "program";
    fs::create_directories(program / "Resources" / "Maps");
    fs::create_symlink(data / "System", program / "System");
    for (const auto& entry : fs::directory_iterator(data / "Resources"))
    {
        const std::string name = entry.path().filename().string();
        if (name != "Maps" && name != "Campaigns")
            fs::create_symlink(entry.path(), program / "Resources" / name);
    }
    for (const auto& entry : fs::directory_iterator(data / "Resources" / "Maps"))
        fs::create_symlink(entry.path(), program / "Resources" / "Maps" / entry.path().filename());
    fs::create_symlink(data / "Resources" / "Maps" / "mission_vale.scene",
                       program / "Resources" / "Maps" / "mission_vale_2.scene");
    dir.Write("program/Resources/Campaigns/campaigns.ini",
              "campaign vale_campaign\n{\n\tnext_campaign world_campaign\n"
              "\tmission \"Resources\\Maps\\mission_vale.scene\"\n"
              "\tmission \"Resources\\Maps\\mission_vale_2.scene\"\n}\n"
              "campaign world_campaign\n{\n\tmission \"Resources\\Maps\\world_small.scene\"\n}\n");
    return program.string();
}

ToolResult RunKept(const TempDir& dir, const std::string& script, const std::string& program)
{
    const std::string file = dir.Write("script.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + ShellQuote(program));
}

std::vector<std::string> KeptLines(const ToolResult& r, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(r.out, prefixes);
}

const char* const kWonMission = "new resources\\maps\\mission_vale.scene 0 0\nwin\nendmission\n";

} // namespace

TEST(ZptoolCoreKept, FinishingTheMissionWritesTheProfileTheStoreAndKeepsTheLeaders)
{
    TempDir dir;
    const std::string program = TwoMissionProgram(dir);
    const ToolResult r =
        RunKept(dir, std::string(kWonMission) + "veterans\nitems aldric\nframes 3 50\nsteam\ncontinue\n"
                                                "frames 30 50\nprofile\nveterans\nunit aldric\n",
                program);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The local human's leaders are kept (not the land guardian, not the
    // other sides), with their equipment only.
    EXPECT_EQ(KeptLines(r, {"veteran ", "items "}),
              (std::vector<std::string>{"veteran aldric empire_leader", "veteran empire_steward empire_knight",
                                        "items aldric crown_of_kings:1"}));
    // The falling "defeats" thresholds give gold for no lost battle: all
    // three names, stored once.
    EXPECT_EQ(KeptLines(r, {"steam "}),
              (std::vector<std::string>{"steam set defeats_Bronze defeats_Gold defeats_Silver", "steam stores 1"}));
    const std::vector<std::string> file = KeptLines(r, {"file "});
    EXPECT_EQ(file, (std::vector<std::string>{"file crlf", "file // user profile", "file user {", "file \tname \"\";",
                                              "file \tcurrent_campaign \"tutorial\";",
                                              "file \thighest_campaign \"\";",
                                              "file \tachievements \"DDDDDDDDDDCDDDDDDDDDDDDDDDDDDDDDDDDD\";",
                                              "file \tmap \"mission_vale\";", "file };"}))
        << r.out;
    // The next mission of the campaign started with both veterans taken
    // back into play: none is left in the list.
    const std::vector<std::string> after = KeptLines(r, {"continue ", "veteran ", "unit aldric "});
    ASSERT_GE(after.size(), 3u) << r.out;
    EXPECT_EQ(after[after.size() - 2], "continue mode 5");
    EXPECT_EQ(after.back().rfind("unit aldric side empire hex 64 ", 0), 0u) << after.back();
}

TEST(ZptoolCoreKept, VeteransOfAnUnrelatedMissionAreReleased)
{
    TempDir dir;
    const std::string program = TwoMissionProgram(dir);
    // A mission that does not follow the one won releases the veterans.
    const ToolResult r =
        RunKept(dir, std::string(kWonMission) + "new resources\\maps\\world_small.scene 0 1\nveterans\n", program);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("core ReleaseVeterans"), std::string::npos);
    EXPECT_TRUE(KeptLines(r, {"veteran "}).empty()) << r.out;
}

TEST(ZptoolCoreKept, TheSaveCarriesTheMapStartVeteransAndTheMaxima)
{
    TempDir dir;
    const std::string program = TwoMissionProgram(dir);
    const std::string first = dir.File("first.dat"), second = dir.File("second.dat");
    const ToolResult r =
        RunKept(dir, std::string(kWonMission) + "continue\nframes 30 50\nsave " + first + "\n", program);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const ToolResult again = RunKept(dir, "load " + first + "\nframes 3 50\nsave " + second + "\n", program);
    ASSERT_EQ(again.code, 0) << again.out << again.err;
    // The veterans as the map started (for a restart) and the mission
    // maxima (9 units of other sides for "unit_kill", 1 item pile for
    // "chest") and flags, the same after a load.
    std::vector<std::string> parts[2];
    const std::string files[2] = {first, second};
    for (int i = 0; i < 2; ++i)
    {
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        const size_t block = text.find("veteran_on_start @ ");
        ASSERT_NE(block, std::string::npos) << files[i];
        const size_t at = block + 19;
        ASSERT_LE(at + 4, text.size());
        const uint32_t length = uint32_t(uint8_t(text[at])) | uint32_t(uint8_t(text[at + 1])) << 8 |
                                uint32_t(uint8_t(text[at + 2])) << 16 | uint32_t(uint8_t(text[at + 3])) << 24;
        ASSERT_LE(at + 4 + length, text.size());
        parts[i].push_back(text.substr(at + 4, length));
        for (const char* key : {"mission_maximums ", "mission_progress "})
        {
            const size_t line = text.find(key);
            ASSERT_NE(line, std::string::npos) << key;
            parts[i].push_back(text.substr(line, text.find(';', line) - line));
        }
    }
    EXPECT_NE(parts[0][0].find("unit_id \"aldric\""), std::string::npos);
    EXPECT_NE(parts[0][0].find("unit_id \"empire_steward\""), std::string::npos);
    EXPECT_EQ(parts[0][1].rfind("mission_maximums 45  8 0 0 2 0", 0), 0u) << parts[0][1];
    EXPECT_EQ(parts[0][2], "mission_progress 19  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(parts[0], parts[1]);
}

TEST(ZptoolCoreKept, ProfilesOfAFolder)
{
    // Profiles are read from the user folder (the game reads nothing outside
    // its folders).
    const char* documents = std::getenv("ZPTOOL_DOCUMENTS");
    ASSERT_NE(documents, nullptr);
    const std::string users = std::string(documents) + "/My Games/Morvain Quorlith/kept_profiles";
    std::filesystem::remove_all(users);
    std::filesystem::create_directories(users);
    std::ofstream(users + "/default.user", std::ios::binary)
        << "// user profile\r\nuser {\r\n\tname \"\";\r\n\tcurrent_campaign \"vale_campaign\";"
           "\r\n\thighest_campaign \"vale_campaign\";\r\n\tmap \"mission_vale\";\r\n};\r\n";
    std::ofstream(users + "/ann.user", std::ios::binary) << "user { name \"Ann\"; } name \"x\";";
    const ToolResult r = RunZptool("core", "profiles '$(UserFolder)\\kept_profiles' --campaign world_campaign --map " +
                                               ShellQuote("Maps\\World_Small.scene") +
                                               " --map world_small --write --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string folder = std::string(documents) + "\\My Games\\Morvain Quorlith\\kept_profiles\\";
    EXPECT_EQ(KeptLines(r, {"load ", "current ", "write "}),
              (std::vector<std::string>{"load 1",
                                        "current \"" + folder + "default.user\" name \"\" current \"world_campaign\" "
                                        "highest \"world_campaign\" achievements \"\" maps mission_vale,World_Small",
                                        "write 1"}))
        << r.out;
    EXPECT_EQ(KeptLines(r, {"profile "}).size(), 2u);
    EXPECT_NE(r.out.find("`name' directive can appear only inside { and } (file " + folder + "ann.user)"),
              std::string::npos)
        << r.out;
    std::filesystem::remove_all(users);
}

TEST(ZptoolCoreKept, AchievementsOfTheSampleData)
{
    const ToolResult r = RunZptool("core", "achievements --stat 0=3 --stat 3=2 --max 3=4 --stat 4=1 --stat 9=7 "
                                           "--program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> rated = KeptLines(r, {"achievement "});
    std::sort(rated.begin(), rated.end());
    EXPECT_EQ(rated, (std::vector<std::string>{"achievement chest type 3 rule percentage level silver",
                                               "achievement defeats type 9 rule range level bronze",
                                               "achievement quest_hero type 4 rule presence level gold",
                                               "achievement unit_kill type 0 rule range level silver"}));
    EXPECT_EQ(KeptLines(r, {"letters "}), (std::vector<std::string>{"letters DBDDBCDDDDADDDDDDDDDDDDDDDDDDDDDDDDD"}));
    const ToolResult bad = RunZptool("core", "achievements --stat 45=1 --program " + SampleProgram());
    EXPECT_NE(bad.code, 0);
}
