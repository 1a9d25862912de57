// zptool scenery xmesh and scene import: a mesh-file object's blocks as its
// editor panel names them, and a model file imported a group per object.
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const kTwoGroups = "'Resources\\Test\\two_groups.mdl'";
const char* const kBones = "system\\material\\default_bones.material";

TEST(ZptoolSceneryXMesh, BlocksShowTheirPartsAndTheMaterialsGiven)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    const std::string posts = std::string(kTwoGroups) + " posts";
    const std::string box = "box -0.5000 1.0000 0.0000 half 1.5000 1.0000 0.0000\n";
    const struct
    {
        std::string args, out;
    } cases[] = {
        // A group read by name takes no materials.
        {posts, "block 0 part post_a material invalid material\nblock 1 part post_b material invalid material\n" + box},
        // Indices past the blocks, either way, are ignored.
        {posts + " --material '1," + kBones + "' --material '2," + kBones + "' --material '-1," + kBones + "'",
         "block 0 part post_a material invalid material\nblock 1 part post_b material default_bones\n" + box},
        // Read by name, the object stays where it is: the part's own box.
        {std::string(kTwoGroups) + " flag --material '0," + kBones + "'",
         "block 0 part cloth material default_bones\nbox 0.2500 0.2500 0.0000 half 0.2500 0.2500 0.0000\n"},
        // A group the file does not hold has no blocks; the box holds the origin.
        {std::string(kTwoGroups) + " banner", "box 0.0000 0.0000 0.0000 half 0.0000 0.0000 0.0000\n"},
        {"'Resources\\Models\\Flag\\flag.mdl' flag --material '0,Resources\\Models\\Flag\\flag.mfx'",
         "block 0 part flag material flag\nbox 0.0000 0.0000 0.0000 half 2.0000 1.0000 0.0000\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("scenery", "xmesh " + c.args + program);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    const ToolResult missing = RunZptool("scenery", "xmesh 'nothing.mdl' flag" + program);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("nothing.mdl: no model file could be read"), std::string::npos) << missing.err;
    for (const char* bad : {"", " posts --material 0", " posts --material x,y", " posts extra"})
        EXPECT_NE(RunZptool("scenery", "xmesh " + std::string(kTwoGroups) + bad + program).code, 0) << bad;
}

TEST(ZptoolSceneryXMesh, AnImportMakesOneObjectPerGroupAtItsFirstPart)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    const ToolResult r = RunZptool("scene", std::string("import ") + kTwoGroups + program);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "object \"posts\" at 1.0000 0.0000 2.0000\n"
                     "block 0 part post_a material default_bones\n"
                     "block 1 part post_b material default_bones\n"
                     "box 0.5612 1.0000 2.2397 half 1.3164 1.0000 0.7191\n"
                     "object \"flag\" at 0.0000 2.0000 0.0000\n"
                     "block 0 part cloth material default_bones\n"
                     "box 0.2500 2.2500 0.0000 half 0.2500 0.2500 0.0000\n");
    EXPECT_EQ(RunZptool("scene", "import 'nothing.mdl'" + program).code, 1);
}

} // namespace
