// The sample plane's lightmap baked by zptool under a light from above and
// from below, and the baked file read back by the mesh object's "lightmap"
// line.
#include "geometry/render_test_support.h"

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "kit/png_image.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <fstream>
#include <string>

using namespace geometry_test;

namespace {

std::string BakePlane(const std::string& light, const std::string& extra, const std::string& out)
{
    const ToolResult r =
        RunZptool("mesh", "bake-lightmap " + ShellQuote(SourceDir() + "/data/Resources/Test/plane_lm.scene") +
                              " --object plane --size 16x16 --light " + light + extra + " --backend gl --out " +
                              ShellQuote(out) + " --program " + SampleProgram());
    EXPECT_EQ(r.code, 0) << r.err;
    return r.out;
}

TEST(LightmapBake, ThePlaneBakesToTheLevelsOfItsLight)
{
    struct Case
    {
        const char* light;
        const char* extra;
        const char* out;
    };
    const Case cases[] = {
        {"0.1 -1 0", "", "covered 256 min 255 max 255\n"},
        {"0.1 1 0", "", "covered 256 min 64 max 64\n"},
        {"0 -1 0", " --rays", "covered 256 min 255 max 255\n"},
        {"0 1 0", " --rays", "covered 256 min 64 max 64\n"},
        {"0.6 -0.8 0", " --rays", "covered 256 min 204 max 204\n"},
        {"0.5 -0.05 0", " --rays", "covered 256 min 64 max 64\n"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.light) + c.extra);
        EXPECT_EQ(BakePlane(c.light, c.extra, dir.File("lm.t")), c.out);
    }
}

TEST(LightmapBake, WithoutABackEndTheSurfaceIsDrawnOnTheGlDevice)
{
    // The command as a user types it: no --backend. Light from above reaches
    // every texel of the plane at n . L = -0.8 (byte 204); from below the
    // plane faces away and takes the ambient level (64).
    struct Case
    {
        const char* light;
        const char* extra;
        const char* out;
    };
    const Case cases[] = {
        {"0 -0.8 -0.6", " --rays", "covered 1024 min 204 max 204\n"},
        {"0 -0.8 -0.6", "", "covered 1024 min 204 max 204\n"},
        {"0 0.8 -0.6", " --rays", "covered 1024 min 64 max 64\n"},
        {"0 0.8 -0.6", "", "covered 1024 min 64 max 64\n"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.light) + c.extra);
        const ToolResult r =
            RunZptool("mesh", "bake-lightmap " + ShellQuote(SourceDir() + "/data/Resources/Test/plane_lm.scene") +
                                  " --object plane --size 32x32 --light " + c.light + c.extra + " --out " +
                                  ShellQuote(dir.File("a.t")) + " --program " + SampleProgram());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Asked for, the null device still runs, and says why nothing is covered.
    const ToolResult r =
        RunZptool("mesh", "bake-lightmap " + ShellQuote(SourceDir() + "/data/Resources/Test/plane_lm.scene") +
                              " --object plane --size 4x4 --light 0 -1 0 --backend null --out " +
                              ShellQuote(dir.File("n.t")) + " --program " + SampleProgram());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "covered 0 min 0 max 0\n");
    EXPECT_NE(r.err.find("the null device draws nothing"), std::string::npos) << r.err;
}

TEST(LightmapBake, AnObjectOrASizeThatCannotBakeIsNamed)
{
    struct Case
    {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--object nothing --size 4x4 --light 0 -1 0", "no mesh object named 'nothing'"},
        {"--object plane --size 0x4 --light 0 -1 0", "bad size '0x4'"},
        {"--object plane --size 4x4 --light 0 down 0", "bad light direction"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r =
            RunZptool("mesh", "bake-lightmap " + ShellQuote(SourceDir() + "/data/Resources/Test/plane_lm.scene") + " " +
                                  c.args + " --out " + ShellQuote(dir.File("x.t")) + " --program " + SampleProgram());
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(LightmapBake, RowsAreStoredBottomUpWithTheFirstRowRepeatingTexelRowOne)
{
    // A crate hovers over the plane's far half (z from 0.25 to 1.25), in the
    // middle: light from straight above puts the texels under it in shadow.
    TempDir dir;
    const std::string scene = dir.File("shade.scene");
    {
        std::ofstream out(scene, std::ios::binary);
        out << "gobj \"plane\" \n{\n\tdwflags 1\n\tmesh_lods 1\n\t\"resources\\test\\plane_lm.g\" 0 0\n}\n"
               "gobj \"crate\" \n{\n\tdwflags 1\n\tmesh_lods 1\n\t\"resources\\props\\crate.g\" 0 0\n"
               "\tcoords 0,0.5,0.75,0,0,0\n}\n";
    }
    const std::string png = dir.File("lm.png");
    const ToolResult r = RunZptool("mesh", "bake-lightmap " + ShellQuote(scene) +
                                               " --object plane --size 16x16 --light 0 -1 0 --rays --backend gl --out " +
                                               ShellQuote(dir.File("lm.t")) + " --png " + ShellQuote(png) +
                                               " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "covered 256 min 64 max 255\n");
    PngImage picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(png, picture, error)) << error;
    auto grey = [&](uint32_t x, uint32_t row) { return PngPixel(picture, x, row) & 0xFFu; };
    // Texel row 0 (z near 1, under the crate) is the picture's last row; the
    // first row repeats texel row 1, also under the crate; the rows between
    // run from the near edge (lit) to the far one.
    struct Case
    {
        uint32_t row;
        uint32_t middle;
    };
    for (const Case& c : {Case{15, 64}, Case{0, 64}, Case{1, 255}, Case{8, 255}, Case{11, 64}})
        EXPECT_EQ(grey(8, c.row), c.middle) << c.row;
    // Beside the crate the far edge is lit.
    EXPECT_EQ(grey(1, 15), 255u);
}

TEST(LightmapBake, AnObjectWithoutAMeshBakesBlack)
{
    TempDir dir;
    const std::string scene = dir.File("empty.scene");
    {
        std::ofstream out(scene, std::ios::binary);
        out << "gobj \"bare\" \n{\n\tdwflags 1\n}\n";
    }
    const std::string png = dir.File("lm.png");
    for (const char* extra : {"", " --rays"})
    {
        SCOPED_TRACE(extra);
        const ToolResult r = RunZptool("mesh", "bake-lightmap " + ShellQuote(scene) +
                                                   " --object bare --size 8x8 --light 0 -1 0 --backend gl --out " +
                                                   ShellQuote(dir.File("lm.t")) + " --png " + ShellQuote(png) + extra +
                                                   " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "covered 0 min 0 max 0\n");
        PngImage picture;
        std::string error;
        ASSERT_TRUE(ReadPngFile(png, picture, error)) << error;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(PngPixel(picture, x, y), 0u) << x << "," << y;
    }
}

class BakedLightmap : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(BakedLightmap, TheLightmapLineLoadsTheBakedFileBack)
{
    TempDir dir;
    const std::string file = dir.File("plane_lm.t");
    ASSERT_EQ(BakePlane("0.6 -0.8 0", " --rays", file), "covered 256 min 204 max 204\n");
    // The baked file is read from a program folder of its own.
    ZP_IO_SERVICE bakedFiles(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useBaked(g_ioService, &bakedFiles);
    WorkingFolder program(dir.Path());
    ZP_SCENE scene;
    ASSERT_TRUE(scene.Start());
    const std::string text = "gobj \"plane\" \n{\n\tdwflags 1\n\tlightmap \"plane_lm.t\";\n}\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "plane.scene"));
    ZPUID id;
    ASSERT_TRUE(geometry->FindObject(id, 3, "plane"));
    auto* plane = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(plane->GetLightmapSize(width, height)) << log.Text();
    EXPECT_EQ(width, 16u);
    EXPECT_EQ(height, 16u);
    EXPECT_STREQ(plane->GetLightmapName(), "plane_lm.t");
    scene.Shutdown();
}

} // namespace
