// zptool mesh linker | drape and gfx shot --offset: the batching meshes from
// the tool, their sample scenes and their pictures.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Starts with a space so that it can be appended directly to any argument string.
std::string ProgramFlag() { return " --program " + SampleProgram(); }

// The path is quoted here, so callers must add it to the command as it is and not quote it again.
std::string Scene(const char* name) { return ShellQuote(SourceDir() + "/data/Resources/Scenes/" + name); }

std::string Crate() { return ShellQuote(SourceDir() + "/data/Resources/Props/crate.g"); }

// Counts matches by searching again one character after each hit, so overlapping ones count too:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

} // namespace

// Both ways of joining twenty crates have to end in one draw call. Each crate brings 24 vertices
// and 36 indices, so the joined buffers hold 20 * 24 = 480 and 20 * 36 = 720.
TEST(ZptoolMeshBatch, LinkerReportsTheBuiltResourceAndOneDrawCall)
{
    // Builds " 0 1 2" and so on up to 19, one number for each merged object. The leading space of
    // each number also separates the list from the word blend.
    std::string blend;
    for (int i = 0; i < 20; ++i)
        blend += " " + std::to_string(i);
    struct Case
    {
        const char* scene;
        const char* name;
        std::string out;
    };
    // The merged resource lists a blend index for each object, while the linked one prints the
    // word with nothing after it. Sizes and draw count agree, so kind and blend are what tell them
    // apart.
    const Case cases[] = {
        {"linker.scene", "crates merged", "kind 4 objects 20 vertices 480 indices 720 blend" + blend + "\ndraws 1\n"},
        {"linked.scene", "crates linked", "kind 3 objects 20 vertices 480 indices 720 blend\ndraws 1\n"},
    };
    for (const Case& c : cases)
    {
        // The linker names contain a space and must be quoted to arrive as one argument.
        const ToolResult r =
            RunZptool("mesh", "linker " + Scene(c.scene) + " --name " + ShellQuote(c.name) + ProgramFlag());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // The scene is valid here and only the name is wrong, so the message must point to the name.
    const ToolResult unknown = RunZptool("mesh", "linker " + Scene("linker.scene") + " --name nobody" + ProgramFlag());
    EXPECT_NE(unknown.code, 0);
    EXPECT_NE(unknown.err.find("no mesh linker named 'nobody'"), std::string::npos) << unknown.err;
}

// Uses 257 children, the smallest count above the limit of 256, so an off-by-one in the check
// would show.
TEST(ZptoolMeshBatch, AMergeOfMoreThan256ObjectsBuildsNothing)
{
    TempDir dir;
    const std::string path = dir.File("many.scene");
    {
        // The inner block closes the stream, which flushes the scene to disk before the tool opens
        // it. Binary mode keeps the line ends as written.
        std::ofstream out(path, std::ios::binary);
        out << "goclass \"ZPGoMeshLinker\" \"many\" \n{\n\tmeshtype 1\n";
        for (int i = 0; i < 257; ++i)
            out << "\tchild gobj \"b" << i << "\" \n{\n\tdwflags 1\n\tmesh_lods 1\n\t\"box\" 0 0.000000\n}\n";
        out << "}\n";
    }
    const ToolResult r = RunZptool("mesh", "linker " + ShellQuote(path) + " --name many" + ProgramFlag());
    // The refused merge is not a failed run: the tool exits with 0, reports no resource and no
    // draws, and puts the reason on the error stream.
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "kind none objects 257\ndraws 0\n");
    EXPECT_NE(r.err.find("merged mesh of 257 objects refused"), std::string::npos) << r.err;
}

TEST(ZptoolMeshBatch, DrapeLiftsTheCrateInsideTheGrid)
{
    struct Case
    {
        const char* grid;
        int code;
        const char* text;
    };
    // A grid is two cell counts, a third number, then the heights, one more than the cells each
    // way: 2 by 2 cells need 3 * 3 = 9. Only part of the crate moves, so the bounds stretch
    // instead of shifting: ground at 2 lifts the top to 1 + 2 = 3 with the bottom still at 0, and
    // ground at -1 lowers the bottom to -1 with the top still at 1.
    const Case cases[] = {
        // Flat ground at 2: the crate's corner in the first cell rises.
        {"2 2 1 2 2 2 2 2 2 2 2 2", 0, "min -0.500000 0.000000 -0.500000 max 0.500000 3.000000 0.500000\nstate-bytes 1056\n"},
        // Ground below zero lowers it.
        {"2 2 1 -1 -1 -1 -1 -1 -1 -1 -1 -1", 0,
         "min -0.500000 -1.000000 -0.500000 max 0.500000 1.000000 0.500000\nstate-bytes 1056\n"},
        // An offset mesh leaves the grid's last row and column of cells out:
        // a grid of one cell moves nothing.
        {"1 1 1 -1 -1 -1 -1", 0, "min -0.500000 0.000000 -0.500000 max 0.500000 1.000000 0.500000\nstate-bytes 1056\n"},
        {"2 2 1 0 0", 1, "takes 9 heights, not 2"},
        {"0 1 1 0 0", 1, "bad grid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.grid);
        const ToolResult r = RunZptool("mesh", "drape " + Crate() + " --grid " + c.grid + ProgramFlag());
        EXPECT_EQ(r.code, c.code) << r.err;
        // A good grid must match the full output, bounds and state size together. A bad one is
        // checked only for its telling words in the error text.
        if (c.code == 0)
        {
            EXPECT_EQ(r.out, c.text);
        }
        else
            EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
    }
}

// Shows how the fade decides whether an offset crate is drawn at all, using the counters of the
// null device instead of pictures.
TEST(ZptoolMeshBatch, OffsetCratesDrawByTheirFade)
{
    struct Case
    {
        const char* options;
        int code;
        const char* line;
    };
    // A half-faded crate still costs its full draw of 12 triangles, and only a fade of 1 drops it.
    // The fade option without --offset is an error, and that row has no line to look for.
    const Case cases[] = {
        {"--offset", 0, "draws 1 triangles 12\n"},
        {"--offset --offset-fade 0.5", 0, "draws 1 triangles 12\n"},
        {"--offset --offset-fade 1", 0, "draws 0 triangles 0\n"},
        {"--offset-fade 0.5", 1, nullptr},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        const ToolResult r = RunZptool("gfx", "shot " + Crate() + " --backend null --size 64x48 " + c.options +
                                                  " --out " + ShellQuote(dir.File("o.png")) + ProgramFlag());
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.line)
        {
            EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
        }
    }
}

// Reads the device trace to check both the number of draws and the order of the state calls before
// the shadow draw.
TEST(ZptoolMeshBatch, TheLinkedSceneDrawsIntoTheShadowMapWithItsShadowProgram)
{
    TempDir dir;
    const ToolResult r = RunZptool("gfx", "shot " + Scene("linked.scene") +
                                              " --backend null --size 64x48 --shadow 4,10,-4,0,0,0 --trace --out " +
                                              ShellQuote(dir.File("s.png")) + ProgramFlag());
    ASSERT_EQ(r.code, 0) << r.err;
    // The call draws a triangle list over all 480 vertices with 720 / 3 = 240 triangles, so one
    // such line stands for all twenty crates.
    const std::string draw = "DrawIndexedPrimitive(4, 0, 0, 480, 0, 240) = D3D_OK";
    // Once into the shadow map, once into the frame.
    EXPECT_EQ(Count(r.out, draw), 2u) << r.out;
    // Each search starts where the one before ended, so the calls must come in the order viewport,
    // program, vertex stream. If one is missing, npos carries on through the later searches and
    // the comparisons below fail.
    const size_t shadowTarget = r.out.find("SetViewport(0, 0, 2048, 2048");
    const size_t program = r.out.find("SetVertexShader(program)", shadowTarget);
    const size_t stream = r.out.find("SetStreamSource(0, buffer, 0, 68)", program);
    ASSERT_NE(shadowTarget, std::string::npos);
    // The first draw in the trace is the shadow one, so program and stream have to be set before
    // it. The count of two above ensures that the draw exists, as npos on the right side would let
    // any position pass.
    EXPECT_LT(program, r.out.find(draw));
    EXPECT_LT(stream, r.out.find(draw));
}

// Holds two different ways of joining the crates to one stored picture, so they must agree with
// each other as well as with the reference.
TEST(ZptoolMeshBatch, TheMergedCratesLookAsTheReferenceDoes)
{
    struct Case
    {
        const char* scene;
        const char* options;
    };
    TempDir dir;
    PngImage reference;
    std::string error;
    // The reference is read once, before the loop, and a missing file stops the test with the
    // reader's own message.
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scene/linker_160x120.png", reference, error)) << error;
    // The merged and the linked crates and the offset crate scene look alike.
    for (const Case& c : {Case{"linker.scene", ""}, Case{"linked.scene", ""}})
    {
        SCOPED_TRACE(c.scene);
        const std::string out = dir.File("shot.png");
        // Size and camera must stay those the reference was taken with, or the pictures cannot be
        // compared channel by channel.
        const ToolResult r = RunZptool("gfx", "shot " + Scene(c.scene) +
                                                  " --backend gl --size 160x120 --camera 0,5,-12,0,0,0 --out " +
                                                  ShellQuote(out) + ProgramFlag());
        ASSERT_EQ(r.code, 0) << r.err;
        PngImage shot;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        // Allows each channel to be off by up to 8 of 255, which leaves room for small rounding
        // differences in rasterizing.
        EXPECT_LE(MaxChannelDifference(shot, reference), 8);
    }
}
