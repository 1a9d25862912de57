// zptool mesh build | dump: listings to mesh files and back, and the sample
// files kept equal to their listings.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A static one-triangle mesh with the given attribute lines and geometry.
std::string MeshListing(const std::vector<std::string>& attributes, const std::string& geometry)
{
    std::string out = "chunk 1\nmeshes 1\nmesh\n"
                      "record 7 vertices 3 triangles 1 words 1 2 pivot 0.5 0 -0 second 1e-08 2 3 max 1 1 0 "
                      "min 0 0 0 radius 1.5 word 9 attributes " +
                      std::to_string(attributes.size()) + "\n";
    for (const std::string& attribute : attributes)
        out += attribute + "\n";
    return out + geometry;
}

// Vertex lines without weight columns, usable for static meshes and for one weight per vertex.
// Each has a position, a normal, a colour in hex and a texture coordinate.
const char kTriangle[] = "v 0 0 0 0 0 0 -1 ff804020 0 0\n"
                         "v 1 1 0 0 0 0 -1 ffffffff 1 0\n"
                         "v 255 0 1 0 0 0 -1 00000000 0 1\n"
                         "tri 0 1 2\n";

// The listing is both the input of the build and the expected output of the dump, so it has to be
// written exactly as the dump prints it.
struct RoundTrip
{
    const char* what;
    std::string listing;
};

} // namespace

// Guards the stored mesh files against drifting from their text sources. It builds each listing
// and compares bytes, then dumps the stored file and compares text, so a change on either side is
// noticed.
TEST(ZptoolMesh, CommittedFilesEqualTheirListingsBothWays)
{
    std::vector<std::string> listings = SampleListings({".g.txt", ".mesh.txt"});
    // Without a minimum count, a search that found no listings would run the loop zero times and
    // pass.
    ASSERT_GE(listings.size(), 3u);
    TempDir dir;
    for (const std::string& relative : listings)
    {
        SCOPED_TRACE(relative);
        std::string listing = SourceDir() + "/data/Sources/" + relative;
        // Listings under System/ are the program folder's own models.
        const bool system = relative.rfind("System/", 0) == 0;
        // Dropping the last four characters removes ".txt": Props/crate.g.txt becomes
        // Props/crate.g under Resources, while a System/ listing keeps its own folder directly
        // under data.
        std::string committed = SourceDir() + (system ? "/data/" : "/data/Resources/") +
                                relative.substr(0, relative.size() - 4);
        std::string built = dir.File("built.g");
        ToolResult r = RunZptool("mesh", "build " + ShellQuote(built) + " " + ShellQuote(listing));
        ASSERT_EQ(r.code, 0) << r.err;
        std::string bytes = ReadWholeFile(built);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes, ReadWholeFile(committed)) << "run scripts/make_meshes.sh";
        // Dumps the stored file and not the one just built, so the text check holds for the stored
        // bytes even when the comparison above has failed.
        r = RunZptool("mesh", "dump " + ShellQuote(committed));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, ReadWholeFile(listing));
        // Every mesh of a sample reads as mesh objects, none as raw bytes.
        EXPECT_EQ(r.out.find("raw 1\n"), std::string::npos);
    }
}

// Sends one listing for each vertex layout and optional block through build and dump and expects
// the same text back.
TEST(ZptoolMesh, EveryKindOfLineRoundTrips)
{
    // Sixteen numbers for a bone line, with a leading space so that they can follow the bone's
    // name directly.
    const std::string matrix = " 1 0 0 0 0 1 0 0 0 0 1 0 -0.5 0 0 1";
    // With two weights a vertex stores only the first and then two bone indices: 0.25 3 1. In
    // general n weights add n - 1 values and n indices, as the cases with three and four weights
    // below show.
    const std::string skinned2 = "v 0 0 0 0 0 0 -1 ffffffff 0 0 0.25 3 1\n"
                                 "v 0 1 0 0 0 0 -1 ffffffff 1 0 1 0 0\n"
                                 "v 0 0 1 0 0 0 -1 ffffffff 0 1 0.5 1 2\n"
                                 "tri 0 1 2\n";
    // The attributes decide which blocks follow the geometry, so each case must keep both in step:
    // two morph frames need two frame lines of 3 * 3 numbers, and each tangent block needs three t
    // lines, one for each vertex. A quote inside a bone name is written as an escape, since a bare
    // one would end the name.
    const std::vector<RoundTrip> cases = {
        {"static with sets, frames and two tangent blocks",
         MeshListing({"attr \"materials_num\" \"2\"", "attr \"material0_triangles_num\" \"1\"",
                      "attr \"material1_triangles_num\" \"1\"", "attr \"lmuvdata\" \"2\"",
                      "attr \"detailuvdata\" \"1\"", "attr \"morph_frames\" \"2\"", "attr \"tangent\" \"\""},
                     std::string(kTriangle) +
                         "lightmap 0.25 0.5\nlightmap 1 1\ndetail 3 4\n"
                         "frame 0 0 0 1 0 0 0 1 0\nframe 1 0 0 2 0 0 0 2 0\n"
                         "tangent 0011223344556677\nt 1 0 0 0 1 0\nt 1 0 0 0 1 0\nt 1 0 0 0 1 0\n"
                         "tangent 0000000000000000\nt 0 0 1 0 1 0\nt 0 0 1 0 1 0\nt 0 0 1 0 1 0\n")},
        {"one weight on one bone reads 40-byte vertices and its bone",
         MeshListing({"attr \"weights_on_vertex\" \"1\"", "attr \"bones_num\" \"1\""},
                     std::string(kTriangle) + "bone \"root\"" + matrix + "\n")},
        {"two weights, a bone without name bytes, one tangent block",
         MeshListing({"attr \"weights_on_vertex\" \"2\"", "attr \"bones_num\" \"2\"", "attr \"tangent\" \"1\""},
                     skinned2 + "bone -" + matrix + "\nbone \"a\\x22b\"" + matrix +
                         "\ntangent 0102030405060708\nt 1 0 0 0 1 0\nt 1 0 0 0 1 0\nt 1 0 0 0 1 0\n")},
        {"three weights",
         MeshListing({"attr \"weights_on_vertex\" \"3\""}, "v 0 0 0 0 0 0 -1 ffffffff 0 0 0.25 0.5 1 2 3\n"
                                                           "v 0 1 0 0 0 0 -1 ffffffff 1 0 1 0 0 0 0\n"
                                                           "v 0 0 1 0 0 0 -1 ffffffff 0 1 0 0 4 5 6\n"
                                                           "tri 0 1 2\n")},
        {"four weights and other chunks around",
         "raw 5\nhex 00112233\n" +
             MeshListing({"attr \"weights_on_vertex\" \"4\""},
                         "v 0 0 0 0 0 0 -1 ffffffff 0 0 0.25 0.25 0.25 1 2 3 4\n"
                         "v 0 1 0 0 0 0 -1 ffffffff 1 0 1 0 0 0 0 0 0\n"
                         "v 0 0 1 0 0 0 -1 ffffffff 0 1 0 0 0 4 5 6 7\n"
                         "tri 0 1 2\n") +
             "raw 6\ntrailing\nhex 0102\n"},
    };
    TempDir dir;
    for (const RoundTrip& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string source = dir.Write("mesh.txt", c.listing);
        ToolResult r = RunZptool("mesh", "build " + ShellQuote(dir.File("mesh.g")) + " " + ShellQuote(source));
        ASSERT_EQ(r.code, 0) << r.err;
        r = RunZptool("mesh", "dump " + ShellQuote(dir.File("mesh.g")));
        ASSERT_EQ(r.code, 0) << r.err;
        // Exact text equality also covers the order of the blocks and the way numbers are printed,
        // not only their values.
        EXPECT_EQ(r.out, c.listing);
    }
}

// A mesh whose attributes promise something its data does not hold must still survive a dump. The
// tool falls back to hex instead of failing, and the hex has to lead back to the same bytes.
TEST(ZptoolMesh, MeshObjectsThatDoNotReadAsTheirAttributesSayAreDumpedRaw)
{
    // Two tangent-less triangles' worth of geometry where the attributes ask
    // for a tangent block, and a vertex too short for two weights.
    const std::vector<std::string> listings = {
        MeshListing({"attr \"tangent\" \"\""}, kTriangle),
        MeshListing({"attr \"weights_on_vertex\" \"2\""}, kTriangle),
        MeshListing({"attr \"weights_on_vertex\" \"5\""}, kTriangle),
    };
    TempDir dir;
    for (const std::string& listing : listings)
    {
        std::string source = dir.Write("odd.txt", listing);
        ToolResult r = RunZptool("mesh", "build " + ShellQuote(dir.File("odd.g")) + " " + ShellQuote(source));
        // The build accepts these listings even though their attributes do not fit, which is what
        // makes it possible to create such files here.
        ASSERT_EQ(r.code, 0) << r.err;
        r = RunZptool("mesh", "dump " + ShellQuote(dir.File("odd.g")));
        ASSERT_EQ(r.code, 0) << r.err;
        // The text must be at the very start of the output, so the mesh chunk itself is the one
        // dumped raw.
        EXPECT_EQ(r.out.rfind("raw 1\nhex ", 0), 0u) << r.out;
        // The raw listing still builds the same bytes.
        std::string raw = dir.Write("raw.txt", r.out);
        r = RunZptool("mesh", "build " + ShellQuote(dir.File("raw.g")) + " " + ShellQuote(raw));
        ASSERT_EQ(r.code, 0) << r.err;
        // Compares the two binary files directly, since equal dumps alone would not prove that no
        // byte was lost.
        EXPECT_EQ(ReadWholeFile(dir.File("raw.g")), ReadWholeFile(dir.File("odd.g")));
    }
}

// Errors in a listing are reported as file name and line number, so a person editing it can find
// the place.
TEST(ZptoolMesh, BadListingsNameTheirLine)
{
    TempDir dir;
    std::string source = dir.Write("bad.txt", MeshListing({}, "v 0 0 0 0 0 0 -1 ffffffff 0 0 0.5\n"));
    ToolResult r = RunZptool("mesh", "build " + ShellQuote(dir.File("bad.g")) + " " + ShellQuote(source));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad.txt:5: bad listing"), std::string::npos) << r.err;
    source = dir.Write("bad2.txt", "chunk 1\nmeshes 1\nmesh\nrecord 0 vertices 1\n");
    r = RunZptool("mesh", "build " + ShellQuote(dir.File("bad2.g")) + " " + ShellQuote(source));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("bad2.txt:4: bad listing"), std::string::npos) << r.err;
}

// Checks how skinned meshes are cut into parts so that the bones of each part fit its palette, and
// how a mesh that needs no such cut is handled.
TEST(ZptoolMesh, RibbonSplitsUnderBudget22AndFigureBuildsWhole)
{
    const std::string program = " --program " + SampleProgram();
    // Each quad of the ribbon has 4 vertices and 2 triangles and spans two neighbouring bones, so
    // n quads in a row need n + 1 bones. Twenty quads give 80 vertices, 40 triangles and 21 bones,
    // and the ten left over give 40, 20 and 11. A budget of 22 therefore holds at most 21 bones.
    ToolResult r = RunZptool("mesh", "parts " + ShellQuote(SourceDir() + "/data/Resources/Test/ribbon30.g") +
                                         " --budget 22" + program);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // Quad 20 would bring bone 21, the 22nd: it starts the second part.
    EXPECT_EQ(r.out, "mesh ribbon30 parts 2\n"
                     "part 0 material 0 format 2 stride 44 vertices 80 triangles 40 palette 21 index16\n"
                     "part 1 material 0 format 2 stride 44 vertices 40 triangles 20 palette 11 index16\n");
    // No budget is given here, so the default applies. The two parts come from the two materials,
    // not from the palette: both use the same number of bones.
    r = RunZptool("mesh", "parts " + ShellQuote(SourceDir() + "/data/Resources/Characters/Figure/figure.g") + program);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "mesh figure parts 2\n"
                     "part 0 material 0 format 2 stride 44 vertices 80 triangles 120 palette 11 index16\n"
                     "part 1 material 1 format 2 stride 44 vertices 8 triangles 12 palette 11 index16\n");
    // A budget that leaves no room for a palette fails the build.
    r = RunZptool("mesh", "parts " + ShellQuote(SourceDir() + "/data/Resources/Test/ribbon30.g") +
                              " --budget 1" + program);
    // The failure shows in three places: the exit code, an error line on standard output, and a
    // part count of 0 instead of a partly built mesh.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("ERROR: zp_rc_mesh_splitter, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("mesh ribbon30 parts 0\n"), std::string::npos) << r.out;
}

// Plays a morph mesh through its loop and checks the first vertex, whose x equals the frame number
// as long as no blending takes place.
TEST(ZptoolMesh, MorphCycleFollowsTheLoopZone)
{
    // A step of 0.1 is exactly one frame, so the clock reads 0 after each step. In the fade, frame
    // 6 is two thirds itself and one third frame 1: 4 + 0.333 = 4.333. Frame 7 is one third itself
    // and two thirds frame 2: 2.333 + 1.333 = 3.667. Frames 0 to 2 have then been blended in
    // already, so play goes on from 3.
    ToolResult r = RunZptool("mesh", "morph " + ShellQuote(SourceDir() + "/data/Resources/Test/morph_cycle.g") +
                                         " --start 0 --dt 0.1 --steps 9 --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // 8 frames, the last 3 fading into the first 3, then on from frame 3.
    EXPECT_EQ(r.out, "frame 1 clock 0.000000 v0 1.000000 0.000000 0.000000\n"
                     "frame 2 clock 0.000000 v0 2.000000 0.000000 0.000000\n"
                     "frame 3 clock 0.000000 v0 3.000000 0.000000 0.000000\n"
                     "frame 4 clock 0.000000 v0 4.000000 0.000000 0.000000\n"
                     "frame 5 clock 0.000000 v0 5.000000 0.000000 0.000000\n"
                     "frame 6 clock 0.000000 v0 4.333333 0.000000 0.000000\n"
                     "frame 7 clock 0.000000 v0 3.666667 0.000000 0.000000\n"
                     "frame 3 clock 0.000000 v0 3.000000 0.000000 0.000000\n"
                     "frame 4 clock 0.000000 v0 4.000000 0.000000 0.000000\n");
    // Steps shorter than a frame leave the frame number and move the clock. The vertex lies
    // between frames by the clock's share of 0.1: 0.01 + 0.025 = 0.035 gives 2.35, and the next
    // step, at 0.06, gives 2.6.
    r = RunZptool("mesh", "morph " + ShellQuote(SourceDir() + "/data/Resources/Test/morph_cycle.g") +
                              " --start 2 --clock 0.01 --dt 0.025 --steps 2 --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "frame 2 clock 0.035000 v0 2.350000 0.000000 0.000000\n"
                     "frame 2 clock 0.060000 v0 2.600000 0.000000 0.000000\n");
    // The ribbon is a skinned mesh used in the parts test above, and asking for its morph must end
    // with exit code 1.
    r = RunZptool("mesh", "morph " + ShellQuote(SourceDir() + "/data/Resources/Test/ribbon30.g") +
                              " --dt 0.1 --program " + SampleProgram());
    EXPECT_EQ(r.code, 1);
}

// The crate's collision form is its file's 24 positions and 12 triangles in
// mesh space: a segment down through its middle meets the top 4 units on,
// one beside it misses, and a malformed point is a usage error.
TEST(ZptoolMesh, CollideMeetsTheCollisionFormTheMeshKeeps)
{
    // Quoted once here and reused for each call below. The points need no quotes because their
    // numbers are joined by commas, which leaves each point a single argument.
    const std::string crate = ShellQuote(SourceDir() + "/data/Resources/Props/crate.g");
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    struct Case
    {
        const char* segment;
        const char* line;
    };
    // The first segment starts at height 5 and the crate's top is at 1, so the hit comes after 4
    // units with the normal pointing straight up. The second runs parallel at x 9, far outside the
    // half unit the crate reaches, and prints no distance or normal.
    const Case cases[] = {
        {"0,5,0 0,-5,0", "resource 0 \"crate\" collision 24 vertices 12 triangles hit 4.0000 normal 0.0000 1.0000 0.0000"},
        {"9,5,0 9,-5,0", "resource 0 \"crate\" collision 24 vertices 12 triangles miss"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("mesh", "collide " + crate + " " + c.segment + program);
        ASSERT_EQ(r.code, 0) << r.err;
        // The added line end makes this a check of the whole output: one resource, one line and
        // nothing after it.
        EXPECT_EQ(r.out, std::string(c.line) + "\n") << c.segment;
    }
    // The first point has only two numbers. It must be refused rather than completed with a zero.
    EXPECT_NE(RunZptool("mesh", "collide " + crate + " 0,5 0,-5,0" + program).code, 0);
}
