// Pictures of scene files drawn by the geometry service on llvmpipe: the
// built-in meshes under several techniques compared with their reference
// images, and the probes of the picture written.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

int MaxDifference(const PngImage& a, const PngImage& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

std::string Shot(const TempDir& dir, const std::string& scene, const std::string& extra, ToolResult& result)
{
    const std::string out = dir.File(scene + ".png");
    result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/" + scene + ".scene") +
                                  " --size 128x96 --backend gl --camera 0,2,-4,0,0,0 --out " + ShellQuote(out) +
                                  " --program " + ShellQuote(SourceDir() + "/data") + extra);
    return out;
}

} // namespace

TEST(MeshPicture, BuiltInMeshesMatchTheirReferenceImages)
{
    TempDir dir;
    for (const char* scene : {"meshes_lighting", "meshes_culling", "meshes_unlit"})
    {
        ToolResult result;
        const std::string out = Shot(dir, scene, "", result);
        ASSERT_EQ(result.code, 0) << scene << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/" + scene + "_128x96.png", reference, error))
            << error;
        const int difference = MaxDifference(shot, reference);
        EXPECT_GE(difference, 0) << scene;
        EXPECT_LE(difference, 8) << scene;
    }
}

TEST(MeshPicture, ProbesReadThePictureWritten)
{
    TempDir dir;
    ToolResult result;
    Shot(dir, "meshes_unlit", " --probe 2,2 --probe 40,48 --probe 127,95", result);
    ASSERT_EQ(result.code, 0) << result.err;
    // The clear colour in the corners, the white unlit box in front.
    EXPECT_NE(result.out.find("probe 2 2 0xFF0096FF\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("probe 40 48 0xFFFFFFFF\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("probe 127 95 0xFF0096FF\n"), std::string::npos) << result.out;
    ToolResult outside;
    Shot(dir, "meshes_unlit", " --probe 128,0", outside);
    EXPECT_EQ(outside.code, 1);
    ToolResult missing = RunZptool("gfx", "shot " + ShellQuote(dir.File("none.scene")) + " --out " + ShellQuote(dir.File("x.png")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("unknown scene"), std::string::npos) << missing.err;
}
