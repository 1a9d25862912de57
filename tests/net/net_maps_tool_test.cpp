// zptool net maps: the map catalogue of a program folder, its scenes read
// through the scene reader and listed through the file index.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Header(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    std::string text = "globalsettings\n{\n";
    for (const auto& [name, value] : attributes)
        text += "\tattr \"" + name + "\" \"" + value + "\"\n";
    return text + "}\n";
}

// A program folder of scene headers only.
struct MapFolder
{
    TempDir dir;
    MapFolder()
    {
        dir.Write("System/.keep", "");
        dir.Write("Resources/duel.scene", Header({{"hotseatmap", "1"}, {"network_playside", "empire"},
                                                  {"network_playside", "empire"}, {"network_playside", "elves"}}));
        dir.Write("Resources/twin.scene", Header({{"hotseatmap", "1"}, {"network_playside", "empire"},
                                                  {"network_playside", "empire"}, {"network_playside", "elves"}}));
        dir.Write("Resources/bare.scene", Header({{"hotseatmap", "1"}}));
        dir.Write("Resources/sub/deep.scene", Header({{"hotseatmap", "1"}, {"network_playside", "undead"}}));
        dir.Write("Resources/solo.scene",
                  Header({{"singlemap", "1"}, {"playerside", "elves"}, {"Minimap", "solo_map"}}));
        dir.Write("Resources/story.scene", Header({{"singlemap", "0"}, {"playerside", "undead"}}));
        dir.Write("Resources/notes.txt", "not a scene");
    }
    std::string Program() const { return "--program " + ShellQuote(dir.Path()); }
};

// The "file <hex>" field of each line, by map id.
std::string FileDigests(const std::string& out, const std::string& id)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(id + " ", 0) == 0)
        {
            const size_t at = line.find(" file ");
            return at == std::string::npos ? "" : line.substr(at + 6, 96);
        }
    return "";
}

TEST(ZptoolNetMaps, TheSampleProgramHasTheNetworkAndHotSeatMaps)
{
    ToolResult result = RunZptool("net maps", "--program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "hotseat_sample empire resources\\hotseat_sample.scene\n"
                          "mp_sample empire,elves,undead resources\\mp_sample.scene\n"
                          "count 2\n");
}

TEST(ZptoolNetMaps, OnlyTheFolderItselfAndMapsWithRacesAreListed)
{
    MapFolder folder;
    ToolResult result = RunZptool("net maps", folder.Program());
    ASSERT_EQ(result.code, 0) << result.err;
    // bare has no race; sub/deep lies below the folder; solo and story are
    // single-player maps.
    EXPECT_EQ(result.out, "duel empire,elves resources\\duel.scene\n"
                          "twin empire,elves resources\\twin.scene\n"
                          "count 2\n");
    ToolResult single = RunZptool("net maps", folder.Program() + " --single --admit STORY,none");
    ASSERT_EQ(single.code, 0) << single.err;
    EXPECT_EQ(single.out, "solo elves resources\\solo.scene minimap \"solo_map\"\n"
                          "story undead resources\\story.scene minimap \"\"\n"
                          "count 2\n");
    ToolResult plain = RunZptool("net maps", folder.Program() + " --single");
    EXPECT_EQ(plain.out, "solo elves resources\\solo.scene minimap \"solo_map\"\ncount 1\n");
}

TEST(ZptoolNetMaps, DigestsFollowTheFileAndLooseFilesHaveNoPack)
{
    MapFolder folder;
    ToolResult same = RunZptool("net maps", folder.Program() + " --digests");
    ASSERT_EQ(same.code, 0) << same.err;
    const std::string duel = FileDigests(same.out, "duel");
    ASSERT_EQ(duel.size(), 96u) << same.out;
    EXPECT_EQ(duel.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(duel, std::string(96, '0'));
    EXPECT_EQ(FileDigests(same.out, "twin"), duel) << "equal bytes, equal digests";
    EXPECT_NE(same.out.find(" pack " + std::string(96, '0') + "\n"), std::string::npos) << same.out;
    // One byte more in twin: its digests change, duel's stay.
    folder.dir.Write("Resources/twin.scene", Header({{"hotseatmap", "1"}, {"network_playside", "empire"},
                                                     {"network_playside", "empire"}, {"network_playside", "elves"}}) +
                                                 " ");
    ToolResult changed = RunZptool("net maps", folder.Program() + " --digests");
    ASSERT_EQ(changed.code, 0) << changed.err;
    EXPECT_EQ(FileDigests(changed.out, "duel"), duel);
    EXPECT_NE(FileDigests(changed.out, "twin"), duel);
    EXPECT_EQ(FileDigests(changed.out, "twin").size(), 96u);
}

TEST(ZptoolNetMaps, BadArgumentsExitOne)
{
    for (const char* args : {"--program", "--bogus", "extra", "--admit"})
        EXPECT_EQ(RunZptool("net maps", args).code, 1) << args;
    EXPECT_EQ(RunZptool("net maps", "--program /no/such/folder").code, 1);
}

} // namespace
