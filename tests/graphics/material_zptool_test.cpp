// zptool gfx xclasses and gfx texset over the sample data.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs zptool's gfx commands and compares exit codes, output lines and error text with what the
// sample data should give. Gfx adds the null backend and the sample program to the arguments,
// while fragments pick and water go straight to RunZptool because they need neither. Most tests
// stop on a bad exit code or line count before they index the lines. Set numbers start at 0 again
// with each call, so sharing shows only between requests of one call.
ToolResult Gfx(const std::string& args) { return RunZptool("gfx", args + " --backend null --program " + SampleProgram()); }

} // namespace

TEST(MaterialZptool, XClassesListGivesIndexNameAndDescription)
{
    ToolResult result = Gfx("xclasses list");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ASSERT_EQ(lines.size(), 11u) << result.out;
    EXPECT_EQ(lines[0], "0 xshader base xshader class");
    EXPECT_EQ(lines[2], "2 xshader_dxeffect xshader for object with dx effect");
    EXPECT_EQ(lines[9], "9 xshader_planarlm xshader for render static object + planar light map");
    // The description's bytes as they are, Windows-1251.
    EXPECT_EQ(lines[3].substr(0, 27), "3 xshader_difract xshader \xe8");
}

TEST(MaterialZptool, XClassesParamsWritesIntoAnEmptyList)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
    };
    // The tool starts from an empty list, so water, which adds no defaults, prints no lines at
    // all. The capitals in the first name check that the lookup ignores case here too.
    const Case cases[] = {
        {"XSHADER_DXEFFECT", {"effect=test", "technique=", "bones=0"}},
        {"xshader_difract", {"dif_k=0.03", "dif_type=normal", "r=255", "g=255", "b=255"}},
        {"xshader_water", {}},
    };
    for (const Case& c : cases)
    {
        ToolResult result = Gfx(std::string("xclasses params ") + c.name);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(OutputLines(result.out), c.lines) << c.name;
    }
    // An unknown class has to fail with its name in the error text, so that a mistyped argument
    // can be recognised.
    ToolResult unknown = Gfx("xclasses params xshader_none");
    EXPECT_NE(unknown.code, 0);
    EXPECT_NE(unknown.err.find("xshader_none"), std::string::npos) << unknown.err;
}

TEST(MaterialZptool, TexsetSharesSetsOfTheSameNames)
{
    // Each quoted argument is one request, and commas separate the names inside it.
    ToolResult result = Gfx("texset 'Test\\Materials\\rock.t,Test\\Materials\\plain.t' "
                            "'TEST\\materials\\ROCK.T,Test\\Materials\\plain.t' 'Test\\Materials\\rock.t'");
    ASSERT_EQ(result.code, 0) << result.err;
    // Request 1 differs from request 0 only in case, so it gets set 0 with a second reference, and
    // its names print as typed because only the creating request is rewritten. Request 2 has one
    // name instead of two and so gets a set of its own.
    EXPECT_EQ(OutputLines(result.out),
              (std::vector<std::string>{
                  "request 0 set 0 refcount 1 names Resources\\Test\\Materials\\rock.t Resources\\Test\\Materials\\plain.t",
                  "request 1 set 0 refcount 2 names TEST\\materials\\ROCK.T Test\\Materials\\plain.t",
                  "request 2 set 1 refcount 1 names Resources\\Test\\Materials\\rock.t"}));
    // The exit code alone would not reveal a replaced texture, so the error text is searched as
    // well.
    EXPECT_EQ(result.err.find("texture not found"), std::string::npos) << result.err;
}

TEST(MaterialZptool, TexsetRawAndLoadModeOne)
{
    ToolResult raw = Gfx("texset 'System\\resources\\default_ext.t' --raw");
    ASSERT_EQ(raw.code, 0) << raw.err;
    // The name has no "Resources\" in front, since --raw hands it over unchanged.
    EXPECT_EQ(OutputLines(raw.out),
              (std::vector<std::string>{"request 0 set 0 refcount 1 names System\\resources\\default_ext.t"}));
    EXPECT_EQ(raw.err.find("texture not found"), std::string::npos) << raw.err;
    // Load mode 1 without a reader's prefix: the names stay bare.
    ToolResult mode = Gfx("texset a.t --load-mode 1");
    ASSERT_EQ(mode.code, 0) << mode.err;
    EXPECT_EQ(OutputLines(mode.out), (std::vector<std::string>{"request 0 set 0 refcount 1 names a.t"}));
    // A load mode of 2 is refused with a nonzero exit code.
    EXPECT_NE(Gfx("texset a.t --load-mode 2").code, 0);
}

TEST(MaterialZptool, ModelShaderPrintsEveryCompiledVariant)
{
    ToolResult model = Gfx("modelshader MODELSHADER_TRANSPARENT");
    ASSERT_EQ(model.code, 0) << model.err;
    const std::vector<std::string> lines = OutputLines(model.out);
    // 16 pixel variants, one alpha line and 20 vertex variants make 37. The vertex lines count
    // through three indexes, 0..1, 0..1 and 0..4 for the bones, and 2 * 2 * 5 = 20.
    ASSERT_EQ(lines.size(), 37u) << model.out;
    EXPECT_EQ(lines[0], "pixel 0 TRANSPARENT");
    EXPECT_EQ(lines[13], "pixel 13 TRANSPARENT, GHOST, FADE, POINT_LIGHTS1");
    EXPECT_EQ(lines[16], "alpha TRANSPARENT, ONLY_ALPHA");
    EXPECT_EQ(lines[17], "vertex 0 0 0 BONES0, POINT_LIGHTS0");
    EXPECT_EQ(lines[36], "vertex 1 1 4 BONES4, POINT_LIGHTS1, GHOST");
    ToolResult contour = Gfx("modelshader ContourColorAddShader");
    ASSERT_EQ(contour.code, 0) << contour.err;
    const std::vector<std::string> contourLines = OutputLines(contour.out);
    // One pixel line and ten vertex lines, two times the five bone counts 0 to 4.
    ASSERT_EQ(contourLines.size(), 11u) << contour.out;
    EXPECT_EQ(contourLines[0], "pixel CONTOUR, COLOR_ADD");
    EXPECT_EQ(contourLines[10], "vertex 1 4 MESH, BONES4, POINT_LIGHTS1");
    EXPECT_NE(Gfx("modelshader NoSuchShader").code, 0);
}

TEST(MaterialZptool, FragmentsOfTheDefaultListLinkEveryCase)
{
    ToolResult result = Gfx("fragments 'system\\fragment\\default.fr'");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // One line for each of the 75 cases and the closing summary, which therefore sits at index 75.
    ASSERT_EQ(lines.size(), 76u) << result.out;
    EXPECT_EQ(lines[0], "0 0 0 0 fsh_transform_normal fsh_light_globalambient fsh_uv fsh_final");
    // After the case index come weights 1, directional lights 0 and point lights 1. The fragment
    // names follow from them: the one-bone transform, and a single point light fragment numbered
    // 0.
    EXPECT_EQ(lines[16], "16 1 0 1 fsh_transform_normal_b1 fsh_light_globalambient fsh_light_point_diffuse0 fsh_uv "
                         "fsh_final");
    EXPECT_EQ(lines[75], "linked 75/75");
    EXPECT_NE(Gfx("fragments 'system\\fragment\\none.fr'").code, 0);
}

TEST(MaterialZptool, FragmentsPickLimitsTheCounts)
{
    struct Case
    {
        const char* args;
        const char* index;
    };
    // The indexes follow 15 * weights + 5 * dir + point, with dir held to 2 and point to 4. So 2,
    // 4, 6 gives 30 + 10 + 4 = 44, and 1, 1, 0 gives 15 + 5 = 20. --one-bone moves the case to the
    // block for weights 0, hence 0 and not 15.
    const Case cases[] = {
        {"--weights 2 --dir 4 --point 6", "44"},
        {"--weights 1 --dir 0 --point 0 --one-bone", "0"},
        {"--weights 1 --dir 1 --point 0", "20"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("gfx", std::string("fragments pick ") + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(OutputLines(result.out), std::vector<std::string>{c.index}) << c.args;
    }
    // A count that is not a number must fail and not be read as 0.
    EXPECT_NE(RunZptool("gfx", "fragments pick --weights x --dir 0 --point 0").code, 0);
}

TEST(MaterialZptool, WaterScrollWithTheDefaultSettings)
{
    // For time t the first and last values are 0.2 * t and the middle ones plus and minus 0.1 *
    // sin(t). At 2.5 that is 0.5 and 0.1 * 0.598472 = 0.059847. --arena divides the time by 5
    // first, so 12.5 prints the same line as 2.5 without it. At 0 the third value must print
    // without a minus sign.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "vUVScroll 0.000000 0.000000 0.000000 0.000000\n"},
        {"2.5", "vUVScroll 0.500000 0.059847 -0.059847 0.500000\n"},
        {"2.5 --arena", "vUVScroll 0.100000 0.047943 -0.047943 0.100000\n"},
        {"12.5 --arena", "vUVScroll 0.500000 0.059847 -0.059847 0.500000\n"},
    };
    for (const auto& [args, out] : cases)
    {
        ToolResult result = RunZptool("gfx", std::string("water uvscroll ") + args);
        EXPECT_EQ(result.code, 0) << args << result.err;
        EXPECT_EQ(result.out, out) << args;
    }
    // In turn: a missing time, a time that is no number, an unknown option and an unknown
    // subcommand.
    for (const char* bad : {"uvscroll", "uvscroll x", "uvscroll 1 --world", "scroll 1"})
        EXPECT_NE(RunZptool("gfx", std::string("water ") + bad).code, 0) << bad;
}

TEST(MaterialZptool, EffectListsTechniquesThenSemanticsOrFails)
{
    ToolResult result = Gfx("effect test");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    // Two techniques and 19 semantics; the semantics start at index 2, after the last technique.
    ASSERT_EQ(lines.size(), 21u) << result.out;
    EXPECT_EQ(lines[0], "technique plain passes 1");
    EXPECT_EQ(lines[1], "technique twopass passes 2");
    EXPECT_EQ(lines[2], "semantic TEX0");
    EXPECT_EQ(lines[20], "semantic WORLDVIEWIT");
    ToolResult missing = Gfx("effect nothing");
    EXPECT_EQ(missing.code, 1);
    // A failed load prints nothing on standard output, so a script reading it never gets half a
    // list.
    EXPECT_EQ(missing.out, "");
    // The argument is a bare name; the tool builds the path with the folder and the .fx ending
    // around it.
    EXPECT_NE(missing.err.find("[EE] error load fx file \"system\\dxeffect\\nothing.fx\""), std::string::npos)
        << missing.err;
    EXPECT_NE(Gfx("effect").code, 0);
}

// A quad drawn through each of the four classes whose draws choose by what
// the record and the scene hold: the lines that show the choice.
TEST(MaterialZptool, XClassesDrawShowsWhatEachClassBinds)
{
    struct Case
    {
        const char* args;
        // Lines that must each appear somewhere in the output; their order is not checked.
        std::vector<std::string> present;
        // Lines that must not appear. They match only as whole lines, so they have to follow any
        // change in the trace's wording.
        std::vector<std::string> absent;
    };
    // In DrawIndexedPrimitive the 4 vertices and 2 triangles are the quad. Two weights with a
    // palette of three keep "wov 2", while a palette of one turns it into "wov 0". With three
    // bones the constants start at registers 0, 3 and 6, three rows apart; with one bone the
    // upload at 6 must be missing and the world translation becomes 1 0 0. The dif_type value is
    // compared with case: nc picks a program, NORMAL doesn't.
    const Case cases[] = {
        // Outside the glow pass glowalpha goes through the record's xshader;
        // a one-bone palette draws without weights.
        {"xshader_glowalpha --xshader test --palette 1 --weights 2",
         {"SetVertexShader(program) = D3D_OK", "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = D3D_OK",
          "params skinned 0 wov 0 transparency 1 scroll 0 0"},
         {}},
        {"xshader_glowalpha --glow-pass", {"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2) = D3D_OK"},
         {"SetVertexShader(program) = D3D_OK"}},
        // Under glow post-processing difract samples the scene copy on stage
        // 1 and only its own type names pick a program.
        {"xshader_difract --post-glow --attr dif_type=nc",
         {"SetTexture(1, texture) = D3D_OK", "SetPixelShader(program) = D3D_OK", "pass mask 8"},
         {}},
        {"xshader_difract --post-glow --attr dif_type=NORMAL", {"SetTexture(1, texture) = D3D_OK", "pass mask 8"},
         {"SetPixelShader(program) = D3D_OK", "SetVertexShader(program) = D3D_OK"}},
        {"xshader_planarlm --planar-map", {"SetTexture(2, texture) = D3D_OK"}, {}},
        {"xshader_planarlm", {}, {"SetTexture(2, texture) = D3D_OK"}},
        // Three bones: three rows each from the bone register on; one bone:
        // the bone becomes the world matrix.
        {"xshader_blockshader --attr xshader=skinned --palette 3 --weights 2 --skeleton",
         {"SetVertexShaderConstantF(0, 3) = D3D_OK", "SetVertexShaderConstantF(3, 3) = D3D_OK",
          "SetVertexShaderConstantF(6, 3) = D3D_OK", "params skinned 1 wov 2 transparency 1 scroll 0 0",
          "world translation 0 0 0"},
         {}},
        {"xshader_blockshader --attr xshader=skinned --palette 1 --weights 2 --skeleton",
         {"params skinned 1 wov 0 transparency 1 scroll 0 0", "world translation 1 0 0"},
         {"SetVertexShaderConstantF(6, 3) = D3D_OK"}},
    };
    for (const Case& c : cases)
    {
        ToolResult result = Gfx(std::string("xclasses draw ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << "\n" << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        for (const std::string& line : c.present)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.args << ": " << line << "\n"
                                                                                << result.out;
        for (const std::string& line : c.absent)
            EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << c.args << ": " << line << "\n"
                                                                                << result.out;
    }
    EXPECT_NE(Gfx("xclasses draw xshader_none").code, 0);
    // An --attr argument needs the form name=value; a name alone is refused.
    EXPECT_NE(Gfx("xclasses draw xshader_glowalpha --attr novalue").code, 0);
}
