// zptool gfx tech: list, show, write and apply over the sample data's
// technique files.

#include "files/zp_io_service.h"
#include "graphics/zp_technique_manager.h"
#include "kernel/zp_globals.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A program folder of its own: a copy of the sample System folder (the
// writer adds files to it) and the sample resources.
class TechZptool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        fs::copy(SourceDir() + "/data/System", dir.Path() + "/System", fs::copy_options::recursive);
        fs::create_directory_symlink(SourceDir() + "/data/Resources", dir.Path() + "/Resources");
    }
    ToolResult Tech(const std::string& args) { return RunZptool("gfx", "tech " + args + " --program " + Program()); }
    std::string Program() const { return ShellQuote(dir.Path()); }
    TempDir dir;
};

const std::vector<std::string> kNames = SampleTechniqueNames();

} // namespace

TEST_F(TechZptool, ListGivesIdNameAndBlendInIdOrder)
{
    ToolResult result = Tech("list");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    ASSERT_EQ(lines.size(), kNames.size()) << result.out;
    for (size_t id = 0; id < kNames.size(); ++id)
    {
        const bool blended = kNames[id] == "cursor" || kNames[id].compare(0, 4, "font") == 0 ||
                             kNames[id].compare(0, 9, "interface") == 0 || kNames[id] == "line" ||
                             kNames[id] == "diffalpha" || kNames[id] == "transparent" || kNames[id] == "overclamp" ||
                             kNames[id] == "ialpha" || kNames[id] == "InterfaceShadowTex" || kNames[id] == "InterfaceTex" ||
                             kNames[id] == "xshader_AlphaBlend" || kNames[id] == "xshader_blendAdd" ||
                             kNames[id] == "xshader_blendMin" || kNames[id] == "particles" || kNames[id] == "rain" ||
                             kNames[id] == "nodes" || kNames[id] == "sysfont" ||
                             kNames[id] == "hexmap_blending" || kNames[id] == "contour_draw" ||
                             kNames[id] == "hexmap_border_main" || kNames[id] == "hexmap_border_blend" ||
                             kNames[id] == "HexmapGrass" || kNames[id] == "grass" ||
                             kNames[id] == "contour_fill_stencil" ||
                             kNames[id] == "mrv_icon_clamp" || kNames[id] == "ialphadmg" ||
                             kNames[id] == "mrv_frame_clamp" ||
                             kNames[id] == "normalalpha" || kNames[id] == "modelalpha" || kNames[id] == "death" ||
                             kNames[id] == "ghost" || kNames[id] == "nodraw" ||
                             kNames[id] == "diffuse_fill_alpha" || kNames[id] == "blur_add" || kNames[id] == "add" ||
                             kNames[id] == "charborder" || kNames[id] == "glowzone" ||
                             kNames[id] == "hexwater" || kNames[id] == "WaterTrace" || kNames[id] == "projectedshadow" ||
                             kNames[id] == "projectedshadow_m2" || kNames[id] == "transparent_model" ||
                             kNames[id] == "modelalphavr" || kNames[id] == "foam" || kNames[id] == "clouds" ||
                             kNames[id] == "hexmap_obj_alpha" || kNames[id] == "kvunitbar" ||
                             kNames[id] == "AddFogOfWar" || kNames[id] == "HideFogOfWar" || kNames[id] == "graymap" ||
                             kNames[id] == "hexmap_fog_border" || kNames[id] == "PlanarMapOverlay" ||
                             kNames[id] == "hexmap_captions" || kNames[id] == "copya_diffuse" ||
                             kNames[id] == "copya" || kNames[id] == "BlendSelectedArea" ||
                             kNames[id] == "minimap_fade" || kNames[id] == "minimap_unfade" ||
                             kNames[id] == "linesmooth" || kNames[id] == "spel_line" ||
                             kNames[id] == "spel_line_ab1" || kNames[id] == "spel_line_ab2" ||
                             kNames[id] == "spel_spiral2" || kNames[id] == "spell_sphere" || kNames[id] == "pmmask" ||
                             kNames[id] == "transparent_cliff" || kNames[id] == "particles_blend" ||
                             kNames[id] == "weapontrace" || kNames[id] == "sunnodepth" ||
                             kNames[id] == "lenseflare";
        EXPECT_EQ(lines[id], std::to_string(id) + " " + kNames[id] + " " + (blended ? "1" : "0"));
    }
}

TEST_F(TechZptool, ShowPrintsEveryStateInFileOrder)
{
    ToolResult result = Tech("show LINE");
    ASSERT_EQ(result.code, 0) << result.err;
    // The id is the place of "line" among the sample techniques.
    const auto line = std::find(kNames.begin(), kNames.end(), "line");
    ASSERT_NE(line, kNames.end());
    const std::string heading = "technique " + std::to_string(line - kNames.begin()) + " line blended 1";
    EXPECT_EQ(OutputLines(result.out), (std::vector<std::string>{
                                           heading,
                                           "render 7 0x00000001 51 156",
                                           "render 14 0x00000000 54 155",
                                           "render 27 0x00000001 64 156",
                                           "render 19 0x00000005 57 168",
                                           "render 20 0x00000006 58 169",
                                           "render 22 0x00000001 59 179",
                                           "render 137 0x00000000 91 155",
                                           "stage 0 1 0x00000003 234 255",
                                           "stage 0 3 0x00000000 236 281",
                                           "stage 0 4 0x00000003 237 255",
                                           "stage 0 6 0x00000000 239 281",
                                       }));
    ToolResult missing = Tech("show nothing");
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.empty()) << missing.out;
    EXPECT_NE(Tech("show").code, 0);
    EXPECT_NE(Tech("list --end x").code, 0);
}

TEST_F(TechZptool, WrittenTechniquesReadBackTheSame)
{
    // The tool writes three; the manager's own writer, which the tool calls,
    // writes the rest, so every sample technique is read back without a
    // process for each.
    const std::vector<std::string> byTool = {kNames.front(), "line", kNames.back()};
    for (const std::string& name : byTool)
    {
        ToolResult written = Tech("write " + name + " " + name + "_copy");
        ASSERT_EQ(written.code, 0) << name << written.err;
        EXPECT_EQ(written.out, "System\\Technique\\" + name + "_copy.tch\n");
    }
    // Read in the program folder: every copy holds its original's records.
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    WorkingFolder program(dir.Path());
    ASSERT_TRUE(program.Ok());
    {
        ZP_TECHNIQUE_MANAGER writer;
        ASSERT_TRUE(writer.LoadAll());
        for (const std::string& name : kNames)
        {
            if (std::find(byTool.begin(), byTool.end(), name) == byTool.end())
            {
                ASSERT_TRUE(writer.WriteTechniqueFile(writer.Get(writer.Find(name.c_str())), (name + "_copy").c_str()))
                    << name;
            }
        }
    }
    ZP_TECHNIQUE_MANAGER manager;
    ASSERT_TRUE(manager.LoadAll());
    ASSERT_EQ(manager.GetCount(), int32_t(2 * kNames.size()));
    for (const std::string& name : kNames)
    {
        const ZPTechnique& original = manager.Get(manager.Find(name.c_str()));
        const ZPTechnique& copy = manager.Get(manager.Find((name + "_copy").c_str()));
        EXPECT_FALSE(original.RenderStates.empty() && original.SamplerStates.empty()) << name;
        EXPECT_EQ(manager.WriteTechniqueText(copy), manager.WriteTechniqueText(original)) << name;
        EXPECT_EQ(copy.Blended, original.Blended) << name;
    }
    EXPECT_EQ(Tech("write nothing new").code, 1);
    EXPECT_EQ(Tech("write font ../escape").code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/System/escape.tch"));
}

TEST_F(TechZptool, ApplyTracesTheStateCallsOfTheBracket)
{
    ToolResult result = Tech("apply noz,line");
    ASSERT_EQ(result.code, 0) << result.err;
    // "default" (begun by the service) already has z on and writing on:
    // noz turns both off, line turns z on again and the ends undo it all.
    EXPECT_EQ(OutputLines(result.out), (std::vector<std::string>{
                                           "SetRenderState(7, 0x0) = D3D_OK",
                                           "SetRenderState(14, 0x0) = D3D_OK",
                                           "SetRenderState(7, 0x1) = D3D_OK",
                                           "SetRenderState(27, 0x1) = D3D_OK",
                                           "SetRenderState(19, 0x5) = D3D_OK",
                                           "SetRenderState(20, 0x6) = D3D_OK",
                                           "SetRenderState(22, 0x1) = D3D_OK",
                                           "SetTextureStageState(0, 1, 0x3) = D3D_OK",
                                           "SetTextureStageState(0, 4, 0x3) = D3D_OK",
                                           "SetRenderState(7, 0x0) = D3D_OK",
                                           "SetRenderState(27, 0x0) = D3D_OK",
                                           "SetRenderState(19, 0x2) = D3D_OK",
                                           "SetRenderState(20, 0x1) = D3D_OK",
                                           "SetRenderState(22, 0x3) = D3D_OK",
                                           "SetTextureStageState(0, 1, 0x4) = D3D_OK",
                                           "SetTextureStageState(0, 4, 0x4) = D3D_OK",
                                           "SetRenderState(7, 0x1) = D3D_OK",
                                           "SetRenderState(14, 0x1) = D3D_OK",
                                       }))
        << result.out;
    // Ending the outer one first changes nothing and says so.
    ToolResult wrong = Tech("apply font,noz --end font");
    ASSERT_EQ(wrong.code, 0) << wrong.err;
    EXPECT_NE(wrong.err.find("must end technique noz"), std::string::npos) << wrong.err;
    EXPECT_EQ(Tech("apply nothing").code, 1);
}

