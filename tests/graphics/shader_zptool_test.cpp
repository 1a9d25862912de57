// zptool gfx constants, decls, index-ring, materials, the shader commands and
// the "decls" shot.

#include "graphics/png_image.h"

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Each line starts with the constant's id, so an index into lines is also the id expected in the
// text: lines[16] starts with "16 ". The size check comes first and stops the test, which keeps
// every index up to 110 in range.
TEST(ShaderZptool, ConstantsListsEveryIdWithManualAndTypeWhereSet)
{
    ToolResult result = RunZptool("gfx", "constants");
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::string> lines = OutputLines(result.out);
    ASSERT_EQ(lines.size(), 111u);
    EXPECT_EQ(lines[0], "0 mWorld");
    EXPECT_EQ(lines[16], "16 mWorldArrayTranspose manual type 3");
    EXPECT_EQ(lines[17], "17 mTexTransform manual type 3");
    EXPECT_EQ(lines[65], "65 vgColor");
    EXPECT_EQ(lines[81], "81 vSpriteCorners manual");
    EXPECT_EQ(lines[84], "84 vSpriteMoveDirection manual");
    EXPECT_EQ(lines[85], "85 vSpriteTextureRectangles manual");
    EXPECT_EQ(lines[103], "103 vScreenToViewport");
    EXPECT_EQ(lines[110], "110 vOffsets manual");
    // The lines checked above already show the word for ids 16, 17, 81, 84, 85 and 110. A total of
    // six therefore proves that no other constant is marked manual.
    size_t manual = std::count_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return line.find("manual") != std::string::npos; });
    EXPECT_EQ(manual, 6u);
}

TEST(ShaderZptool, ScanAndMacrosPrintWhatTheLibraryTakes)
{
    ToolResult scan = RunZptool("gfx", "shader scan " + ShellQuote(SourceDir() + "/tests/data/shaders/scan.fx"));
    ASSERT_EQ(scan.code, 0) << scan.err;
    EXPECT_EQ(scan.out, "61 91 0\n");
    // Only a nonzero exit is asked for here, so the exact code for an unreadable source may change
    // without breaking the test.
    EXPECT_NE(RunZptool("gfx", "shader scan /nonexistent/scan.fx").code, 0);

    // The list is split at commas. Empty pieces vanish, spaces around a piece are trimmed, one
    // word or a name with one value is kept, and the three words of "C D E" drop that piece whole.
    // What stays is "A", "B 2" and "F", in input order.
    ToolResult macros = RunZptool("gfx", "shader macros " + ShellQuote(",,A, B 2 ,C D E,,F"));
    ASSERT_EQ(macros.code, 0) << macros.err;
    EXPECT_EQ(macros.out, "A\nB 2\nF\n");
}

// The same command line runs twice, and the documents folder is what carries the cache file from
// one run to the next. The ids and registers must come out the same from the cache as from the
// compiler; only the first output line tells the two runs apart.
TEST(ShaderZptool, ASecondRunTakesTheCompileFromTheCacheFileTheFirstWrote)
{
    // A new folder for this test means that the first run finds no cache file and has to compile.
    TempDir documents;
    const std::string common = " --backend null --program " + SampleProgram() + " --documents " +
                               ShellQuote(documents.Path());
    // The single quotes keep the backslashes of the path, and the space inside "A,B 2", within one
    // argument each.
    const std::string compile = "shader compile 'system\\shaders\\grayscale.fx' --ps --defines 'A,B 2'" + common;
    ToolResult first = RunZptool("gfx", compile);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out, "compiled\nids 92\nc0 vGrayscaleFactors\n");
    ToolResult second = RunZptool("gfx", compile);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "cache hit\nids 92\nc0 vGrayscaleFactors\n");
    // Switched off: compiled again, and the file is left as it was.
    const std::string file = documents.File("My Games/Morvain Quorlith/shaders.cache");
    // The file's bytes are taken before the run with the cache switched off and compared
    // afterwards. Binary mode keeps line-end translation from hiding a difference.
    std::ifstream in(file, std::ios::binary);
    std::stringstream before;
    before << in.rdbuf();
    ToolResult off = RunZptool("gfx", compile + " --set UseShaderCache=0");
    ASSERT_EQ(off.code, 0) << off.err;
    // The at() call throws on an empty listing, so missing output fails the test instead of
    // reading past the end.
    EXPECT_EQ(OutputLines(off.out).at(0), "compiled");
    std::ifstream again(file, std::ios::binary);
    std::stringstream after;
    after << again.rdbuf();
    EXPECT_EQ(after.str(), before.str());

    ToolResult listing = RunZptool("gfx", "shader cache " + ShellQuote(file));
    ASSERT_EQ(listing.code, 0) << listing.err;
    std::vector<std::string> lines = OutputLines(listing.out);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "magic 0x20111227");
    // The last field is the size of the source file, taken from disk here, so editing that header
    // does not break this check. The number for "##consts dump##" below is a literal and has to be
    // updated by hand when it changes.
    EXPECT_EQ(lines[2], "source 0 System\\Shaders\\mesh_shader_helpers.h " +
                            std::to_string(std::filesystem::file_size(SourceDir() +
                                                                      "/data/System/shaders/mesh_shader_helpers.h")));
    EXPECT_EQ(lines[4], "source 2 ##consts dump## 1599");
    // The grayscale source is searched for by name because its id depends on the sources stored
    // before it. The spaces on both sides of the name make it match as a whole field.
    auto source = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("source ", 0) == 0 && line.find(" system\\shaders\\grayscale.fx ") != std::string::npos;
    });
    // The iterator is dereferenced next, so a missing line has to end the test here.
    ASSERT_NE(source, lines.end()) << listing.out;
    // "source " is 7 characters long and the id runs from there to the next space: "source 5
    // system..." would give "5".
    std::string id = source->substr(7, source->find(' ', 7) - 7);
    // Entry lines refer to their source by this id and carry the defines in quotes. One entry has
    // empty defines and is matched as a full line. The entry for "A,B 2" is matched by its
    // beginning only, which leaves its last field open.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "entry " + id + " 2 \"\" 4"), lines.end()) << listing.out;
    bool defined = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind("entry " + id + " 0 \"A,B 2\" ", 0) == 0;
    });
    EXPECT_TRUE(defined) << listing.out;

    // A file that does not read: its reason and exit 1.
    std::ofstream(documents.File("foreign.cache")) << "not a cache at all";
    // The stream that wrote this file was a temporary, closed at the end of its statement, so the
    // tool finds the complete text on disk.
    ToolResult foreign = RunZptool("gfx", "shader cache " + ShellQuote(documents.File("foreign.cache")));
    EXPECT_EQ(foreign.code, 1);
    EXPECT_NE(foreign.err.find("foreign magic"), std::string::npos) << foreign.err;
}

// The printed key is the fragment names joined in the given order with nothing between them:
// fsh_transform_fixed and fsh_diffuse give "fsh_transform_fixedfsh_diffuse". The lines after it
// name the registers. An unknown fragment and an empty list both end with exit code 1.
TEST(ShaderZptool, LinkPrintsTheKeyAndRegistersOrFails)
{
    const std::string common = " --backend null --program " + SampleProgram();
    ToolResult linked = RunZptool("gfx", "shader link --vs fsh_transform_fixed fsh_diffuse" + common);
    ASSERT_EQ(linked.code, 0) << linked.err;
    EXPECT_EQ(linked.out, "linked fsh_transform_fixedfsh_diffuse\nc0 mFixedTransform\n");
    ToolResult pixel = RunZptool("gfx", "shader link --ps fsh_texture_modulate fsh_grayscale" + common);
    ASSERT_EQ(pixel.code, 0) << pixel.err;
    // Just the key line is compared for the pixel program; the registers it lists are left open.
    EXPECT_EQ(OutputLines(pixel.out).at(0), "linked fsh_texture_modulatefsh_grayscale");
    EXPECT_EQ(RunZptool("gfx", "shader link --ps fsh_nothing" + common).code, 1);
    EXPECT_EQ(RunZptool("gfx", "shader link --vs" + common).code, 1);
}

// A row holds id, flags, stride in bytes, source and defines, with "-" where there are no defines.
// Rows come in id order, so the index equals the first field. Ids 4 and 10 use the same source
// file, and NORMAL, COLOR and TEXTURE take the stride from 12 to 36.
TEST(ShaderZptool, DeclsPrintFlagsStrideSourceAndDefines)
{
    ToolResult result = RunZptool("gfx", "decls");
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::string> lines = OutputLines(result.out);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "2 13 28 system\\shaders\\TransformedVS.fx COLOR,TEXTURE");
    EXPECT_EQ(lines[4], "4 0 12 system\\shaders\\DirectVS.fx -");
    EXPECT_EQ(lines[10], "10 14 36 system\\shaders\\DirectVS.fx NORMAL,COLOR,TEXTURE");
    // The command takes no arguments, and a stray one must fail rather than be ignored.
    EXPECT_NE(RunZptool("gfx", "decls extra").code, 0);
}

// Each number asks for that many triangles, three indices apiece, and all requests go through one
// ring in one run, so their order matters. Each result depends on where the request before it left
// the position.
TEST(ShaderZptool, IndexRingWrapsAndRefuses)
{
    ToolResult result = RunZptool("gfx", "index-ring 16384 1 2 16383 0 16385 --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // The first request fills the ring to 49152. One more triangle would end at 49155, so it
    // restarts at 0 with DISCARD. Two triangles then fit behind it, from 3 to 9, with NOOVERWRITE.
    // 16383 triangles need 49149 indices, and 9 + 49149 is past the end, so the ring restarts
    // again. Zero triangles, or more than the whole ring holds, are refused.
    EXPECT_EQ(result.out, "16384 start 0 DISCARD next 49152\n"
                          "1 start 0 DISCARD next 3\n"
                          "2 start 3 NOOVERWRITE next 9\n"
                          "16383 start 0 DISCARD next 49149\n"
                          "0 refused\n"
                          "16385 refused\n");
    EXPECT_NE(RunZptool("gfx", "index-ring x1 --backend null --program " + SampleProgram()).code, 0);
}

TEST(ShaderZptool, MaterialsPrintAndSaveRoundTrip)
{
    TempDir folder;
    std::string source = folder.File("in.s");
    // The input mixes the accepted spellings: keywords in either case, a name with or without
    // quotes, values separated by commas or semicolons, and a block on one line or several.
    std::ofstream(source) << "// a comment\nMATERIAL \"Glass\" { Diffuse 255, 128, 0; specular 1;2;3; power 2.5; "
                             "specular_enable; }\nmaterial plain\n{\nemissive 300,-1,7;\n}\n";
    std::string saved = folder.File("out.s");
    ToolResult result = RunZptool("gfx", "materials " + ShellQuote(source) + " --save " + ShellQuote(saved));
    ASSERT_EQ(result.code, 0) << result.err;
    // Colours are packed as 0x00RRGGBB and keep the low byte of each component: 300 is 0x12c and
    // becomes 0x2c, -1 becomes 0xff, and 7 stays 0x07. Material "plain" also shows the values used
    // for absent keys: white diffuse, the other colours black, power 0.
    EXPECT_EQ(result.out, "Glass diffuse 0x00ff8000 specular 0x00010203 ambient 0x00000000 emissive 0x00000000 "
                          "power 2.500000 flags 1\n"
                          "plain diffuse 0x00ffffff specular 0x00000000 ambient 0x00000000 emissive 0x002cff07 "
                          "power 0.000000 flags 0\n");
    // The writer uses CRLF line ends, quotes each name and writes all keys, including those the
    // source left out. The wrapped emissive shows up as 44,255,7. No specular_enable is written,
    // which is why the flag is gone after reading back.
    EXPECT_EQ(ReadWholeFile(saved), "// MATERIALS DESCRIPTION file\r\n"
                                    "material \"Glass\"\r\n{\r\ndiffuse 255,128,0;\r\nspecular 1,2,3;\r\n"
                                    "ambient 0,0,0;\r\nemissive 0,0,0;\r\npower 2.500000;\r\n}\r\n"
                                    "material \"plain\"\r\n{\r\ndiffuse 255,255,255;\r\nspecular 0,0,0;\r\n"
                                    "ambient 0,0,0;\r\nemissive 44,255,7;\r\npower 0.000000;\r\n}\r\n");
    // Read back, the written list gives the same lines, without the flag.
    ToolResult again = RunZptool("gfx", "materials " + ShellQuote(saved));
    ASSERT_EQ(again.code, 0) << again.err;
    std::string expected = result.out;
    // Glass is the one material with the flag set, so the first match is the right one, and both
    // texts are 7 characters long.
    expected.replace(expected.find("flags 1"), 7, "flags 0");
    EXPECT_EQ(again.out, expected);
    EXPECT_NE(RunZptool("gfx", "materials " + ShellQuote(folder.File("absent.s"))).code, 0);
}

// The null back end gives no picture to compare. The test asks that the shot ends normally, logs
// no "[EE]" text and still writes an image of the requested width.
TEST(ShaderZptool, DeclsShotRunsOnTheNullDevice)
{
    TempDir folder;
    std::string out = folder.File("decls.png");
    ToolResult result =
        RunZptool("gfx", "shot decls --size 320x180 --backend null --out " + ShellQuote(out) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.find("[EE]"), std::string::npos) << result.out;
    PngImage shot;
    ASSERT_TRUE(ReadPng(out, shot));
    EXPECT_EQ(shot.width, 320u);
}

// Every declaration draws through its program; the right half, with
// grayscale on, has no colour left.
TEST(ShaderZptool, DeclsShotMatchesItsReferenceImageOnGl)
{
    TempDir folder;
    std::string out = folder.File("decls.png");
    ToolResult result =
        RunZptool("gfx", "shot decls --size 320x180 --backend gl --out " + ShellQuote(out) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/decls_320x180.png", reference));
    // Channels may differ by up to 2 levels, which leaves room for small rounding differences
    // between OpenGL drivers.
    EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    // Pixels lie row by row with four bytes each, so (x, y) starts at (y * width + x) * 4. The
    // pointer goes into shot, which must stay unchanged while it is used.
    auto pixel = [&](uint32_t x, uint32_t y) { return &shot.rgba[(size_t(y) * shot.width + x) * 4]; };
    // Each half of the 320x180 image is 160 pixels wide and holds four columns of 40, with three
    // rows of 60. The eleven declarations leave the twelfth cell empty.
    const uint32_t cellWidth = 40;
    const uint32_t cellHeight = 60;
    for (uint32_t id = 0; id < 11; ++id)
    {
        // This is the centre of the declaration's cell in the right half. For id 5, column 1 and
        // row 1 give x = 160 + 40 + 20 = 220 and y = 60 + 30 = 90.
        uint32_t x = 160 + (id % 4) * cellWidth + cellWidth / 2;
        uint32_t y = (id / 4) * cellHeight + cellHeight / 2;
        const uint8_t* p = pixel(x, y);
        // A pixel is grey when its three channels agree, and the two neighbouring comparisons
        // allow 2 levels each.
        EXPECT_NEAR(p[0], p[1], 2) << id;
        EXPECT_NEAR(p[1], p[2], 2) << id;
        // Not the clear colour (0x0096ff): the quad is there.
        EXPECT_FALSE(p[0] == 0x00 && p[1] == 0x96 && p[2] == 0xff) << id;
        // On the left the fixed pixel stages keep the colours; only the
        // declaration without colour or texture (4) draws white.
        // Near the top-left corner: the first vertex's red or the checker's
        // first colour.
        const uint8_t* left = pixel((id % 4) * cellWidth + 7, (id / 4) * cellHeight + 7);
        // The spread is the largest channel minus the smallest: pure red (255, 0, 0) gives 255,
        // while white or any grey gives 0.
        int spread = std::max({left[0], left[1], left[2]}) - std::min({left[0], left[1], left[2]});
        if (id == 4)
        {
            EXPECT_EQ(spread, 0) << id;
        }
        else
        {
            EXPECT_GT(spread, 40) << id;
        }
    }
}

// Both runs share a documents folder that starts empty, so the first must compile everything and
// the second must compile nothing. The last output line carries the two counts.
TEST(ShaderZptool, ASecondShotMakesEveryShaderFromTheCache)
{
    TempDir documents;
    const std::string shot = "shot decls --size 32x32 --backend null --out " + ShellQuote(documents.File("decls.png")) +
                             " --program " + SampleProgram() + " --documents " + ShellQuote(documents.Path());
    ToolResult first = RunZptool("gfx", shot);
    ASSERT_EQ(first.code, 0) << first.err;
    std::vector<std::string> lines = OutputLines(first.out);
    ASSERT_FALSE(lines.empty());
    const std::string counts = lines.back();
    EXPECT_EQ(counts.rfind("shaders ", 0), 0u) << counts;
    EXPECT_NE(counts.find(" compiled, 0 cache hit"), std::string::npos) << counts;
    // If the first run had made no shaders, the comparison with the second run would hold without
    // proving anything.
    EXPECT_EQ(counts.find("shaders 0 compiled"), std::string::npos) << counts;
    ToolResult second = RunZptool("gfx", shot);
    ASSERT_EQ(second.code, 0) << second.err;
    // The same number, all of them from the cache.
    int compiled = std::atoi(counts.c_str() + 8);
    // The count was read from just behind "shaders ", which is 8 characters long, and atoi stops
    // at the first character that is not a digit.
    EXPECT_EQ(OutputLines(second.out).back(), "shaders 0 compiled, " + std::to_string(compiled) + " cache hit");
}
