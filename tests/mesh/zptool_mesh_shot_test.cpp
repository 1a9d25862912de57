// zptool mesh info | load and gfx shot of mesh files: the sample crate and
// two-group OBJ file listed, loaded, shared and released by the mesh manager,
// and drawn through the compiled mesh's Render (pictures on llvmpipe, the
// device calls on the null device's trace).
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Takes a path relative to the data folder and returns it quoted for the command line, so callers
// must not quote it again.
std::string MeshShotSample(const std::string& path)
{
    return ShellQuote(SourceDir() + "/data/" + path);
}

std::string MeshShotProgram()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

} // namespace

// Lists what each file format yields: the crate is one resource with two parts, while the OBJ file
// gives a resource for each of its groups, with an empty technique.
TEST(ZptoolMeshFiles, InfoListsTheResourcesOfEachSample)
{
    // The crate's radius is half the diagonal of a unit cube, sqrt(3) / 2 = 0.866.
    const struct
    {
        const char* file;
        std::vector<std::string> lines;
    } cases[] = {
        {"Resources/Props/crate.g", {"resource 0 \"crate\" kind 1 parts 2 triangles 12 technique \"default\" radius 0.866"}},
        {"Resources/Test/two_groups.obj",
         {"resource 0 \"left\" kind 1 parts 1 triangles 2 technique \"\" radius 1.5",
          "resource 1 \"right\" kind 1 parts 1 triangles 2 technique \"\" radius 1.80278"}},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("mesh", "info " + MeshShotSample(c.file) + MeshShotProgram());
        ASSERT_EQ(result.code, 0) << c.file << result.err;
        EXPECT_EQ(OutputLines(result.out), c.lines) << c.file;
    }
    TempDir dir;
    // The length is given because the data holds zero bytes, and a string built from the bare
    // literal would end at the first of them.
    const std::string broken = dir.Write("broken.g", std::string("\x06\0\0\0\x40\0\0\0", 8));
    ToolResult failed = RunZptool("mesh", "info " + ShellQuote(broken) + MeshShotProgram());
    EXPECT_EQ(failed.code, 1);
    // For this command the format error goes to standard output, so that is where the text is
    // sought. The error stream is printed only to help when the check fails.
    EXPECT_NE(failed.out.find("file format error: "), std::string::npos) << failed.out << failed.err;
}

// Runs one list of loads and releases in a single process, since ids and reference counts live
// only as long as the mesh manager. The order of the arguments is therefore part of the test.
TEST(ZptoolMeshFiles, LoadSharesReleasesAndReusesIds)
{
    // Single quotes keep the shell from eating the backslashes. The second path differs from the
    // first only in letter case and must share its mesh.
    ToolResult result = RunZptool(
        "mesh", "load 'Resources\\Props\\crate.g' 'RESOURCES\\props\\crate.G' 'unique:Resources\\Props\\crate.g' "
                "'Resources\\Test\\two_groups.obj' release:0 release:0 'Resources\\Test\\Two_Groups.obj' "
                "'Resources\\Props\\crate.g' missing.g" +
                    MeshShotProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // The unique load gets its own id 1 though the file is already loaded. Two releases bring id 0
    // from 2 references to none, so the next crate load takes the free id 0 with a count of 1 and
    // does not join the unique copy. A missing file gives id -1 and an error line, yet the run
    // still exits with 0.
    EXPECT_EQ(OutputLines(result.out), (std::vector<std::string>{
                                           "load Resources\\Props\\crate.g id 0 refs 1",
                                           "load RESOURCES\\props\\crate.G id 0 refs 2",
                                           "load Resources\\Props\\crate.g id 1 refs 1",
                                           "load Resources\\Test\\two_groups.obj id 2 refs 1",
                                           "release 0",
                                           "release 0",
                                           "load Resources\\Test\\Two_Groups.obj id 2 refs 2",
                                           "load Resources\\Props\\crate.g id 0 refs 1",
                                           "[EE] cant open file: missing.g",
                                           "load missing.g id -1 refs 0",
                                       }));
}

// Draws each sample with the GL backend and compares it with a stored picture, along with the draw
// counters that the tool prints.
TEST(ZptoolMeshFiles, ShotsMatchTheirReferenceImages)
{
    TempDir dir;
    // The rows with --lose-device share the reference of the row before them, so a mesh or shader
    // not restored after the loss would show as a difference. The crate counts as 1 draw here,
    // although the trace test below finds two device calls for its two parts.
    const struct
    {
        const char* file;
        const char* extra;
        const char* reference;
        const char* counters;
    } cases[] = {
        {"Resources/Props/crate.g", "", "crate", "draws 1 triangles 12"},
        {"Resources/Props/crate.g", " --lose-device", "crate", "draws 1 triangles 12"},
        {"Resources/Props/crate.g", " --wireframe", "crate_wireframe", "draws 1 triangles 12"},
        {"Resources/Props/crate.g", " --xshader 'system\\xshader\\test.xshader'", "crate_xshader",
         "draws 1 triangles 12"},
        {"Resources/Props/crate.g", " --xshader 'system\\xshader\\test.xshader' --lose-device", "crate_xshader",
         "draws 1 triangles 12"},
        {"Resources/Test/two_groups.obj", "", "two_groups", "draws 2 triangles 4"},
    };
    for (const auto& c : cases)
    {
        // Rows with the same reference write to the same file. That works because each picture is
        // read back before the next run replaces it.
        const std::string out = dir.File(std::string(c.reference) + ".png");
        // The extra options go last and unquoted, so that the shell splits them into separate
        // arguments. Values that need quoting carry their own quotes in the table.
        ToolResult result = RunZptool("gfx", "shot " + MeshShotSample(c.file) + " --size 160x120 --backend gl --out " +
                                                 ShellQuote(out) + MeshShotProgram() + c.extra);
        ASSERT_EQ(result.code, 0) << c.file << c.extra << result.err;
        EXPECT_NE(result.out.find(c.counters), std::string::npos) << result.out;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/mesh/" + c.reference + "_160x120.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        // A negative result would also pass the upper limit of 8, so it has to be ruled out
        // separately.
        EXPECT_GE(difference, 0) << c.file << c.extra;
        EXPECT_LE(difference, 8) << c.file << c.extra;
    }
}

// Looks at the device calls for three degrees of transparency: opaque, half and fully clear.
TEST(ZptoolMeshFiles, TraceShowsTransparencyAndOneDrawPerPart)
{
    TempDir dir;
    // Half transparency keeps both draws and adds a texture factor. Full transparency skips the
    // draws altogether, and with them the factor.
    const struct
    {
        const char* extra;
        bool factor;
        int draws;
    } cases[] = {
        {"", false, 2},
        {" --transparency 0.5", true, 2},
        {" --transparency 1", false, 0},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("gfx", "shot " + MeshShotSample("Resources/Props/crate.g") +
                                                 " --backend null --trace --out " + ShellQuote(dir.File("t.png")) +
                                                 MeshShotProgram() + c.extra);
        ASSERT_EQ(result.code, 0) << result.err;
        // State 60 is Direct3D's texture factor. The top byte is its alpha: half of 255 is 127.5,
        // cut to 127 or 0x7F, with the three colour bytes left full. The comparison also fails
        // when the factor is set in a row that should not have it.
        EXPECT_EQ(result.out.find("SetRenderState(60, 0x7FFFFFFF)") != std::string::npos, c.factor) << c.extra;
        int draws = 0;
        // Counts the calls by their name and opening bracket, whatever their arguments, because
        // the two parts draw different ranges.
        for (size_t at = result.out.find("DrawIndexedPrimitive("); at != std::string::npos;
             at = result.out.find("DrawIndexedPrimitive(", at + 1))
            ++draws;
        EXPECT_EQ(draws, c.draws) << c.extra << result.out;
    }
}
