// zptool scene: the animation-event listener's sounds and effects, binary
// scene files converted, loaded and saved, the program's own scene and the
// conversion pass.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>


namespace {

TEST(SceneBinaryTool, ASoundEventReachesTheSoundService)
{
    TempDir script;
    std::string events = script.Write("events.txt", "Sound resources\\characters\\figure\\figure_hit.alias\r\n"
                                                    "sound figure_hit.alias\nSetCasterBones wizard\nFx spells.scene\n");
    ToolResult result = RunZptool("scene", "listen " + ShellQuote(events) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "playonce resources\\characters\\figure\\figure_hit.alias 1.000000\n"
                          "fx spells.scene lighting offset 0.000000 0.000000 0.000000 caster \"wizard\"\n");
}

TEST(SceneBinaryTool, BinaryFilesAndTheProgramsOwnScene)
{
    TempDir dir;
    std::string file = dir.Write("keeps.scene", ReadWholeFile(SourceDir() + "/data/Resources/Scenes/groups.scene"));
    const std::string program = " --program " + SampleProgram();
    ToolResult text = RunZptool("scene", "load " + ShellQuote(file) + program);
    ASSERT_EQ(text.code, 0) << text.err;
    ToolResult bin = RunZptool("scene", "bin " + ShellQuote(file) + program);
    ASSERT_EQ(bin.code, 0) << bin.err;
    EXPECT_EQ(ReadWholeFile(file).compare(0, 5, "\"BIN\""), 0);
    ToolResult binary = RunZptool("scene", "load " + ShellQuote(file) + program);
    EXPECT_EQ(binary.out, text.out);
    ToolResult saved = RunZptool("scene", "load " + ShellQuote(file) + " --save " + ShellQuote(dir.File("again")) +
                                              " --binary" + program);
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_EQ(ReadWholeFile(dir.File("again.scene")).compare(0, 5, "\"BIN\""), 0);
    ToolResult resource = RunZptool("scene", "load --resource DEFAULT_MAP --program " + SampleProgram());
    ASSERT_EQ(resource.code, 0) << resource.err;
    // The default map's hex map is made by class name and reads its own
    // block, name included.
    EXPECT_EQ(resource.out,
              "0 5 ZPGroup \"Scene Root\"\n1 4 ZPLight \"default map light\"\n1 53 ZPHexmap \"default map\"\n");
    // The conversion pass writes back every scene it meets: it runs on a copy.
    TempDir copy;
    std::error_code error;
    std::filesystem::copy(SourceDir() + "/data", copy.Path(), std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    const std::string before = ReadWholeFile(copy.File("Resources/Scenes/groups.scene"));
    ToolResult converted = RunZptool("scene", "convert --program " + ShellQuote(copy.Path()));
    ASSERT_EQ(converted.code, 0) << converted.err;
    EXPECT_NE(converted.out.find("scene resources\\Scenes\\groups_bin.scene\n"), std::string::npos) << converted.out;
    const std::string after = ReadWholeFile(copy.File("Resources/Scenes/groups.scene"));
    EXPECT_NE(after, before) << "written back by the scene writer";
    EXPECT_EQ(after.rfind("globalsettings", 0), 0u) << after.substr(0, 80);
    // Read again, the scene written back is the scene that was read.
    std::string again = dir.Write("again_text.scene", after);
    ToolResult second = RunZptool("scene", "load " + ShellQuote(again) + program);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, text.out);
}

} // namespace
