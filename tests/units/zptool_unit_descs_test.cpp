// zptool on the sample unit descriptions and schemes.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string SampleProgramOption() { return " --program " + SampleProgram(); }

std::vector<std::string> Show(const std::string& kind, const std::string& id)
{
    ToolResult result = RunZptool("profiles", "show " + kind + " " + id + SampleProgramOption());
    EXPECT_EQ(result.code, 0) << result.err;
    return OutputLines(result.out);
}

bool ContainsLine(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

TEST(ZptoolUnitDescs, SampleDescriptions)
{
    struct Case
    {
        const char* id;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empire_leader",
         {"RaceLeader 1", "names resources\\profiles\\names\\empire_leader", "sound_profile empire", "item sword_of_dawn 1 1", "item potion_heal 2 0",
          "geus 1 leader_hire", "geus 14 leader_victory",
          "set 1 weapon resources\\characters\\figure\\parts\\leader_sword.scene", "stat leadership 6",
          "level_cap 30", "portrait_icon resources\\interface\\portraits\\empire_leader.t",
          "leader_icon resources\\interface\\portraits\\empire_leader_round.t"}},
        {"demons_melee", {"leadership_cost 2", "nodesx 2", "upgrade_level 4", "name Demon Brute"}},
        {"empire_knight", {"level 4", "upgrade_level 8", "level_cap 12"}},
        {"guard-1", {"landguardian 1", "guardian_level 1", "next_guardian_id guard-2", "level 2"}},
        {"guard-2", {"guardian_level 2", "next_guardian_id guard-3"}},
        {"wall", {"wall 1", "no_rotate 1", "nodesx 3"}},
        {"imp", {"fly 1", "ghost 1", "unit_class 2", "attack_type 3", "force_transparent 1", "fx_locator "}},
        {"empire_leader", {"force_transparent 0", "fx_locator FX_Center"}},
        {"elves_healer", {"healer 1", "unit_class 1", "attack_type 6"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> lines = Show("units", c.id);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(ContainsLine(lines, line)) << c.id << ": " << line;
    }
    ToolResult missing = RunZptool("profiles", "show units nobody" + SampleProgramOption());
    EXPECT_NE(missing.code, 0);
}

// The sample data file a profile's game path names ("resources\\x\\y.t"),
// its folders and name matched without case as the game's files are; empty
// when there is none.
std::string SampleFile(const std::string& gamePath)
{
    namespace fs = std::filesystem;
    auto lower = [](std::string text) {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    fs::path at = fs::path(SourceDir()) / "data";
    size_t start = 0;
    while (start <= gamePath.size())
    {
        const size_t end = std::min(gamePath.find('\\', start), gamePath.size());
        const std::string part = lower(gamePath.substr(start, end - start));
        start = end + 1;
        if (part.empty())
            return "";
        std::error_code error;
        fs::path found;
        for (const fs::directory_entry& entry : fs::directory_iterator(at, error))
            if (lower(entry.path().filename().string()) == part)
                found = entry.path();
        if (found.empty())
            return "";
        at = found;
    }
    return at.string();
}

// The value of a "NAME value" line, or "-" when there is no such line.
std::string Field(const std::vector<std::string>& lines, const std::string& name)
{
    for (const std::string& line : lines)
        if (line.rfind(name + " ", 0) == 0)
            return line.substr(name.size() + 1);
    return "-";
}

// Every sample unit has its own portrait picture; a picture that does not
// load would leave the default icon in its place. Every one also has the big
// picture the unit card shows (its portrait, the copy of its dialog
// picture), a texture that loads, larger than the icon.
TEST(ZptoolUnitDescs, EverySampleUnitShowsItsOwnPortrait)
{
    ToolResult all = RunZptool("profiles", "list units" + SampleProgramOption());
    ASSERT_EQ(all.code, 0) << all.err;
    int32_t units = 0;
    for (const std::string& entry : OutputLines(all.out))
    {
        if (entry.rfind("count ", 0) == 0)
            continue;
        ++units;
        const std::string id = entry.substr(entry.find(' ') + 1);
        const std::vector<std::string> lines = Show("units", id);
        EXPECT_TRUE(ContainsLine(lines, "icon resources\\interface\\portraits\\" + id + "_icon.t")) << id;
        const std::string portrait = Field(lines, "portrait_icon");
        ASSERT_NE(portrait, "-") << id;
        EXPECT_EQ(portrait, Field(lines, "dialog_icon")) << id;
        const std::string file = portrait.empty() ? "" : SampleFile(portrait);
        ASSERT_FALSE(file.empty()) << id << " has no portrait picture in the sample data: \"" << portrait << "\"";
        ToolResult info = RunZptool("texture", "info \"" + file + "\"");
        EXPECT_EQ(info.code, 0) << id << ": " << info.err;
        EXPECT_NE(info.out.find(" 128 x 128 "), std::string::npos) << id << ": " << info.out;
    }
    EXPECT_GE(units, 20);
    for (const char* race : {"empire", "elves", "demons"})
    {
        const std::string leader = std::string(race) + "_leader";
        const std::vector<std::string> lines = Show("units", leader);
        EXPECT_TRUE(ContainsLine(lines, "leader_icon resources\\interface\\portraits\\" + leader + "_round.t"));
        EXPECT_TRUE(ContainsLine(lines, "dialog_icon resources\\interface\\portraits\\" + leader + ".t"));
        for (const std::string& file : {leader + "_round.t", leader + ".t"})
            EXPECT_FALSE(ReadWholeFile(SourceDir() + "/data/Resources/Interface/Portraits/" + file).empty()) << file;
    }
}

TEST(ZptoolUnitDescs, SampleSchemes)
{
    std::vector<std::string> lines = Show("schemes", "melee_elves");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "scheme 2 melee_elves dex 0.200000 int 0.066667 str 0.266667 agi 0.200000 vit 0.266667");
    ToolResult all = RunZptool("profiles", "list schemes" + SampleProgramOption());
    EXPECT_EQ(OutputLines(all.out).size(), 16u);
    for (const std::string& line : OutputLines(all.out))
        EXPECT_EQ(line.find(" dex 0.000000 int 0.000000"), std::string::npos) << line;
}

TEST(ZptoolUnitDescs, LeadersHaveNamesAndVoices)
{
    for (const char* race : {"empire", "elves", "demons"})
    {
        std::string leader = std::string(race) + "_leader";
        std::vector<std::string> names = Show("names", leader);
        ASSERT_EQ(names.size(), 6u) << leader;
        for (const char* seed : {"1", "2", "3", "4"})
        {
            ToolResult pick = RunZptool("names", "pick " + leader + " --seed " + seed + SampleProgramOption());
            ASSERT_EQ(pick.code, 0) << pick.err;
            std::vector<std::string> lines = OutputLines(pick.out);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_TRUE(ContainsLine(names, lines[0])) << lines[0];
        }
        EXPECT_TRUE(ContainsLine(Show("units", leader), std::string("sound_profile ") + race));
        for (const char* event : {"Hire", "1", "victory"})
        {
            ToolResult voice =
                RunZptool("voices", std::string("pick ") + race + " " + event + " --seed 5" + SampleProgramOption());
            ASSERT_EQ(voice.code, 0) << voice.err;
            // The game plays it from "$(Sounds)\voices\action_voices\".
            ASSERT_EQ(voice.out.rfind("sound ", 0), 0u) << voice.out;
            const std::string file = voice.out.substr(6, voice.out.size() - 7);
            EXPECT_EQ(file.find_first_of("\\/"), std::string::npos) << file;
            EXPECT_TRUE(std::filesystem::is_regular_file(SourceDir() + "/data/Resources/Sounds/Voices/action_voices/" + file))
                << file;
        }
        ToolResult none = RunZptool("voices", std::string("pick ") + race + " Cant" + SampleProgramOption());
        EXPECT_EQ(none.out, "none\n");
    }
    EXPECT_NE(RunZptool("voices", "pick empire NoSuchEvent" + SampleProgramOption()).code, 0);
    EXPECT_NE(RunZptool("names", "pick wolf" + SampleProgramOption()).code, 0);
}

TEST(ZptoolUnitDescs, SampleEventSoundTables)
{
    std::vector<std::string> voiceOver = Show("voiceover", "");
    EXPECT_EQ(voiceOver.size(), 16u);
    EXPECT_TRUE(ContainsLine(voiceOver, "12 1"));
    std::vector<std::string> geis = Show("geis", "");
    EXPECT_TRUE(ContainsLine(geis, "1 resources\\sounds\\test\\click.wav"));
    EXPECT_TRUE(ContainsLine(geis, "13 resources\\sounds\\units\\unit_step.alias"));
    EXPECT_TRUE(ContainsLine(geis, "36 resources\\sounds\\test\\chord.wav"));
}

} // namespace
