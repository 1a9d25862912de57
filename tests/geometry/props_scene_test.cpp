// The sample props scene through zptool: its picture, the level of detail of
// its crate by the eye's distance, picking along a segment, and its text
// saved twice.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Judges the command-line tool by its exit code, its printed lines and the files it writes, for
// the sample scene, a materials scene and a one-crate scene made on the spot. PropsScene() and
// Program() supply the quoted parts of a command line, and ReadText() reads saved scenes back. The
// exit code is asserted before the output is looked at, so a failed run stops with the tool's
// error text. Pictures are compared with stored references within a tolerance, text exactly or by
// the lines that matter.
const std::string& PropsScene()
{
    static const std::string path = SourceDir() + "/data/Resources/Scenes/props.scene";
    return path;
}

// The leading space lets callers append this to a command as it stands.
std::string Program()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

// Binary mode keeps "\r\n" as it was saved, which the later searches depend on. A file that cannot
// be opened reads as an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(PropsScene, ThePictureShowsTheCratesAsTheReferenceDoes)
{
    TempDir dir;
    const std::string out = dir.File("props.png");
    // The six camera numbers are the eye, then the point looked at: here from 0,3,5 towards
    // 0.5,0,0.
    const ToolResult result = RunZptool("gfx", "shot " + ShellQuote(PropsScene()) +
                                                   " --size 160x120 --backend gl --camera 0,3,5,0.5,0,0 --out " +
                                                   ShellQuote(out) + Program());
    ASSERT_EQ(result.code, 0) << result.err;
    // Seven crates, each one draw of its twelve triangles.
    EXPECT_NE(result.out.find("objects 7 draws 7 triangles 84\n"), std::string::npos) << result.out;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scene/props_160x120.png", reference, error)) << error;
    // The loop indexes both pictures by the size of the first, so it must not start unless the
    // sizes agree.
    ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
    // Holds the largest difference of any single channel, alpha included. An average would let a
    // small wrong patch disappear among many matching pixels.
    int worst = 0;
    for (size_t i = 0; i < shot.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(shot.rgba[i]) - int(reference.rgba[i])));
    // A channel of 200 against 208 passes, 209 does not.
    EXPECT_LE(worst, 8);
}

TEST(PropsScene, CratesDrawnThroughTheirMaterialsMatchTheReference)
{
    // Six crates under a light: the diffuse-texture material, the fragment
    // material, the block-shader material with its default xshader and with
    // three model-shader xshaders.
    TempDir dir;
    const std::string out = dir.File("materials.png");
    const ToolResult result =
        RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/scene/materials.scene") +
                             " --size 160x120 --backend gl --camera 0,4,-5,0,0,0 --out " + ShellQuote(out) + Program());
    ASSERT_EQ(result.code, 0) << result.err;
    // Six crates at twelve triangles each give 72, so no crate is left out or drawn twice.
    EXPECT_NE(result.out.find("objects 6 draws 6 triangles 72\n"), std::string::npos) << result.out;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scene/materials_160x120.png", reference, error)) << error;
    ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < shot.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(shot.rgba[i]) - int(reference.rgba[i])));
    // The same limit as for the props picture.
    EXPECT_LE(worst, 8);
}

TEST(PropsScene, ACrateWithTheDiffuseTextureMaterialIsDrawnThroughIt)
{
    // The material draws each part by the fixed pipeline with both programs
    // unbound and its own 36-byte declaration; a crate without a material
    // unbinds only the vertex program.
    const std::string tdifDraw = "SetPixelShader(null) = D3D_OK\nSetVertexDeclaration(declaration) = D3D_OK\n"
                                 "SetStreamSource(0, buffer, 0, 36) = D3D_OK\n";
    struct Case
    {
        const char* material;
        size_t tdifDraws;
    };
    const Case cases[] = {{"\txshader \"xshader_tdif\"\n", 2}, {"", 0}};
    for (const Case& c : cases)
    {
        TempDir dir;
        const std::string scene = dir.File("one.scene");
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the tool opens it. The material line goes inside the crate's block, and an empty one
        // leaves the crate without a material.
        std::ofstream(scene) << "group \"Scene Root\"\n{\n\tdwflags 1\n\tchild gobj \"crate\"\n{\n\tdwflags 1\n"
                                "\tmesh_lods 1\n\t\"resources\\props\\crate.g\" 0 0.000000\n"
                                "\tcoords 0,0,0,0,0,0\n"
                             << c.material << "}\n}\n";
        // The calls printed by --trace come in the same output as the totals.
        const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(scene) +
                                                  " --size 64x48 --backend null --camera 0,4,-5,0,0,0 --trace --out " +
                                                  ShellQuote(dir.File("one.png")) + Program());
        ASSERT_EQ(r.code, 0) << r.err;
        // The totals are the same with and without the material, so only the trace tells the two
        // cases apart.
        EXPECT_NE(r.out.find("objects 1 draws 1 triangles 12\n"), std::string::npos) << r.out;
        size_t found = 0;
        // Each search starts one character past the last match, so the loop moves on and ends when
        // nothing more is found.
        for (size_t at = r.out.find(tdifDraw); at != std::string::npos; at = r.out.find(tdifDraw, at + 1))
            ++found;
        EXPECT_EQ(found, c.tdifDraws) << c.material << "\n" << r.out;
    }
}

TEST(PropsScene, TheLodCrateChangesLevelAsTheEyeMovesAway)
{
    // Distances from the eye to the crate at (0, 0, -2): 0,3,2 gives the root of 9 + 16 = 5 and
    // 0,3,6.5 about 9.01, both within 10, so level 0. 0,3,8 gives about 10.44 and 0,3,40 about
    // 42.1, so level 1. The last case has the same eye as the fourth but looks the other way.
    struct Case
    {
        const char* camera;
        const char* line;
    };
    // The crate stands at (0, 0, -2); its near level reaches 10.
    const Case cases[] = {{"0,3,2,0,0,-2", "mesh \"lod crate\" level 0 list opaque culled 0\n"},
                          {"0,3,6.5,0,0,-2", "mesh \"lod crate\" level 0 list opaque culled 0\n"},
                          {"0,3,8,0,0,-2", "mesh \"lod crate\" level 1 list opaque culled 0\n"},
                          {"0,3,40,0,0,-2", "mesh \"lod crate\" level 1 list opaque culled 0\n"},
                          // Out of view: not stepped, so the level the load left.
                          {"0,3,40,0,0,80", "mesh \"lod crate\" level 0 list opaque culled 1\n"}};
    for (const Case& c : cases)
    {
        const ToolResult r =
            RunZptool("objects", "probe " + ShellQuote(PropsScene()) + " --camera " + c.camera + Program());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.camera << "\n" << r.out;
        // The transparent crate is listed apart from the opaque ones.
        EXPECT_NE(r.out.find("mesh \"glass crate\" level 0 list transparent"), std::string::npos) << r.out;
    }
}

TEST(PropsScene, PickingFindsTheNearestCrateAlongTheSegment)
{
    struct Case
    {
        const char* segment;
        const char* out;
    };
    // The number is the distance from the segment's start. The first runs along z from -5 and
    // stops 4.43 on, at z -0.57. The second drops from y 5 and stops after 3, at y 2, the top of
    // the stack. The third passes above the crates at y 5.
    const Case cases[] = {{"--from -2 0.5 -5 --to -2 0.5 5", "hit \"crate\" 4.430\n"},
                          {"--from 3.55 5 -0.45 --to 3.55 -5 -0.45", "hit \"stacked crate 4\" 3.000\n"},
                          {"--from -2 5 -5 --to -2 5 5", "none\n"}};
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("objects", "pick " + ShellQuote(PropsScene()) + " " + c.segment + Program());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.segment;
    }
    // Two numbers make no point and --to is absent, so the command must fail rather than pick
    // something.
    EXPECT_NE(RunZptool("objects", "pick " + ShellQuote(PropsScene()) + " --from 1 2").code, 0);
}

TEST(PropsScene, SavedTwiceTheTextIsTheSame)
{
    TempDir dir;
    // The second file is made from the first, so one save is compared with another; the source may
    // be laid out differently from what a save writes.
    const std::string first = dir.File("first.scene"), second = dir.File("second.scene");
    ToolResult r = RunZptool("scene", "load " + ShellQuote(PropsScene()) + " --save " + ShellQuote(first) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("scene", "load " + ShellQuote(first) + " --save " + ShellQuote(second) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    std::string a = ReadText(first), b = ReadText(second);
    // The build line's digits are drawn anew at every save.
    for (std::string* text : {&a, &b})
        if (size_t at = text->find("\tglobals \""); at != std::string::npos)
            text->erase(at, text->find('\n', at) - at);
    // Equal texts alone would not show that anything was saved, as two empty strings are equal
    // too. The searches below pin down real content.
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("child gobj \"lod crate\" \n{\r\n"), std::string::npos);
    // The last level carries 0.000000 as its reach, and it is the one still used at a distance of
    // 42 in the level test.
    EXPECT_NE(a.find("\tmesh_lods 2\r\n\t\"resources\\props\\crate.g\" 0 10.000000\r\n"
                     "\t\"resources\\props\\crate_lod1.g\" 0 0.000000\r\n"),
              std::string::npos)
        << a;
}
