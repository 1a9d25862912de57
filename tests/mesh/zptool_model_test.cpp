// zptool model build | dump | info | desc | meshes and gfx shot of model
// files: the sample listings rebuild their files byte for byte, the samples
// show what they hold, bones45 splits into bone batches, and the flag drawn at
// two frame pairs gives two pictures (on llvmpipe, against references).
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs zptool on the sample data and judges it by exit code, printed text and written files.
// Sample and Program turn paths under the source directory's data folder into quoted arguments,
// RunZptool hands back the result, and ReadAll loads files for exact comparison. Most tests walk a
// table of cases and check the exit code before looking at any output, so a failed run is reported
// with its error text instead of a confusing mismatch. Files the tool writes for the tests go to a
// TempDir.
std::string Sample(const std::string& path)
{
    return ShellQuote(SourceDir() + "/data/" + path);
}

// Begins with a space because callers append it straight after their last argument.
std::string Program()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps line endings untouched, which the byte comparisons need. A file that
    // cannot be opened reads as an empty string, just like an empty file, so callers check the
    // tool's exit code first.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ZptoolModel, ListingsRebuildTheSampleFilesByteForByte)
{
    TempDir dir;
    const struct
    {
        const char* command;
        const char* listing;
        const char* file;
    } cases[] = {
        {"model", "Sources/Test/bones45.mdl.txt", "Resources/Test/bones45.mdl"},
        {"model", "Sources/Models/Flag/flag.mdl.txt", "Resources/Models/Flag/flag.mdl"},
        {"model", "Sources/Models/Flag/flag.vfr.txt", "Resources/Models/Flag/flag.vfr"},
        {"mesh", "Sources/Test/with_model.g.txt", "Resources/Test/with_model.g"},
    };
    for (const auto& c : cases)
    {
        const std::string out = dir.File("built");
        ToolResult built = RunZptool(c.command, "build " + ShellQuote(out) + " " + Sample(c.listing));
        // Every case builds to the same path, so going on after a failed build could compare the
        // previous case's file.
        ASSERT_EQ(built.code, 0) << c.listing << built.err;
        EXPECT_EQ(ReadAll(out), ReadAll(SourceDir() + "/data/" + c.file)) << c.listing;
        // Dumps the stored sample, not the file just built, so the two directions are checked
        // independently of each other.
        ToolResult dumped = RunZptool(c.command, "dump " + Sample(c.file));
        ASSERT_EQ(dumped.code, 0) << c.file << dumped.err;
        EXPECT_EQ(dumped.out, ReadAll(SourceDir() + "/data/" + c.listing)) << c.file;
    }
    // A chunk the listing cannot say goes out as raw bytes and comes back.
    const std::string odd = dir.Write("odd.mdl", std::string("\x11\0\0\0\x03\0\0\0abc\x12\0\0\0\0\0\0\0", 19));
    // The first chunk is id 0x11 (17), length 3 and the bytes "abc", which must appear as "raw 17"
    // and "hex 616263". The second has id 0x12 and length 0, so an empty chunk must survive the
    // round trip too. The explicit length 19 is 4+4+3+4+4; without it the string would end at the
    // first zero byte.
    ToolResult dumped = RunZptool("model", "dump " + ShellQuote(odd));
    ASSERT_EQ(dumped.code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("raw 17\nhex 616263\n"), std::string::npos) << dumped.out;
    const std::string listing = dir.Write("odd.txt", dumped.out);
    ASSERT_EQ(RunZptool("model", "build " + ShellQuote(dir.File("odd2.mdl")) + " " + ShellQuote(listing)).code, 0);
    EXPECT_EQ(ReadAll(dir.File("odd2.mdl")), ReadAll(odd));
}

TEST(ZptoolModel, InfoAndDescShowTheSamples)
{
    const struct
    {
        const char* args;
        // The complete output in order: the vectors are compared whole, so an additional line
        // fails as well.
        std::vector<std::string> lines;
    } cases[] = {
        {"info Resources/Test/bones45.mdl",
         {"group \"bones45\" models 1",
          "model \"bones45\" vertices 135 triangles 45 bones 45 influences 1 uvsets 1 colors 0 textures 0"}},
        {"info Resources/Models/Flag/flag.mdl",
         {"group \"flag\" models 1",
          "model \"flag\" vertices 45 triangles 64 bones 0 influences 0 uvsets 1 colors 0 textures 1"}},
        {"info Resources/Models/Flag/flag.vfr", {"frameset \"flag\" vertices 45 frames 10"}},
        {"desc Resources/Test/skinned1.mfx",
         {"type bones normal 1 bones 1 colors 0 uvs 1 textures 0 fx \"system\\shaders\\model_skinned.fx\" stride 36 "
          "morphstride 0"}},
        {"desc Resources/Models/Flag/flag.mfx",
         {"type morph normal 1 bones 0 colors 0 uvs 1 textures 1 fx \"system\\shaders\\model_morph.fx\" stride 32 "
          "morphstride 24"}},
    };
    for (const auto& c : cases)
    {
        const std::string args = c.args;
        // Only the path may go through Sample, so the arguments are cut at the first space: "info
        // Resources/Test/bones45.mdl" becomes "info " and the path. The space stays with the
        // subcommand to separate the two again.
        const size_t space = args.find(' ');
        ToolResult result = RunZptool("model", args.substr(0, space + 1) + Sample(args.substr(space + 1)));
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(OutputLines(result.out), c.lines) << c.args;
    }
    TempDir dir;
    // A chunk header announcing 0x40 (64) bytes with nothing after it. The tool has to report a
    // format error and exit with exactly 1, which a crash would not satisfy.
    const std::string broken = dir.Write("broken.mdl", std::string("\x11\0\0\0\x40\0\0\0", 8));
    ToolResult failed = RunZptool("model", "info " + ShellQuote(broken));
    EXPECT_EQ(failed.code, 1);
    EXPECT_NE(failed.err.find("file format error: "), std::string::npos) << failed.out << failed.err;
}

TEST(ZptoolModel, MeshesSplitBones45IntoBatchesOfAtMostTwentyBones)
{
    // The batches must add up to the whole model: 18+18+9 gives its 45 bones and 45 triangles,
    // 54+54+27 its 135 vertices, so no vertex is duplicated by the split. The flag has no bones
    // and stays one mesh.
    const struct
    {
        const char* model;
        const char* desc;
        std::vector<std::string> lines;
    } cases[] = {
        {"Resources/Test/bones45.mdl", "Resources/Test/skinned1.mfx",
         {"mesh 0 kind 3 vertices 54 triangles 18 bones 18 index16",
          "mesh 1 kind 3 vertices 54 triangles 18 bones 18 index16",
          "mesh 2 kind 3 vertices 27 triangles 9 bones 9 index16"}},
        {"Resources/Models/Flag/flag.mdl", "Resources/Models/Flag/flag.mfx",
         {"mesh 0 kind 2 vertices 45 triangles 64 bones 0 index16"}},
    };
    for (const auto& c : cases)
    {
        ToolResult result = RunZptool("model", "meshes " + Sample(c.model) + " " + Sample(c.desc) + Program());
        ASSERT_EQ(result.code, 0) << c.model << result.err;
        EXPECT_EQ(OutputLines(result.out), c.lines) << c.model;
    }
}

TEST(ZptoolModel, ShotsOfModelsMatchTheirReferenceImages)
{
    TempDir dir;
    // Shared by the first two cases, which then differ only in frame pair and weight.
    const std::string flag = Sample("Resources/Models/Flag/flag.mdl") + " --desc " +
                             Sample("Resources/Models/Flag/flag.mfx") + " --vframes " +
                             Sample("Resources/Models/Flag/flag.vfr");
    const struct
    {
        std::string args;
        const char* reference;
        // A part of the printed text that must be present. For bones45 it repeats the three
        // batches of the meshes test, each drawn in one pass.
        const char* counters;
    } cases[] = {
        {flag + " --frame-pair 0,1 --weight 0", "flag_01", "meshes 1 passes 1 triangles 64"},
        {flag + " --frame-pair 4,5 --weight 0.5", "flag_45", "meshes 1 passes 1 triangles 64"},
        {Sample("Resources/Test/bones45.mdl") + " --desc " + Sample("Resources/Test/skinned1.mfx"), "bones45",
         "meshes 3 passes 3 triangles 45"},
        // A static mesh is drawn inside the "wireframe" technique.
        {Sample("Resources/Models/Flag/flag.mdl") + " --desc " + Sample("Resources/Test/static1.mfx"), "flag_static",
         "meshes 1 passes 1 triangles 64"},
    };
    std::vector<PngImage> shots;
    for (const auto& c : cases)
    {
        const std::string out = dir.File(std::string(c.reference) + ".png");
        ToolResult result = RunZptool("gfx", "shot " + c.args + " --size 160x120 --backend gl --out " + ShellQuote(out) +
                                                 Program());
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_NE(result.out.find(c.counters), std::string::npos) << result.out;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/mesh/" + c.reference + "_160x120.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        // A negative result would slip through the upper bound below, so it is excluded
        // separately.
        EXPECT_GE(difference, 0) << c.reference;
        EXPECT_LE(difference, 8) << c.reference;
        // Kept in case order: shots[0] is flag_01 and shots[1] is flag_45, so new cases belong
        // after these two. The comparison at the end wants a difference above 64, far beyond the 8
        // allowed against a reference.
        shots.push_back(shot);
    }
    // The two frame pairs are two different pictures.
    EXPECT_GT(MaxChannelDifference(shots[0], shots[1]), 64);
}

TEST(ZptoolModel, ShotOptionsAreChecked)
{
    const std::string flag = Sample("Resources/Models/Flag/flag.mdl") + " --desc " +
                             Sample("Resources/Models/Flag/flag.mfx");
    // In turn: a frame pair without --vframes, a weight of 2, a frame pair with only one number,
    // and an unknown option.
    for (const std::string& extra : {std::string(" --frame-pair 0,1"), std::string(" --weight 2 --vframes x"),
                                     std::string(" --frame-pair 1 --vframes x"), std::string(" --bogus 1")})
    {
        ToolResult result = RunZptool("gfx", "shot " + flag + extra + " --backend null --out x.png" + Program());
        EXPECT_NE(result.code, 0) << extra;
        // A nonzero exit alone could come from a file that fails to load; the usage text shows
        // that the options themselves were refused.
        EXPECT_NE(result.err.find("usage"), std::string::npos) << extra << result.err;
    }
}
